#pragma once
// The visual parts as the music sees them: what each waits for and how many frames it then
// runs, laid over the song positions to give each part's start and end.
#include <cstdint>
#include <string>
#include <vector>

#include "parts/01_opening/opening.h"
#include "parts/02_tunnel/tunnel.h"
#include "parts/03_tall_picture/tall_picture.h"
#include "parts/04_fireworks/fireworks.h"
#include "parts/05_full_picture/full_picture.h"
#include "parts/06_trail/trail.h"
#include "parts/07_caption/caption.h"
#include "parts/08_text_plasma/text_plasma.h"
#include "parts/10_waves/waves.h"
#include "parts/12_closing/closing.h"
#include "tools/timeline/music_positions.h"

namespace timeline {

// The parts' fixed lengths in frames, from the parts' own constants.
inline constexpr uint32_t OpeningFadeFrames = show::opening::kFadeSteps;
inline constexpr uint32_t StampFrames = show::opening::kStampFrames;
inline constexpr uint32_t WipeFrames = show::opening::kSmearFrames;
inline constexpr uint32_t TunnelFrames = show::tunnel::kTotalFramesEnd;
inline constexpr uint32_t TallPictureFadeFrames = show::tall_picture::kFadeSteps;
inline constexpr uint32_t FireworksFrames = show::fireworks::kFireworkFrames;
inline constexpr uint32_t FullPictureFrames = show::full_picture::kFullPictureFrames;
inline constexpr uint32_t TrailFrames = show::kTrailFrames;
inline constexpr uint32_t CaptionMosaicFrames = show::kCaptionMosaicFrames;
inline constexpr uint32_t CaptionFadeOutFrames = show::kCaptionFadeSteps;
inline constexpr uint32_t PlasmaFrames = show::kTextPlasmaPasses;
inline constexpr uint32_t GreyFadeFrames = show::kGreyFadeFrames;
inline constexpr uint32_t WaveSectionsFrames = show::kWaveSectionCount * show::kWaveSectionFrames;
// The rubber picture runs until its keyframes are used up, losing the steps of every frame that
// loads one: its length follows from the keyframe table, so it is counted here.
inline constexpr uint32_t RubberFrames = 2305;
// The text fills three pages and is found used up on the first frame of a fourth (that follows
// from the text); then the picture and the music fade out together, a level a frame.
inline constexpr uint32_t ClosingFrames = 3 * show::kClosingPageFrames + 1 + show::kClosingFullLevel;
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
