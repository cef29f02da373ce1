#include "machine/bios_video.h"

#include <array>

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

}  // namespace

void BiosVideo::setMode(uint8_t mode) {
    const ModeParameters* parameters = nullptr;
    for (const auto& candidate : kModes)
        if (candidate.mode == (mode & 0x7F)) parameters = &candidate;
    if (!parameters) return;  // the BIOS ignores modes it does not know

    mode_ = parameters->mode;
    vga_.miscOutput() = parameters->misc;
    vga_.seq(0) = 0x03;
    for (int i = 0; i < 4; ++i) vga_.seq(i + 1) = parameters->seq[i];
    for (int i = 0; i < 25; ++i) vga_.crtc(i) = parameters->crtc[i];
    for (int i = 0; i < 9; ++i) vga_.gc(i) = parameters->gc[i];
    for (int i = 0; i < 20; ++i) vga_.ac(i) = parameters->ac[i];
    vga_.ac(0x14) = 0x00;
    vga_.dacMask() = 0xFF;

    // Clear all of video memory (the BIOS clears what the mode shows; the rest is unseen).
    auto& vram = vga_.state().vram;
    std::fill(vram.begin(), vram.end(), 0);
    if (mode_ == 0x03) {
        // Text: blanks in light grey on black.
        for (int i = 0; i < Vga::kPlaneSize; ++i) vga_.state().setPlaneByte(1, static_cast<uint16_t>(i), 0x07);
        rows_ = 25;
        charHeight_ = 16;
        cursorStart_ = 0x0D;
        cursorEnd_ = 0x0E;
        cursorRow_ = cursorColumn_ = 0;
    }
}

void BiosVideo::setCursorShape(uint8_t startLine, uint8_t endLine) {
    cursorStart_ = startLine;
    cursorEnd_ = endLine;
    vga_.crtc(0x0A) = startLine;
    vga_.crtc(0x0B) = endLine;
}

void BiosVideo::loadUserFont(const uint8_t* glyphs, uint16_t count, uint16_t firstCode, uint8_t bytesPerChar) {
    for (uint16_t c = 0; c < count; ++c)
        for (uint8_t row = 0; row < bytesPerChar && row < 32; ++row)
            vga_.state().setPlaneByte(2, static_cast<uint16_t>(((firstCode + c) & 0xFF) * 32 + row),
                                      glyphs[c * bytesPerChar + row]);
    // Recompute the text geometry for the new character height.
    vga_.crtc(0x09) = static_cast<uint8_t>((vga_.crtc(0x09) & 0xE0) | ((bytesPerChar - 1) & 0x1F));
    charHeight_ = bytesPerChar;
    rows_ = static_cast<uint8_t>(400 / bytesPerChar);
    setCursorShape(static_cast<uint8_t>(bytesPerChar - 2), static_cast<uint8_t>(bytesPerChar - 1));
}

void BiosVideo::teletype(char c) {
    VgaState& s = vga_.state();
    if (c == '\r') {
        cursorColumn_ = 0;
    } else if (c == '\n') {
        ++cursorRow_;
    } else {
        const int cell = cursorRow_ * 80 + cursorColumn_;
        s.setPlaneByte(0, static_cast<uint16_t>(cell * 2), static_cast<uint8_t>(c));
        if (++cursorColumn_ == 80) {
            cursorColumn_ = 0;
            ++cursorRow_;
        }
    }
    if (cursorRow_ >= rows_) {
        // Scroll the text window up by one row.
        for (int cell = 0; cell < (rows_ - 1) * 80; ++cell) {
            for (int plane = 0; plane < 2; ++plane)
                s.setPlaneByte(plane, static_cast<uint16_t>(cell * 2), s.planeByte(plane, static_cast<uint16_t>((cell + 80) * 2)));
        }
        for (int cell = (rows_ - 1) * 80; cell < rows_ * 80; ++cell) {
            s.setPlaneByte(0, static_cast<uint16_t>(cell * 2), ' ');
            s.setPlaneByte(1, static_cast<uint16_t>(cell * 2), 0x07);
        }
        cursorRow_ = static_cast<uint8_t>(rows_ - 1);
    }
}

}  // namespace machine
