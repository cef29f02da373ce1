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

    uint16_t rowStart() const { return rowStart_; }
    int rowScan() const { return rowScan_; }

private:
    // Native dots of one line: left border, active area, right border (9-dot text: 8 + 720 + 9).
    static constexpr int kMaxLineDots = 1024;

    void renderActive(uint32_t* out, const VgaTiming& timing, bool graphics);
    void render256(uint32_t* out, int chars, int pixelDots);
    void renderPlanar(uint32_t* out, int chars, int pixelDots);
    void renderText(uint32_t* out, int chars, int charDots);
    void buildAttributePalette();
    uint16_t planeOffset(uint16_t ma) const;
    void place(int row, int dots, const VgaTiming& timing, int leftBorderDots);

    const VgaState& s_;
    uint16_t rowStart_ = 0;
    int rowScan_ = 0;
    bool secondScan_ = false;  // the repeat of a double-scanned line
    uint64_t framesShown_ = 0;  // drives text and cursor blink

    std::array<uint32_t, 16> attributeRgb_{};  // 4-bit colour value to RGB, for the current line
    std::array<uint32_t, kMaxLineDots> line_{};
    std::vector<uint8_t> rowDrawn_;
    MonitorFrame frame_;
};

}  // namespace machine
