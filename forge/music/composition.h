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
inline constexpr int Fill = 288;       // its fade-out and the black screen: a build into
inline constexpr int Fireworks = 320;  // fireworks: full energy
inline constexpr int FireBreak = 384;  // half-bar break
inline constexpr int Calm = 392;       // full picture: the second theme
inline constexpr int Trail = 488;      // shape trail: a groove
inline constexpr int TrailFill = 600;
inline constexpr int Caption = 608;    // caption mosaic: fill and riser
inline constexpr int CaptionOut = 656; // its fade-out: the drop
inline constexpr int Plasma = 672;     // text-mode plasma: half time
inline constexpr int Scroller = 720;   // wave scroller: a bar while the screen switches,
inline constexpr int ScrollerTheme = 736;  // then playful
inline constexpr int Ambient = 864;    // grey picture: ambient
inline constexpr int Waves = 944;      // woven waves: building back up
inline constexpr int Rubber = 1200;    // rubber picture: the climax
inline constexpr int Outro = 1496;     // closing text: the theme once more, then the fade
inline constexpr int End = 2096;
}  // namespace SongRow

inline constexpr int DrivingTempo = 135;
inline constexpr int HalfTimeTempo = 68;

// The player's clock, which the song's timing is written against: tempo t gives rows of
// 192,000 / t ticks in 8.8 fixed point, and each frame adds 183/256 of a tick, 70.086 frames a second.
inline constexpr double TempoRowLength = 192000.0;
inline constexpr double PlayerTickStep = 183.0;
inline constexpr double FramesPerSecond = 70.086;
inline constexpr double SampleOffsetUnit = 256.0;  // bytes per step of the sample offset command

Score composeShowSong(const std::vector<Instrument>& instruments);

}  // namespace forge::music
