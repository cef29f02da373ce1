/*
 * Checks that a folder holds an asset file the show can use, returning the first problem found as
 * a message naming the path.
 */
#include "host/data_check.h"

#include <fstream>

#include "kernel/memory.h"
#include "layout/asset_layout.h"

namespace host {

std::optional<std::string> checkAssetFile(const std::filesystem::path& directory) {
    std::error_code error;
    // With an error code, status() does not throw; a failure leaves a status that exists() reports
    // false, so it reads as no such folder.
    const auto folder = std::filesystem::status(directory, error);
    if (!std::filesystem::exists(folder)) return directory.string() + ": no such folder";
    if (!std::filesystem::is_directory(folder)) return directory.string() + " is not a folder";
    const std::filesystem::path path = directory / show::kAssetFileName;
    if (!std::filesystem::exists(path, error)) return path.string() + ": missing (no such file)";
    if (!std::filesystem::is_regular_file(path, error)) return path.string() + ": not a regular file";
    std::ifstream in(path, std::ios::binary);
    if (!in) return path.string() + ": cannot be opened for reading";
    const auto size = std::filesystem::file_size(path, error);
    if (error) return path.string() + ": cannot read its size";
    // The file must reach past layout::kModuleOffset, where the music starts; a file of exactly
    // that size holds no music and fails.
    if (size <= layout::kModuleOffset)
        return path.string() + ": too short (" + std::to_string(size) + " bytes; the music starts at byte " +
               std::to_string(layout::kModuleOffset) + ")";
    return std::nullopt;
}

}  // namespace host
