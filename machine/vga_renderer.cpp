#include "machine/vga_renderer.h"

#include <algorithm>
#include <bit>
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

// The eight bits of a plane byte spread to eight nibbles, leftmost pixel (bit 7) in the low one.
// ORing the four planes' spreads, each shifted by its plane number, gives the eight 4-bit pixel
// values of a char: pixels 2k and 2k + 1 in byte k.
constexpr std::array<uint32_t, 256> makeNibbleSpread() {
    std::array<uint32_t, 256> table{};
    for (int b = 0; b < 256; ++b)
        for (int j = 0; j < 8; ++j)
            if (b & (0x80 >> j)) table[b] |= uint32_t{1} << (4 * j);
    return table;
}
constexpr std::array<uint32_t, 256> kNibbleSpread = makeNibbleSpread();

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

// Chars compared at once when only some of a line may have changed.
constexpr int kCompareChars = 8;

// After a DAC change, a 256-colour line whose bytes can name at most 2^4 entries is checked entry
// by entry; one that can name more is redrawn.
constexpr int kMaxVaryingIndexBits = 4;

}  // namespace

VgaRenderer::VgaRenderer(const VgaState& state)
    : s_(state),
      rowSources_(kMonitorHeight),
      rowColours_(kMonitorHeight),
      rowFetched_(static_cast<size_t>(kMonitorHeight) * kMaxChars),
      rowDrawn_(kMonitorHeight, 0) {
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

uint16_t VgaRenderer::planeOffset(uint16_t ma) const {
    if (s_.crtc[kCrtcUnderlineLocation] & 0x40) return static_cast<uint16_t>((ma << 2) | (ma >> 14));  // doubleword
    if (s_.crtc[kCrtcModeControl] & 0x40) return ma;                                                 // byte
    const int wrapBit = (s_.crtc[kCrtcModeControl] & 0x20) ? 15 : 13;  // word: bit 15 or 13 of MA into bit 0
    return static_cast<uint16_t>((ma << 1) | ((ma >> wrapBit) & 1));
}

void VgaRenderer::fetch(int chars, bool text) {
    const int stride = (s_.crtc[kCrtcUnderlineLocation] & 0x40) ? 4 : (s_.crtc[kCrtcModeControl] & 0x40) ? 1 : 2;
    firstOffset_ = planeOffset(rowStart_);
    lastOffset_ = planeOffset(static_cast<uint16_t>(rowStart_ + chars - 1));
    // The offsets step evenly from the first to the last, unless the line wraps round 64 KB or
    // crosses where a high MA bit comes round into the low bits; then each is worked out.
    offsetsInOneRun_ = lastOffset_ - firstOffset_ == stride * (chars - 1);
    const uint8_t* vram = s_.vram.data();
    if (!text && offsetsInOneRun_) {
        const uint8_t* from = vram + 4u * firstOffset_;
        // Each stride its own loop, so the step is a constant the loads are addressed with.
        const auto gather = [&]<int kStep>() {
            for (int c = 0; c < chars; ++c) std::memcpy(&fetched_[c], from + kStep * c, 4);
        };
        if (stride == 1) std::memcpy(fetched_.data(), from, sizeof(uint32_t) * chars);
        else if (stride == 2) gather.template operator()<8>();
        else gather.template operator()<16>();
        return;
    }
    std::array<uint16_t, kMaxChars> offsets;
    for (int c = 0; c < chars; ++c)
        offsets[c] = offsetsInOneRun_ ? static_cast<uint16_t>(firstOffset_ + stride * c)
                                      : planeOffset(static_cast<uint16_t>(rowStart_ + c));
    if (!text) {
        for (int c = 0; c < chars; ++c) std::memcpy(&fetched_[c], vram + 4u * offsets[c], 4);
        return;
    }
    // Char code and attribute from planes 0 and 1, then the char's row of the font in plane 2.
    const uint8_t fontSelect = s_.seq[kSeqCharacterMapSelect];
    const uint16_t mapA = fontMapOffset(((fontSelect >> 2) & 3) | ((fontSelect >> 3) & 4));
    const uint16_t mapB = fontMapOffset((fontSelect & 3) | ((fontSelect >> 2) & 4));
    for (int c = 0; c < chars; ++c) {
        const uint8_t* cell = vram + 4u * offsets[c];
        const uint16_t font = (cell[1] & 0x08) ? mapA : mapB;
        const uint8_t bits = vram[4u * static_cast<uint16_t>(font + 32 * cell[0] + rowScan_) + 2];
        fetched_[c] = cell[0] | uint32_t{cell[1]} << 8 | uint32_t{bits} << 16;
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
    }
}

int VgaRenderer::monitorRow(int line, const VgaTiming& t) {
    int row = line - t.retraceStart - kMonitorTopAfterSyncLines;
    if (row < 0) row += t.totalLines;
    if (row < 0 || row >= t.totalLines) row = (row % t.totalLines + t.totalLines) % t.totalLines;  // odd timings
    return row < kMonitorHeight ? row : -1;
}

void VgaRenderer::renderLine(int line, const VgaTiming& t) {
    const int row = monitorRow(line, t);
    if (row < 0 || (line > t.blankStartLine && line <= t.blankEndLine)) return;
    uint32_t* rowPixels = frame_.pixels.data() + static_cast<size_t>(row) * kMonitorWidth;
    rowDrawn_[row] = 1;

    const bool display = line < t.displayLines;
    const bool text = !(s_.ac[kAcModeControl] & 0x01);
    const int chars = std::min(t.displayChars, kMaxChars);
    const int fetchedChars = display ? chars : 0;
    const DrawnLine drawn = display ? DrawnLine{row, rowStart_, rowScan_, s_.generation} : DrawnLine{};

    uint8_t phase = s_.acIndex & kPaletteSourcePhase;
    if ((framesShown_ / kCursorBlinkFrames) % 2) phase |= kCursorPhase;
    if ((framesShown_ / kCharacterBlinkFrames) % 2) phase |= kCharacterBlinkPhase;
    RowSource& source = rowSources_[row];
    const bool samePhase = ((phase ^ source.phase) & source.phaseUsed) == 0;
    if (source.line == line && source.rowStart == rowStart_ && source.rowScan == rowScan_ && samePhase &&
        unchangedSince(source, text)) {
        previous_ = drawn;
        return;
    }

    // What the line fetches; a repeated scan line (double scan) with nothing changed since the
    // last one fetches the same.
    const bool repeated = display && row > 0 && previous_.row == row - 1 && previous_.generation == s_.generation &&
                          previous_.rowStart == rowStart_ && previous_.rowScan == rowScan_;
    previous_ = drawn;
    if (display && !(fetchedFrom_.generation == s_.generation && fetchedFrom_.rowStart == rowStart_ &&
                     fetchedFrom_.rowScan == rowScan_ && fetchedFrom_.row >= 0)) {
        fetch(chars, text);
        fetchedFrom_ = drawn;
    }
    uint32_t* rowFetched = rowFetched_.data() + static_cast<size_t>(row) * kMaxChars;
    const bool screenOff = s_.seq[kSeqClockingMode] & 0x20;
    const uint32_t border = screenOff ? 0 : s_.dacRgb[s_.ac[kAcOverscan] & s_.dacMask];
    const int cursor = display && text ? cursorChar(chars) : -1;
    if (display && (text || !(s_.ac[kAcModeControl] & 0x40))) buildAttributePalette();
    if (placeAt_ != s_.registersChanged) {
        place_ = linePlacement(t, chars, text);
        placeAt_ = s_.registersChanged;
    }
    const LinePlacement& place = place_;

    // The row still shows this line where the line fetches what it did, drawn with the same
    // registers and colours: a page flipped back, memory stored again with the same bytes, a
    // palette change to colours the line does not show. Where only some chars changed, only
    // they are drawn again.
    if (source.line == line && s_.registersChanged <= source.drawnAt && samePhase && source.cursorChar == cursor &&
        sameColours(row, border, fetchedChars)) {
        const bool partly = std::memcmp(rowFetched, fetched_.data(), sizeof(uint32_t) * fetchedChars) != 0;
        const bool activeShown = !screenOff && (s_.acIndex & 0x20);
        if (!partly || (place.charsApart && activeShown)) {
            if (partly) {
                redrawChanged(rowPixels + place.activeStart, rowFetched, chars, t.charDots, place, cursor);
                source.phaseUsed |= phaseUsed_;
            }
            source.rowStart = rowStart_;
            source.rowScan = static_cast<uint8_t>(rowScan_);
            source.phase = phase;
            source.drawnAt = s_.generation;
            rowColours_[row].attributeRgb = attributeRgb_;
            keepBlocks(source, fetchedChars);
            return;
        }
    }
    // Else a repeated scan line is a copy of the last.
    if (repeated) {
        std::memcpy(rowPixels, rowPixels - kMonitorWidth, sizeof(uint32_t) * kMonitorWidth);
        std::memcpy(rowFetched, fetched_.data(), sizeof(uint32_t) * fetchedChars);
        source = rowSources_[row - 1];
        source.line = line;
        rowColours_[row] = rowColours_[row - 1];
        return;
    }

    phaseUsed_ = kPaletteSourcePhase;
    uint32_t* out = place.inside ? rowPixels + place.start : line_.data();
    if (!display || place.activeColumns < chars * place.columnsPerChar) {
        std::fill(out, out + place.total, border);
    } else {
        std::fill(out, out + place.leftColumns, border);
        std::fill(out + place.leftColumns + place.activeColumns, out + place.total, border);
        uint32_t* active = out + place.leftColumns;
        // While the palette address source bit is clear the CPU owns the palette: no video data.
        if (screenOff || !(s_.acIndex & 0x20)) std::fill(active, active + place.activeColumns, 0u);
        else renderActive(active, 0, chars, t.charDots, place.placement, cursor);
    }

    if (place.inside) {
        std::fill(rowPixels, rowPixels + place.start, 0u);
        std::fill(rowPixels + place.start + place.total, rowPixels + kMonitorWidth, 0u);
    } else if (place.placement == Placement::Resampled) {
        resample(rowPixels, place.total, t.clockHz, place.leadDots);
    } else {
        const int first = std::max(0, place.start), last = std::min(kMonitorWidth, place.start + place.total);
        std::fill(rowPixels, rowPixels + kMonitorWidth, 0u);
        if (last > first)
            std::copy(line_.begin() + (first - place.start), line_.begin() + (last - place.start), rowPixels + first);
    }

    source.line = line;
    source.rowStart = rowStart_;
    source.rowScan = static_cast<uint8_t>(rowScan_);
    source.phase = phase;
    source.phaseUsed = phaseUsed_;
    source.cursorChar = static_cast<int16_t>(cursor);
    source.drawnAt = s_.generation;
    rowColours_[row] = RowColours{border, attributeRgb_};
    keepBlocks(source, fetchedChars);
    std::memcpy(rowFetched, fetched_.data(), sizeof(uint32_t) * fetchedChars);
}

VgaRenderer::LinePlacement VgaRenderer::linePlacement(const VgaTiming& t, int chars, bool text) {
    LinePlacement p;
    const int leftChars = std::max(0, t.totalChars - 1 - t.blankEndChar);
    const int rightChars = std::max(0, t.blankStartChar + 1 - t.displayChars);
    p.columnsPerChar = t.charDots;
    if (t.clockHz == kVgaClock25Hz) {
        p.placement = Placement::Direct;
    } else if (text && t.charDots == 9) {
        p.placement = Placement::Squeezed;
        p.columnsPerChar = 8;
    }
    p.total = std::min(kMaxLineDots, (leftChars + chars + rightChars) * p.columnsPerChar);
    p.leftColumns = std::min(p.total, leftChars * p.columnsPerChar);
    p.activeColumns = std::min(p.total - p.leftColumns, chars * p.columnsPerChar);
    p.leadDots = (t.totalChars - t.syncStartChar - leftChars) * t.charDots;
    p.start = (t.totalChars - t.syncStartChar - leftChars) * p.columnsPerChar - kMonitorLeftAfterSyncDots;
    p.inside = p.placement != Placement::Resampled && p.start >= 0 && p.start + p.total <= kMonitorWidth;
    p.activeStart = p.start + p.leftColumns;
    p.charsApart = p.inside && p.activeColumns == chars * p.columnsPerChar;
    return p;
}

void VgaRenderer::redrawChanged(uint32_t* active, uint32_t* rowFetched, int chars, int charDots,
                                const LinePlacement& place, int cursor) {
    phaseUsed_ = 0;
    auto draw = [&](int first, int last) {
        renderActive(active + first * place.columnsPerChar, first, last, charDots, place.placement, cursor);
        std::memcpy(rowFetched + first, &fetched_[first], sizeof(uint32_t) * (last - first));
    };
    // Compared a group of chars at a time: fewer, more predictable branches than char by char,
    // for a few chars drawn that had not changed.
    int runStart = -1;
    for (int c = 0; c < chars; c += kCompareChars) {
        const bool changed = c + kCompareChars <= chars
                                 ? std::memcmp(rowFetched + c, &fetched_[c], sizeof(uint32_t) * kCompareChars) != 0
                                 : std::memcmp(rowFetched + c, &fetched_[c], sizeof(uint32_t) * (chars - c)) != 0;
        if (changed && runStart < 0) {
            runStart = c;
        } else if (!changed && runStart >= 0) {
            draw(runStart, c);
            runStart = -1;
        }
    }
    if (runStart >= 0) draw(runStart, chars);
}

void VgaRenderer::keepBlocks(RowSource& source, int chars) const {
    source.firstBlock = static_cast<int16_t>(chars > 0 ? firstOffset_ >> VgaState::kBlockShift : 0);
    source.lastBlock = static_cast<int16_t>(chars > 0 ? lastOffset_ >> VgaState::kBlockShift : -1);
    source.blocksInOneRun = chars == 0 || offsetsInOneRun_;
}

bool VgaRenderer::unchangedSince(const RowSource& source, bool text) const {
    const uint64_t generation = source.drawnAt;
    if (s_.registersChanged > generation || s_.coloursChanged > generation || !source.blocksInOneRun) return false;
    if (source.lastBlock < source.firstBlock) return true;
    if (text && s_.fontChanged > generation) return false;
    for (int block = source.firstBlock; block <= source.lastBlock; ++block)
        if (s_.blockChanged[block] > generation) return false;
    return true;
}

bool VgaRenderer::sameColours(int row, uint32_t border, int chars) const {
    const RowSource& source = rowSources_[row];
    if (s_.coloursChanged <= source.drawnAt) return true;
    const RowColours& colours = rowColours_[row];
    if (border != colours.border) return false;
    if (chars == 0) return true;
    const uint8_t mode = s_.ac[kAcModeControl];
    if (!(mode & 0x01)) return attributeRgb_ == colours.attributeRgb;
    // Which pixel values the line can show, from the bits every fetched byte has and those none
    // has: a line of one colour, or of a few, is told apart from a changed one cheaply.
    uint32_t any = 0, all = ~0u;
    for (int c = 0; c < chars; ++c) {
        any |= fetched_[c];
        all &= fetched_[c];
    }
    if (mode & 0x40) {
        const auto always = static_cast<uint8_t>(all & (all >> 8) & (all >> 16) & (all >> 24));
        const auto varying = static_cast<uint8_t>((any | (any >> 8) | (any >> 16) | (any >> 24)) & ~always);
        if (std::popcount(varying) > kMaxVaryingIndexBits) return false;
        uint8_t part = 0;  // every combination of the varying bits
        do {
            if (s_.dacEntryChanged[(always | part) & s_.dacMask] > source.drawnAt) return false;
            part = static_cast<uint8_t>((part - varying) & varying);
        } while (part != 0);
        return true;
    }
    // 16 colours: bit p of a pixel value comes from plane p.
    int always = 0, sometimes = 0;
    for (int plane = 0; plane < 4; ++plane) {
        if (((all >> (8 * plane)) & 0xFF) == 0xFF) always |= 1 << plane;
        if ((any >> (8 * plane)) & 0xFF) sometimes |= 1 << plane;
    }
    for (int value = 0; value < 16; ++value)
        if ((value & ~sometimes) == 0 && (value & always) == always && attributeRgb_[value] != colours.attributeRgb[value])
            return false;
    return true;
}

int VgaRenderer::cursorChar(int chars) const {
    const uint8_t cursorStart = s_.crtc[kCrtcCursorStart];
    if ((cursorStart & 0x20) || rowScan_ < (cursorStart & 0x1F) || rowScan_ > (s_.crtc[kCrtcCursorEnd] & 0x1F)) return -1;
    const uint16_t cursorAddress =
        static_cast<uint16_t>((s_.crtc[kCrtcCursorLocationHigh] << 8) | s_.crtc[kCrtcCursorLocationLow]);
    // The char whose MA is the cursor location, if it is on this line.
    const int c = static_cast<uint16_t>(cursorAddress - rowStart_);
    return c < chars ? c : -1;
}

void VgaRenderer::renderActive(uint32_t* out, int first, int last, int charDots, Placement placement, int cursor) {
    if (!(s_.ac[kAcModeControl] & 0x01)) renderText(out, first, last, charDots, placement, cursor);
    else if (s_.ac[kAcModeControl] & 0x40) render256(out, first, last, charDots);
    else renderPlanar(out, first, last, charDots);
}

void VgaRenderer::render256(uint32_t* out, int first, int last, int charDots) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(fetched_.data());
    const uint32_t* rgb = s_.dacRgb.data();
    const uint8_t mask = s_.dacMask;
    if (charDots == 8) {
        // Each pixel two dots wide, as one 64-bit store of the colour in both halves.
        const uint64_t coloursAt = std::max(s_.coloursChanged, s_.registersChanged);
        if (dacPairsAt_ != coloursAt) {
            for (int i = 0; i < 256; ++i) dacPairs_[i] = uint64_t{rgb[i & mask]} << 32 | rgb[i & mask];
            dacPairsAt_ = coloursAt;
        }
#pragma GCC unroll 4
        for (int i = 4 * first; i < 4 * last; ++i, out += 2) std::memcpy(out, &dacPairs_[bytes[i]], 8);
        return;
    }
    // Other character widths: each of the four pixels takes a quarter of the char, the last
    // pixel also the remainder.
    const int pixelDots = std::max(1, charDots / 4);
    for (int c = first; c < last; ++c) {
        const uint8_t* p = bytes + 4 * c;
        for (int d = 0; d < charDots; ++d) *out++ = rgb[p[std::min(3, d / pixelDots)] & mask];
    }
}

void VgaRenderer::renderPlanar(uint32_t* out, int first, int last, int charDots) {
    if ((charDots == 8 || charDots == 16) && pixelPairsPalette_ != attributeRgb_) {
        // Both pixels of each pair of 4-bit values, their dots once or twice over.
        for (int pair = 0; pair < 256; ++pair) {
            const uint32_t first = attributeRgb_[pair & 0x0F], second = attributeRgb_[pair >> 4];
            pixelPairs_[pair] = PixelPair{{first, second, 0, 0}};
            doubledPixelPairs_[pair] = PixelPair{{first, first, second, second}};
        }
        pixelPairsPalette_ = attributeRgb_;
    }
    for (int c = first; c < last; ++c) {
        const uint32_t planes = fetched_[c];
        const uint32_t values = kNibbleSpread[planes & 0xFF] | kNibbleSpread[(planes >> 8) & 0xFF] << 1 |
                                kNibbleSpread[(planes >> 16) & 0xFF] << 2 | kNibbleSpread[planes >> 24] << 3;
        if (charDots == 8) {
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k) std::memcpy(out + 2 * k, pixelPairs_[(values >> (8 * k)) & 0xFF].dots.data(), 8);
            out += 8;
        } else if (charDots == 16) {
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k) std::memcpy(out + 4 * k, doubledPixelPairs_[(values >> (8 * k)) & 0xFF].dots.data(), 16);
            out += 16;
        } else {
            const int pixelDots = std::max(1, charDots / 8);
            for (int d = 0; d < charDots; ++d) *out++ = attributeRgb_[(values >> (4 * std::min(7, d / pixelDots))) & 0x0F];
        }
    }
}

void VgaRenderer::renderText(uint32_t* out, int first, int last, int charDots, Placement placement, int cursor) {
    const uint8_t mode = s_.ac[kAcModeControl];
    const bool blinkAttribute = mode & 0x08;
    const bool lineGraphics = mode & 0x04;
    const bool blinkOn = (framesShown_ / kCharacterBlinkFrames) % 2 == 0;
    const int repeat = (s_.seq[kSeqClockingMode] & 0x08) ? 2 : 1;
    const int cellDots = charDots / repeat;  // 8 or 9

    if (cursor >= 0) {
        phaseUsed_ |= kCursorPhase;
        if ((framesShown_ / kCursorBlinkFrames) % 2) cursor = -1;  // the off half of the blink
    }

    for (int c = first; c < last; ++c) {
        const uint32_t word = fetched_[c];
        const uint8_t code = word & 0xFF;
        const uint8_t attribute = (word >> 8) & 0xFF;
        uint8_t bits = (word >> 16) & 0xFF;
        const uint32_t fg = attributeRgb_[attribute & 0x0F];
        const uint32_t bg = attributeRgb_[blinkAttribute ? (attribute >> 4) & 0x07 : attribute >> 4];
        if (blinkAttribute && (attribute & 0x80)) {
            phaseUsed_ |= kCharacterBlinkPhase;
            if (!blinkOn) bits = 0;
        }
        // The ninth dot repeats the eighth for the line-drawing codes, else shows background.
        int pattern = (bits << 1) | ((lineGraphics && code >= 0xC0 && code <= 0xDF) ? (bits & 1) : 0);
        if (c == cursor) pattern = 0x1FF;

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
        if (repeat == 1 && cellDots == 8) {
            // Two dots at a time; pair i has the first dot's colour by bit 1, the second's by bit 0.
            const uint64_t pairs[4] = {bg | uint64_t{bg} << 32, bg | uint64_t{fg} << 32, fg | uint64_t{bg} << 32,
                                       fg | uint64_t{fg} << 32};
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k) std::memcpy(out + 2 * k, &pairs[(pattern >> (7 - 2 * k)) & 3], 8);
            out += 8;
            continue;
        }
        const uint32_t colours[2] = {bg, fg};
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
