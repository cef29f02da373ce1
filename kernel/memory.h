#pragma once
// Conventional memory and the asset file, as every part uses them.
#include <cstdint>

#include "kernel/show.h"

namespace show {

// Asset file name and where the music starts in it.
constexpr const char* kAssetFileName = "FILELINK.LNK";
constexpr uint32_t kModuleOffset = 0xBAE76;
// No single read is longer than this; bigger assets are read in pieces.
constexpr uint16_t kAssetPieceBytes = 0xF000;

// A new block of at least `paragraphs`; stops the program with exit code 3 when DOS refuses.
uint16_t allocParagraphs(Show& show, uint16_t paragraphs);
// DOS free (49h); the result tells whether DOS refused.
machine::DosResult freeParagraphs(Show& show, uint16_t segment);
uint16_t assetHandle(Show& show);
// Seek to `offset` from the start of the asset file and read `length` bytes to segment:0,
// in pieces of at most 61,440 bytes, each into the next 61,440 bytes of the buffer.
void readAsset(Show& show, uint32_t offset, uint32_t length, uint16_t segment);
void printHexWord(Show& show, uint16_t value);

}  // namespace show
