#include "machine/bios_video.h"

#include <algorithm>
#include <array>

#include "machine/bios_font.h"

namespace machine {

namespace {

// IBM PS/2 VGA parameter table values for the modes the program sets.
struct ModeParameters {
    uint8_t mode;
    std::array<uint8_t, 4> seq;  // sequencer 01h-04h
    uint8_t misc;
    std::array<uint8_t, 25> crtc;
    std::array<uint8_t, 9> gc;
    std::array<uint8_t, 20> ac;  // attribute 00h-13h
};

constexpr std::array<ModeParameters, 4> kModes{{
    {0x03, {0x00, 0x03, 0x00, 0x02}, 0x67,
     {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
      0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF},
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF},
     {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
      0x0C, 0x00, 0x0F, 0x08}},
    {0x0D, {0x09, 0x0F, 0x00, 0x06}, 0x63,
     {0x2D, 0x27, 0x28, 0x90, 0x2B, 0x80, 0xBF, 0x1F, 0x00, 0xC0, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x14, 0x00, 0x96, 0xB9, 0xE3, 0xFF},
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x0F, 0xFF},
     {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
      0x01, 0x00, 0x0F, 0x00}},
    {0x0E, {0x01, 0x0F, 0x00, 0x06}, 0x63,
     {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0xC0, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x00, 0x96, 0xB9, 0xE3, 0xFF},
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x0F, 0xFF},
     {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
      0x01, 0x00, 0x0F, 0x00}},
    {0x13, {0x01, 0x0F, 0x00, 0x0E}, 0x63,
     {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF},
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF},
     {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
      0x41, 0x00, 0x0F, 0x00}},
}};

// The BIOS's default palettes. 16-colour and text modes: the 64 EGA colours in DAC 0-63, where
// bits 2-0 are red, green, blue at 2/3 and bits 5-3 add 1/3 each. Mode 13h: the 16 CGA colours, a
// grey ramp, then nine rings of 24 hues (three intensities, three saturations), then black.
std::array<uint8_t, 3> egaColour(int i) {
    auto component = [&](int primaryBit, int secondaryBit) {
        return static_cast<uint8_t>(((i >> primaryBit) & 1) * 0x2A + ((i >> secondaryBit) & 1) * 0x15);
    };
    return {component(2, 5), component(1, 4), component(0, 3)};
}

constexpr std::array<std::array<uint8_t, 3>, 16> kCgaColours{{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0x2A}, {0x00, 0x2A, 0x00}, {0x00, 0x2A, 0x2A},
    {0x2A, 0x00, 0x00}, {0x2A, 0x00, 0x2A}, {0x2A, 0x15, 0x00}, {0x2A, 0x2A, 0x2A},
    {0x15, 0x15, 0x15}, {0x15, 0x15, 0x3F}, {0x15, 0x3F, 0x15}, {0x15, 0x3F, 0x3F},
    {0x3F, 0x15, 0x15}, {0x3F, 0x15, 0x3F}, {0x3F, 0x3F, 0x15}, {0x3F, 0x3F, 0x3F},
}};
constexpr std::array<uint8_t, 16> kGreyRamp{0x00, 0x05, 0x08, 0x0B, 0x0E, 0x11, 0x14, 0x18,
                                            0x1C, 0x20, 0x24, 0x28, 0x2D, 0x32, 0x38, 0x3F};
// Component levels of each ring, from least to most: [intensity][saturation][step].
constexpr std::array<std::array<std::array<uint8_t, 5>, 3>, 3> kHueLevels{{
    {{{0x00, 0x10, 0x1F, 0x2F, 0x3F}, {0x1F, 0x27, 0x2F, 0x37, 0x3F}, {0x2D, 0x31, 0x36, 0x3A, 0x3F}}},
    {{{0x00, 0x07, 0x0E, 0x15, 0x1C}, {0x0E, 0x11, 0x15, 0x18, 0x1C}, {0x14, 0x16, 0x18, 0x1A, 0x1C}}},
    {{{0x00, 0x04, 0x08, 0x0C, 0x10}, {0x08, 0x0A, 0x0C, 0x0E, 0x10}, {0x0B, 0x0C, 0x0D, 0x0F, 0x10}}},
}};
// Level step of red, green and blue along the 24 hues: blue, magenta, red, yellow, green, cyan.
constexpr std::array<std::array<uint8_t, 24>, 3> kHueSteps{{
    {0, 1, 2, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 3, 2, 1},
    {4, 4, 4, 4, 4, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4},
}};

std::array<uint8_t, 3> vga256Colour(int i) {
    if (i < 16) return kCgaColours[i];
    if (i < 32) return {kGreyRamp[i - 16], kGreyRamp[i - 16], kGreyRamp[i - 16]};
    if (i >= 248) return {0, 0, 0};
    const int ring = (i - 32) / 24;
    const int hue = (i - 32) % 24;
    const auto& levels = kHueLevels[ring / 3][ring % 3];
    return {levels[kHueSteps[0][hue]], levels[kHueSteps[1][hue]], levels[kHueSteps[2][hue]]};
}

// BIOS data the services keep between calls are in the BiosVideo object; text geometry here.
constexpr int kTextColumns = 80;
constexpr int kTextScanLines = 400;
constexpr uint8_t kBlankAttribute = 0x07;
constexpr uint8_t kBlankCharacter = 0x20;
constexpr uint32_t kFontWindow = 0xA0000;

}  // namespace

void BiosVideo::setMode(uint8_t mode) {
    const ModeParameters* parameters = nullptr;
    for (const auto& candidate : kModes)
        if (candidate.mode == (mode & 0x7F)) parameters = &candidate;
    if (!parameters) return;  // the BIOS ignores modes it does not know

    mode_ = parameters->mode;
    VgaState& s = vga_.state();
    std::fill(s.vram.begin(), s.vram.end(), 0);
    cursorRow_ = cursorColumn_ = 0;
    if (mode_ == 0x03) {
        for (int i = 0; i < Vga::kPlaneSize; i += 2) {
            s.setPlaneByte(0, static_cast<uint16_t>(i), kBlankCharacter);
            s.setPlaneByte(1, static_cast<uint16_t>(i), kBlankAttribute);
        }
        writeFont(kBiosFont8x16.data(), 256, 0, 16);
        rows_ = static_cast<uint8_t>(kTextScanLines / 16);
    }

    s.misc = parameters->misc;
    s.seq[kSeqReset] = 0x03;
    for (int i = 0; i < 4; ++i) s.seq[i + 1] = parameters->seq[i];
    for (int i = 0; i < 25; ++i) s.crtc[i] = parameters->crtc[i];
    for (int i = 0; i < 9; ++i) s.gc[i] = parameters->gc[i];
    for (int i = 0; i < 20; ++i) s.ac[i] = parameters->ac[i];
    s.ac[kAcColourSelect] = 0x00;
    s.acIndex = 0x20;  // the BIOS leaves the palette to the display
    s.dacMask = 0xFF;
    if (mode_ == 0x03) {
        cursorStart_ = s.crtc[kCrtcCursorStart];
        cursorEnd_ = s.crtc[kCrtcCursorEnd];
    }

    for (int i = 0; i < 256; ++i) {
        std::array<uint8_t, 3> rgb{};
        if (mode_ == 0x13) rgb = vga256Colour(i);
        else if (i < 64) rgb = egaColour(i);
        s.setDacEntry(i, rgb[0], rgb[1], rgb[2]);
    }
}

void BiosVideo::setCursorShape(uint8_t startLine, uint8_t endLine) {
    cursorStart_ = startLine;
    cursorEnd_ = endLine;
    vga_.crtc(0x0A) = startLine;
    vga_.crtc(0x0B) = endLine;
}

void BiosVideo::writeFont(const uint8_t* glyphs, uint16_t count, uint16_t firstCode, uint8_t bytesPerChar) {
    // Plane 2 opened as plain memory at A000h, 32 bytes per code (block 0), then the text-mode
    // access restored, as the BIOS does it.
    VgaState& s = vga_.state();
    s.seq[kSeqMapMask] = 0x04;
    s.seq[kSeqMemoryMode] = 0x07;
    s.gc[kGcReadMapSelect] = 0x02;
    s.gc[kGcMode] = 0x00;
    s.gc[kGcMiscellaneous] = 0x04;
    for (uint16_t c = 0; c < count; ++c)
        for (uint8_t row = 0; row < bytesPerChar; ++row)
            memory_.write8(kFontWindow + ((firstCode + c) & 0xFF) * 32u + row, glyphs[c * bytesPerChar + row]);
    s.seq[kSeqMapMask] = 0x03;
    s.seq[kSeqMemoryMode] = 0x03;
    s.gc[kGcReadMapSelect] = 0x00;
    s.gc[kGcMode] = 0x10;
    s.gc[kGcMiscellaneous] = 0x0E;
}

void BiosVideo::loadUserFont(const uint8_t* glyphs, uint16_t count, uint16_t firstCode, uint8_t bytesPerChar) {
    if (bytesPerChar == 0 || bytesPerChar > 32) return;
    writeFont(glyphs, count, firstCode, bytesPerChar);
    // Sub-function 10h recomputes the text geometry for the new character height.
    vga_.crtc(0x09) = static_cast<uint8_t>((vga_.crtc(0x09) & 0xE0) | (bytesPerChar - 1));
    const int rows = kTextScanLines / bytesPerChar;
    vga_.crtc(0x12) = static_cast<uint8_t>(rows * bytesPerChar - 1);
    rows_ = static_cast<uint8_t>(rows);
    setCursorShape(static_cast<uint8_t>(bytesPerChar - 2), static_cast<uint8_t>(bytesPerChar - 1));
}

void BiosVideo::teletype(char c) {
    // Console output draws only in text mode; the show prints after setting mode 3.
    if (mode_ != 0x03) return;
    VgaState& s = vga_.state();
    switch (c) {
        case '\r': cursorColumn_ = 0; break;
        case '\n': ++cursorRow_; break;
        case '\b':
            if (cursorColumn_ > 0) --cursorColumn_;
            break;
        case '\a': break;
        default: {
            const int cell = cursorRow_ * kTextColumns + cursorColumn_;
            s.setPlaneByte(0, static_cast<uint16_t>(cell * 2), static_cast<uint8_t>(c));
            if (++cursorColumn_ == kTextColumns) {
                cursorColumn_ = 0;
                ++cursorRow_;
            }
        }
    }
    if (cursorRow_ >= rows_) {
        // Scroll the screen up one row; the new bottom row is blank.
        for (int cell = 0; cell < (rows_ - 1) * kTextColumns; ++cell)
            for (int plane = 0; plane < 2; ++plane)
                s.setPlaneByte(plane, static_cast<uint16_t>(cell * 2),
                               s.planeByte(plane, static_cast<uint16_t>((cell + kTextColumns) * 2)));
        for (int cell = (rows_ - 1) * kTextColumns; cell < rows_ * kTextColumns; ++cell) {
            s.setPlaneByte(0, static_cast<uint16_t>(cell * 2), kBlankCharacter);
            s.setPlaneByte(1, static_cast<uint16_t>(cell * 2), kBlankAttribute);
        }
        cursorRow_ = static_cast<uint8_t>(rows_ - 1);
    }
    const uint16_t cursor = static_cast<uint16_t>(cursorRow_ * kTextColumns + cursorColumn_);
    s.crtc[kCrtcCursorLocationHigh] = static_cast<uint8_t>(cursor >> 8);
    s.crtc[kCrtcCursorLocationLow] = static_cast<uint8_t>(cursor);
}

}  // namespace machine
