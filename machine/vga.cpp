#include "machine/vga.h"

namespace machine {

namespace {

// I/O ports of the colour VGA.
constexpr uint16_t kAttributePort = 0x3C0;
constexpr uint16_t kAttributeReadPort = 0x3C1;
constexpr uint16_t kMiscWritePort = 0x3C2;
constexpr uint16_t kSeqIndexPort = 0x3C4;
constexpr uint16_t kSeqDataPort = 0x3C5;
constexpr uint16_t kDacMaskPort = 0x3C6;
constexpr uint16_t kDacReadIndexPort = 0x3C7;
constexpr uint16_t kDacWriteIndexPort = 0x3C8;
constexpr uint16_t kDacDataPort = 0x3C9;
constexpr uint16_t kMiscReadPort = 0x3CC;
constexpr uint16_t kGcIndexPort = 0x3CE;
constexpr uint16_t kGcDataPort = 0x3CF;
constexpr uint16_t kCrtcIndexPort = 0x3D4;
constexpr uint16_t kCrtcDataPort = 0x3D5;
constexpr uint16_t kInputStatus1Port = 0x3DA;

constexpr uint8_t kStatusDisplayDisabled = 0x01;
constexpr uint8_t kStatusVerticalRetrace = 0x08;

constexpr uint8_t kAttributePaletteSource = 0x20;

}  // namespace

Vga::Vga(FrameSink sink) : sink_(std::move(sink)) {
    for (auto& plane : planes_) plane.assign(kPlaneSize, 0);
    // Power-on state: the BIOS's mode 13h timing, so the beam runs before any mode set.
    static constexpr std::array<uint8_t, 25> kMode13Crtc{
        0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF};
    crtc_ = kMode13Crtc;
    seq_ = {0x03, 0x01, 0x0F, 0x00, 0x0E, 0, 0, 0};
    gc_ = {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF};
    for (int i = 0; i < 16; ++i) ac_[i] = static_cast<uint8_t>(i);
    ac_[0x10] = 0x41;
    ac_[0x12] = 0x0F;
    startLine(0);
}

Vga::Timing Vga::timing() const {
    Timing t{};
    t.clockHz = ((misc_ >> 2) & 3) == 1 ? kVgaClock28Hz : kVgaClock25Hz;
    const int dotsPerChar = (seq_[1] & 0x01) ? 8 : 9;
    t.charDots = dotsPerChar * ((seq_[1] & 0x08) ? 2 : 1);
    t.totalChars = crtc_[0x00] + 5;
    t.displayChars = crtc_[0x01] + 1;
    const uint8_t overflow = crtc_[0x07];
    t.totalLines = (crtc_[0x06] | ((overflow & 0x01) << 8) | ((overflow & 0x20) << 4)) + 2;
    t.displayLines = (crtc_[0x12] | ((overflow & 0x02) << 7) | ((overflow & 0x40) << 3)) + 1;
    t.retraceStart = crtc_[0x10] | ((overflow & 0x04) << 6) | ((overflow & 0x80) << 2);
    t.retraceEndLow4 = crtc_[0x11] & 0x0F;
    return t;
}

bool Vga::inVerticalRetrace(int line) const {
    const Timing t = timing();
    // Retrace lasts from its start line until the next line whose low four bits match the end.
    int length = (t.retraceEndLow4 - t.retraceStart) & 0x0F;
    if (length == 0) length = 16;
    return line >= t.retraceStart && line < t.retraceStart + length;
}

void Vga::startLine(Picoseconds start) {
    const Timing t = timing();
    if (t.clockHz != segmentClockHz_ || start != lineEndTime_) {
        segmentStart_ = start;
        segmentClocks_ = 0;
        segmentClockHz_ = t.clockHz;
    }
    lineStartTime_ = start;
    lineCharDots_ = t.charDots;
    segmentClocks_ += static_cast<int64_t>(t.totalChars) * t.charDots;
    lineEndTime_ = segmentStart_ + timeOfCycle(segmentClocks_, segmentClockHz_);
}

void Vga::advanceTo(Picoseconds now) {
    while (now >= lineEndTime_) {
        finishLine();
        const Timing t = timing();
        ++line_;
        if (line_ == t.retraceStart) latchedStart_ = static_cast<uint16_t>((crtc_[0x0C] << 8) | crtc_[0x0D]);
        if (line_ >= t.totalLines) {
            line_ = 0;
            finishFrame();
        }
        startLine(lineEndTime_);
    }
}

void Vga::finishLine() {
    // Pixels are produced by the scan-line renderer; the beam alone needs nothing here.
}

void Vga::finishFrame() {
    frame_.number = framesCompleted_;
    ++framesCompleted_;
    if (sink_) sink_(frame_);
}

uint8_t Vga::inputStatus1(Picoseconds now) {
    advanceTo(now);
    acExpectsData_ = false;
    const Timing t = timing();
    const int64_t clocksIntoLine = cyclesAt(now - lineStartTime_, segmentClockHz_);
    const int64_t charIndex = clocksIntoLine / lineCharDots_;
    uint8_t status = 0;
    if (line_ >= t.displayLines || charIndex >= t.displayChars) status |= kStatusDisplayDisabled;
    if (inVerticalRetrace(line_)) status |= kStatusVerticalRetrace;
    return status;
}

uint8_t Vga::readPort(uint16_t port, Picoseconds now) {
    advanceTo(now);
    switch (port) {
        case kInputStatus1Port: return inputStatus1(now);
        case kAttributePort: return acIndex_;
        case kAttributeReadPort: return ac_[acIndex_ & 0x1F];
        case kMiscReadPort: return misc_;
        case kSeqIndexPort: return seqIndex_;
        case kSeqDataPort: return seqIndex_ < seq_.size() ? seq_[seqIndex_] : 0xFF;
        case kDacMaskPort: return dacMask_;
        case kDacReadIndexPort: return dacLastWasRead_ ? 0x03 : 0x00;
        case kDacWriteIndexPort: return dacWriteIndex_;
        case kDacDataPort: return readDacData();
        case kGcIndexPort: return gcIndex_;
        case kGcDataPort: return gcIndex_ < gc_.size() ? gc_[gcIndex_] : 0xFF;
        case kCrtcIndexPort: return crtcIndex_;
        case kCrtcDataPort: return crtcIndex_ < crtc_.size() ? crtc_[crtcIndex_] : 0xFF;
        default: return 0xFF;
    }
}

void Vga::writePort(uint16_t port, uint8_t value, Picoseconds now) {
    advanceTo(now);
    switch (port) {
        case kAttributePort: writeAttribute(value); break;
        case kMiscWritePort: misc_ = value; break;
        case kSeqIndexPort: seqIndex_ = value & 0x07; break;
        case kSeqDataPort: seq_[seqIndex_] = value; break;
        case kDacMaskPort: dacMask_ = value; break;
        case kDacReadIndexPort:
            dacReadIndex_ = value;
            dacReadComponent_ = 0;
            dacLastWasRead_ = true;
            break;
        case kDacWriteIndexPort:
            dacWriteIndex_ = value;
            dacWriteComponent_ = 0;
            dacLastWasRead_ = false;
            break;
        case kDacDataPort: writeDacData(value); break;
        case kGcIndexPort: gcIndex_ = value & 0x0F; break;
        case kGcDataPort:
            if (gcIndex_ < gc_.size()) gc_[gcIndex_] = value;
            break;
        case kCrtcIndexPort: crtcIndex_ = value & 0x1F; break;
        case kCrtcDataPort: writeCrtc(crtcIndex_, value); break;
        default: break;
    }
}

void Vga::writeAttribute(uint8_t value) {
    if (!acExpectsData_) {
        acIndex_ = value & 0x3F;
    } else {
        const uint8_t reg = acIndex_ & 0x1F;
        const bool paletteReg = reg < 0x10;
        // Palette registers take writes only while the CPU owns them (palette source off).
        if (reg < ac_.size() && (!paletteReg || !(acIndex_ & kAttributePaletteSource))) ac_[reg] = value;
    }
    acExpectsData_ = !acExpectsData_;
}

void Vga::writeCrtc(uint8_t index, uint8_t value) {
    if (index >= crtc_.size()) return;
    const bool protect = crtc_[0x11] & 0x80;
    if (protect && index <= 0x07) {
        // Only the line compare bit 8 in the overflow register stays writable.
        if (index == 0x07) crtc_[0x07] = static_cast<uint8_t>((crtc_[0x07] & ~0x10) | (value & 0x10));
        return;
    }
    crtc_[index] = value;
}

void Vga::writeDacData(uint8_t value) {
    dacPending_[dacWriteComponent_] = value & 0x3F;
    if (++dacWriteComponent_ == 3) {
        dac_[dacWriteIndex_] = dacPending_;
        dacWriteComponent_ = 0;
        ++dacWriteIndex_;
    }
}

uint8_t Vga::readDacData() {
    const uint8_t value = dac_[dacReadIndex_][dacReadComponent_];
    if (++dacReadComponent_ == 3) {
        dacReadComponent_ = 0;
        ++dacReadIndex_;
    }
    return value;
}

bool Vga::mapAddress(uint32_t address, uint32_t& offset) const {
    switch ((gc_[6] >> 2) & 3) {
        case 0: if (address < 0xA0000 || address > 0xBFFFF) return false; offset = address - 0xA0000; return true;
        case 1: if (address < 0xA0000 || address > 0xAFFFF) return false; offset = address - 0xA0000; return true;
        case 2: if (address < 0xB0000 || address > 0xB7FFF) return false; offset = address - 0xB0000; return true;
        default: if (address < 0xB8000 || address > 0xBFFFF) return false; offset = address - 0xB8000; return true;
    }
}

uint8_t Vga::readMemory(uint32_t address) {
    uint32_t offset;
    if (!mapAddress(address, offset)) return 0xFF;
    const bool chain4 = seq_[4] & 0x08;
    const bool oddEven = !(seq_[4] & 0x04);
    int plane;
    uint32_t planeOffset;
    if (chain4) {
        plane = offset & 3;
        planeOffset = offset & 0xFFFC;
    } else if (oddEven) {
        plane = (gc_[4] & 2) | (offset & 1);
        planeOffset = offset & 0xFFFE;
    } else {
        plane = gc_[4] & 3;
        planeOffset = offset & 0xFFFF;
    }
    for (int p = 0; p < 4; ++p) latches_[p] = planes_[p][planeOffset];
    return latches_[plane];
}

void Vga::writeMemory(uint32_t address, uint8_t value) {
    uint32_t offset;
    if (!mapAddress(address, offset)) return;
    const bool chain4 = seq_[4] & 0x08;
    const bool oddEven = !(seq_[4] & 0x04);
    uint8_t planeMask = seq_[2] & 0x0F;
    uint32_t planeOffset;
    if (chain4) {
        planeMask &= static_cast<uint8_t>(1u << (offset & 3));
        planeOffset = offset & 0xFFFC;
    } else if (oddEven) {
        planeMask &= (offset & 1) ? 0x0A : 0x05;
        planeOffset = offset & 0xFFFE;
    } else {
        planeOffset = offset & 0xFFFF;
    }
    // Write mode 0: rotate, set/reset, logical function with the latches, bit mask.
    const int rotate = gc_[3] & 7;
    const uint8_t rotated = static_cast<uint8_t>((value >> rotate) | (value << ((8 - rotate) & 7)));
    const int function = (gc_[3] >> 3) & 3;
    const uint8_t bitMask = gc_[8];
    for (int p = 0; p < 4; ++p) {
        if (!(planeMask & (1u << p))) continue;
        uint8_t data = (gc_[1] & (1u << p)) ? ((gc_[0] & (1u << p)) ? 0xFF : 0x00) : rotated;
        switch (function) {
            case 1: data &= latches_[p]; break;
            case 2: data |= latches_[p]; break;
            case 3: data ^= latches_[p]; break;
            default: break;
        }
        planes_[p][planeOffset] = static_cast<uint8_t>((data & bitMask) | (latches_[p] & ~bitMask));
    }
}

}  // namespace machine
