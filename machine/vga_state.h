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
    // The generation of the last change to the registers and DAC the picture is drawn from, of
    // the last store into each block of plane offsets, and of the last store into plane 2 (the
    // text font): a scan line drawn at a later generation from the same rows is still right.
    static constexpr int kBlockShift = 6;
    uint64_t registersChanged = 0;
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

    void setDacEntry(int index, uint8_t red, uint8_t green, uint8_t blue) {
        const std::array<uint8_t, 3> entry{static_cast<uint8_t>(red & 0x3F), static_cast<uint8_t>(green & 0x3F),
                                           static_cast<uint8_t>(blue & 0x3F)};
        if (dac[index] == entry) return;
        registersChanged = ++generation;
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
    const int dotsPerChar = (s.seq[1] & 0x01) ? 8 : 9;
    t.charDots = dotsPerChar * ((s.seq[1] & 0x08) ? 2 : 1);
    t.totalChars = c[0x00] + 5;
    t.displayChars = c[0x01] + 1;
    t.blankStartChar = c[0x02];
    const int endBlank = (c[0x03] & 0x1F) | ((c[0x05] & 0x80) >> 2);
    t.blankEndChar = t.blankStartChar + 1 + ((endBlank - (t.blankStartChar + 1)) & 0x3F);
    t.syncStartChar = c[0x04];
    const uint8_t overflow = c[0x07];
    t.totalLines = (c[0x06] | ((overflow & 0x01) << 8) | ((overflow & 0x20) << 4)) + 2;
    t.displayLines = (c[0x12] | ((overflow & 0x02) << 7) | ((overflow & 0x40) << 3)) + 1;
    t.retraceStart = c[0x10] | ((overflow & 0x04) << 6) | ((overflow & 0x80) << 2);
    t.retraceEndLow4 = c[0x11] & 0x0F;
    t.blankStartLine = c[0x15] | ((overflow & 0x08) << 5) | ((c[0x09] & 0x20) << 4);
    t.blankEndLine = t.blankStartLine + 1 + (((c[0x16] & 0x7F) - (t.blankStartLine + 1)) & 0x7F);
    t.lineCompare = c[0x18] | ((overflow & 0x10) << 4) | ((c[0x09] & 0x40) << 3);
    return t;
}

}  // namespace machine
