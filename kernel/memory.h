#pragma once
// Conventional memory and the asset file, as every part uses them.
#include <cstdint>

#include "kernel/kernel_context.h"

namespace show {

// The asset file's name; what lies where in it is in layout/asset_layout.h.
constexpr const char* kAssetFileName = "FILELINK.LNK";
// No single read is longer than this; bigger assets are read in pieces.
constexpr uint16_t kAssetPieceBytes = 0xF000;

// A new block of at least `paragraphs`; stops the program with exit code 3 when DOS refuses.
uint16_t allocParagraphs(KernelContext& show, uint16_t paragraphs);
// DOS free (49h); the result tells whether DOS refused.
machine::DosResult freeParagraphs(KernelContext& show, uint16_t segment);
uint16_t assetHandle(KernelContext& show);
// Seek to `offset` from the start of the asset file and read `length` bytes to segment:0,
// in pieces of at most 61,440 bytes, each into the next 61,440 bytes of the buffer.
void readAsset(KernelContext& show, uint32_t offset, uint32_t length, uint16_t segment);
void printHexWord(KernelContext& show, uint16_t value);

}  // namespace show
