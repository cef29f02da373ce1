#pragma once
// How long the wave scroller runs: it ends when its text is used up, which follows from the
// widths of the glyphs in the forged font, not from the music.
#include <cstdint>
#include <optional>
#include <vector>

namespace timeline {

// Frames the scroller runs with the font held in `assetFile` (FILELINK.LNK), one scroll step
// per frame; nothing when the file is too short to hold the font. Throws std::runtime_error
// for a font whose glyphs never end.
std::optional<uint32_t> scrollerFrames(const std::vector<uint8_t>& assetFile);

}  // namespace timeline
