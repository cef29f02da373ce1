#pragma once
// The CPU's view of the first megabyte: conventional RAM below A0000h, the VGA's windows above.
#include <cstdint>
#include <cstring>
#include <vector>

#include "machine/vga.h"

namespace machine {

constexpr uint32_t kConventionalTop = 0xA0000;  // 640 KB
constexpr uint32_t kAddressSpaceSize = 0x100000;

constexpr uint32_t linearAddress(uint16_t segment, uint16_t offset) {
    return (static_cast<uint32_t>(segment) << 4) + offset;
}

class Memory {
public:
    // The RAM array runs one segment past the top so that a whole 64 KB segment reached from any
    // conventional segment stays inside it.
    explicit Memory(Vga& vga) : vga_(vga), ram_(kConventionalTop + 0x10000, 0) {}

    uint8_t read8(uint32_t address) const {
        address &= kAddressSpaceSize - 1;
        if (address < kConventionalTop) return ram_[address];
        return vga_.readMemory(address);
    }
    void write8(uint32_t address, uint8_t value) {
        address &= kAddressSpaceSize - 1;
        if (address < kConventionalTop) ram_[address] = value;
        else vga_.writeMemory(address, value);
    }
    uint16_t read16(uint32_t address) const {
        return static_cast<uint16_t>(read8(address) | (read8(address + 1) << 8));
    }
    void write16(uint32_t address, uint16_t value) {
        write8(address, static_cast<uint8_t>(value));
        write8(address + 1, static_cast<uint8_t>(value >> 8));
    }

    // CPU string stores (rep movsb, rep stosb): `count` bytes from `address` on, as write8 would.
    void writeBlock(uint32_t address, const uint8_t* bytes, uint32_t count) {
        address &= kAddressSpaceSize - 1;
        if (address + count <= kConventionalTop) std::memcpy(ram_.data() + address, bytes, count);
        else if (address >= kConventionalTop && address + count <= kAddressSpaceSize) vga_.writeMemoryBlock(address, bytes, count);
        else for (uint32_t i = 0; i < count; ++i) write8(address + i, bytes[i]);
    }
    void fillBlock(uint32_t address, uint8_t value, uint32_t count) {
        address &= kAddressSpaceSize - 1;
        if (address + count <= kConventionalTop) std::memset(ram_.data() + address, value, count);
        else if (address >= kConventionalTop && address + count <= kAddressSpaceSize) vga_.fillMemoryBlock(address, value, count);
        else for (uint32_t i = 0; i < count; ++i) write8(address + i, value);
    }

    // Conventional memory from a segment on, for bulk work on a block the program owns.
    uint8_t* ram(uint16_t segment) { return ram_.data() + linearAddress(segment, 0); }
    const uint8_t* ram(uint16_t segment) const { return ram_.data() + linearAddress(segment, 0); }

private:
    Vga& vga_;
    std::vector<uint8_t> ram_;
};

}  // namespace machine
