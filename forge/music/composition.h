#pragma once

#include <vector>

#include "forge/music/score.h"

// The show's song, written as one stream of rows at the places the show's
// timeline needs them (the row numbers below are stream rows, 16 to a bar).
namespace forge::music {

namespace SongRow {
inline constexpr int Intro = 0;        // black screen: pad swell and riser
inline constexpr int Opening = 32;     // opening picture: pads and arpeggios, no drums
inline constexpr int Wipe = 96;        // smear wipe: the build
inline constexpr int Tunnel = 144;     // particle tunnel: beat, bass and the main theme
inline constexpr int Breath = 240;     // 400-line picture: a breath
inline constexpr int Fill = 288;       // its fade-out: a fill into
inline constexpr int Fireworks = 304;  // fireworks: full energy
inline constexpr int FireBreak = 368;  // half-bar break
inline constexpr int Calm = 376;       // full picture: the second theme
inline constexpr int Trail = 472;      // shape trail: a groove
inline constexpr int TrailFill = 584;
inline constexpr int Caption = 592;    // caption mosaic: fill and riser
inline constexpr int CaptionOut = 640; // its fade-out: the drop
inline constexpr int Plasma = 656;     // text-mode plasma: half time
inline constexpr int Scroller = 704;   // wave scroller: a bar while the screen switches,
inline constexpr int ScrollerTheme = 720;  // then playful
inline constexpr int Ambient = 848;    // grey picture: ambient
inline constexpr int Waves = 928;      // woven waves: building back up
inline constexpr int Rubber = 1184;    // rubber picture: the climax
inline constexpr int Outro = 1480;     // closing text: the theme once more, then the fade
inline constexpr int End = 2080;
}  // namespace SongRow

inline constexpr int DrivingTempo = 135;
inline constexpr int HalfTimeTempo = 68;

Score composeShowSong(const std::vector<Instrument>& instruments);

}  // namespace forge::music
