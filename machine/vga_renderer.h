#pragma once
// The VGA's display side: turns each scan line into monitor pixels from the registers and memory
// as they are when the beam leaves the line's active area, and keeps the CRTC's row counters.
//
// The monitor raster is fixed for every mode (docs/video.md): one row per scan line from the top
// border to the bottom border (7 + 400 + 7 lines), and columns in units of one 25.175 MHz dot,
// wide enough for the active area, the border and the horizontal shift the sync position gives.
#include <array>
#include <cstdint>
#include <vector>

#include "machine/monitor_frame.h"
#include "machine/vga_state.h"

namespace machine {

class VgaRenderer {
public:
    static constexpr int kMonitorWidth = 736;
    static constexpr int kMonitorHeight = 414;

    explicit VgaRenderer(const VgaState& state);

    // Line 0: the row counters start from the latched start address and the preset row scan.
    void startFrame(uint16_t startAddress);
    // Draws scan line `line` (0 = first displayed line) into the monitor raster.
    void renderLine(int line, const VgaTiming& timing);
    // Advances the row counters at the end of scan line `line`.
    void endLine(int line, const VgaTiming& timing);
    // Completes the monitor frame: rows no line reached since the last one are black.
    const MonitorFrame& finishFrame(uint64_t number);
    // Counts a frame in which no line was drawn; its picture is the last one drawn.
    const MonitorFrame& skipFrame(uint64_t number);

private:
    // Native dots of one line: left border, active area, right border.
    static constexpr int kMaxLineDots = 1024;
    static constexpr int kMaxChars = 256;

    // How a line's characters land on monitor columns.
    enum class Placement {
        Direct,    // one column per dot (the 25.175 MHz clock)
        Squeezed,  // 9-dot text on the 28.322 MHz clock: each 9-dot char fills 8 columns
        Resampled  // any other clock and char width: dots averaged into columns
    };

    // What a monitor row was drawn from. A row whose line comes round again is redrawn only when
    // one of these differs: first by generations (nothing changed since), which costs nothing,
    // then by comparing the memory the line fetches and the colours it shows with what they were.
    struct RowSource {
        int line = -1;  // -1: the row shows nothing drawn
        uint16_t rowStart = 0;
        uint8_t rowScan = 0;
        uint8_t phase = 0;         // palette source, and for text the blink phases
        uint8_t phaseUsed = 0xFF;  // the phase bits the drawn picture depends on
        // The blocks of plane offsets the line read, when they are one run (offsets that wrap
        // round 64 KB are compared, not tracked).
        bool blocksInOneRun = false;
        int16_t cursorChar = -1;  // text: the char the cursor covers in the line, if any
        int16_t firstBlock = 0, lastBlock = -1;
        uint64_t drawnAt = 0;  // the state's generation then
    };
    // The colours a row was drawn with, looked at only after a colour change.
    struct RowColours {
        uint32_t border = 0;
        std::array<uint32_t, 16> attributeRgb{};  // 16-colour and text modes: the palette then
    };

    // Where scan line `line` lands on the monitor, or -1 off its raster.
    static int monitorRow(int line, const VgaTiming& t);
    bool unchangedSince(const RowSource& source, bool text) const;
    uint16_t planeOffset(uint16_t ma) const;
    void fetch(int chars, bool text);
    bool sameColours(int row, uint32_t border, int chars) const;
    void keepBlocks(RowSource& source, int chars) const;
    // Text: the char of the line the cursor covers, or -1.
    int cursorChar(int chars) const;

    // Where a line's dots land: its border and active area, in monitor columns from `start`.
    struct LinePlacement {
        Placement placement = Placement::Resampled;
        int columnsPerChar = 0;
        int total = 0;          // border, active area, border
        int leftColumns = 0;
        int activeColumns = 0;
        int start = 0;          // monitor column of the line's first dot
        int leadDots = 0;       // native dots from the sync's leading edge to the line's first dot
        bool inside = false;    // drawn straight into the monitor row
        int activeStart = 0;    // monitor column of the first char, when inside
        bool charsApart = false;  // each char has its own columns, so one can be drawn alone
    };
    static LinePlacement linePlacement(const VgaTiming& t, int chars, bool text);
    LinePlacement place_;          // the placement the registers give, as of placeAt_
    uint64_t placeAt_ = ~uint64_t{0};
    // Draws again the chars whose fetched memory differs from `rowFetched`, and keeps it.
    void redrawChanged(uint32_t* active, uint32_t* rowFetched, int chars, int charDots, const LinePlacement& place,
                       int cursor);

    // Draw chars first to last - 1 of the fetched line from `out` on.
    void renderActive(uint32_t* out, int first, int last, int charDots, Placement placement, int cursor);
    void render256(uint32_t* out, int first, int last, int charDots);
    void renderPlanar(uint32_t* out, int first, int last, int charDots);
    void renderText(uint32_t* out, int first, int last, int charDots, Placement placement, int cursor);
    void buildAttributePalette();
    void resample(uint32_t* row, int dots, int64_t clockHz, int leadDots);

    const VgaState& s_;
    uint16_t rowStart_ = 0;
    int rowScan_ = 0;
    bool secondScan_ = false;   // the repeat of a double-scanned line
    uint64_t framesShown_ = 0;  // drives text and cursor blink

    // The previous line drawn, so that a repeated scan line with nothing changed is a copy.
    struct DrawnLine {
        int row = -1;
        uint16_t rowStart = 0;
        int rowScan = 0;
        uint64_t generation = 0;
    };
    DrawnLine previous_;
    DrawnLine fetchedFrom_;  // the line fetched_ holds
    std::vector<RowSource> rowSources_;
    std::vector<RowColours> rowColours_;
    std::vector<uint32_t> rowFetched_;  // kMaxChars per row: the memory each row was drawn from
    uint8_t phaseUsed_ = 0;  // blink phases the text line being drawn showed

    // The line being drawn: the plane offsets of its first and last char, and what the CRTC
    // fetched for each char (planes 0-3 in bytes 0-3; in text modes char code, attribute and the
    // font row's bits).
    uint16_t firstOffset_ = 0, lastOffset_ = 0;
    bool offsetsInOneRun_ = false;
    std::array<uint32_t, kMaxChars> fetched_{};
    std::array<uint32_t, 16> attributeRgb_{};     // 4-bit colour value to RGB, for the current line
    // Two neighbouring 16-colour pixels (a byte of two 4-bit values, the first in the low nibble)
    // as their dots, made for the palette in pixelPairsPalette_.
    struct PixelPair {
        std::array<uint32_t, 4> dots;
    };
    std::array<PixelPair, 256> pixelPairs_{};         // one dot a pixel
    std::array<PixelPair, 256> doubledPixelPairs_{};  // two dots a pixel
    std::array<uint32_t, 16> pixelPairsPalette_{};
    std::array<uint64_t, 256> dacPairs_{};        // DAC colours twice over, as of dacPairsAt_
    uint64_t dacPairsAt_ = ~uint64_t{0};           // the state's generation they were made at
    std::array<uint32_t, kMaxLineDots> line_{};
    std::vector<uint8_t> rowDrawn_;
    MonitorFrame frame_;
};

}  // namespace machine
