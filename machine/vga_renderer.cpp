#include "machine/vga_renderer.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace machine {

namespace {

// Where the monitor's visible raster begins, counted from the leading edge of the syncs it locks
// to. With the BIOS's 320/640-wide timing (sync at char 84 of 100, 8 dots a char) the active
// area starts 128 dots after hsync, so it lands at x = 48 with 40 dots of black and 8 of border
// on each side; a larger CR04 moves it left by a char per unit, as on a real monitor.
constexpr int kMonitorLeftAfterSyncDots = 80;
// Vsync starts at line 412; the top border (lines 442-448) begins 30 lines later.
constexpr int kMonitorTopAfterSyncLines = 30;

// Fixed point for placing dots of another clock on the 25.175 MHz monitor grid.
constexpr int kPlaceShift = 16;
constexpr int64_t kPlaceOne = int64_t{1} << kPlaceShift;

// The eight bits of a plane byte spread to eight bytes, leftmost pixel (bit 7) in the low byte.
constexpr std::array<uint64_t, 256> makeBitSpread() {
    std::array<uint64_t, 256> table{};
    for (int b = 0; b < 256; ++b)
        for (int j = 0; j < 8; ++j)
            if (b & (0x80 >> j)) table[b] |= uint64_t{1} << (8 * j);
    return table;
}
constexpr std::array<uint64_t, 256> kBitSpread = makeBitSpread();

// 9-dot text on the 28.322 MHz clock: nine dots take the time of eight 25.175 MHz columns
// (28.322 / 25.175 = 9 / 8 to 5 parts in a million). Column j covers dots 9j/8 to 9(j+1)/8; for
// each 9-dot pattern (dot 0 in bit 8) and column, how many ninths of the column are foreground.
constexpr std::array<std::array<uint8_t, 8>, 512> makeNineDotSqueeze() {
    std::array<std::array<uint8_t, 8>, 512> table{};
    for (int pattern = 0; pattern < 512; ++pattern)
        for (int column = 0; column < 8; ++column) {
            int ninths = 0;
            for (int dot = 0; dot < 9; ++dot) {
                if (!(pattern & (0x100 >> dot))) continue;
                const int from = std::max(9 * column, 8 * dot), to = std::min(9 * column + 9, 8 * dot + 8);
                if (to > from) ninths += to - from;
            }
            table[pattern][column] = static_cast<uint8_t>(ninths);
        }
    return table;
}
constexpr std::array<std::array<uint8_t, 8>, 512> kNineDotSqueeze = makeNineDotSqueeze();

uint32_t blendNinths(uint32_t fg, uint32_t bg, int ninths) {
    uint32_t result = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t f = (fg >> shift) & 0xFF, b = (bg >> shift) & 0xFF;
        result |= ((f * ninths + b * (9 - ninths) + 4) / 9) << shift;
    }
    return result;
}

// Character map n (0-7) of the sequencer's font select lies at this plane-2 offset.
constexpr uint16_t fontMapOffset(int map) { return static_cast<uint16_t>(((map & 3) << 14) | ((map & 4) << 11)); }

// Blink rates of the IBM VGA: cursor 8 frames on / 8 off, blinking characters 16 / 16.
constexpr uint64_t kCursorBlinkFrames = 8;
constexpr uint64_t kCharacterBlinkFrames = 16;

// The bits of a row's phase: what it was drawn from besides the registers and memory. A text row
// depends on a blink phase only when it shows the cursor or a blinking character, so the blink
// does not redraw the whole screen.
constexpr uint8_t kCursorPhase = 0x01;
constexpr uint8_t kCharacterBlinkPhase = 0x02;
constexpr uint8_t kPaletteSourcePhase = 0x20;  // attribute address bit 5

}  // namespace

VgaRenderer::VgaRenderer(const VgaState& state)
    : s_(state), rowSources_(kMonitorHeight), rowDrawn_(kMonitorHeight, 0) {
    frame_.width = kMonitorWidth;
    frame_.height = kMonitorHeight;
    frame_.pixels.assign(static_cast<size_t>(kMonitorWidth) * kMonitorHeight, 0);
}

void VgaRenderer::startFrame(uint16_t startAddress) {
    rowStart_ = startAddress;
    rowScan_ = s_.crtc[kCrtcPresetRowScan] & 0x1F;
    secondScan_ = false;
}

void VgaRenderer::endLine(int line, const VgaTiming& timing) {
    if (line == timing.lineCompare) {
        rowStart_ = 0;
        rowScan_ = 0;
        secondScan_ = false;
        return;
    }
    const uint8_t maxScan = s_.crtc[kCrtcMaximumScanLine];
    if ((maxScan & 0x80) && !secondScan_) {
        secondScan_ = true;
        return;
    }
    secondScan_ = false;
    if (rowScan_ == (maxScan & 0x1F)) {
        rowScan_ = 0;
        rowStart_ = static_cast<uint16_t>(rowStart_ + 2 * s_.crtc[kCrtcOffset]);
    } else {
        rowScan_ = (rowScan_ + 1) & 0x1F;
    }
}

void VgaRenderer::fetchOffsets(int chars) {
    lastChars_ = chars;
    uint16_t ma = rowStart_;
    if (s_.crtc[kCrtcUnderlineLocation] & 0x40) {  // doubleword: MA rotated left by 2
        for (int c = 0; c < chars; ++c, ++ma) offsets_[c] = static_cast<uint16_t>((ma << 2) | (ma >> 14));
    } else if (s_.crtc[kCrtcModeControl] & 0x40) {  // byte
        for (int c = 0; c < chars; ++c, ++ma) offsets_[c] = ma;
    } else {  // word: bit 15 or bit 13 of MA into bit 0
        const int wrapBit = (s_.crtc[kCrtcModeControl] & 0x20) ? 15 : 13;
        for (int c = 0; c < chars; ++c, ++ma) offsets_[c] = static_cast<uint16_t>((ma << 1) | ((ma >> wrapBit) & 1));
    }
}

void VgaRenderer::buildAttributePalette() {
    const uint8_t mode = s_.ac[kAcModeControl];
    const uint8_t select = s_.ac[kAcColourSelect];
    const uint8_t planeEnable = s_.ac[kAcColourPlaneEnable] & 0x0F;
    for (int v = 0; v < 16; ++v) {
        const uint8_t p = s_.ac[v & planeEnable] & 0x3F;
        uint8_t index = (mode & 0x80) ? static_cast<uint8_t>(((select & 0x03) << 4) | (p & 0x0F)) : p;
        index = static_cast<uint8_t>(index | ((select & 0x0C) << 4));
        attributeRgb_[v] = s_.dacRgb[index & s_.dacMask];
        attributePairs_[v] = uint64_t{attributeRgb_[v]} << 32 | attributeRgb_[v];
    }
}

void VgaRenderer::renderLine(int line, const VgaTiming& t) {
    const int row = ((line - t.retraceStart - kMonitorTopAfterSyncLines) % t.totalLines + t.totalLines) % t.totalLines;
    if (row >= kMonitorHeight) return;
    if (line > t.blankStartLine && line <= t.blankEndLine) return;
    uint32_t* rowPixels = frame_.pixels.data() + static_cast<size_t>(row) * kMonitorWidth;
    rowDrawn_[row] = 1;

    const bool display = line < t.displayLines;
    const bool text = !(s_.ac[kAcModeControl] & 0x01);
    const int chars = std::min(t.displayChars, kMaxChars);
    if (display) fetchOffsets(chars);
    const DrawnLine drawn = display ? DrawnLine{row, rowStart_, rowScan_, s_.generation} : DrawnLine{};

    uint8_t phase = s_.acIndex & kPaletteSourcePhase;
    if ((framesShown_ / kCursorBlinkFrames) % 2) phase |= kCursorPhase;
    if ((framesShown_ / kCharacterBlinkFrames) % 2) phase |= kCharacterBlinkPhase;
    RowSource& source = rowSources_[row];
    RowSource now{line, rowStart_, rowScan_, phase, 0xFF, s_.generation};
    if (source.sameInputs(now) && unchangedSince(source.drawnAt, display, text)) {
        previous_ = drawn;
        return;
    }

    // A repeated scan line (double scan) with nothing changed since the last one is a copy.
    if (display && row > 0 && previous_.row == row - 1 && previous_.generation == s_.generation &&
        previous_.rowStart == rowStart_ && previous_.rowScan == rowScan_) {
        std::memcpy(rowPixels, rowPixels - kMonitorWidth, sizeof(uint32_t) * kMonitorWidth);
        now.phaseUsed = rowSources_[row - 1].phaseUsed;
        source = now;
        previous_.row = row;
        return;
    }
    previous_ = drawn;
    phaseUsed_ = kPaletteSourcePhase;

    const int leftChars = std::max(0, t.totalChars - 1 - t.blankEndChar);
    const int rightChars = std::max(0, t.blankStartChar + 1 - t.displayChars);
    Placement placement = Placement::Resampled;
    int columnsPerChar = t.charDots;
    if (t.clockHz == kVgaClock25Hz) {
        placement = Placement::Direct;
    } else if (text && t.charDots == 9) {
        placement = Placement::Squeezed;
        columnsPerChar = 8;
    }
    const int total = std::min(kMaxLineDots, (leftChars + chars + rightChars) * columnsPerChar);
    const int leftColumns = std::min(total, leftChars * columnsPerChar);
    const int activeColumns = std::min(total - leftColumns, chars * columnsPerChar);
    const int start = (t.totalChars - t.syncStartChar - leftChars) * columnsPerChar - kMonitorLeftAfterSyncDots;
    const bool inside = placement != Placement::Resampled && start >= 0 && start + total <= kMonitorWidth;
    uint32_t* out = inside ? rowPixels + start : line_.data();

    const bool screenOff = s_.seq[kSeqClockingMode] & 0x20;
    const uint32_t border = screenOff ? 0 : s_.dacRgb[s_.ac[kAcOverscan] & s_.dacMask];
    if (!display || activeColumns < chars * columnsPerChar) {
        std::fill(out, out + total, border);
    } else {
        std::fill(out, out + leftColumns, border);
        std::fill(out + leftColumns + activeColumns, out + total, border);
        uint32_t* active = out + leftColumns;
        // While the palette address source bit is clear the CPU owns the palette: no video data.
        if (screenOff || !(s_.acIndex & 0x20)) std::fill(active, active + activeColumns, 0u);
        else renderActive(active, chars, t.charDots, placement);
    }

    if (inside) {
        std::fill(rowPixels, rowPixels + start, 0u);
        std::fill(rowPixels + start + total, rowPixels + kMonitorWidth, 0u);
    } else if (placement == Placement::Resampled) {
        resample(rowPixels, total, t.clockHz, (t.totalChars - t.syncStartChar - leftChars) * t.charDots);
    } else {
        const int first = std::max(0, start), last = std::min(kMonitorWidth, start + total);
        std::fill(rowPixels, rowPixels + kMonitorWidth, 0u);
        if (last > first) std::copy(line_.begin() + (first - start), line_.begin() + (last - start), rowPixels + first);
    }
    now.phaseUsed = phaseUsed_;
    source = now;
}

bool VgaRenderer::unchangedSince(uint64_t generation, bool display, bool text) const {
    if (s_.registersChanged > generation) return false;
    if (!display) return true;
    if (text && s_.fontChanged > generation) return false;
    // Within 64 KB the offsets only ever rise, so unless they wrap the line reads the blocks
    // from its first offset to its last.
    if (lastChars_ > 0 && offsets_[lastChars_ - 1] >= offsets_[0]) {
        for (int block = offsets_[0] >> VgaState::kBlockShift; block <= offsets_[lastChars_ - 1] >> VgaState::kBlockShift;
             ++block)
            if (s_.blockChanged[block] > generation) return false;
        return true;
    }
    int lastBlock = -1;
    for (int c = 0; c < lastChars_; ++c) {
        const int block = offsets_[c] >> VgaState::kBlockShift;
        if (block == lastBlock) continue;
        if (s_.blockChanged[block] > generation) return false;
        lastBlock = block;
    }
    return true;
}

void VgaRenderer::renderActive(uint32_t* out, int chars, int charDots, Placement placement) {
    if (!(s_.ac[kAcModeControl] & 0x01)) {
        buildAttributePalette();
        renderText(out, chars, charDots, placement);
    } else if (s_.ac[kAcModeControl] & 0x40) {
        render256(out, chars, charDots);
    } else {
        buildAttributePalette();
        renderPlanar(out, chars, charDots);
    }
}

void VgaRenderer::render256(uint32_t* out, int chars, int charDots) {
    const uint8_t* vram = s_.vram.data();
    const uint32_t* rgb = s_.dacRgb.data();
    const uint8_t mask = s_.dacMask;
    if (charDots == 8) {
        // Each pixel two dots wide, as one 64-bit store of the colour in both halves.
        if (dacPairsAt_ != s_.registersChanged) {
            for (int i = 0; i < 256; ++i) dacPairs_[i] = uint64_t{rgb[i & mask]} << 32 | rgb[i & mask];
            dacPairsAt_ = s_.registersChanged;
        }
        for (int c = 0; c < chars; ++c, out += 8) {
            const uint8_t* p = vram + 4u * offsets_[c];
#pragma GCC unroll 4
            for (int i = 0; i < 4; ++i) std::memcpy(out + 2 * i, &dacPairs_[p[i]], 8);
        }
        return;
    }
    // Other character widths: each of the four pixels takes a quarter of the char, the last
    // pixel also the remainder.
    const int pixelDots = std::max(1, charDots / 4);
    for (int c = 0; c < chars; ++c) {
        const uint8_t* p = vram + 4u * offsets_[c];
        for (int d = 0; d < charDots; ++d) *out++ = rgb[p[std::min(3, d / pixelDots)] & mask];
    }
}

void VgaRenderer::renderPlanar(uint32_t* out, int chars, int charDots) {
    const uint8_t* vram = s_.vram.data();
    const uint32_t* rgb = attributeRgb_.data();
    for (int c = 0; c < chars; ++c) {
        const uint8_t* p = vram + 4u * offsets_[c];
        const uint64_t values = kBitSpread[p[0]] | (kBitSpread[p[1]] << 1) | (kBitSpread[p[2]] << 2) |
                                (kBitSpread[p[3]] << 3);
        if (charDots == 8) {
#pragma GCC unroll 8
            for (int i = 0; i < 8; ++i) out[i] = rgb[(values >> (8 * i)) & 0x0F];
            out += 8;
        } else if (charDots == 16) {
            // Each pixel twice, as one 64-bit store of the colour in both halves.
#pragma GCC unroll 8
            for (int i = 0; i < 8; ++i) std::memcpy(out + 2 * i, &attributePairs_[(values >> (8 * i)) & 0x0F], 8);
            out += 16;
        } else {
            const int pixelDots = std::max(1, charDots / 8);
            for (int d = 0; d < charDots; ++d) *out++ = rgb[(values >> (8 * std::min(7, d / pixelDots))) & 0x0F];
        }
    }
}

void VgaRenderer::renderText(uint32_t* out, int chars, int charDots, Placement placement) {
    const uint8_t* vram = s_.vram.data();
    const uint8_t mode = s_.ac[kAcModeControl];
    const bool blinkAttribute = mode & 0x08;
    const bool lineGraphics = mode & 0x04;
    const bool blinkOn = (framesShown_ / kCharacterBlinkFrames) % 2 == 0;
    const uint8_t fontSelect = s_.seq[kSeqCharacterMapSelect];
    const uint16_t mapA = fontMapOffset(((fontSelect >> 2) & 3) | ((fontSelect >> 3) & 4));
    const uint16_t mapB = fontMapOffset((fontSelect & 3) | ((fontSelect >> 2) & 4));
    const int repeat = (s_.seq[kSeqClockingMode] & 0x08) ? 2 : 1;
    const int cellDots = charDots / repeat;  // 8 or 9

    const uint8_t cursorStart = s_.crtc[kCrtcCursorStart];
    const uint16_t cursorAddress = static_cast<uint16_t>((s_.crtc[kCrtcCursorLocationHigh] << 8) | s_.crtc[kCrtcCursorLocationLow]);
    const bool cursorRow = !(cursorStart & 0x20) && rowScan_ >= (cursorStart & 0x1F) && rowScan_ <= (s_.crtc[kCrtcCursorEnd] & 0x1F);
    // The char whose MA is the cursor location, if it is on this line.
    int cursorChar = cursorRow ? static_cast<uint16_t>(cursorAddress - rowStart_) : -1;
    if (cursorChar >= 0 && cursorChar < chars) {
        phaseUsed_ |= kCursorPhase;
        if ((framesShown_ / kCursorBlinkFrames) % 2) cursorChar = -1;  // the off half of the blink
    }

    for (int c = 0; c < chars; ++c) {
        const uint8_t* cell = vram + 4u * offsets_[c];
        const uint8_t code = cell[0];
        const uint8_t attribute = cell[1];
        const uint16_t font = (attribute & 0x08) ? mapA : mapB;
        uint8_t bits = vram[4u * static_cast<uint16_t>(font + 32 * code + rowScan_) + 2];
        const uint32_t fg = attributeRgb_[attribute & 0x0F];
        const uint32_t bg = attributeRgb_[blinkAttribute ? (attribute >> 4) & 0x07 : attribute >> 4];
        if (blinkAttribute && (attribute & 0x80)) {
            phaseUsed_ |= kCharacterBlinkPhase;
            if (!blinkOn) bits = 0;
        }
        // The ninth dot repeats the eighth for the line-drawing codes, else shows background.
        int pattern = (bits << 1) | ((lineGraphics && code >= 0xC0 && code <= 0xDF) ? (bits & 1) : 0);
        if (c == cursorChar) pattern = 0x1FF;

        if (placement == Placement::Squeezed) {
            if (pattern == 0 || pattern == 0x1FF || fg == bg) {
                std::fill(out, out + 8, pattern == 0 ? bg : fg);
            } else {
                const auto& ninths = kNineDotSqueeze[pattern];
                for (int column = 0; column < 8; ++column) {
                    const int k = ninths[column];
                    out[column] = k == 9 ? fg : k == 0 ? bg : blendNinths(fg, bg, k);
                }
            }
            out += 8;
            continue;
        }
        const uint32_t colours[2] = {bg, fg};
        if (repeat == 1 && cellDots == 8) {
#pragma GCC unroll 8
            for (int d = 0; d < 8; ++d) out[d] = colours[(pattern >> (8 - d)) & 1];
            out += 8;
            continue;
        }
        for (int d = 0; d < cellDots; ++d) {
            const uint32_t colour = colours[(pattern >> (8 - d)) & 1];
            for (int r = 0; r < repeat; ++r) *out++ = colour;
        }
    }
}

void VgaRenderer::resample(uint32_t* row, int dots, int64_t clockHz, int leadDots) {
    // Each dot covers dotWidth of a monitor column; columns average the dots that fall in them,
    // as the monitor's analogue path does.
    const int64_t dotWidth = kVgaClock25Hz * kPlaceOne / clockHz;
    const int64_t start = leadDots * dotWidth - int64_t{kMonitorLeftAfterSyncDots} * kPlaceOne;
    std::array<std::array<uint64_t, 3>, kMonitorWidth> sums{};
    for (int i = 0; i < dots; ++i) {
        int64_t from = start + i * dotWidth;
        const int64_t to = from + dotWidth;
        const uint32_t rgb = line_[i];
        while (from < to) {
            const int64_t column = from >> kPlaceShift;
            const int64_t columnEnd = std::min(to, (column + 1) << kPlaceShift);
            if (column >= 0 && column < kMonitorWidth) {
                const uint64_t weight = static_cast<uint64_t>(columnEnd - from);
                sums[column][0] += ((rgb >> 16) & 0xFF) * weight;
                sums[column][1] += ((rgb >> 8) & 0xFF) * weight;
                sums[column][2] += (rgb & 0xFF) * weight;
            }
            from = columnEnd;
        }
    }
    constexpr uint64_t kHalf = kPlaceOne / 2;
    for (int x = 0; x < kMonitorWidth; ++x)
        row[x] = static_cast<uint32_t>(((sums[x][0] + kHalf) >> kPlaceShift) << 16 |
                                       ((sums[x][1] + kHalf) >> kPlaceShift) << 8 | ((sums[x][2] + kHalf) >> kPlaceShift));
}

const MonitorFrame& VgaRenderer::finishFrame(uint64_t number) {
    for (int row = 0; row < kMonitorHeight; ++row) {
        if (!rowDrawn_[row]) {
            auto begin = frame_.pixels.begin() + static_cast<std::ptrdiff_t>(row) * kMonitorWidth;
            std::fill(begin, begin + kMonitorWidth, 0u);
            rowSources_[row] = RowSource{};
        }
        rowDrawn_[row] = 0;
    }
    frame_.number = number;
    ++framesShown_;
    previous_ = DrawnLine{};
    return frame_;
}

const MonitorFrame& VgaRenderer::skipFrame(uint64_t number) {
    // The rows keep what they were drawn from, so drawing again later redraws only what changed.
    frame_.number = number;
    ++framesShown_;
    previous_ = DrawnLine{};
    return frame_;
}

}  // namespace machine
