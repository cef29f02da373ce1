/*
 * Lists the folders where the data may lie and picks the first that holds the asset file; the
 * program's own path, read from /proc/self/exe, decides which candidates there are.
 */
#include "host/data_location.h"

#include "kernel/memory.h"

namespace host {

std::vector<std::filesystem::path> dataDirectoryCandidates(const std::filesystem::path& executable,
                                                           const std::filesystem::path& installedData,
                                                           const std::filesystem::path& buildProgramDirectory,
                                                           const std::filesystem::path& buildDataDirectory) {
    std::vector<std::filesystem::path> candidates;
    // With no known program path, only the build's data folder is tried.
    if (executable.empty()) return {buildDataDirectory};
    const std::filesystem::path programDirectory = executable.parent_path();
    candidates.push_back((programDirectory / installedData).lexically_normal());
    std::error_code error;
    // equivalent() compares the folders themselves, so a link or another spelling of the build
    // folder still matches; on any error it gives false and the build folder is left out.
    if (std::filesystem::equivalent(programDirectory, buildProgramDirectory, error))
        candidates.push_back(buildDataDirectory);
    return candidates;
}

std::optional<std::filesystem::path> findDataDirectory(const std::vector<std::filesystem::path>& candidates) {
    for (const auto& directory : candidates) {
        std::error_code error;
        if (std::filesystem::is_regular_file(directory / show::kAssetFileName, error)) return directory;
    }
    return std::nullopt;
}

std::filesystem::path runningExecutable() {
    std::error_code error;
    std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    // Reading the link fails where /proc is absent; the empty path then makes the build's data
    // folder the only candidate.
    return error ? std::filesystem::path{} : executable;
}

}  // namespace host
