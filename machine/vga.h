#pragma once
// The VGA: register file, four 64 KB planes behind the CPU windows, the DAC, and the beam.
// The beam is derived from the virtual clock; each scan line is finished when the clock passes
// its end, with the registers and memory as they are then, and at the end of the frame the
// finished monitor picture goes to the frame sink.
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "machine/time.h"

namespace machine {

// Master clocks selected by Misc Output bits 3-2 (IBM VGA: 25.175 MHz and 28.322 MHz crystals).
constexpr int64_t kVgaClock25Hz = 25'175'000;
constexpr int64_t kVgaClock28Hz = 28'322'000;

struct MonitorFrame {
    uint64_t number = 0;          // monitor frames since power-on, from 0
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, rows top to bottom
};
using FrameSink = std::function<void(const MonitorFrame&)>;

class Vga {
public:
    static constexpr int kPlaneSize = 65536;

    explicit Vga(FrameSink sink);

    uint8_t readPort(uint16_t port, Picoseconds now);
    void writePort(uint16_t port, uint8_t value, Picoseconds now);

    // CPU access to the memory windows A0000h-BFFFFh; `address` is the linear address.
    uint8_t readMemory(uint32_t address);
    void writeMemory(uint32_t address, uint8_t value);

    // Runs the beam up to `now`, finishing every scan line it passes.
    void advanceTo(Picoseconds now);
    uint64_t framesCompleted() const { return framesCompleted_; }
    Picoseconds nextLineEnd() const { return lineEndTime_; }

    // Direct register access for the video BIOS, which programs the card without port timing.
    uint8_t& miscOutput() { return misc_; }
    uint8_t& seq(int index) { return seq_[index]; }
    uint8_t& gc(int index) { return gc_[index]; }
    uint8_t& crtc(int index) { return crtc_[index]; }
    uint8_t& ac(int index) { return ac_[index]; }
    std::array<uint8_t, 3>& dac(int index) { return dac_[index]; }
    uint8_t& dacMask() { return dacMask_; }
    std::array<std::vector<uint8_t>, 4>& planes() { return planes_; }
    uint16_t latchedStartAddress() const { return latchedStart_; }
    int currentLine() const { return line_; }

private:
    struct Timing {
        int64_t clockHz;
        int charDots;        // master clocks per character
        int totalChars;
        int displayChars;
        int totalLines;
        int displayLines;
        int retraceStart;
        int retraceEndLow4;  // retrace ends at the first line whose low 4 bits match
    };
    Timing timing() const;
    bool inVerticalRetrace(int line) const;
    uint8_t inputStatus1(Picoseconds now);
    void startLine(Picoseconds start);
    void finishLine();
    void finishFrame();

    void writeAttribute(uint8_t value);
    void writeCrtc(uint8_t index, uint8_t value);
    void writeDacData(uint8_t value);
    uint8_t readDacData();
    bool mapAddress(uint32_t address, uint32_t& offset) const;

    FrameSink sink_;

    uint8_t misc_ = 0x63;
    std::array<uint8_t, 8> seq_{};
    std::array<uint8_t, 9> gc_{};
    std::array<uint8_t, 25> crtc_{};
    std::array<uint8_t, 21> ac_{};
    uint8_t seqIndex_ = 0, gcIndex_ = 0, crtcIndex_ = 0;
    uint8_t acIndex_ = 0;            // bits 4-0 register, bit 5 palette address source
    bool acExpectsData_ = false;     // the attribute flip-flop

    std::array<std::array<uint8_t, 3>, 256> dac_{};
    uint8_t dacMask_ = 0xFF;
    uint8_t dacWriteIndex_ = 0, dacReadIndex_ = 0;
    int dacWriteComponent_ = 0, dacReadComponent_ = 0;
    std::array<uint8_t, 3> dacPending_{};
    bool dacLastWasRead_ = false;

    std::array<std::vector<uint8_t>, 4> planes_;
    std::array<uint8_t, 4> latches_{};

    // Beam state. Line 0 is the first displayed line.
    int line_ = 0;
    Picoseconds lineStartTime_ = 0;
    Picoseconds lineEndTime_ = 0;
    int lineCharDots_ = 16;
    // Line ends are counted in master clocks from the last clock change, so they never drift.
    Picoseconds segmentStart_ = 0;
    int64_t segmentClocks_ = 0;
    int64_t segmentClockHz_ = kVgaClock25Hz;
    uint16_t latchedStart_ = 0;
    uint64_t framesCompleted_ = 0;
    MonitorFrame frame_;
};

}  // namespace machine
