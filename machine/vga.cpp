#include "machine/vga.h"

#include <algorithm>
#include <cstring>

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

constexpr ClockRatio kClock25(kVgaClock25Hz);
constexpr ClockRatio kClock28(kVgaClock28Hz);
// Start of master clock period n. Each branch converts with its own constant ratio, so the
// compiler turns the divisions, done twice for every scan line, into multiplications.
Picoseconds masterClockTime(int64_t rateHz, int64_t n) {
    return rateHz == kVgaClock28Hz ? kClock28.timeOfCycle(n) : kClock25.timeOfCycle(n);
}

}  // namespace

Vga::Vga(FrameSink sink) : sink_(std::move(sink)), renderer_(s_) {
    // Power-on state: the BIOS's mode 13h timing, so the beam runs before any mode set.
    static constexpr std::array<uint8_t, 25> kMode13Crtc{
        0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF};
    s_.crtc = kMode13Crtc;
    s_.seq = {0x03, 0x01, 0x0F, 0x00, 0x0E, 0, 0, 0};
    s_.gc = {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF};
    for (int i = 0; i < 16; ++i) s_.ac[i] = static_cast<uint8_t>(i);
    s_.ac[kAcModeControl] = 0x41;
    s_.ac[kAcColourPlaneEnable] = 0x0F;
    s_.acIndex = kAttributePaletteSource;
    for (int i = 0; i < 256; ++i) s_.setDacEntry(i, 0, 0, 0);
    renderer_.startFrame(0);
    startLine(0);
}

bool Vga::inVerticalRetrace(int line, const VgaTiming& t) const {
    // Retrace lasts from its start line until the next line whose low four bits match the end.
    int length = (t.retraceEndLow4 - t.retraceStart) & 0x0F;
    if (length == 0) length = 16;
    return line >= t.retraceStart && line < t.retraceStart + length;
}

void Vga::startLine(Picoseconds start) {
    const VgaTiming& t = timing();
    if (t.clockHz != segmentClockHz_ || start != lineEndTime_) {
        segmentStart_ = start;
        segmentClocks_ = 0;
        segmentClockHz_ = t.clockHz;
    }
    const int displayClocks = std::min(t.displayChars, t.totalChars) * t.charDots;
    displayEndTime_ = segmentStart_ + masterClockTime(segmentClockHz_, segmentClocks_ + displayClocks);
    // Without drawing, a line has nothing to do until its end.
    lineDrawn_ = !drawing_;
    segmentClocks_ += static_cast<int64_t>(t.totalChars) * t.charDots;
    lineEndTime_ = segmentStart_ + masterClockTime(segmentClockHz_, segmentClocks_);
}

Picoseconds Vga::runBeam(Picoseconds now, bool stopAtFrameEnd) {
    const uint64_t frames = framesCompleted_;
    while (true) {
        if (!lineDrawn_) {
            if (now < displayEndTime_) return now;
            renderer_.renderLine(line_, timing());
            lineDrawn_ = true;
        }
        if (now < lineEndTime_) return now;
        const Picoseconds end = lineEndTime_;
        endLine();
        startLine(end);
        if (stopAtFrameEnd && framesCompleted_ != frames) return end;
    }
}

void Vga::endLine() {
    const VgaTiming& t = timing();
    renderer_.endLine(line_, t);
    ++line_;
    if (line_ == t.retraceStart) {
        // The start address is latched as retrace begins; the picture drawn so far is complete.
        latchedStart_ = static_cast<uint16_t>((s_.crtc[kCrtcStartAddressHigh] << 8) | s_.crtc[kCrtcStartAddressLow]);
        const MonitorFrame& frame =
            drawing_ ? renderer_.finishFrame(framesCompleted_) : renderer_.skipFrame(framesCompleted_);
        ++framesCompleted_;
        if (sink_) sink_(frame);
    }
    if (line_ >= t.totalLines) {
        line_ = 0;
        renderer_.startFrame(latchedStart_);
    }
}

uint8_t Vga::inputStatus1(Picoseconds now) {
    acExpectsData_ = false;
    const VgaTiming& t = timing();
    uint8_t status = 0;
    // Display enable ends at the line's display end, which the beam already keeps.
    if (line_ >= t.displayLines || now >= displayEndTime_) status |= kStatusDisplayDisabled;
    if (inVerticalRetrace(line_, t)) status |= kStatusVerticalRetrace;
    return status;
}

uint8_t Vga::readPort(uint16_t port, Picoseconds now) {
    advanceTo(now);
    switch (port) {
        case kInputStatus1Port: return inputStatus1(now);
        case kAttributePort: return s_.acIndex;
        case kAttributeReadPort: return s_.ac[s_.acIndex & 0x1F];
        case kMiscReadPort: return s_.misc;
        case kSeqIndexPort: return seqIndex_;
        case kSeqDataPort: return seqIndex_ < s_.seq.size() ? s_.seq[seqIndex_] : 0xFF;
        case kDacMaskPort: return s_.dacMask;
        case kDacReadIndexPort: return dacLastWasRead_ ? 0x03 : 0x00;
        case kDacWriteIndexPort: return dacWriteIndex_;
        case kDacDataPort: return readDacData();
        case kGcIndexPort: return gcIndex_;
        case kGcDataPort: return gcIndex_ < s_.gc.size() ? s_.gc[gcIndex_] : 0xFF;
        case kCrtcIndexPort: return crtcIndex_;
        case kCrtcDataPort: return crtcIndex_ < s_.crtc.size() ? s_.crtc[crtcIndex_] : 0xFF;
        default: return 0xFF;
    }
}

void Vga::writePort(uint16_t port, uint8_t value, Picoseconds now) {
    advanceTo(now);
    // The graphics controller, the map mask and the memory mode only steer the CPU's access, and
    // the start address reaches the picture through the latch at retrace: none is a change to
    // what the display draws from.
    switch (port) {
        case kAttributePort: writeAttribute(value); break;
        case kMiscWritePort: s_.setRegister(s_.misc, value); break;
        case kSeqIndexPort: seqIndex_ = value & 0x07; break;
        case kSeqDataPort:
            if (seqIndex_ == kSeqMapMask || seqIndex_ == kSeqMemoryMode) s_.seq[seqIndex_] = value;
            else s_.setRegister(s_.seq[seqIndex_], value);
            break;
        case kDacMaskPort: s_.setRegister(s_.dacMask, value); break;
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
            if (gcIndex_ < s_.gc.size()) s_.gc[gcIndex_] = value;
            break;
        case kCrtcIndexPort: crtcIndex_ = value & 0x1F; break;
        case kCrtcDataPort: writeCrtc(crtcIndex_, value); break;
        default: break;
    }
}

void Vga::writeAttribute(uint8_t value) {
    if (!acExpectsData_) {
        // The index matters to the picture only through the palette source bit, which each line
        // is drawn with; it is counted, so that a double-scanned line is not copied across it.
        if (s_.acIndex != (value & 0x3F)) {
            s_.acIndex = value & 0x3F;
            ++s_.generation;
        }
    } else {
        const uint8_t reg = s_.acIndex & 0x1F;
        const bool paletteReg = reg < kAcModeControl;
        // Palette registers take writes only while the CPU owns them (palette source off).
        if (reg < s_.ac.size() && (!paletteReg || !(s_.acIndex & kAttributePaletteSource))) {
            const bool coloursOnly = paletteReg || reg == kAcOverscan || reg == kAcColourPlaneEnable || reg == kAcColourSelect;
            if (coloursOnly) s_.setColourRegister(s_.ac[reg], value);
            else s_.setRegister(s_.ac[reg], value);
        }
    }
    acExpectsData_ = !acExpectsData_;
}

void Vga::writeCrtc(uint8_t index, uint8_t value) {
    if (index >= s_.crtc.size()) return;
    const bool protect = s_.crtc[kCrtcVerticalRetraceEnd] & 0x80;
    if (protect && index <= kCrtcOverflow) {
        // Only the line compare bit 8 in the overflow register stays writable.
        if (index == kCrtcOverflow) s_.setRegister(s_.crtc[kCrtcOverflow], static_cast<uint8_t>((s_.crtc[kCrtcOverflow] & ~0x10) | (value & 0x10)));
        return;
    }
    if (index == kCrtcStartAddressHigh || index == kCrtcStartAddressLow) s_.crtc[index] = value;
    else s_.setRegister(s_.crtc[index], value);
}

void Vga::writeDacData(uint8_t value) {
    dacPending_[dacWriteComponent_] = value & 0x3F;
    if (++dacWriteComponent_ == 3) {
        s_.setDacEntry(dacWriteIndex_, dacPending_[0], dacPending_[1], dacPending_[2]);
        dacWriteComponent_ = 0;
        ++dacWriteIndex_;
    }
}

uint8_t Vga::readDacData() {
    const uint8_t value = s_.dac[dacReadIndex_][dacReadComponent_];
    if (++dacReadComponent_ == 3) {
        dacReadComponent_ = 0;
        ++dacReadIndex_;
    }
    return value;
}

bool Vga::mapAddress(uint32_t address, uint32_t& offset) const {
    // Memory map select (GC 06h bits 3-2): A0000h 128 KB, A0000h 64 KB, B0000h 32 KB, B8000h 32 KB.
    static constexpr uint32_t kWindowBase[4] = {0xA0000, 0xA0000, 0xB0000, 0xB8000};
    static constexpr uint32_t kWindowSize[4] = {0x20000, 0x10000, 0x8000, 0x8000};
    const int map = (s_.gc[kGcMiscellaneous] >> 2) & 3;
    offset = address - kWindowBase[map];
    return offset < kWindowSize[map];
}

uint8_t Vga::readMemory(uint32_t address) {
    uint32_t offset;
    if (!mapAddress(address, offset)) return 0xFF;
    const bool chain4 = s_.seq[kSeqMemoryMode] & 0x08;
    const bool oddEven = !(s_.seq[kSeqMemoryMode] & 0x04);
    int plane;
    uint32_t planeOffset;
    if (chain4) {
        plane = offset & 3;
        planeOffset = offset & 0xFFFC;
    } else if (oddEven) {
        plane = (s_.gc[kGcReadMapSelect] & 2) | (offset & 1);
        planeOffset = offset & 0xFFFE;
    } else {
        plane = s_.gc[kGcReadMapSelect] & 3;
        planeOffset = offset & 0xFFFF;
    }
    for (int p = 0; p < 4; ++p) latches_[p] = s_.planeByte(p, static_cast<uint16_t>(planeOffset));
    return latches_[plane];
}

namespace {

// The enabled planes of an address's four interleaved plane bytes, as a 32-bit mask in memory
// order.
uint32_t enabledPlaneBytes(uint8_t mapMask) {
    std::array<uint8_t, 4> bytes{};
    for (int p = 0; p < 4; ++p) bytes[p] = (mapMask >> p) & 1 ? 0xFF : 0x00;
    uint32_t word;
    std::memcpy(&word, bytes.data(), 4);
    return word;
}

// Stores the four plane bytes of `word` at `to`, all of them or only the enabled ones.
void storePlanes(uint8_t* to, uint32_t word) { std::memcpy(to, &word, 4); }

void storePlanes(uint8_t* to, uint32_t word, uint32_t enabled) {
    uint32_t old;
    std::memcpy(&old, to, 4);
    storePlanes(to, (old & ~enabled) | (word & enabled));
}

// The sources of a block store: byte i of the block, or bytes i to i + 3 in memory order.
struct BlockBytes {
    const uint8_t* bytes;
    uint8_t operator()(uint32_t i) const { return bytes[i]; }
    uint32_t four(uint32_t i) const {
        uint32_t word;
        std::memcpy(&word, bytes + i, 4);
        return word;
    }
};

struct RepeatedByte {
    uint8_t value;
    uint8_t operator()(uint32_t) const { return value; }
    uint32_t four(uint32_t) const { return 0x01010101u * value; }
};

}  // namespace

template <typename ByteAt>
void Vga::storeBlock(uint32_t address, uint32_t count, ByteAt byteAt) {
    if (count == 0) return;
    const uint32_t offset = address - 0xA0000;
    const uint8_t memoryMode = s_.seq[kSeqMemoryMode] & 0x0C;
    const bool fast = offset < 0x10000 && count <= 0x10000 - offset && plainWrites() &&
                      (memoryMode == 0x04 || (memoryMode & 0x08));
    if (!fast) {
        for (uint32_t i = 0; i < count; ++i) writeMemory(address + i, byteAt(i));
        return;
    }
    ++s_.generation;
    const uint8_t mask = s_.seq[kSeqMapMask] & 0x0F;
    s_.markStored(static_cast<uint16_t>(offset), static_cast<uint16_t>(offset + count - 1), mask & 0x04);
    uint8_t* vram = s_.vram.data();
    const uint32_t enabled = enabledPlaneBytes(mask);
    if (memoryMode == 0x04) {
        // Each byte goes to every enabled plane: one 32-bit store of the byte four times.
        if (mask == 0x0F)
            for (uint32_t i = 0; i < count; ++i) storePlanes(vram + 4 * (offset + i), 0x01010101u * byteAt(i));
        else
            for (uint32_t i = 0; i < count; ++i) storePlanes(vram + 4 * (offset + i), 0x01010101u * byteAt(i), enabled);
        return;
    }
    // Chain-4 keeps byte n at plane n & 3 of address n & ~3, which in the interleaved planes is
    // index 4 (n & ~3) + (n & 3): four CPU bytes from a multiple of 4 on lie side by side.
    const auto storeByte = [&](uint32_t i) {
        const uint32_t n = offset + i;
        if (mask & (1u << (n & 3))) vram[4 * (n & ~3u) + (n & 3)] = byteAt(i);
    };
    uint32_t i = 0;
    for (; i < count && ((offset + i) & 3) != 0; ++i) storeByte(i);
    if (mask == 0x0F)
        for (; i + 4 <= count; i += 4) storePlanes(vram + 4 * (offset + i), byteAt.four(i));
    else
        for (; i + 4 <= count; i += 4) storePlanes(vram + 4 * (offset + i), byteAt.four(i), enabled);
    for (; i < count; ++i) storeByte(i);
}

void Vga::writeMemoryBlock(uint32_t address, const uint8_t* bytes, uint32_t count) {
    storeBlock(address, count, BlockBytes{bytes});
}

void Vga::fillMemoryBlock(uint32_t address, uint8_t value, uint32_t count) {
    storeBlock(address, count, RepeatedByte{value});
}

void Vga::writeMemoryThroughLatches(uint32_t address, uint8_t value) {
    uint32_t offset;
    if (!mapAddress(address, offset)) return;
    ++s_.generation;
    const bool chain4 = s_.seq[kSeqMemoryMode] & 0x08;
    const bool oddEven = !(s_.seq[kSeqMemoryMode] & 0x04);
    uint8_t planeMask = s_.seq[kSeqMapMask] & 0x0F;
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
    const int rotate = s_.gc[kGcDataRotate] & 7;
    const uint8_t rotated = static_cast<uint8_t>((value >> rotate) | (value << ((8 - rotate) & 7)));
    const int function = (s_.gc[kGcDataRotate] >> 3) & 3;
    const uint8_t bitMask = s_.gc[kGcBitMask];
    for (int p = 0; p < 4; ++p) {
        if (!(planeMask & (1u << p))) continue;
        uint8_t data = (s_.gc[kGcEnableSetReset] & (1u << p)) ? ((s_.gc[kGcSetReset] & (1u << p)) ? 0xFF : 0x00) : rotated;
        switch (function) {
            case 1: data &= latches_[p]; break;
            case 2: data |= latches_[p]; break;
            case 3: data ^= latches_[p]; break;
            default: break;
        }
        s_.setPlaneByte(p, static_cast<uint16_t>(planeOffset), static_cast<uint8_t>((data & bitMask) | (latches_[p] & ~bitMask)));
    }
}

}  // namespace machine
