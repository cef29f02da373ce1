#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace host {

// What is wrong with the asset file in `directory`, or nothing when the show can use it.
std::optional<std::string> checkAssetFile(const std::filesystem::path& directory);

}  // namespace host
