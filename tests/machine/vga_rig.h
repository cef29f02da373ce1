#pragma once
// A machine without a card for VGA tests: port helpers, waiting on the beam by polling as a
// program would, and the last monitor frame.
#include <cstdint>
#include <optional>

#include "machine/machine.h"

namespace vga_testing {

// Monitor raster places (docs/video.md): the active area of the 320/640-wide modes starts at
// column 48 and the first displayed line at row 7.
constexpr int kActiveLeft = 48;
constexpr int kActiveTop = 7;
// Text mode's sync starts one char later (CR04 55h): its picture starts 8 columns further left.
constexpr int kTextLeft = 40;

class VgaRig {
public:
    explicit VgaRig(bool drawPicture = true) {
        machine::MachineConfig config;
        config.cardPort.reset();
        config.drawPicture = drawPicture;
        machine::MachineSinks sinks;
        sinks.frames = [this](const machine::MonitorFrame& frame) { last = frame; };
        pc.emplace(config, std::move(sinks));
    }

    machine::Machine& m() { return *pc; }
    machine::Vga& vga() { return pc->vga(); }
    void out(uint16_t port, uint8_t value) { pc->out8(port, value); }
    uint8_t in(uint16_t port) { return pc->in8(port); }
    void crtc(uint8_t index, uint8_t value) { pc->out16(0x3D4, static_cast<uint16_t>(index | (value << 8))); }
    void seq(uint8_t index, uint8_t value) { pc->out16(0x3C4, static_cast<uint16_t>(index | (value << 8))); }
    void gc(uint8_t index, uint8_t value) { pc->out16(0x3CE, static_cast<uint16_t>(index | (value << 8))); }
    void attribute(uint8_t index, uint8_t value) {
        in(0x3DA);
        out(0x3C0, index);
        out(0x3C0, value);
        out(0x3C0, 0x20);
    }
    void dac(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
        out(0x3C8, index);
        out(0x3C9, r);
        out(0x3C9, g);
        out(0x3C9, b);
    }
    void write(uint32_t address, uint8_t value) { pc->memory().write8(address, value); }
    uint8_t read(uint32_t address) { return pc->memory().read8(address); }

    // Polls until `count` more monitor frames have been completed.
    void frames(int count) {
        const uint64_t target = pc->framesCompleted() + static_cast<uint64_t>(count);
        while (pc->framesCompleted() < target) pc->spin();
    }
    // Polls until the beam is in scan line `line` (0 = first displayed).
    void toLine(int line) {
        while (vga().currentLine() != line) pc->spin();
    }
    // Polls until the display-enable of the current line has ended (its pixels are drawn).
    void toBlankingOfLine(int line) {
        toLine(line);
        while (!(in(0x3DA) & 0x01)) {}
    }

    uint32_t pixel(int x, int y) const { return last.pixels.at(static_cast<size_t>(y) * last.width + x); }
    // A pixel of a 320-wide, 200-row mode (two dots wide, two lines tall).
    uint32_t screenPixel(int x, int y) const { return pixel(kActiveLeft + 2 * x, kActiveTop + 2 * y); }

    std::optional<machine::Machine> pc;
    machine::MonitorFrame last;
};

// The 8-bit monitor colour of a 6-bit DAC triple.
constexpr uint32_t rgb(uint8_t r, uint8_t g, uint8_t b) {
    return (uint32_t{machine::dacTo8Bit(r)} << 16) | (uint32_t{machine::dacTo8Bit(g)} << 8) | machine::dacTo8Bit(b);
}

}  // namespace vga_testing
