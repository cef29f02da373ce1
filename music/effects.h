#pragma once
// The effect commands of a track row: what each does on the first frame of its row. The effects
// that act over the whole row are advanced by the player's frame stage from the fields set here.
#include <cstdint>

#include "music/music_context.h"

namespace show {

// Runs command 0-Fh with its parameter for the channel `s`, through the command table; command
// Eh goes on through the table of sub-commands.
void runEffectCommand(MusicContext& show, ChannelState& s, uint8_t command, uint8_t parameter);

// Breaks beyond the last row of a track, and jumps beyond the order list, go on at row 0 and
// order 0 (the player would otherwise read outside the track and the order list).
constexpr uint8_t kLastBreakRow = 63;
constexpr uint8_t kLastJumpOrder = 127;

}  // namespace show
