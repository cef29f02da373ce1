// How the text moves: glyph columns fed into the ring, and one scroll step per elapsed frame.
#include <cstring>

#include "parts/09_scroller/scroller.h"

namespace show {

namespace {

constexpr uint16_t kRingColumnMask = 0x0FF8;
constexpr uint16_t kColumnBytes = 8;
constexpr uint8_t kGapBetweenGlyphs = 3;
constexpr uint8_t kGapBeforeSpace = 20;
constexpr uint16_t kRecordBytes = 32;

}  // namespace

void feedGlyphColumn(ScrollerState& state) {
    state.RingWritePos = static_cast<uint16_t>(state.RingWritePos + kColumnBytes);
    // RingWritePos stays a multiple of 8, so this is the 8-byte slot just behind the new write
    // position.
    const uint16_t slot = static_cast<uint16_t>((state.RingWritePos - 1) & kRingColumnMask);
    std::memcpy(state.glyphRing + slot, state.font + state.GlyphColumnPtr, kColumnBytes);

    if (state.GapCountdown == 0) {
        // GapCountdown 0 means inside a glyph, and an empty first byte ends it. TextPos already
        // names the next character, so the gap is 20 before a space and 3 otherwise. That same
        // empty column is fed throughout the gap.
        if (state.font[state.GlyphColumnPtr] == kNoEdge) {
            state.GapCountdown = ScrollerText[state.TextPos] == ' ' ? kGapBeforeSpace : kGapBetweenGlyphs;
        } else {
            state.GlyphColumnPtr = static_cast<uint16_t>(state.GlyphColumnPtr + kColumnBytes);
        }
        return;
    }
    if (--state.GapCountdown > 0) return;

    // Each glyph has 256 bytes: 32 columns of 8.
    state.GlyphColumnPtr = static_cast<uint16_t>(glyphOfCharacter(ScrollerText[state.TextPos]) * 256);
    ++state.TextPos;
    // The end is flagged as soon as the glyph of the last character is chosen.
    if (ScrollerText[state.TextPos] == kScrollerTextEnd) {
        state.TextPos = 0;
        state.ScrollerEnd = true;
    }
}

void scrollStep(ScrollerState& state) {
    // Each step moves the profiles back three records and feeds four ring columns.
    state.ProfilePhase = static_cast<uint16_t>(state.ProfilePhase - 3 * kRecordBytes);
    for (int i = 0; i < 4; ++i) feedGlyphColumn(state);
    state.ScrollerWavePhases.B = static_cast<uint16_t>(state.ScrollerWavePhases.B + 4);
    state.ScrollerWavePhases.S = static_cast<uint16_t>(state.ScrollerWavePhases.S + 7);
}

}  // namespace show
