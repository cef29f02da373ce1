/*
 * Checks a music module before the machine starts, so a bad file is reported as a message rather
 * than met mid-run. Refusals come cheapest first: file type, then size, then reading the bytes.
 * The bytes from `offset` to the end are read into memory and handed to show::findModuleDamage.
 * The first problem found becomes the returned message, naming the file.
 */
#include "host/module_check.h"

#include <fstream>
#include <vector>


namespace host {

std::optional<std::string> checkModule(const std::filesystem::path& file, uint64_t offset) {
    std::error_code error;
    const auto status = std::filesystem::status(file, error);
    if (!std::filesystem::exists(status)) return file.string() + ": no such file";
    if (std::filesystem::is_directory(status)) return file.string() + " is a folder, not a module file";
    if (!std::filesystem::is_regular_file(status)) return file.string() + " is not a regular file";
    const uint64_t size = std::filesystem::file_size(file, error);
    if (error) return file.string() + ": cannot read its size";
    // An offset past the end leaves no module. An offset equal to the size passes here and hands
    // an empty buffer to the damage check.
    if (size < offset) return file.string() + ": no music module at byte " + std::to_string(offset);
    // Safe to subtract: the check above guarantees size >= offset. The size cap also bounds the
    // buffer allocated below.
    if (size - offset > kLargestModuleBytes)
        return file.string() + ": too large for a music module (" + std::to_string(size - offset) +
               " bytes; the largest the format can hold is " + std::to_string(kLargestModuleBytes) + ")";

    std::ifstream in(file, std::ios::binary);
    if (!in) return file.string() + ": cannot be opened for reading";
    std::vector<uint8_t> bytes(static_cast<size_t>(size - offset));
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed seek, or a file that shrank since its size was taken, leaves the stream failed
    // here.
    if (!in) return file.string() + ": cannot be read";
    if (const auto damage = show::findModuleDamage(bytes)) {
        // The byte position is named only for an embedded module, e.g. " (the music from byte
        // 4096)"; a whole-file module gets no suffix.
        const std::string where = offset == 0 ? "" : " (the music from byte " + std::to_string(offset) + ")";
        return file.string() + where + ": damaged music module: " + *damage;
    }
    return std::nullopt;
}

}  // namespace host
