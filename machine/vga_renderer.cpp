#include "machine/vga_renderer.h"

#include <algorithm>
#include <cstddef>

namespace machine {

namespace {

// Where the monitor's visible raster begins, counted from the leading edge of the syncs it locks
// to. With the BIOS's 320/640-wide timing (sync at char 84 of 100, 8 dots a char) the active
// area starts 128 dots after hsync, so it lands at x = 48 with 40 dots of black and 8 of border
// on each side; a larger CR04 moves it left by a char per unit, as on a real monitor.
constexpr int kMonitorLeftAfterSyncDots = 80;
// Vsync starts at line 412; the top border (lines 442-448) begins 30 lines later.
constexpr int kMonitorTopAfterSyncLines = 30;

// Fixed point for placing dots of the 28.322 MHz clock on the 25.175 MHz monitor grid.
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

// Character map n (0-7) of the sequencer's font select lies at this plane-2 offset.
constexpr uint16_t fontMapOffset(int map) { return static_cast<uint16_t>(((map & 3) << 14) | ((map & 4) << 11)); }

// Blink rates of the IBM VGA: cursor 8 frames on / 8 off, blinking characters 16 / 16.
constexpr uint64_t kCursorBlinkFrames = 8;
constexpr uint64_t kCharacterBlinkFrames = 16;

}  // namespace

VgaRenderer::VgaRenderer(const VgaState& state) : s_(state), rowDrawn_(kMonitorHeight, 0) {
    frame_.width = kMonitorWidth;
    frame_.height = kMonitorHeight;
    frame_.pixels.assign(static_cast<size_t>(kMonitorWidth) * kMonitorHeight, 0);
}

void VgaRenderer::startFrame(uint16_t startAddress) {
    rowStart_ = startAddress;
    rowScan_ = s_.crtc[0x08] & 0x1F;
    secondScan_ = false;
}

void VgaRenderer::endLine(int line, const VgaTiming& timing) {
    if (line == timing.lineCompare) {
        rowStart_ = 0;
        rowScan_ = 0;
        secondScan_ = false;
        return;
    }
    const uint8_t maxScan = s_.crtc[0x09];
    if ((maxScan & 0x80) && !secondScan_) {
        secondScan_ = true;
        return;
    }
    secondScan_ = false;
    if (rowScan_ == (maxScan & 0x1F)) {
        rowScan_ = 0;
        rowStart_ = static_cast<uint16_t>(rowStart_ + 2 * s_.crtc[0x13]);
    } else {
        rowScan_ = (rowScan_ + 1) & 0x1F;
    }
}

uint16_t VgaRenderer::planeOffset(uint16_t ma) const {
    if (s_.crtc[0x14] & 0x40) return static_cast<uint16_t>((ma << 2) | (ma >> 14));  // doubleword
    if (s_.crtc[0x17] & 0x40) return ma;                                               // byte
    const uint16_t lowBit = (s_.crtc[0x17] & 0x20) ? (ma >> 15) : ((ma >> 13) & 1);    // word
    return static_cast<uint16_t>((ma << 1) | lowBit);
}

void VgaRenderer::buildAttributePalette() {
    const uint8_t mode = s_.ac[0x10];
    const uint8_t select = s_.ac[0x14];
    const uint8_t planeEnable = s_.ac[0x12] & 0x0F;
    for (int v = 0; v < 16; ++v) {
        const uint8_t p = s_.ac[v & planeEnable] & 0x3F;
        uint8_t index = (mode & 0x80) ? static_cast<uint8_t>(((select & 0x03) << 4) | (p & 0x0F)) : p;
        index = static_cast<uint8_t>(index | ((select & 0x0C) << 4));
        attributeRgb_[v] = s_.dacRgb[index & s_.dacMask];
    }
}

void VgaRenderer::renderLine(int line, const VgaTiming& t) {
    const int row = ((line - t.retraceStart - kMonitorTopAfterSyncLines) % t.totalLines + t.totalLines) % t.totalLines;
    if (row >= kMonitorHeight) return;
    const bool blanked = line > t.blankStartLine && line <= t.blankEndLine;
    if (blanked) return;

    const int leftBorderDots = std::max(0, t.totalChars - 1 - t.blankEndChar) * t.charDots;
    const int rightBorderDots = std::max(0, t.blankStartChar + 1 - t.displayChars) * t.charDots;
    const int activeDots = t.displayChars * t.charDots;
    const int dots = std::min(kMaxLineDots, leftBorderDots + activeDots + rightBorderDots);

    const bool screenOff = s_.seq[1] & 0x20;
    const uint32_t border = screenOff ? 0 : s_.dacRgb[s_.ac[0x11] & s_.dacMask];
    std::fill(line_.begin(), line_.begin() + dots, border);
    if (line < t.displayLines && activeDots <= kMaxLineDots - leftBorderDots) {
        uint32_t* active = line_.data() + leftBorderDots;
        // While the palette address source bit is clear the CPU owns the palette: no video data.
        if (screenOff || !(s_.acIndex & 0x20)) std::fill(active, active + activeDots, 0u);
        else renderActive(active, t, s_.ac[0x10] & 0x01);
    }
    place(row, dots, t, leftBorderDots);
    rowDrawn_[row] = 1;
}

void VgaRenderer::renderActive(uint32_t* out, const VgaTiming& t, bool graphics) {
    const int chars = t.displayChars;
    if (!graphics) {
        buildAttributePalette();
        renderText(out, chars, t.charDots);
    } else if (s_.ac[0x10] & 0x40) {
        render256(out, chars, t.charDots);
    } else {
        buildAttributePalette();
        renderPlanar(out, chars, t.charDots);
    }
}

void VgaRenderer::render256(uint32_t* out, int chars, int charDots) {
    const uint8_t* vram = s_.vram.data();
    const uint32_t* rgb = s_.dacRgb.data();
    const uint8_t mask = s_.dacMask;
    uint16_t ma = rowStart_;
    if (charDots == 8) {
        for (int c = 0; c < chars; ++c, ++ma, out += 8) {
            const uint8_t* p = vram + 4u * planeOffset(ma);
            for (int i = 0; i < 4; ++i) out[2 * i] = out[2 * i + 1] = rgb[p[i] & mask];
        }
        return;
    }
    // Other character widths: each of the four pixels takes a quarter of the char, the last
    // pixel also the remainder.
    const int pixelDots = std::max(1, charDots / 4);
    for (int c = 0; c < chars; ++c, ++ma) {
        const uint8_t* p = vram + 4u * planeOffset(ma);
        for (int d = 0; d < charDots; ++d) *out++ = rgb[p[std::min(3, d / pixelDots)] & mask];
    }
}

void VgaRenderer::renderPlanar(uint32_t* out, int chars, int charDots) {
    const uint8_t* vram = s_.vram.data();
    const uint32_t* rgb = attributeRgb_.data();
    uint16_t ma = rowStart_;
    for (int c = 0; c < chars; ++c, ++ma) {
        const uint8_t* p = vram + 4u * planeOffset(ma);
        const uint64_t values = kBitSpread[p[0]] | (kBitSpread[p[1]] << 1) | (kBitSpread[p[2]] << 2) |
                                (kBitSpread[p[3]] << 3);
        if (charDots == 8) {
            for (int i = 0; i < 8; ++i) out[i] = rgb[(values >> (8 * i)) & 0x0F];
            out += 8;
        } else if (charDots == 16) {
            for (int i = 0; i < 8; ++i) out[2 * i] = out[2 * i + 1] = rgb[(values >> (8 * i)) & 0x0F];
            out += 16;
        } else {
            const int pixelDots = std::max(1, charDots / 8);
            for (int d = 0; d < charDots; ++d) *out++ = rgb[(values >> (8 * std::min(7, d / pixelDots))) & 0x0F];
        }
    }
}

void VgaRenderer::renderText(uint32_t* out, int chars, int charDots) {
    const uint8_t mode = s_.ac[0x10];
    const bool blinkAttribute = mode & 0x08;
    const bool lineGraphics = mode & 0x04;
    const bool blinkOn = (framesShown_ / kCharacterBlinkFrames) % 2 == 0;
    const uint8_t fontSelect = s_.seq[3];
    const uint16_t mapA = fontMapOffset(((fontSelect >> 2) & 3) | ((fontSelect >> 3) & 4));
    const uint16_t mapB = fontMapOffset((fontSelect & 3) | ((fontSelect >> 2) & 4));
    const int repeat = (s_.seq[1] & 0x08) ? 2 : 1;
    const int cellDots = charDots / repeat;  // 8 or 9

    const uint8_t cursorStart = s_.crtc[0x0A];
    const uint16_t cursorAddress = static_cast<uint16_t>((s_.crtc[0x0E] << 8) | s_.crtc[0x0F]);
    const bool cursorRow = !(cursorStart & 0x20) && (framesShown_ / kCursorBlinkFrames) % 2 == 0 &&
                           rowScan_ >= (cursorStart & 0x1F) && rowScan_ <= (s_.crtc[0x0B] & 0x1F);

    uint16_t ma = rowStart_;
    std::array<uint32_t, 9> cell{};
    for (int c = 0; c < chars; ++c, ++ma) {
        const uint16_t offset = planeOffset(ma);
        const uint8_t code = s_.planeByte(0, offset);
        const uint8_t attribute = s_.planeByte(1, offset);
        const uint16_t font = (attribute & 0x08) ? mapA : mapB;
        uint8_t bits = s_.planeByte(2, static_cast<uint16_t>(font + 32 * code + rowScan_));
        const uint32_t fg = attributeRgb_[attribute & 0x0F];
        const uint32_t bg = attributeRgb_[blinkAttribute ? (attribute >> 4) & 0x07 : attribute >> 4];
        if (blinkAttribute && (attribute & 0x80) && !blinkOn) bits = 0;
        if (cursorRow && ma == cursorAddress) bits = 0xFF;
        for (int d = 0; d < 8; ++d) cell[d] = (bits & (0x80 >> d)) ? fg : bg;
        if (cellDots == 9) {
            const bool copy = lineGraphics && code >= 0xC0 && code <= 0xDF;
            cell[8] = (copy || (cursorRow && ma == cursorAddress)) ? cell[7] : bg;
        }
        for (int d = 0; d < cellDots; ++d)
            for (int r = 0; r < repeat; ++r) *out++ = cell[d];
    }
}

void VgaRenderer::place(int row, int dots, const VgaTiming& t, int leftBorderDots) {
    uint32_t* out = frame_.pixels.data() + static_cast<size_t>(row) * kMonitorWidth;
    const int leadDots = (t.totalChars - t.syncStartChar) * t.charDots - leftBorderDots;
    if (t.clockHz == kVgaClock25Hz) {
        const int x0 = leadDots - kMonitorLeftAfterSyncDots;
        const int first = std::max(0, x0);
        const int last = std::min(kMonitorWidth, x0 + dots);
        if (last <= first) {
            std::fill(out, out + kMonitorWidth, 0u);
            return;
        }
        std::fill(out, out + first, 0u);
        std::copy(line_.begin() + (first - x0), line_.begin() + (last - x0), out + first);
        std::fill(out + last, out + kMonitorWidth, 0u);
        return;
    }
    // Another dot clock: each dot covers dotWidth of a monitor column; columns average the dots
    // that fall in them, as the monitor's analogue path does.
    const int64_t dotWidth = kVgaClock25Hz * kPlaceOne / t.clockHz;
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
    for (int x = 0; x < kMonitorWidth; ++x) {
        const uint64_t half = kPlaceOne / 2;
        out[x] = static_cast<uint32_t>(((sums[x][0] + half) >> kPlaceShift) << 16 |
                                       ((sums[x][1] + half) >> kPlaceShift) << 8 | ((sums[x][2] + half) >> kPlaceShift));
    }
}

const MonitorFrame& VgaRenderer::finishFrame(uint64_t number) {
    for (int row = 0; row < kMonitorHeight; ++row) {
        if (!rowDrawn_[row]) {
            auto begin = frame_.pixels.begin() + static_cast<std::ptrdiff_t>(row) * kMonitorWidth;
            std::fill(begin, begin + kMonitorWidth, 0u);
        }
        rowDrawn_[row] = 0;
    }
    frame_.number = number;
    ++framesShown_;
    return frame_;
}

}  // namespace machine
