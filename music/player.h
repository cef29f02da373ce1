#pragma once
// The music player: one step per video frame, run by the frame clock interrupt. It turns frames
// into 1/50 s ticks with an 8.8 accumulator, starts rows, sends changed voice registers to the
// card and moves OrderPosition and RowOffset, which the visual parts watch.
#include <array>
#include <cstdint>

#include "music/music_context.h"

namespace show {

// Ticks per frame in 8.8 fixed point: 183/256 of a 1/50 s tick fits 70 frames a second.
constexpr uint16_t kTickStep = 183;

// GF1 volume byte (rampVolume's target) for each channel volume 0 to 64; the card's scale is
// logarithmic, so 64 is DFh and 0 is 4Eh, nearly but not quite silent.
constexpr std::array<uint8_t, 65> VolumeTable{
    0x4E, 0x98, 0xA1, 0xA6, 0xAB, 0xB0, 0xB2, 0xB4, 0xB7, 0xB9, 0xBB, 0xBD, 0xBF, 0xC0, 0xC1, 0xC3, 0xC3,
    0xC5, 0xC6, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF, 0xD0, 0xD0, 0xD1, 0xD1, 0xD2,
    0xD2, 0xD3, 0xD3, 0xD4, 0xD4, 0xD4, 0xD5, 0xD5, 0xD6, 0xD6, 0xD7, 0xD7, 0xD8, 0xD8, 0xD9, 0xD9, 0xD9,
    0xDA, 0xDA, 0xDB, 0xDB, 0xDB, 0xDC, 0xDC, 0xDD, 0xDD, 0xDE, 0xDE, 0xDF, 0xDF, 0xDF,
};

// One tick of the music player, run by the frame clock interrupt.
void playerTick(MusicContext& show);

// Hooks the music into the kernel: playerTick at every frame clock interrupt, and a card reset
// when the program ends, so no note sounds on after it.
void installMusicHooks(MusicContext& show);

// A foreground read of the order position the interrupt moves; each read lets a little time pass,
// so a loop that polls it lets the interrupt in.
uint16_t readOrderPosition(MusicContext& show);

// Polling loops over such reads, to the same microsecond: only the frame clock interrupt moves
// the values, so the passes between two interrupts are taken in one step. Each returns the
// value its last read saw.
uint16_t waitOrderPosition(MusicContext& show, uint16_t atLeast);
uint16_t waitRowOffset(MusicContext& show, uint16_t atLeast);
// Until a new pattern begins: RowOffset back at 0.
void waitPatternStart(MusicContext& show);

}  // namespace show
