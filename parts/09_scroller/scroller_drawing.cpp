// Drawing one image of the text: column bases from the two waves, edge bits through the column
// profiles, and the XOR fill that turns edges into spans on the way to video memory.
#include "kernel/vga_ports.h"
#include "parts/09_scroller/scroller.h"

namespace show {

namespace {

constexpr uint16_t kWaveMask = 1023;
constexpr uint16_t kRecordMask = 0x7FE0;
constexpr uint16_t kRingColumnMask = 0x0FF8;
constexpr uint16_t kRecordStepPerColumn = 64;  // two records
constexpr uint8_t kStepByte = 30;
constexpr uint32_t kStepScale = 8192;  // a step of 64 moves one ring column (8 bytes << 16)

}  // namespace

void computeColumnBases(ScrollerState& state) {
    const uint16_t b = state.ScrollerWavePhases.B;
    const uint16_t s = state.ScrollerWavePhases.S;
    for (int x = 0; x < kScrollerWidth; ++x) {
        // Both indices wrap through the 1,024-byte table, and the byte sum wraps at 256. Across
        // the screen B runs backwards in steps of 2 and S runs forwards in steps of 4.
        const uint8_t first = state.wave[static_cast<uint16_t>(b - 2 * (x + 1)) & kWaveMask];
        const uint8_t second = state.wave[static_cast<uint16_t>(s + 4 * (x + 1)) & kWaveMask];
        state.ColumnBases[x] = static_cast<uint8_t>(first + second);
    }
}

void renderScrollerEdges(ScrollerState& state) {
    // The mask keeps a 32-byte-aligned offset below 0x8000, which is one of the 1,024 profile
    // records.
    uint16_t record = state.ProfilePhase & kRecordMask;
    // This is a 16.16 position in the ring. Starting at RingWritePos, x = 0 reads the slot
    // feedGlyphColumn fills next, the oldest column.
    uint32_t view = static_cast<uint32_t>(state.RingWritePos) << 16;
    uint16_t column = static_cast<uint16_t>((view >> 16) & kRingColumnMask);
    for (int x = 0; x < kScrollerWidth; ++x) {
        const uint8_t* edges = state.glyphRing + column;
        const uint8_t* profile = state.profiles + record;
        uint8_t* group = state.edgeBuffer + (x / 32) * kScrollerGroupBytes + (x % 32) / 8;
        const uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
        for (int i = 0; i < 8; ++i) {
            if (edges[i] == kNoEdge) continue;
            // The line is at most 255 + 255 = 510, inside a group's 512 slots. Each slot has 4
            // bytes, one for each 8 pixels of the group.
            const unsigned line = profile[edges[i] & 0x1F] + state.ColumnBases[x];
            group[4 * line] |= bit;
        }
        // Example: a step byte of 32 adds 262,144, half a ring column, so each column spans two
        // screen pixels.
        view += profile[kStepByte] * kStepScale;
        column = static_cast<uint16_t>((view >> 16) & kRingColumnMask);
        record = static_cast<uint16_t>((record + kRecordStepPerColumn) & kRecordMask);
    }
}

void xorFillColumns(MusicContext& show, uint8_t* edgeBuffer) {
    auto& memory = show.machine.memory();
    for (int k = 0; k < kScrollerGroups; ++k) {
        uint8_t* slot = edgeBuffer + k * kScrollerGroupBytes;
        uint8_t accumulator[4] = {0, 0, 0, 0};
        for (int line = 0; line < kScrollerLines; ++line, slot += 4) {
            const uint16_t target = static_cast<uint16_t>(kScrollerBytesPerLine * line + 4 * k);
            for (int j = 0; j < 4; ++j) {
                accumulator[j] ^= slot[j];
                slot[j] = 0;
                memory.write8(machine::linearAddress(kVideoSegment, static_cast<uint16_t>(target + j)), accumulator[j]);
            }
        }
    }
}

}  // namespace show
