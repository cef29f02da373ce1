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

    void renderActive(uint32_t* out, int chars, int charDots, Placement placement);
    void fetchOffsets(int chars);
    void render256(uint32_t* out, int chars, int charDots);
    void renderPlanar(uint32_t* out, int chars, int charDots);
    void renderText(uint32_t* out, int chars, int charDots, Placement placement);
    void buildAttributePalette();
    void resample(uint32_t* row, int dots, int64_t clockHz, int leadDots);

    const VgaState& s_;
    uint16_t rowStart_ = 0;
    int rowScan_ = 0;
    bool secondScan_ = false;   // the repeat of a double-scanned line
    uint64_t framesShown_ = 0;  // drives text and cursor blink

    // What a monitor row was drawn from. A row whose line comes round again with the same
    // counters, and with nothing it reads changed since, already shows that line.
    struct RowSource {
        int line = -1;  // -1: the row shows nothing drawn
        uint16_t rowStart = 0;
        int rowScan = 0;
        uint8_t phase = 0;  // palette source, and for text the blink phases
        uint8_t phaseUsed = 0xFF;  // the phase bits the drawn picture depends on
        uint64_t drawnAt = 0;  // the state's generation then

        bool sameInputs(const RowSource& o) const {
            return line == o.line && rowStart == o.rowStart && rowScan == o.rowScan &&
                   ((phase ^ o.phase) & phaseUsed) == 0;
        }
    };
    bool unchangedSince(uint64_t generation, bool display, bool text) const;

    // The previous line drawn, so that a repeated scan line with nothing changed is a copy.
    struct DrawnLine {
        int row = -1;
        uint16_t rowStart = 0;
        int rowScan = 0;
        uint64_t generation = 0;
    };
    DrawnLine previous_;
    std::vector<RowSource> rowSources_;
    uint8_t phaseUsed_ = 0;  // blink phases the text line being drawn showed

    std::array<uint16_t, kMaxChars> offsets_{};  // plane offset of each char of the line
    int lastChars_ = 0;                          // how many of them the line has
    std::array<uint32_t, 16> attributeRgb_{};     // 4-bit colour value to RGB, for the current line
    std::array<uint64_t, 16> attributePairs_{};   // the same, twice over (for double-width dots)
    std::array<uint64_t, 256> dacPairs_{};        // DAC colours twice over, as of dacPairsAt_
    uint64_t dacPairsAt_ = ~uint64_t{0};           // the registers' generation they were made at
    std::array<uint32_t, kMaxLineDots> line_{};
    std::vector<uint8_t> rowDrawn_;
    MonitorFrame frame_;
};

}  // namespace machine
