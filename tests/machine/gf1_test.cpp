/*
 * Exercises the Gf1 sound chip model through Card, a small harness that stamps every port access
 * with its own time and collects each AudioBlock the chip emits. Tests write voice and global
 * registers through the select and data ports, start voices with control writes, move time with
 * runFrames or advanceTo, then check register read-back, voice positions, volumes and the
 * interleaved stereo samples. Card::power must come first in any test that expects sound or
 * motion, because a fresh chip is held in reset. runFrames assumes the power-on state of 14 voices
 * at 44,100 Hz from time 0. The last tests compare Gf1Voice::mix run in one batch against the same
 * frames run one by one.
 */
#include "machine/gf1.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "support/param_names.h"

namespace machine {
namespace {

// The tests take the output rate as 617,400 / N for N active voices, so 617,400 / 14 = 44,100 Hz
// is the rate every Card starts with.
constexpr int64_t kBaseRateHz = 44'100;  // 14 active voices, the power-on count

// A card driven at the times of its own output frames: at power-on 14 voices run at
// 44,100 Hz from time 0, so frame n is due at timeOfCycle(n, 44100).
struct Card {
    // Every emitted block in arrival order; samples() flattens them into one interleaved
    // left/right stream.
    std::vector<AudioBlock> blocks;
    // The chip hands each finished block to this callback, which appends it to blocks; the lambda
    // captures this Card's address.
    Gf1 chip{[this](const AudioBlock& block) { blocks.push_back(block); }};
    // Time stamped on every port access; only runFrames or a test assigning it directly moves it.
    Picoseconds now = 0;
    // Output frames let happen so far by runFrames, which converts this count into a due time.
    int64_t frame = 0;

    void out8(uint16_t port, uint8_t value) { chip.write8(port, value, now); }
    uint8_t in8(uint16_t port) { return chip.read8(port, now); }
    void voice(uint8_t number) { out8(kGf1VoiceSelectPort, number); }
    // An 8-bit register takes its value through the high data port after the register number is
    // selected.
    void reg8(uint8_t reg, uint8_t value) {
        out8(kGf1RegisterSelectPort, reg);
        out8(kGf1DataHighPort, value);
    }
    // The whole word goes through the low data port in one 16-bit access, so no half-written value
    // is ever left pending.
    void reg16(uint8_t reg, uint16_t value) {
        out8(kGf1RegisterSelectPort, reg);
        chip.write16(kGf1DataLowPort, value, now);
    }
    uint8_t readReg8(uint8_t reg) {
        out8(kGf1RegisterSelectPort, reg);
        return in8(kGf1DataHighPort);
    }
    uint16_t readReg16(uint8_t reg) {
        out8(kGf1RegisterSelectPort, reg);
        return chip.read16(kGf1DataLowPort, now);
    }
    // Start, end and current address pairs, written as drivers do: low register first.
    void address(uint8_t highReg, uint32_t byteAddress, uint32_t fraction = 0) {
        // Positions count in 1/512 byte, so the byte address sits above 9 fraction bits. Byte 100
        // gives 100 << 9 = C800h: low register C800h, high register 0.
        const uint32_t position = byteAddress << 9 | fraction;
        reg16(highReg + 1, static_cast<uint16_t>(position));
        reg16(highReg, static_cast<uint16_t>(position >> 16));
    }
    uint32_t position() {
        // Rebuilds the position from the current address pair; the high register reads back 13
        // bits, matching the 1FFFh read-back of register 0Ah.
        return static_cast<uint32_t>(readReg16(0x8A) & 0x1FFF) << 16 | readReg16(0x8B);
    }
    // The DRAM port does not advance its address, so the full address is set again before each
    // byte.
    void poke(uint32_t address, const std::vector<int8_t>& bytes) {
        for (size_t i = 0; i < bytes.size(); ++i) {
            reg16(kGf1DramAddressLowRegister, static_cast<uint16_t>(address + i));
            reg8(kGf1DramAddressHighRegister, static_cast<uint8_t>((address + i) >> 16));
            out8(kGf1DramPort, static_cast<uint8_t>(bytes[i]));
        }
    }
    // Out of reset with the output converter and the line output on.
    void power() {
        // Writing 1 leaves reset; a second write of 3 is needed because leaving reset drops the
        // converter enable bit.
        reg8(kGf1ResetRegister, 1);
        reg8(kGf1ResetRegister, 3);
        // Only the line-in bit is set, so the line output stays on; setting kGf1LineOutOff instead
        // silences the card.
        out8(kGf1MixControlPort, kGf1LineInOff);
    }
    // A voice at full volume, centre pan unless given, positioned at byteAddress.
    void voiceAt(uint8_t number, uint32_t byteAddress, uint32_t fraction = 0, uint8_t pan = 7) {
        // The voice is only positioned, not started: out of reset its control reads 03h and it
        // stays put until 00h or another run value is written to register 00h.
        voice(number);
        address(0x0A, byteAddress, fraction);
        // FFF0h is the 12-bit volume FFFh in the register's top bits, a gain of 511/512.
        reg16(0x09, 0xFFF0);
        reg8(0x0C, pan);
    }
    // Lets `count` more output frames happen (valid while 14 voices run from time 0).
    void runFrames(int64_t count) {
        // Frame n is due at timeOfCycle(n), and advanceTo emits frames due before the target time,
        // so moving to the due time of frame `frame` yields exactly `frame` frames in total.
        // runFrames(1) from the start moves to 22,675,737 ps and emits frame 0.
        frame += count;
        now = timeOfCycle(frame, kBaseRateHz);
        chip.advanceTo(now);
    }
    std::vector<int16_t> samples() const {
        // Left and right samples alternate, so frame n is at 2n and 2n + 1.
        std::vector<int16_t> all;
        for (const AudioBlock& block : blocks) all.insert(all.end(), block.samples.begin(), block.samples.end());
        return all;
    }
    size_t frameCount() const { return samples().size() / 2; }
};

// --- registers ---

struct ReadBackCase {
    uint8_t reg;        // write number
    bool sixteenBit;
    uint16_t written;
    uint16_t readBack;  // through the read number, 8-bit registers in the high byte
};

class VoiceRegisterReadBack : public ::testing::TestWithParam<ReadBackCase> {};

TEST_P(VoiceRegisterReadBack, ReadsTheChipsForm) {
    const ReadBackCase c = GetParam();
    // Never powered, so no voice moves between the write and the read.
    Card card;  // held in reset: nothing moves
    card.voice(5);
    if (c.sixteenBit) {
        card.reg16(c.reg, c.written);
        // The read number is the write number with bit 7 set.
        EXPECT_EQ(card.readReg16(c.reg | 0x80), c.readBack);
    } else {
        card.reg8(c.reg, static_cast<uint8_t>(c.written));
        // Read as 16 bits, an 8-bit register shows its value in the high byte, so the 8-bit read
        // must equal that byte.
        EXPECT_EQ(card.readReg16(c.reg | 0x80), c.readBack);
        EXPECT_EQ(card.readReg8(c.reg | 0x80), c.readBack >> 8);
    }
    // Voice 4 was never written, so its reset value must differ from what voice 5 was given.
    card.voice(4);
    EXPECT_NE(card.readReg16(c.reg | 0x80), c.readBack) << "other voices keep their own registers";
}

// Each case writes all ones or a pattern and expects only the bits the chip keeps: 0002h and 0003h
// keep address bits 19-7 and 6-0 with 4 fraction bits, 000Ah and 000Bh keep the same address with
// all 9 fraction bits.
INSTANTIATE_TEST_SUITE_P(
    Gf1, VoiceRegisterReadBack,
    ::testing::Values(
        ReadBackCase{0x00, false, 0xA3, 0xA300},  // IRQ pending set together with IRQ enable
        ReadBackCase{0x00, false, 0x81, 0x0100},  // pending without enable is cleared
        ReadBackCase{0x01, true, 0x1235, 0x1235},
        ReadBackCase{0x02, true, 0xFFFF, 0x1FFF},  // start high: address bits 19-7
        ReadBackCase{0x03, true, 0xFFFF, 0xFFE0},  // start low: 4 fraction bits only
        ReadBackCase{0x04, true, 0xFFFF, 0x1FFF},
        ReadBackCase{0x05, true, 0xFFFF, 0xFFE0},
        ReadBackCase{0x06, false, 0x3F, 0x3F00},
        ReadBackCase{0x07, false, 0x40, 0x4000},
        ReadBackCase{0x08, false, 0xDF, 0xDF00},
        ReadBackCase{0x09, true, 0xFFFF, 0xFFF0},  // bits 3-0 read 0
        ReadBackCase{0x0A, true, 0xFFFF, 0x1FFF},
        ReadBackCase{0x0B, true, 0xFFFF, 0xFFFF},  // 9 fraction bits
        ReadBackCase{0x0C, false, 0xFF, 0x0F00},   // pan is 4 bits
        ReadBackCase{0x0D, false, 0xA3, 0xA300}),
                         [](const auto& info) {
                             // Sixteen-bit writes get four hex digits in the name and 8-bit writes
                             // two, so names stay unique per case.
                             return "Reg" + testing_support::hexName(info.param.reg) + "_Write" +
                                    testing_support::hexName(info.param.written, info.param.sixteenBit ? 4 : 2);
                         });

TEST(Gf1, SixteenBitRegisterChangesWhenTheHighByteArrives) {
    Card card;
    card.voice(0);
    card.reg16(0x01, 0x1111);
    card.out8(kGf1RegisterSelectPort, 0x01);
    // The low byte alone is held aside: read-back still shows 1111h.
    card.out8(kGf1DataLowPort, 0x34);
    EXPECT_EQ(card.readReg16(0x81), 0x1111);
    card.out8(kGf1RegisterSelectPort, 0x01);
    // The high byte commits together with the held 34h, giving 1234h.
    card.out8(kGf1DataHighPort, 0x12);
    EXPECT_EQ(card.readReg16(0x81), 0x1234);
}

TEST(Gf1, GlobalRegistersReadBack) {
    Card card;
    card.reg8(kGf1ActiveVoicesRegister, 0xDF);
    EXPECT_EQ(card.readReg8(0x8E), 0xDF);
    card.reg16(kGf1DramAddressLowRegister, 0xBEEF);
    card.reg8(kGf1DramAddressHighRegister, 0xFF);  // only bits 19-16 exist
    EXPECT_EQ(card.readReg16(kGf1DramAddressLowRegister), 0xBEEF);
    EXPECT_EQ(card.readReg8(kGf1DramAddressHighRegister), 0x0F);
    card.reg8(kGf1DmaControlRegister, 0x41);
    // Bit 6 of the written 41h does not read back; only bit 0 does.
    EXPECT_EQ(card.readReg8(kGf1DmaControlRegister), 0x01) << "terminal count never set";
}

TEST(Gf1, UnusedPortsAndMixControlReadFF) {
    Card card;
    for (uint16_t port : {0x000, 0x006, 0x008, 0x00F, 0x100, 0x106, 0x10F}) EXPECT_EQ(card.in8(port), 0xFF) << port;
}

TEST(Gf1, ResetEnablesOnlyStickWhileRunning) {
    Card card;
    // Writing 0 enters reset; the following write of 3 leaves it.
    card.reg8(kGf1ResetRegister, 0);
    card.reg8(kGf1ResetRegister, 3);  // leaving reset drops the DAC bit
    EXPECT_EQ(card.readReg8(kGf1ResetRegister), 1);
    card.reg8(kGf1ResetRegister, 3);
    EXPECT_EQ(card.readReg8(kGf1ResetRegister), 3);
    // Entering reset again clears both enable bits, so the register reads 0.
    card.reg8(kGf1ResetRegister, 6);  // a hold drops them too
    EXPECT_EQ(card.readReg8(kGf1ResetRegister), 0);
}

TEST(Gf1, ResetStopsVoicesAndClearsTheirRegisters) {
    Card card;
    card.power();
    card.voice(9);
    card.reg16(0x09, 0x8000);
    card.reg8(0x0C, 3);
    card.reg8(0x00, 0x08);
    card.reg8(0x0D, 0x00);
    // Entering reset sets control and volume control to 03h and clears volume and pan, whatever
    // the voice held.
    card.reg8(kGf1ResetRegister, 0);
    EXPECT_EQ(card.readReg8(0x80), 0x03);
    EXPECT_EQ(card.readReg8(0x8D), 0x03);
    EXPECT_EQ(card.readReg16(0x89), 0);
    EXPECT_EQ(card.readReg8(0x8C), 0);
}

// --- sample memory ---

TEST(Gf1, DramAccessDoesNotAdvanceTheAddress) {
    Card card;
    card.reg16(kGf1DramAddressLowRegister, 0x1234);
    card.reg8(kGf1DramAddressHighRegister, 0x0F);
    // Three writes land on one byte because the address stays put; the last value, 33h, wins.
    for (uint8_t value : {0x11, 0x22, 0x33}) card.out8(kGf1DramPort, value);
    EXPECT_EQ(card.in8(kGf1DramPort), 0x33);
    EXPECT_EQ(card.in8(kGf1DramPort), 0x33);
    EXPECT_EQ(card.readReg16(kGf1DramAddressLowRegister), 0x1234);
    card.reg16(kGf1DramAddressLowRegister, 0x1235);
    // The neighbouring byte was never written and reads 0.
    EXPECT_EQ(card.in8(kGf1DramPort), 0x00);
}

TEST(Gf1, DramAddressWrapsAtOneMegabyte) {
    Card card;
    card.reg16(kGf1DramAddressLowRegister, 0x0000);
    // 1Fh and 0Fh select the same byte, since only bits 19-16 take part: 1F0000h aliases to
    // 0F0000h.
    card.reg8(kGf1DramAddressHighRegister, 0x1F);  // bits 23-16 written, 19-16 used
    card.out8(kGf1DramPort, 0x5A);
    card.reg8(kGf1DramAddressHighRegister, 0x0F);
    EXPECT_EQ(card.in8(kGf1DramPort), 0x5A);
}

// --- voice engine ---

struct PlayOnceCase {
    uint16_t frequencyControl;
    int64_t framesToEnd;  // frames until the position reaches byte 100
};

class PlayOnce : public ::testing::TestWithParam<PlayOnceCase> {};

TEST_P(PlayOnce, StopsAtTheEndAndRestsThere) {
    const PlayOnceCase c = GetParam();
    Card card;
    card.power();
    card.voice(0);
    card.address(0x02, 0);
    card.address(0x04, 100);
    card.address(0x0A, 0);
    card.reg16(0x01, c.frequencyControl);
    card.reg8(0x00, 0x00);
    // The frequency control's step is FC >> 1 in 1/512 byte per frame. FC 1024 steps 512, one
    // byte, so after 99 frames the position is byte 99; FC 1536 steps 768, and 66 frames reach 99
    // bytes.
    card.runFrames(c.framesToEnd - 1);
    EXPECT_EQ(card.readReg8(0x80) & kGf1Stopped, 0);
    EXPECT_EQ(card.position(), static_cast<uint32_t>((c.framesToEnd - 1) * (c.frequencyControl >> 1)));
    // The last frame reaches byte 100 exactly for FC 1024, or 100.5 for FC 1536, and either way
    // the voice stops.
    card.runFrames(1);
    EXPECT_EQ(card.readReg8(0x80) & kGf1Stopped, kGf1Stopped);
    // An overshoot is not kept: the position is clamped back onto the end address.
    EXPECT_EQ(card.position(), 100u << 9) << "a stopped voice rests on its end";
    card.runFrames(10);
    EXPECT_EQ(card.position(), 100u << 9);
}

INSTANTIATE_TEST_SUITE_P(Gf1, PlayOnce,
                         ::testing::Values(PlayOnceCase{1024, 100},    // lands on the end
                                           PlayOnceCase{1536, 67}),   // passes it by half a byte
                         [](const auto& info) { return "Fc" + std::to_string(info.param.frequencyControl); });

TEST(Gf1, FrequencyControlBitZeroIsIgnored) {
    Card card;
    card.power();
    card.voice(0);
    card.address(0x04, 1000);
    // 3 >> 1 = 1, so ten frames move 10 units of 1/512 byte.
    card.reg16(0x01, 3);  // increment 1/512 byte per frame
    card.reg8(0x00, 0x00);
    card.runFrames(10);
    EXPECT_EQ(card.position(), 10u);
}

TEST(Gf1, ForwardLoopWrapsByTheOvershoot) {
    Card card;
    card.power();
    card.voice(0);
    card.address(0x02, 10);
    card.address(0x04, 20);
    card.address(0x0A, 0);
    card.reg16(0x01, 1536);  // 1.5 bytes per frame
    // 08h sets looping with a forward direction, between start byte 10 and end byte 20.
    card.reg8(0x00, 0x08);
    card.runFrames(13);
    EXPECT_EQ(card.position(), 13u * 768);  // 19.5 bytes: not yet at the end
    card.runFrames(1);                      // 21.0 bytes: 1 past the end
    // Wrapping adds the overshoot to the start: 21.0 − 20 = 1 byte past the end gives 10 + 1 = 11
    // bytes, 5,632 units.
    EXPECT_EQ(card.position(), 11u << 9);
    EXPECT_EQ(card.readReg8(0x80) & kGf1Stopped, 0);
    // From 11 bytes, six steps of 1.5 reach exactly 20.0, and reaching the end with no overshoot
    // wraps to the start, byte 10.
    card.runFrames(6);                      // 20.0 bytes: exactly the end wraps too
    EXPECT_EQ(card.position(), 10u << 9);
}

TEST(Gf1, VoicesBeyondTheActiveCountDoNothing) {
    Card card;
    card.power();
    // With 14 active voices, voice 14 is outside the range and never moves, even though it was
    // started.
    card.voice(14);  // 14 voices active: numbers 0-13
    card.address(0x04, 1000);
    card.reg16(0x01, 1024);
    card.reg8(0x00, 0x00);
    card.runFrames(10);
    // The position stays where reset left it.
    EXPECT_EQ(card.position(), 0u);
}

struct RampCase {
    uint8_t rate;
    uint8_t control;    // 00h up, 40h down
    uint16_t fromVolume;  // 12-bit
    uint8_t rampStart;
    uint8_t rampEnd;
    int64_t framesToLimit;
};

class VolumeRamp : public ::testing::TestWithParam<RampCase> {};

TEST_P(VolumeRamp, StepsAtItsRateAndClampsExactlyToTheLimit) {
    const RampCase c = GetParam();
    Card card;
    card.power();
    card.voice(3);
    // The 12-bit start volume goes into the register's top 12 bits, as with voiceAt's FFF0h.
    card.reg16(0x09, static_cast<uint16_t>(c.fromVolume << 4));
    card.reg8(0x06, c.rate);
    card.reg8(0x07, c.rampStart);
    card.reg8(0x08, c.rampEnd);
    // Control 00h ramps up toward rampEnd, 40h (kGf1Decreasing) ramps down toward rampStart.
    card.reg8(0x0D, c.control);
    card.runFrames(c.framesToLimit - 1);
    EXPECT_EQ(card.readReg8(0x8D) & kGf1Stopped, 0) << "still ramping one frame before";
    // The limit byte is the top 8 bits of the 12-bit volume, so in the 16-bit register form it is
    // limit << 8: DFh becomes DF00h.
    const uint8_t limit = c.control & kGf1Decreasing ? c.rampStart : c.rampEnd;
    // In the last case one step of 63 from 030h already passes the limit 0 in the first frame;
    // only then does the clamp show.
    EXPECT_NE(card.readReg16(0x89), limit << 8);
    card.runFrames(1);
    EXPECT_EQ(card.readReg8(0x8D) & kGf1Stopped, kGf1Stopped);
    EXPECT_EQ(card.readReg16(0x89), limit << 8);
    card.runFrames(100);
    // A stopped ramp stays exactly on its limit.
    EXPECT_EQ(card.readReg16(0x89), limit << 8);
}

// From 400h up to DF0h is 2544 units; from DF0h down to 400h too: ceil(2544 / I) steps of 8^R frames.
INSTANTIATE_TEST_SUITE_P(Gf1, VolumeRamp,
                         ::testing::Values(RampCase{0x3F, 0x00, 0x400, 0x40, 0xDF, 41},
                                           RampCase{0x3F, 0x40, 0xDF0, 0x40, 0xDF, 41},
                                           RampCase{0x7F, 0x00, 0x400, 0x40, 0xDF, 41 * 8},
                                           RampCase{0x8A, 0x40, 0xDF0, 0x40, 0xDF, 255 * 64},
                                           RampCase{0xC5, 0x00, 0x400, 0x40, 0xDF, 509 * 512},
                                           RampCase{0x3F, 0x40, 0x030, 0x00, 0x04, 1}),
                         [](const auto& info) {
                             // Names carry rate, direction and start volume, which together keep
                             // each case unique.
                             return "Rate" + testing_support::hexName(info.param.rate) +
                                    (info.param.control & kGf1Decreasing ? "_Down_From" : "_Up_From") +
                                    testing_support::hexName(info.param.fromVolume, 3);
                         });

// --- output ---

struct LevelCase {
    uint16_t volume;   // 12-bit
    int8_t byte;
    double expected;   // full-scale fraction × 32768
};

class OutputLevel : public ::testing::TestWithParam<LevelCase> {};

TEST_P(OutputLevel, FollowsTheExponentialVolume) {
    const LevelCase c = GetParam();
    Card card;
    card.power();
    // Two equal bytes, so interpolation toward the neighbour does not change the level.
    card.poke(0, {c.byte, c.byte});
    card.voiceAt(0, 0, 0, 0);
    // The volume's top 4 bits are e and low 8 bits m. For 0C80h, e = 12 and m = 128: 384/256 ×
    // 2^−4 = 1.5/16, and byte 64 is 16,384 at full scale, so 1,536. For 0000h the gain is 2^−16,
    // which leaves under half a unit.
    card.reg16(0x09, static_cast<uint16_t>(c.volume << 4));
    card.runFrames(4);
    // The first frame, before the output coupling has begun to pull the level back.
    const std::vector<int16_t> out = card.samples();
    EXPECT_NEAR(out[0], c.expected, 0.5);
    // Pan 0 sends nothing to the right channel.
    EXPECT_EQ(out[1], 0);
}

// gain = (256 + m) / 256 × 2^(e − 16)
INSTANTIATE_TEST_SUITE_P(Gf1, OutputLevel,
                         ::testing::Values(LevelCase{0xFFF, 127, 32768.0 * 127 / 128 * 511 / 512},
                                           LevelCase{0xFFF, -128, -32768.0 * 511 / 512},
                                           LevelCase{0x800, 127, 127.0},
                                           LevelCase{0xC80, 64, 16384.0 * 1.5 / 16},
                                           LevelCase{0x000, 127, 0.0}),
                         [](const auto& info) {
                             // Names carry the 12-bit volume and the signed byte, unique across
                             // the cases.
                             return "Volume" + testing_support::hexName(info.param.volume, 3) + "_Byte" +
                                    testing_support::signedName(info.param.byte);
                         });

TEST(Gf1, InterpolatesBetweenNeighbouringBytes) {
    Card card;
    card.power();
    card.poke(100, {0, 64});
    // Fraction 384 of 512 is three quarters from 0 toward 64, so the level is 48 of 128 at full
    // scale, times the 511/512 volume gain.
    card.voiceAt(0, 100, 384, 0);  // three quarters of the way to 64
    card.runFrames(2);
    EXPECT_NEAR(card.samples()[0], 32768.0 * 48 / 128 * 511 / 512, 0.5);
}

// Sample memory wraps: the last byte's neighbour is byte 0, so a voice there sounds as one on
// any other pair of bytes does, stopped or creeping across the pair.
TEST(Gf1, InterpolationAtTheLastByteReadsByteZero) {
    // Plays a voice halfway between a byte of −40 and its neighbour of 64, giving 12 of 128, and
    // returns all samples.
    const auto play = [](uint32_t byteAddress, uint16_t frequencyControl) {
        Card card;
        card.power();
        card.poke(byteAddress, {-40});
        // At the top address the neighbour wraps to byte 0.
        card.poke((byteAddress + 1) % kGf1DramBytes, {64});
        card.voiceAt(0, byteAddress, 256, 0);
        // Loop start one byte below and end 480/512 past the byte keep the voice within the pair.
        card.address(0x02, byteAddress - 1);
        card.address(0x04, byteAddress, 480);
        card.reg16(0x01, frequencyControl);
        // FC 0 leaves the voice stopped; FC 2 steps one unit a frame, so in 100 frames the
        // fraction goes from 256 to 355, short of the end at 480, and the voice only creeps across
        // the pair.
        card.reg8(0x00, frequencyControl != 0 ? kGf1Loop : kGf1Stopped);
        card.runFrames(100);
        return card.samples();
    };
    for (const uint16_t frequencyControl : {0, 2}) {
        const std::vector<int16_t> atTop = play(kGf1DramBytes - 1, frequencyControl);
        EXPECT_NEAR(atTop[0], 32768.0 * 12 / 128 * 511 / 512, 0.5);
        // A voice at byte 1000 with the same bytes must produce identical samples, which the wrap
        // at the top address allows.
        EXPECT_EQ(atTop, play(1000, frequencyControl)) << "frequency control " << frequencyControl;
    }
}

TEST(Gf1, StoppedVoiceStillSoundsTheSampleAtItsPosition) {
    Card card;
    card.power();
    card.poke(0, {100, 100});
    card.voiceAt(0, 0, 0, 0);  // never started
    card.runFrames(1);
    // The voice was never started, yet 100 of 128 at the 511/512 gain comes out.
    EXPECT_NEAR(card.samples()[0], 32768.0 * 100 / 128 * 511 / 512, 0.5);
}

TEST(Gf1, LineOutputIsAcCoupled) {
    Card card;
    card.power();
    card.poke(0, {100, 100});
    card.voiceAt(0, 0, 0, 0);
    // One second of frames with a constant input level.
    card.runFrames(kBaseRateHz);
    const std::vector<int16_t> out = card.samples();
    const double level = out[0];
    // A first-order high-pass with its pole at 1 − 1/2048: time constant 2048 frames.
    EXPECT_NEAR(out[2 * 2048], level * std::exp(-1.0), level * 0.01);
    // By the last frame of the second the level has fallen below 1% of where it began.
    EXPECT_LT(std::abs(out[2 * (kBaseRateHz - 1)]), level * 0.01);
}

struct PanCase {
    uint8_t pan;
    double left;  // gain of each side
    double right;
};

class Pan : public ::testing::TestWithParam<PanCase> {};

TEST_P(Pan, IsConstantPower) {
    const PanCase c = GetParam();
    Card card;
    card.power();
    card.poke(0, {127, 127});
    card.voiceAt(0, 0, 0, c.pan);
    card.runFrames(2);
    // Byte 127 at full volume: 32,768 × 127/128 × 511/512, about 32,449.
    const double full = 32768.0 * 127 / 128 * 511 / 512;
    const std::vector<int16_t> out = card.samples();
    EXPECT_NEAR(out[0], full * c.left, 1.0);
    EXPECT_NEAR(out[1], full * c.right, 1.0);
}

// Pan 7 gives √2/2 to both sides, 0 and 15 send everything to one side, and in each case left² +
// right² = 1.
INSTANTIATE_TEST_SUITE_P(Gf1, Pan,
                         ::testing::Values(PanCase{0, 1.0, 0.0}, PanCase{15, 0.0, 1.0},
                                           PanCase{7, std::numbers::sqrt2 / 2, std::numbers::sqrt2 / 2},
                                           PanCase{3, std::cos(std::numbers::pi * 3 / 28),
                                                   std::sin(std::numbers::pi * 3 / 28)},
                                           PanCase{11, std::cos(std::numbers::pi * 3 / 8),
                                                   std::sin(std::numbers::pi * 3 / 8)}),
                         [](const auto& info) { return "Pan" + std::to_string(info.param.pan); });

TEST(Gf1, LoudVoicesClipInsteadOfWrapping) {
    Card card;
    card.power();
    card.poke(0, {127, 127});
    for (uint8_t v = 0; v < 4; ++v) card.voiceAt(v, 0, 0, 0);
    card.runFrames(2);
    // Four left-panned voices sum to about 4 × 32,449, far above 32,767, so the left sample of
    // frame 1 must saturate rather than wrap negative.
    EXPECT_EQ(card.samples()[2], 32767);
}

TEST(Gf1, MixBitOneMutesButVoicesKeepPlaying) {
    Card card;
    card.power();
    card.poke(0, {127, 127});
    card.voiceAt(0, 0);
    card.address(0x04, 1000);
    card.reg16(0x01, 1024);
    card.reg8(0x00, 0x00);
    // This replaces the line-in setting power wrote, turning the line output off.
    card.out8(kGf1MixControlPort, kGf1LineOutOff);
    card.runFrames(10);
    for (int16_t s : card.samples()) EXPECT_EQ(s, 0);
    // Muted or not, ten frames at one byte each move the voice to byte 10.
    EXPECT_EQ(card.position(), 10u << 9);
}

TEST(Gf1, WithoutTheDacNoVoiceMovesAndNothingSounds) {
    Card card;
    // Out of reset but with the converter bit clear.
    card.reg8(kGf1ResetRegister, 1);  // running, converter off
    card.out8(kGf1MixControlPort, kGf1LineInOff);
    card.poke(0, {127, 127});
    card.voiceAt(0, 0);
    card.address(0x04, 1000);
    card.reg16(0x01, 1024);
    card.reg8(0x00, 0x00);
    // A ramp up at rate 3Fh toward FFh is started too, to show volume does not move either.
    card.reg8(0x06, 0x3F);
    card.reg8(0x08, 0xFF);
    card.reg8(0x0D, 0x00);
    card.runFrames(10);
    for (int16_t s : card.samples()) EXPECT_EQ(s, 0);
    // Silent or not, ten frames are still emitted.
    EXPECT_EQ(card.frameCount(), 10u) << "the output clock keeps running";
    EXPECT_EQ(card.position(), 0u);
    // Volume is still the FFF0h voiceAt wrote, so the ramp never stepped.
    EXPECT_EQ(card.readReg16(0x89), 0xFFF0);
}

// Counts sign changes of the left channel.
double pitchHz(const std::vector<int16_t>& stereo, double rateHz) {
    // A zero counts with the non-negative side.
    int crossings = 0;
    for (size_t i = 2; i < stereo.size(); i += 2) {
        if ((stereo[i - 2] < 0) != (stereo[i] < 0)) ++crossings;
    }
    // Two crossings per cycle, over a duration of frames / rate seconds: 1,764 crossings in 88,200
    // frames at 44,100 Hz give 882 cycles in 2 s, 441 Hz.
    return crossings / 2.0 / (static_cast<double>(stereo.size() / 2) / rateHz);
}

struct PitchCase {
    uint8_t activeVoices;
    uint16_t frequencyControl;
    uint32_t cycleBytes;
    double expectedHz;
};

class Pitch : public ::testing::TestWithParam<PitchCase> {};

TEST_P(Pitch, LoopedSineSoundsAtTheRateFrequencyControlGives) {
    const PitchCase c = GetParam();
    Card card;
    card.power();
    std::vector<int8_t> cycle;
    for (uint32_t i = 0; i <= c.cycleBytes; ++i) {  // one byte past the loop: interpolation reads it
        cycle.push_back(static_cast<int8_t>(std::lround(100 * std::sin(2 * std::numbers::pi * i / c.cycleBytes + 0.1))));
    }
    card.poke(0, cycle);
    // The active-voices register takes C0h + N − 1: 20 voices is D3h.
    card.reg8(kGf1ActiveVoicesRegister, static_cast<uint8_t>(0xC0 + c.activeVoices - 1));
    card.voiceAt(0, 0, 0, 0);
    card.address(0x02, 0);
    card.address(0x04, c.cycleBytes);
    card.reg16(0x01, c.frequencyControl);
    card.reg8(0x00, 0x08);
    // Only the two seconds after setup are measured.
    card.blocks.clear();
    card.now += 2 * kPicosecondsPerSecond;
    card.chip.advanceTo(card.now);
    ASSERT_FALSE(card.blocks.empty());
    // 617,400 / 20 = 30,870 Hz; FC 717 steps 358/512 byte a frame since bit 0 is ignored, so a
    // 64-byte cycle sounds at 30,870 × 358 / 512 / 64 Hz.
    const double rateHz = 617400.0 / c.activeVoices;
    EXPECT_EQ(card.blocks.back().rateHz, static_cast<uint32_t>(std::lround(rateHz)));
    // The tolerance is 0.2% of the expected pitch, which absorbs crossings lost at the ends of the
    // run.
    EXPECT_NEAR(pitchHz(card.samples(), rateHz), c.expectedHz, c.expectedHz * 0.002);
}

// A sample recorded at r Hz plays at pitch with FC = r × 1024 / f_out.
INSTANTIATE_TEST_SUITE_P(Gf1, Pitch,
                         ::testing::Values(PitchCase{14, 1024, 100, 441.0},   // 44,100 Hz data at 44,100 Hz
                                           PitchCase{28, 2048, 100, 441.0},   // the same data at 22,050 Hz
                                           PitchCase{14, 194, 32, 44100.0 * 97 / 512 / 32},  // 8,363 Hz data: FC 194.2 → 97/512
                                           PitchCase{20, 717, 64, 30870.0 * 358 / 512 / 64}),
                         [](const auto& info) {
                             // Names carry voice count, frequency control and cycle length.
                             return std::to_string(info.param.activeVoices) + "Voices_Fc" +
                                    std::to_string(info.param.frequencyControl) + "_Cycle" +
                                    std::to_string(info.param.cycleBytes);
                         });

// --- timing ---

struct IntervalCase {
    Picoseconds from;
    Picoseconds to;
    size_t frames;
};

class FramesBetween : public ::testing::TestWithParam<IntervalCase> {};

TEST_P(FramesBetween, CountsFramesDueInTheHalfOpenInterval) {
    const IntervalCase c = GetParam();
    Card card;
    // Frames before `from` are emitted and dropped, so only those due in [from, to) are counted.
    // From 1 to 22,675,738 ps counts frame 1 alone, since frame 0 is due at time 0.
    card.chip.advanceTo(c.from);
    card.blocks.clear();
    card.chip.advanceTo(c.to);
    EXPECT_EQ(card.frameCount(), c.frames);
}

// At 44,100 Hz frame n is due at ceil(n × 10^12 / 44,100) ps; frame 1 at 22,675,737 ps.
INSTANTIATE_TEST_SUITE_P(Gf1, FramesBetween,
                         ::testing::Values(IntervalCase{0, 0, 0}, IntervalCase{0, 1, 1},
                                           IntervalCase{1, 22'675'737, 0}, IntervalCase{1, 22'675'738, 1},
                                           IntervalCase{0, kPicosecondsPerSecond, 44'100},
                                           IntervalCase{0, kPicosecondsPerSecond + 1, 44'101},
                                           IntervalCase{kPicosecondsPerSecond / 70, 2 * kPicosecondsPerSecond / 70, 630}),
                         [](const auto& info) {
                             // Names carry both ends of the interval in picoseconds.
                             return "From" + std::to_string(info.param.from) + "ps_To" + std::to_string(info.param.to) + "ps";
                         });

TEST(Gf1, BlocksCarryTheTimeOfTheirFirstFrame) {
    Card card;
    // Frame 14,700 is due one picosecond after a third of a second, so the first block holds
    // frames 0 to 14,699.
    card.chip.advanceTo(kPicosecondsPerSecond / 3);
    card.chip.advanceTo(kPicosecondsPerSecond);
    ASSERT_EQ(card.blocks.size(), 2u);
    EXPECT_EQ(card.blocks[0].startTime, 0);
    // The second block starts exactly at the due time of the first frame it holds.
    EXPECT_EQ(card.blocks[1].startTime, timeOfCycle(14'700, kBaseRateHz));
    EXPECT_EQ(card.blocks[0].samples.size(), 2u * 14'700);
}

TEST(Gf1, LongStretchesArriveAsContiguousBoundedBlocks) {
    Card card;
    // Three seconds are 132,300 frames, more than fit in one block.
    card.chip.advanceTo(3 * kPicosecondsPerSecond);
    ASSERT_GT(card.blocks.size(), 1u);
    int64_t frames = 0;
    for (const AudioBlock& block : card.blocks) {
        EXPECT_EQ(block.startTime, timeOfCycle(frames, kBaseRateHz));
        // No block holds more than 65,536 frames, and each starts where the previous ended.
        EXPECT_LE(block.samples.size(), 2u * 65'536);
        frames += static_cast<int64_t>(block.samples.size() / 2);
    }
    EXPECT_EQ(frames, 3 * kBaseRateHz);
}

struct RateCase {
    uint32_t activeVoices;
    uint32_t rateHz;
};

class OutputRate : public ::testing::TestWithParam<RateCase> {};

TEST_P(OutputRate, FallsAsVoicesAreAdded) {
    const RateCase c = GetParam();
    Card card;
    Picoseconds base = 0;  // 14 voices run from power-on
    if (c.activeVoices != 14) {
        const Picoseconds change = kPicosecondsPerSecond / 1000 + 123;
        card.chip.advanceTo(change);
        // Written at the exact change time, so the change lands inside a frame under way at the
        // old rate.
        card.chip.write8(kGf1RegisterSelectPort, kGf1ActiveVoicesRegister, change);
        // C0h + N − 1 selects N voices: 15 voices is CEh.
        card.chip.write8(kGf1DataHighPort, static_cast<uint8_t>(0xC0 + c.activeVoices - 1), change);
        // The frame under way keeps the old rate; the new one starts where it would have ended.
        base = timeOfCycle(cyclesAt(change - 1, kBaseRateHz) + 1, kBaseRateHz);
    }
    card.blocks.clear();
    card.chip.advanceTo(base + 4 * kPicosecondsPerSecond);
    ASSERT_FALSE(card.blocks.empty());
    // Rates are 617,400 / N rounded: 16 voices give 38,587.5, reported as 38,588.
    EXPECT_EQ(card.blocks.front().rateHz, c.rateHz);
    EXPECT_EQ(card.blocks.front().startTime, base);
    // Exactly ceil(4 s × 617,400 / N) frames in four seconds.
    EXPECT_EQ(card.frameCount(), (4 * 617'400 + c.activeVoices - 1) / c.activeVoices);
}

// For 17 voices 4 × 617,400 / 17 = 145,270.6, so the frame count test expects 145,271.
INSTANTIATE_TEST_SUITE_P(
    Gf1, OutputRate,
    ::testing::Values(RateCase{14, 44'100}, RateCase{15, 41'160}, RateCase{16, 38'588}, RateCase{17, 36'318},
                      RateCase{18, 34'300}, RateCase{19, 32'495}, RateCase{20, 30'870}, RateCase{21, 29'400},
                      RateCase{22, 28'064}, RateCase{23, 26'843}, RateCase{24, 25'725}, RateCase{25, 24'696},
                      RateCase{26, 23'746}, RateCase{27, 22'867}, RateCase{28, 22'050}, RateCase{29, 21'290},
                      RateCase{30, 20'580}, RateCase{31, 19'916}, RateCase{32, 19'294}),
                         [](const auto& info) { return std::to_string(info.param.activeVoices) + "Voices"; });

TEST(Gf1, FewerThanFourteenVoicesCountAsFourteen) {
    Card card;
    card.reg8(kGf1ActiveVoicesRegister, 0xC3);
    // C3h asks for 4 voices, which runs as 14, yet the register reads back C3h as written.
    EXPECT_EQ(card.chip.activeVoices(), 14u);
    EXPECT_EQ(card.readReg8(0x8E), 0xC3);
}

// A short tune: two voices, a loop, ramps up and down, a rate change.
void playScene(Card& card, const std::vector<Picoseconds>& advanceTimes) {
    card.power();
    std::vector<int8_t> bytes;
    for (int i = 0; i < 300; ++i) bytes.push_back(static_cast<int8_t>((i * 37) % 251 - 125));
    card.poke(0, bytes);
    // Voice 0 loops forward between bytes 50 and 280 at FC 777 with pan 2, ramping its volume from
    // 400h up toward E0h at rate 3Fh.
    card.voiceAt(0, 0, 0, 2);
    card.address(0x02, 50);
    card.address(0x04, 280);
    card.reg16(0x01, 777);
    card.reg16(0x09, 0x4000);
    card.reg8(0x06, 0x3F);
    card.reg8(0x07, 0x40);
    card.reg8(0x08, 0xE0);
    card.reg8(0x0D, 0x00);
    card.reg8(0x00, 0x08);
    // Voice 1 plays once from byte 10 and 100/512 toward byte 200 at FC 1500 with pan 13.
    card.voiceAt(1, 10, 100, 13);
    card.address(0x04, 200);
    card.reg16(0x01, 1500);
    card.reg8(0x00, 0x00);
    // Extra advances only cut the output into more blocks; they change no register.
    for (Picoseconds t : advanceTimes) {
        card.now = t;
        card.chip.advanceTo(t);
    }
    // The later writes are stamped at 0.1 s whatever advanceTimes held, so both scenes change at
    // the same moment.
    card.now = kPicosecondsPerSecond / 10;
    card.voice(0);
    card.reg8(0x07, 0x00);
    card.reg8(0x0D, 0x40);
    // D0h is C0h + 17 − 1: 17 voices, lowering the rate mid-scene.
    card.reg8(kGf1ActiveVoicesRegister, 0xD0);
    card.chip.advanceTo(kPicosecondsPerSecond / 5);
}

TEST(Gf1, OutputDoesNotDependOnHowOftenItIsCollected) {
    Card once;
    playScene(once, {});
    Card often;
    std::vector<Picoseconds> times;
    // Steps of 7,777,777,777 ps, about 7.8 ms, split the first 0.1 s into 13 collections.
    for (Picoseconds t = 1; t < kPicosecondsPerSecond / 10; t += 7'777'777'777) times.push_back(t);
    playScene(often, times);
    EXPECT_EQ(once.samples(), often.samples());
    EXPECT_GT(often.blocks.size(), once.blocks.size());
    bool sounded = false;
    // Guards against two silent outputs comparing equal.
    for (int16_t s : once.samples()) sounded = sounded || s != 0;
    EXPECT_TRUE(sounded);
}

// Voices in every kind of motion: loops one way and both ways, backwards, rollover, stopped at a
// boundary with a step of 0, ramps of every rate range that step, loop or stop on the way.
std::vector<Gf1Voice> voicesInMotion() {
    std::vector<Gf1Voice> voices;
    uint32_t seed = 12345;
    // A fixed-seed linear congruential generator, so every run builds the same 400 voices; bits
    // from 8 up feed the modulo.
    const auto next = [&seed](uint32_t below) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % below;
    };
    for (int i = 0; i < 400; ++i) {
        Gf1Voice v;
        v.control = next(2) ? 0 : kGf1Stopped;
        if (next(2)) v.control |= kGf1Loop;
        if (next(2)) v.control |= kGf1Bidirectional;
        if (next(2)) v.control |= kGf1Decreasing;
        if (next(3) == 0) v.control |= kGf1IrqEnable;
        // Start is a byte address in position units plus one of 16 values in bits 8-5, the
        // fraction bits register 03h keeps.
        v.start = (next(2000) << kGf1FractionBits) | (next(16) << 5);
        // One voice in three gets a span under 40 bytes, so loops and stops happen within the 700
        // mixed frames.
        v.end = v.start + ((next(3) == 0 ? next(40) : next(3000)) << kGf1FractionBits) + (next(16) << 5);
        // The position falls anywhere from 500 units below start to 1,499 units past end, so some
        // voices begin beyond a boundary.
        v.position = v.start + next(v.end - v.start + 2000) - 500;
        // One in five gets FC 0 or 1, both a step of 0 since bit 0 is ignored.
        v.frequencyControl = static_cast<uint16_t>(next(5) == 0 ? next(2) : next(8000));
        v.volume = static_cast<uint16_t>(next(6) == 0 ? 0 : next(4096));
        v.pan = static_cast<uint8_t>(next(16));
        v.rampRate = static_cast<uint8_t>(next(256));
        v.rampStart = static_cast<uint8_t>(next(256));
        v.rampEnd = static_cast<uint8_t>(next(256));
        v.volumeControl = static_cast<uint8_t>(next(3) == 0 ? kGf1Stopped : 0);
        for (uint8_t bit : {kGf1Rollover, kGf1Loop, kGf1Bidirectional, kGf1Decreasing})
            if (next(2)) v.volumeControl |= bit;
        // A partly elapsed step period, up to 599 frames, so slow ramps can step at any point in
        // the run.
        v.rampFramesSinceStep = next(600);
        voices.push_back(v);
    }
    return voices;
}

TEST(Gf1Voice, MixingManyFramesAtOnceEqualsMixingThemOneByOne) {
    std::vector<uint8_t> dram(kGf1DramBytes);
    uint32_t noise = 99;
    // Random bytes fill all 1 MB of sample memory, so every position reads nonzero data.
    for (auto& byte : dram) byte = static_cast<uint8_t>((noise = noise * 1103515245u + 12345u) >> 16);
    constexpr int64_t kFrames = 700;
    int checked = 0;
    for (const Gf1Voice& first : voicesInMotion()) {
        Gf1Voice whole = first, single = first;
        std::vector<int64_t> wholeLeft(kFrames), wholeRight(kFrames), singleLeft(kFrames), singleRight(kFrames);
        // One call covers all 700 frames into 64-bit left and right buffers.
        whole.mix(dram.data(), wholeLeft.data(), wholeRight.data(), kFrames);
        // The same frames one call each, from an identical copy of the voice.
        for (int64_t f = 0; f < kFrames; ++f) single.mix(dram.data(), &singleLeft[f], &singleRight[f], 1);
        ASSERT_EQ(wholeLeft, singleLeft) << "voice " << checked;
        ASSERT_EQ(wholeRight, singleRight) << "voice " << checked;
        // Beyond the samples, position, controls, volume and ramp progress must match, so batching
        // changes no state.
        ASSERT_EQ(whole.position, single.position) << "voice " << checked;
        ASSERT_EQ(whole.control, single.control) << "voice " << checked;
        ASSERT_EQ(whole.volume, single.volume) << "voice " << checked;
        ASSERT_EQ(whole.volumeControl, single.volumeControl) << "voice " << checked;
        ASSERT_EQ(whole.rampFramesSinceStep, single.rampFramesSinceStep) << "voice " << checked;
        ++checked;
    }
}

}  // namespace
}  // namespace machine
