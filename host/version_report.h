#pragma once
// What `retrace --version` prints: the program's version and which data file it would play.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace host {

struct FileIdentity {
    uintmax_t sizeBytes = 0;
    std::string sha256Prefix;  // the first 12 hex digits, as `sha256sum FILE | cut -c1-12` shows
};

// Nothing when the file cannot be read.
std::optional<FileIdentity> identifyFile(const std::filesystem::path& path);

// `dataDirectory` is empty when no data folder was found; `searched` then says where it was looked for.
std::string versionReport(std::string_view version, const std::filesystem::path& dataDirectory,
                          std::string_view searched);

}  // namespace host
