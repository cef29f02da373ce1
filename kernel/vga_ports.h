#pragma once
// VGA and mainboard ports and bits the show programs directly.
#include <cstdint>

namespace show {

constexpr uint16_t kAttributePort = 0x3C0;
constexpr uint16_t kSequencerIndexPort = 0x3C4;
constexpr uint16_t kDacReadIndexPort = 0x3C7;
constexpr uint16_t kDacWriteIndexPort = 0x3C8;
constexpr uint16_t kDacDataPort = 0x3C9;
constexpr uint16_t kGraphicsIndexPort = 0x3CE;
constexpr uint16_t kCrtcIndexPort = 0x3D4;
constexpr uint16_t kInputStatus1Port = 0x3DA;
constexpr uint8_t kVerticalRetraceBit = 0x08;
constexpr uint8_t kDisplayDisabledBit = 0x01;
constexpr uint8_t kPaletteAddressSource = 0x20;

// Register indices behind the index ports, each named once (IBM VGA register map).
constexpr uint8_t kSeqClockingMode = 0x01;
constexpr uint8_t kSeqMapMask = 0x02;
constexpr uint8_t kSeqMemoryMode = 0x04;
constexpr uint8_t kGcReadMapSelect = 0x04;
constexpr uint8_t kCrtcHorizontalRetraceStart = 0x04;
constexpr uint8_t kCrtcMaximumScanLine = 0x09;
constexpr uint8_t kCrtcStartAddressHigh = 0x0C;
constexpr uint8_t kCrtcStartAddressLow = 0x0D;
constexpr uint8_t kCrtcVerticalRetraceEnd = 0x11;
constexpr uint8_t kCrtcOffset = 0x13;
constexpr uint8_t kAcModeControl = 0x10;
constexpr uint8_t kAcOverscan = 0x11;
constexpr uint8_t kAcColourSelect = 0x14;

// Register values more than one part writes.
constexpr uint8_t kAllPlanes = 0x0F;            // map mask
constexpr uint8_t kMemoryModeUnchained = 0x06;  // chain-4 off, odd/even off, extended memory
constexpr uint8_t kCrtcProtectBit = 0x80;       // vertical retrace end: CRTC 00h-07h read-only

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
