#pragma once
// One GF1 voice: its registers in the chip's own form, and the per-frame steps of its
// address and volume engines. Register layout and engine steps follow the GF1 SDK documentation
// (v2.22); docs/sound.md gives the arithmetic.
#include <array>
#include <cstdint>

namespace machine {

// Voice register numbers as written (reads use the same number + 80h).
enum class Gf1VoiceRegister : uint8_t {
    Control = 0x00,
    FrequencyControl = 0x01,
    StartHigh = 0x02,
    StartLow = 0x03,
    EndHigh = 0x04,
    EndLow = 0x05,
    RampRate = 0x06,
    RampStart = 0x07,
    RampEnd = 0x08,
    Volume = 0x09,
    AddressHigh = 0x0A,
    AddressLow = 0x0B,
    Pan = 0x0C,
    VolumeControl = 0x0D,
};
constexpr uint8_t kGf1VoiceRegisterCount = 0x0E;
constexpr uint8_t kGf1ReadFlag = 0x80;

// Both control registers share these bits.
constexpr uint8_t kGf1Stopped = 0x01;       // read: stopped; write 1: stop
constexpr uint8_t kGf1Stop = 0x02;
constexpr uint8_t kGf1SixteenBit = 0x04;    // voice control only
constexpr uint8_t kGf1Rollover = 0x04;      // volume control only: the voice plays past its end
constexpr uint8_t kGf1Loop = 0x08;
constexpr uint8_t kGf1Bidirectional = 0x10;
constexpr uint8_t kGf1IrqEnable = 0x20;
constexpr uint8_t kGf1Decreasing = 0x40;
constexpr uint8_t kGf1IrqPending = 0x80;

constexpr uint32_t kGf1DramBytes = 1u << 20;

// Positions are 29 bits: a 20-bit byte address with 9 fraction bits.
constexpr uint32_t kGf1FractionBits = 9;
constexpr uint32_t kGf1PositionMask = (1u << 29) - 1;
// Start and end keep only the top 4 of the 9 fraction bits (low register bits 8-5).
constexpr uint32_t kGf1BoundaryLowMask = 0xFFE0;

struct Gf1Voice {
    uint8_t control = kGf1Stopped | kGf1Stop;
    uint16_t frequencyControl = 0;
    uint32_t start = 0;      // positions: byte address × 512 + fraction
    uint32_t end = 0;
    uint32_t position = 0;
    uint8_t rampRate = 0;
    uint8_t rampStart = 0;   // limits: the top 8 bits of the 12-bit volume
    uint8_t rampEnd = 0;
    uint16_t volume = 0;     // 12 bits
    uint8_t pan = 0;
    uint8_t volumeControl = kGf1Stopped | kGf1Stop;
    uint32_t rampFramesSinceStep = 0;

    bool running() const { return (control & (kGf1Stopped | kGf1Stop)) == 0; }
    bool ramping() const { return (volumeControl & (kGf1Stopped | kGf1Stop)) == 0; }

    // Registers as seen through the data ports: 16-bit registers whole, 8-bit registers in the
    // high byte (they live at the high data port).
    uint16_t readRegister(uint8_t reg) const;
    void writeRegister(uint8_t reg, uint16_t value);

    // Adds `frames` output frames of this voice into the mix sums (units of 2^-55 of full scale:
    // sample 2^-16 × gain 2^-24 × pan 2^-15), moving its position and ramp on frame by frame.
    void mix(const uint8_t* dram, int64_t* left, int64_t* right, int64_t frames);

private:
    // The per-frame steps mix takes; inline, since they run once a frame for every voice.
    // Moves the position by one frame's increment and handles the sample's end: a loop
    // wraps, a one-shot sample stops at exactly its end.
    void advancePosition();
    // Counts one frame of the volume ramp and steps it when due: one step of
    // the ramp's increment every 8^R frames, clamped exactly to the ramp's limit.
    void advanceRamp();
    // Adds `frames` frames read from `position` on, moving by `step` a frame, at one gain and pan.
    static void mixRun(const uint8_t* dram, int64_t* left, int64_t* right, int64_t frames, int64_t position,
                       int64_t step, int64_t gain, uint8_t pan);
};

// Volume gain in units of 2^-24: (256 + m) / 256 × 2^(e − 16) is exactly ((256 + m) << e) / 2^24.
constexpr int64_t kGf1GainOne = int64_t{1} << 24;
constexpr int64_t gf1VolumeGain(uint16_t volume) {
    if (volume == 0) return 0;
    const int64_t exponent = (volume >> 8) & 0x0F;
    const int64_t mantissa = volume & 0xFF;
    return (256 + mantissa) << exponent;
}

// Constant-power pan in units of 2^-15, rounded from cos θ and sin θ with
// θ = (n + 1) π / 4, n = (p − 7) / 7 below centre and (p − 7) / 8 from it. Stored, not computed,
// so every machine mixes the same integers.
constexpr int64_t kGf1PanOne = int64_t{1} << 15;
constexpr std::array<int32_t, 16> kGf1PanLeft = {32768, 32562, 31946, 30929, 29523, 27745,
                                                 25619, 23170, 20788, 18205, 15447, 12540,
                                                 9512,  6393,  3212,  0};
constexpr std::array<int32_t, 16> kGf1PanRight = {0,     3669,  7292,  10823, 14218, 17434,
                                                  20431, 23170, 25330, 27246, 28899, 30274,
                                                  31357, 32138, 32610, 32768};

}  // namespace machine
