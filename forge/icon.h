#pragma once
// The program's icon for desktops: the full picture's cairn, close up, with rounded corners.
#include <filesystem>

namespace forge {

constexpr int kIconSizePx = 128;

// Throws std::runtime_error when the file cannot be written.
void writeIcon(const std::filesystem::path& pngFile);

}  // namespace forge
