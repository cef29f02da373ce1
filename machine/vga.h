#pragma once
// The VGA: register file, four 64 KB planes behind the CPU windows, the DAC, and the beam.
// The beam is derived from the virtual clock. Each scan line is drawn when the beam leaves its
// active area, with the registers and memory as they are then; its row counters move on at the
// line's end. At the start of each vertical retrace the finished monitor picture goes to the
// frame sink.
#include <array>
#include <cstdint>

#include "machine/monitor_frame.h"
#include "machine/time.h"
#include "machine/vga_renderer.h"
#include "machine/vga_state.h"

namespace machine {

class Vga {
public:
    static constexpr int kPlaneSize = kVgaPlaneSize;

    explicit Vga(FrameSink sink);

    uint8_t readPort(uint16_t port, Picoseconds now);
    void writePort(uint16_t port, uint8_t value, Picoseconds now);

    // CPU access to the memory windows A0000h-BFFFFh; `address` is the linear address.
    uint8_t readMemory(uint32_t address);
    void writeMemory(uint32_t address, uint8_t value) {
        const uint32_t offset = address - 0xA0000;
        if (offset < 0x10000 && plainWrites()) {
            const uint8_t memoryMode = s_.seq[kSeqMemoryMode] & 0x0C;
            if (memoryMode == 0x04) {  // unchained: every plane the map mask enables
                ++s_.generation;
                const uint8_t mask = s_.seq[kSeqMapMask] & 0x0F;
                for (int p = 0; p < 4; ++p)
                    if (mask & (1u << p)) s_.setPlaneByte(p, static_cast<uint16_t>(offset), value);
                return;
            }
            if (memoryMode & 0x08) {  // chain-4: the plane chosen by the low address bits
                ++s_.generation;
                const int plane = offset & 3;
                if (s_.seq[kSeqMapMask] & (1u << plane)) s_.setPlaneByte(plane, static_cast<uint16_t>(offset & 0xFFFC), value);
                return;
            }
        }
        writeMemoryThroughLatches(address, value);
    }
    // CPU string stores (rep movsb, rep stosb): `count` bytes from `address` on, each stored as
    // writeMemory stores it.
    void writeMemoryBlock(uint32_t address, const uint8_t* bytes, uint32_t count);
    void fillMemoryBlock(uint32_t address, uint8_t value, uint32_t count);

    // Runs the beam up to `now`, drawing and finishing every scan line it passes. Asked on every
    // machine call, so the usual answer (nothing due yet) comes inline.
    void advanceTo(Picoseconds now) {
        if (now >= nextEventTime()) runBeam(now, false);
    }
    // As advanceTo, but no further than the end of the line that completes a frame. Returns the
    // time the beam stopped at: that line's end, or `now`.
    Picoseconds advanceToFrameEnd(Picoseconds now) { return runBeam(now, true); }
    uint64_t framesCompleted() const { return framesCompleted_; }
    // With drawing off the beam, its timing and the frames go on as ever but no pixel is drawn:
    // the frame sink gets each frame's number with a picture that is not kept up to date.
    void setDrawing(bool drawing) { drawing_ = drawing; }
    // The next time advanceTo has work to do: the current line's drawing, else its end.
    Picoseconds nextEventTime() const { return lineDrawn_ ? lineEndTime_ : displayEndTime_; }

    // Direct register access for the video BIOS, which programs the card without port timing.
    // Every mutable access counts as a change to everything the display shows.
    VgaState& state() { return changed(); }
    const VgaState& state() const { return s_; }
    uint8_t& miscOutput() { return changed().misc; }
    uint8_t& seq(int index) { return changed().seq[index]; }
    uint8_t& gc(int index) { return changed().gc[index]; }
    uint8_t& crtc(int index) { return changed().crtc[index]; }
    uint8_t& ac(int index) { return changed().ac[index]; }
    uint8_t& dacMask() { return changed().dacMask; }
    uint16_t latchedStartAddress() const { return latchedStart_; }
    int currentLine() const { return line_; }

private:
    // Plain writes (no rotate, set/reset, logical function or bit mask) to the A0000h window are
    // most of what a program does; in the unchained and chain-4 arrangements they skip the latches.
    bool plainWrites() const {
        return (s_.gc[kGcEnableSetReset] | s_.gc[kGcDataRotate]) == 0 && s_.gc[kGcBitMask] == 0xFF && (s_.gc[kGcMiscellaneous] & 0x0C) <= 0x04;
    }
    template <typename ByteAt>
    void storeBlock(uint32_t address, uint32_t count, ByteAt byteAt);
    // Direct access may change anything, so every line counts as changed.
    VgaState& changed() {
        s_.registersChanged = s_.coloursChanged = ++s_.generation;
        return s_;
    }
    Picoseconds runBeam(Picoseconds now, bool stopAtFrameEnd);
    // The timing the registers describe, decoded again only after they change.
    const VgaTiming& timing() {
        if (timingAt_ != s_.registersChanged) {
            timing_ = vgaTiming(s_);
            timingAt_ = s_.registersChanged;
        }
        return timing_;
    }
    bool inVerticalRetrace(int line, const VgaTiming& t) const;
    uint8_t inputStatus1(Picoseconds now);
    void startLine(Picoseconds start);
    void endLine();

    void writeAttribute(uint8_t value);
    void writeCrtc(uint8_t index, uint8_t value);
    void writeDacData(uint8_t value);
    uint8_t readDacData();
    bool mapAddress(uint32_t address, uint32_t& offset) const;
    void writeMemoryThroughLatches(uint32_t address, uint8_t value);

    FrameSink sink_;
    VgaState s_;
    VgaRenderer renderer_;

    uint8_t seqIndex_ = 0, gcIndex_ = 0, crtcIndex_ = 0;
    bool acExpectsData_ = false;  // the attribute flip-flop

    uint8_t dacWriteIndex_ = 0, dacReadIndex_ = 0;
    int dacWriteComponent_ = 0, dacReadComponent_ = 0;
    std::array<uint8_t, 3> dacPending_{};
    bool dacLastWasRead_ = false;

    std::array<uint8_t, 4> latches_{};

    // Beam state. Line 0 is the first displayed line.
    int line_ = 0;
    Picoseconds displayEndTime_ = 0;  // the line is drawn here
    bool lineDrawn_ = false;
    Picoseconds lineEndTime_ = 0;
    // Line ends are counted in master clocks from the last clock change, so they never drift.
    Picoseconds segmentStart_ = 0;
    int64_t segmentClocks_ = 0;
    int64_t segmentClockHz_ = kVgaClock25Hz;
    uint16_t latchedStart_ = 0;
    VgaTiming timing_{};
    uint64_t timingAt_ = ~uint64_t{0};
    uint64_t framesCompleted_ = 0;
    bool drawing_ = true;
};

}  // namespace machine
