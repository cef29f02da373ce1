/*
 * Allocates and frees conventional memory blocks through DOS, reads the asset file in pieces, and
 * prints the hexadecimal words of the out-of-memory message.
 */
#include "kernel/memory.h"

#include "kernel/shutdown.h"

namespace show {

namespace {

constexpr uint8_t kOutOfMemoryExitCode = 3;
constexpr uint16_t kPieceParagraphs = kAssetPieceBytes / 16;

}  // namespace

uint16_t allocParagraphs(KernelContext& show, uint16_t paragraphs) {
    auto& m = show.machine;
    const uint16_t requested = paragraphs;
    const machine::DosResult result = m.dos().allocate(paragraphs);
    if (!result.carry) return result.ax;
    // On refusal DOS leaves the largest free block, in paragraphs, in BX.
    const uint16_t largestFree = result.bx;

    // The machine is put back first so the message appears in text mode. The printed word followed
    // by "0h" turns paragraphs into bytes, e.g. 1000h paragraphs print as 10000h bytes.
    restoreMachine(show);
    m.dos().printString("Impossible to allocate $");
    printHexWord(show, requested);
    m.dos().printString("0h bytes of conventional memory.\r\nThere's only $");
    printHexWord(show, largestFree);
    m.dos().printString("0h bytes of conventional memory free.\r\nExitcode 03h.\r\n$");
    m.dos().terminate(kOutOfMemoryExitCode);
}

machine::DosResult freeParagraphs(KernelContext& show, uint16_t segment) { return show.machine.dos().free(segment); }

uint16_t assetHandle(KernelContext& show) { return show.kernel.AssetFileHandle; }

void readAsset(KernelContext& show, uint32_t offset, uint32_t length, uint16_t segment) {
    auto& dos = show.machine.dos();
    const uint16_t handle = assetHandle(show);
    dos.seek(handle, 0, static_cast<int32_t>(offset));
    while (length > 0) {
        const uint16_t piece = static_cast<uint16_t>(length > kAssetPieceBytes ? kAssetPieceBytes : length);
        dos.read(handle, piece, segment, 0);
        length -= piece;
        // Each piece moves the buffer on by 0F00h paragraphs. A length of 100,000 reads 61,440
        // bytes to segment:0, then 38,560 to (segment+0F00h):0; a length of 0 only seeks.
        segment = static_cast<uint16_t>(segment + kPieceParagraphs);
    }
}

void printHexWord(KernelContext& show, uint16_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4) show.machine.dos().printChar(kDigits[(value >> shift) & 0xF]);
}

}  // namespace show
