#pragma once
// What the VGA holds: its register file, the DAC and the four memory planes, plus the timing
// those registers describe. The port and CPU side (Vga) changes it; the renderer only reads it.
#include <array>
#include <cstdint>
#include <vector>

namespace machine {

// Master clocks selected by Misc Output bits 3-2 (IBM VGA: 25.175 MHz and 28.322 MHz crystals).
constexpr int64_t kVgaClock25Hz = 25'175'000;
constexpr int64_t kVgaClock28Hz = 28'322'000;

constexpr int kVgaPlaneSize = 65536;

// Register indices behind the index ports (IBM VGA register map), each named once.
constexpr uint8_t kSeqReset = 0x00;
constexpr uint8_t kSeqClockingMode = 0x01;
constexpr uint8_t kSeqMapMask = 0x02;
constexpr uint8_t kSeqCharacterMapSelect = 0x03;
constexpr uint8_t kSeqMemoryMode = 0x04;
constexpr uint8_t kGcSetReset = 0x00;
constexpr uint8_t kGcEnableSetReset = 0x01;
constexpr uint8_t kGcDataRotate = 0x03;
constexpr uint8_t kGcReadMapSelect = 0x04;
constexpr uint8_t kGcMode = 0x05;
constexpr uint8_t kGcMiscellaneous = 0x06;
constexpr uint8_t kGcBitMask = 0x08;
constexpr uint8_t kCrtcHorizontalTotal = 0x00;
constexpr uint8_t kCrtcHorizontalDisplayEnd = 0x01;
constexpr uint8_t kCrtcHorizontalBlankStart = 0x02;
constexpr uint8_t kCrtcHorizontalBlankEnd = 0x03;
constexpr uint8_t kCrtcHorizontalRetraceStart = 0x04;
constexpr uint8_t kCrtcHorizontalRetraceEnd = 0x05;
constexpr uint8_t kCrtcVerticalTotal = 0x06;
constexpr uint8_t kCrtcOverflow = 0x07;
constexpr uint8_t kCrtcPresetRowScan = 0x08;
constexpr uint8_t kCrtcMaximumScanLine = 0x09;
constexpr uint8_t kCrtcCursorStart = 0x0A;
constexpr uint8_t kCrtcCursorEnd = 0x0B;
constexpr uint8_t kCrtcStartAddressHigh = 0x0C;
constexpr uint8_t kCrtcStartAddressLow = 0x0D;
constexpr uint8_t kCrtcCursorLocationHigh = 0x0E;
constexpr uint8_t kCrtcCursorLocationLow = 0x0F;
constexpr uint8_t kCrtcVerticalRetraceStart = 0x10;
constexpr uint8_t kCrtcVerticalRetraceEnd = 0x11;
constexpr uint8_t kCrtcVerticalDisplayEnd = 0x12;
constexpr uint8_t kCrtcOffset = 0x13;
constexpr uint8_t kCrtcUnderlineLocation = 0x14;
constexpr uint8_t kCrtcVerticalBlankStart = 0x15;
constexpr uint8_t kCrtcVerticalBlankEnd = 0x16;
constexpr uint8_t kCrtcModeControl = 0x17;
constexpr uint8_t kCrtcLineCompare = 0x18;
constexpr uint8_t kAcModeControl = 0x10;  // below it the 16 palette registers
constexpr uint8_t kAcOverscan = 0x11;
constexpr uint8_t kAcColourPlaneEnable = 0x12;
constexpr uint8_t kAcColourSelect = 0x14;

// 6-bit DAC value to 8 bits: the DAC output voltage is linear in the value, so round(v * 255 / 63).
constexpr uint8_t dacTo8Bit(uint8_t v) { return static_cast<uint8_t>((v * 255 + 31) / 63); }

struct VgaState {
    VgaState() : vram(4 * kVgaPlaneSize, 0) {}

    uint8_t misc = 0x63;
    std::array<uint8_t, 8> seq{};
    std::array<uint8_t, 9> gc{};
    std::array<uint8_t, 25> crtc{};
    std::array<uint8_t, 21> ac{};
    uint8_t acIndex = 0;  // bits 4-0 register, bit 5 palette address source

    std::array<std::array<uint8_t, 3>, 256> dac{};
    std::array<uint32_t, 256> dacRgb{};  // the same entries as 0x00RRGGBB, kept in step
    uint8_t dacMask = 0xFF;

    // Counts every change a program or the BIOS makes to what the display reads, so the display
    // can tell that nothing did.
    uint64_t generation = 0;
    // The generation of the last change to the registers that shape the picture, of the last
    // change to what turns pixel values into colours (the DAC, and the attribute palette, overscan,
    // plane enable and colour select registers), of the last change to each DAC entry, of the
    // last store into each block of plane offsets, and of the last store into plane 2 (the text
    // font): a scan line drawn at a later generation from the same inputs is still right.
    static constexpr int kBlockShift = 6;
    uint64_t registersChanged = 0;
    uint64_t coloursChanged = 0;
    std::array<uint64_t, 256> dacEntryChanged{};
    std::array<uint64_t, (kVgaPlaneSize >> kBlockShift)> blockChanged{};
    uint64_t fontChanged = 0;

    // The four planes interleaved: byte `offset` of plane p is vram[4 * offset + p], so the
    // display fetch of one address reads all four planes at once.
    std::vector<uint8_t> vram;

    uint8_t planeByte(int plane, uint16_t offset) const { return vram[4u * offset + plane]; }
    // A store the caller has already counted in `generation`.
    void setPlaneByte(int plane, uint16_t offset, uint8_t value) {
        vram[4u * offset + plane] = value;
        markStored(offset, offset, plane == 2);
    }
    void markStored(uint16_t firstOffset, uint16_t lastOffset, bool font) {
        for (int block = firstOffset >> kBlockShift; block <= lastOffset >> kBlockShift; ++block)
            blockChanged[block] = generation;
        if (font) fontChanged = generation;
    }
    // A change to a register the picture is drawn from.
    void setRegister(uint8_t& reg, uint8_t value) {
        if (reg == value) return;
        reg = value;
        registersChanged = ++generation;
    }
    // A change to a register that only chooses colours.
    void setColourRegister(uint8_t& reg, uint8_t value) {
        if (reg == value) return;
        reg = value;
        coloursChanged = ++generation;
    }

    void setDacEntry(int index, uint8_t red, uint8_t green, uint8_t blue) {
        const std::array<uint8_t, 3> entry{static_cast<uint8_t>(red & 0x3F), static_cast<uint8_t>(green & 0x3F),
                                           static_cast<uint8_t>(blue & 0x3F)};
        if (dac[index] == entry) return;
        coloursChanged = dacEntryChanged[index] = ++generation;
        dac[index] = entry;
        dacRgb[index] = (uint32_t{dacTo8Bit(dac[index][0])} << 16) | (uint32_t{dacTo8Bit(dac[index][1])} << 8) |
                        dacTo8Bit(dac[index][2]);
    }
};

// The frame's geometry as the registers describe it (CRTC counts decoded, overflow bits merged).
struct VgaTiming {
    int64_t clockHz;
    int charDots;       // master clocks per character
    int totalChars;     // CR00 + 5
    int displayChars;   // CR01 + 1
    int blankStartChar;  // CR02: border up to and including this char
    int blankEndChar;    // last blanked char (first char after blankStart whose low 6 bits match)
    int syncStartChar;  // CR04
    int totalLines;
    int displayLines;
    int retraceStart;
    int retraceEndLow4;  // retrace ends at the first line whose low 4 bits match
    int blankStartLine;
    int blankEndLine;    // last blanked line (low 7 bits match CR16)
    int lineCompare;
};

inline VgaTiming vgaTiming(const VgaState& s) {
    const auto& c = s.crtc;
    VgaTiming t{};
    t.clockHz = ((s.misc >> 2) & 3) == 1 ? kVgaClock28Hz : kVgaClock25Hz;
    const int dotsPerChar = (s.seq[kSeqClockingMode] & 0x01) ? 8 : 9;
    t.charDots = dotsPerChar * ((s.seq[kSeqClockingMode] & 0x08) ? 2 : 1);
    t.totalChars = c[kCrtcHorizontalTotal] + 5;
    t.displayChars = c[kCrtcHorizontalDisplayEnd] + 1;
    t.blankStartChar = c[kCrtcHorizontalBlankStart];
    const int endBlank = (c[kCrtcHorizontalBlankEnd] & 0x1F) | ((c[kCrtcHorizontalRetraceEnd] & 0x80) >> 2);
    t.blankEndChar = t.blankStartChar + 1 + ((endBlank - (t.blankStartChar + 1)) & 0x3F);
    t.syncStartChar = c[kCrtcHorizontalRetraceStart];
    const uint8_t overflow = c[kCrtcOverflow];
    t.totalLines = (c[kCrtcVerticalTotal] | ((overflow & 0x01) << 8) | ((overflow & 0x20) << 4)) + 2;
    t.displayLines = (c[kCrtcVerticalDisplayEnd] | ((overflow & 0x02) << 7) | ((overflow & 0x40) << 3)) + 1;
    t.retraceStart = c[kCrtcVerticalRetraceStart] | ((overflow & 0x04) << 6) | ((overflow & 0x80) << 2);
    t.retraceEndLow4 = c[kCrtcVerticalRetraceEnd] & 0x0F;
    t.blankStartLine = c[kCrtcVerticalBlankStart] | ((overflow & 0x08) << 5) | ((c[kCrtcMaximumScanLine] & 0x20) << 4);
    t.blankEndLine = t.blankStartLine + 1 + (((c[kCrtcVerticalBlankEnd] & 0x7F) - (t.blankStartLine + 1)) & 0x7F);
    t.lineCompare = c[kCrtcLineCompare] | ((overflow & 0x10) << 4) | ((c[kCrtcMaximumScanLine] & 0x40) << 3);
    return t;
}

}  // namespace machine
