#pragma once
// Loads the show's MTM module: keeps what the player needs, builds its pitch tables, reads the
// order list, tracks and pattern tables into conventional memory and copies the samples into
// the card's memory.
#include <cstdint>

#include "music/music_context.h"

namespace show {

// Reads the module from the current position of `handle`, strictly front to back, and closes
// the handle. A damaged module (see findHeaderDamage / findModuleDamage) leaves PlayerDisabled
// set, so the player never reads tables it could overrun.
void loadModule(MusicContext& show, uint16_t handle);

// Takes the vibrato and frequency blocks and fills them and the period table, whose block
// loadModule has already taken.
void buildPitchTables(MusicContext& show);

// Little-endian 16-bit entries of the blocks above.
uint16_t periodAt(const MusicContext& show, uint8_t finetune, uint8_t note);
int16_t vibratoAt(const MusicContext& show, uint16_t entry);
uint16_t frequencyAt(const MusicContext& show, uint16_t index);

}  // namespace show
