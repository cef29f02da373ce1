#pragma once
// Where the show's data folder (the one holding FILELINK.LNK) is found when --data is not given.
#include <filesystem>
#include <optional>
#include <vector>

namespace host {

// The folders to look in, in order: `installedData` relative to the program's folder (an
// installed program, wherever its prefix was copied; "../share/retrace"), then the build's own
// output, but only for the program the build made, so that an installed copy never leans on a
// build folder that happens to exist.
std::vector<std::filesystem::path> dataDirectoryCandidates(const std::filesystem::path& executable,
                                                           const std::filesystem::path& installedData,
                                                           const std::filesystem::path& buildProgramDirectory,
                                                           const std::filesystem::path& buildDataDirectory);

// The first candidate that holds the asset file.
std::optional<std::filesystem::path> findDataDirectory(const std::vector<std::filesystem::path>& candidates);

// This process's program file, or an empty path where the system does not say.
std::filesystem::path runningExecutable();

}  // namespace host
