#pragma once
// VGA and mainboard ports and bits the show programs directly.
#include <cstdint>

namespace show {

constexpr uint16_t kAttributePort = 0x3C0;
constexpr uint16_t kSequencerIndexPort = 0x3C4;
constexpr uint16_t kDacWriteIndexPort = 0x3C8;
constexpr uint16_t kDacDataPort = 0x3C9;
constexpr uint16_t kGraphicsIndexPort = 0x3CE;
constexpr uint16_t kCrtcIndexPort = 0x3D4;
constexpr uint16_t kInputStatus1Port = 0x3DA;
constexpr uint8_t kVerticalRetraceBit = 0x08;
constexpr uint8_t kDisplayDisabledBit = 0x01;
constexpr uint8_t kPaletteAddressSource = 0x20;

constexpr uint16_t kPicCommandPort = 0x20;
constexpr uint16_t kPicMaskPort = 0x21;
constexpr uint8_t kEndOfInterrupt = 0x20;
constexpr uint16_t kPitChannel0Port = 0x40;
constexpr uint16_t kPitCommandPort = 0x43;
constexpr uint16_t kKeyboardDataPort = 0x60;
constexpr uint16_t kSystemControlPort = 0x61;

constexpr uint16_t kVideoSegment = 0xA000;
constexpr uint16_t kTextSegment = 0xB800;

}  // namespace show
