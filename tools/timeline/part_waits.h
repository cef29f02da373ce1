#pragma once
// The visual parts as the music sees them: what each waits for and how many frames it then
// runs, laid over the song positions to give each part's start and end.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/timeline/music_positions.h"

namespace timeline {

// The parts' fixed lengths in frames.
inline constexpr uint32_t OpeningFadeFrames = 64;
inline constexpr uint32_t StampFrames = 3 * 70;
inline constexpr uint32_t WipeFrames = 327;
inline constexpr uint32_t TunnelFrames = 730;
inline constexpr uint32_t PaletteFadeFrames = 64;
inline constexpr uint32_t FireworksFrames = 531;
inline constexpr uint32_t FullPictureFrames = 64 + 490 + 64 + 70;
inline constexpr uint32_t TrailFrames = 890;
inline constexpr uint32_t CaptionMosaicFrames = 192 + 30;
inline constexpr uint32_t PlasmaFrames = 512;
inline constexpr uint32_t GreyFadeFrames = 128;
inline constexpr uint32_t WaveSectionsFrames = 3 * 643;
inline constexpr uint32_t RubberFrames = 2305;
inline constexpr uint32_t ClosingFrames = 3 * 1050 + 64 + 1;
// The scroller runs until its text is used up; that follows from the font, not the music.
inline constexpr uint32_t DefaultScrollerFrames = 1300;

struct PartSpan {
    int part;              // 1 to 12
    std::string name;
    std::string cue;       // what it waits for
    uint32_t start;        // frame clock call at which its visible work begins
    uint32_t end;          // call at which it returns
    uint32_t waited;       // frames between the previous part's end and `start`
    bool musicDecides;     // false for parts that start as soon as the one before returns
    bool pauseByCues;      // the wait lies between two cues of one order, not in slack of the order lengths
    std::string note;      // holds and slack inside the part
    Position at;           // song position at `start`
};

struct Timeline {
    std::vector<PartSpan> parts;
    uint32_t showEnd;          // frame of the closing fade's end
    bool wrapsBeforeEnd;       // the song went back to order 0 before `showEnd`
    Position atEnd;
    std::vector<std::string> missedCues;  // cues a break, a jump or a late part made the song pass
};

// Throws std::runtime_error when a wait is never satisfied within `positions`.
Timeline layParts(const std::vector<Position>& positions, uint32_t scrollerFrames, const std::string& scrollerSource);

}  // namespace timeline
