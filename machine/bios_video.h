#pragma once
// The video BIOS (int 10h) services the program uses: mode set, cursor shape, user font load, and
// the teletype output that DOS console output goes through.
#include <cstdint>

#include "machine/memory.h"
#include "machine/vga.h"

namespace machine {

class BiosVideo {
public:
    BiosVideo(Vga& vga, Memory& memory) : vga_(vga), memory_(memory) {}

    void setMode(uint8_t mode);
    void setCursorShape(uint8_t startLine, uint8_t endLine);
    uint16_t cursorShape() const { return static_cast<uint16_t>((cursorStart_ << 8) | cursorEnd_); }
    void loadUserFont(const uint8_t* glyphs, uint16_t count, uint16_t firstCode, uint8_t bytesPerChar);
    void teletype(char c);

    uint8_t mode() const { return mode_; }
    uint8_t rows() const { return rows_; }  // text rows on screen

private:
    void writeFont(const uint8_t* glyphs, uint16_t count, uint16_t firstCode, uint8_t bytesPerChar);

    Vga& vga_;
    Memory& memory_;
    uint8_t mode_ = 0x03;
    uint8_t cursorStart_ = 0x0D;
    uint8_t cursorEnd_ = 0x0E;
    uint8_t rows_ = 25;
    uint8_t cursorRow_ = 0;
    uint8_t cursorColumn_ = 0;
};

}  // namespace machine
