/*
 * Exercises the card driver functions against an emulated machine that has a card at a chosen port
 * or none at all. Each test builds a Rig: it owns the machine, the MusicContext running on it, and
 * every audio block the machine emits. Tests drive the card through the driver, usually after
 * setting show.music.GusPort themselves (detection finds it instead). They then inspect the chip
 * directly through Rig helpers that add no program time. Timing checks compare pc.now() before and
 * after driver calls.
 */
#include "music/card_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

#include "machine/machine.h"
#include "music/music_context.h"
#include "support/param_names.h"

namespace show {
namespace {

using machine::Picoseconds;

// A machine with (or without) a card at `cardPort`, the show on it, and the card's output.
struct Rig {
    // Members are built in declaration order: blocks exists before pc can call the audio sink, and
    // show is built from the finished pc.
    explicit Rig(std::optional<uint16_t> cardPort) : pc(config(cardPort), sinks(this)), show(pc) {}

    static machine::MachineConfig config(std::optional<uint16_t> cardPort) {
        machine::MachineConfig c;
        c.cardPort = cardPort;
        return c;
    }
    // The sink keeps the raw Rig pointer, so a Rig must stay where it was built and never be
    // copied or moved.
    static machine::MachineSinks sinks(Rig* rig) {
        machine::MachineSinks s;
        s.audio = [rig](const machine::AudioBlock& block) { rig->blocks.push_back(block); };
        return s;
    }

    // Reads a card register straight from the chip, without costing the program any time.
    uint16_t cardRegister(uint8_t voice, uint8_t reg) {
        // Goes to the chip object at the current time instead of through pc's ports, so the
        // program clock does not advance. An 8-bit register reads back in the high byte of the
        // 16-bit data port, which is why cardRegister8 shifts by 8.
        machine::Gf1& chip = *pc.card();
        chip.write8(kCardVoiceSelectPort, voice, pc.now());
        chip.write8(kCardRegisterSelectPort, reg, pc.now());
        return chip.read16(kCardData16Port, pc.now());
    }
    uint8_t cardRegister8(uint8_t voice, uint8_t reg) { return static_cast<uint8_t>(cardRegister(voice, reg) >> 8); }
    uint8_t cardMemory(uint32_t address) {
        machine::Gf1& chip = *pc.card();
        // The address is split across two registers. For 0x1ABCD, 0xABCD goes through the 16-bit
        // data port and 0x01 through the 8-bit one, and then the byte is read from the memory
        // port.
        chip.write8(kCardRegisterSelectPort, kRegMemoryAddressLow, pc.now());
        chip.write16(kCardData16Port, static_cast<uint16_t>(address), pc.now());
        chip.write8(kCardRegisterSelectPort, kRegMemoryAddressHigh, pc.now());
        chip.write8(kCardData8Port, static_cast<uint8_t>(address >> 16), pc.now());
        return chip.read8(kCardMemoryPort, pc.now());
    }
    // spin() may step past end, so the wait can run slightly longer than duration.
    void wait(Picoseconds duration) {
        const Picoseconds end = pc.now() + duration;
        while (pc.now() < end) pc.spin();
    }
    // Output frames that begin at or after `from`, left and right interleaved.
    std::vector<int16_t> outputSince(Picoseconds from) {
        // The machine is flushed before blocks are scanned, so audio still pending in it can reach
        // the sink.
        pc.flush();
        std::vector<int16_t> out;
        for (const machine::AudioBlock& block : blocks) {
            for (size_t i = 0; i < block.samples.size(); i += 2) {
                // i / 2 is the stereo frame index. At 44100 Hz, frame 441 starts 10 ms after
                // block.startTime. Multiplying before dividing keeps whole picoseconds.
                const Picoseconds t = block.startTime +
                                      static_cast<Picoseconds>(i / 2) * machine::kPicosecondsPerSecond / block.rateHz;
                if (t < from) continue;
                out.push_back(block.samples[i]);
                out.push_back(block.samples[i + 1]);
            }
        }
        return out;
    }

    std::vector<machine::AudioBlock> blocks;
    machine::Machine pc;
    MusicContext show;
};

// 10^9 picoseconds.
constexpr Picoseconds kMillisecond = machine::kPicosecondsPerSecond / 1000;

// --- detection and memory test ---

class DetectCard : public ::testing::TestWithParam<uint16_t> {};

TEST_P(DetectCard, FindsTheCardAtItsPortAndLeavesItRunning) {
    const uint16_t port = GetParam();
    Rig rig(port);
    detectCard(rig.show);
    EXPECT_EQ(rig.show.music.GusPort, port);
    EXPECT_EQ(rig.cardRegister8(0, kRegReset), kResetRunWithOutput);
    // Reading uses the register number with bit 7 set. 0xDF is the same value the reset test
    // expects after resetCard.
    EXPECT_EQ(rig.cardRegister8(0, 0x80 | kRegActiveVoices), 0xDF);
    EXPECT_EQ(rig.cardMemory(0), 0xFF) << "the last test byte stays in card memory";
}

INSTANTIATE_TEST_SUITE_P(CardDriver, DetectCard, ::testing::Values(0x210, 0x220, 0x230, 0x240, 0x250, 0x260),
                         [](const auto& info) { return "Port" + testing_support::hexName(info.param, 3); });

TEST(CardDriver, DetectionWithoutACardEndsWithNoSoundAfterSixProbes) {
    Rig rig(std::nullopt);
    // With interrupts off, only port accesses cost time, so each empty-port probe takes the same
    // span. Six probes then take exactly six times one.
    rig.pc.cli();  // no BIOS timer interrupt between the measurements
    // One probe: a reset and the first memory test, which fails on an empty port.
    rig.show.music.GusPort = 0x230;
    const Picoseconds before = rig.pc.now();
    resetCard(rig.show);
    EXPECT_FALSE(testCardMemory(rig.show, 0, 0xAA));
    const Picoseconds probe = rig.pc.now() - before;

    const Picoseconds start = rig.pc.now();
    detectCard(rig.show);
    EXPECT_EQ(rig.show.music.GusPort, kGusPortNoSound);
    EXPECT_EQ(rig.pc.now() - start, 6 * probe);
}

TEST(CardDriver, TestCardMemoryReadsBackThroughTheCard) {
    Rig rig(0x240);
    rig.show.music.GusPort = 0x240;
    // Each value is written and read back at the same address. The last write, 0x00, stays in
    // memory and is checked below.
    for (uint8_t value : {0xAA, 0x55, 0xFF, 0x00}) EXPECT_TRUE(testCardMemory(rig.show, 0x1ABCD, value));
    writeCardMemory(rig.show, 0x1ABCE, 0x42);
    EXPECT_EQ(rig.cardMemory(0x1ABCD), 0x00);
    EXPECT_EQ(rig.cardMemory(0x1ABCE), 0x42);
    // 0x0ABCE differs from 0x1ABCE only in bit 16, so reading 0 there shows the high address byte
    // was applied.
    EXPECT_EQ(rig.cardMemory(0x0ABCE), 0x00) << "bits 19-16 of the address reach the card";

    // The card stays at 0x240, so accesses to 0x250 reach nothing.
    rig.show.music.GusPort = 0x250;  // nothing answers here
    EXPECT_FALSE(testCardMemory(rig.show, 0, 0xAA));
}

// --- volume ramp ---

struct RampCase {
    // current and target are volume high bytes. In every case rampStart is the lower bound and
    // rampEnd the upper bound, whichever way the ramp runs.
    uint8_t current;
    uint8_t target;
    uint8_t rampStart;
    uint8_t rampEnd;
    uint8_t control;
};

class RampVolume : public ::testing::TestWithParam<RampCase> {};

TEST_P(RampVolume, RampsFromTheCurrentVolumeToTheTarget) {
    const RampCase c = GetParam();
    Rig rig(0x240);
    rig.show.music.GusPort = 0x240;
    resetCard(rig.show);
    selectVoice(rig.show, 7);
    writeReg16(rig.show, kRegVolume, static_cast<uint16_t>(c.current << 8));
    // A ramp already running must be stopped first.
    writeReg8(rig.show, kRegRampRate, 0xC1);
    writeReg8(rig.show, kRegRampEnd, 0xFF);
    writeReg8(rig.show, kRegRampControl, kRampUp);

    rampVolume(rig.show, c.target);
    EXPECT_EQ(rig.cardRegister8(7, 0x80 | kRegRampRate), kRampRateFastest);
    EXPECT_EQ(rig.cardRegister8(7, 0x80 | kRegRampStart), c.rampStart);
    EXPECT_EQ(rig.cardRegister8(7, 0x80 | kRegRampEnd), c.rampEnd);
    EXPECT_EQ(rig.cardRegister8(7, 0x80 | kRegRampControl), c.control);
    rig.wait(10 * kMillisecond);
    // Ten milliseconds at the fastest rate is enough for the ramp to finish, and the full 16-bit
    // volume then equals target shifted into the high byte.
    EXPECT_EQ(rig.cardRegister(7, kRegVolumeRead), c.target << 8);
    EXPECT_EQ(rig.cardRegister8(7, 0x80 | kRegRampControl) & 0x01, 0x01) << "the ramp has ended";
}

INSTANTIATE_TEST_SUITE_P(CardDriver, RampVolume,
                         ::testing::Values(RampCase{0x40, 0xDF, 0x40, 0xDF, kRampUp},
                                           RampCase{0xDF, 0x40, 0x40, 0xDF, kRampDown},
                                           RampCase{0x00, 0xFF, 0x00, 0xFF, kRampUp},
                                           // Same volume: the running ramp stops, none starts.
                                           RampCase{0x80, 0x80, 0x00, 0xFF, kVoiceStop}),
                         [](const auto& info) {
                             return "From" + testing_support::hexName(info.param.current) + "_To" +
                                    testing_support::hexName(info.param.target);
                         });

// --- reset ---

// A loud looping voice, set up through the driver.
void playLoudVoice(MusicContext& show, uint8_t voice) {
    // The 64 bytes form a square wave: 0x90 for eight bytes, then 0x70 for eight, repeating.
    for (uint32_t a = 0; a < 64; ++a) writeCardMemory(show, a, (a & 8) ? 0x70 : 0x90);
    selectVoice(show, voice);
    writeReg16(show, kRegStartLow, 0);
    writeReg16(show, kRegStartHigh, 0);
    writeReg16(show, kRegEndLow, static_cast<uint16_t>(48 << 9));
    writeReg16(show, kRegEndHigh, 0);
    writeReg16(show, kRegFrequency, 1024);
    writeReg8(show, kRegPan, 7);
    writeReg16(show, kRegVolume, 0xF000);
    writeReg8(show, kRegVoiceControl, kVoiceLoop);
}

TEST(CardDriver, ResetLeavesEveryVoiceStoppedAndSilent) {
    Rig rig(0x240);
    rig.show.music.GusPort = 0x240;
    resetCard(rig.show);
    playLoudVoice(rig.show, 0);
    playLoudVoice(rig.show, 31);
    // Writes a value that is not the reset value, so restoring 0xDF at the end proves resetCard
    // wrote it.
    writeReg8(rig.show, kRegActiveVoices, 0xCD);
    rig.wait(5 * kMillisecond);
    // Only the last 2 ms are kept, long after both voices started.
    const std::vector<int16_t> before = rig.outputSince(rig.pc.now() - 2 * kMillisecond);
    ASSERT_FALSE(before.empty());
    EXPECT_NE(before[0], 0) << "the voices sound before the reset";

    resetCard(rig.show);
    const Picoseconds resetDone = rig.pc.now();
    for (uint8_t v = 0; v < kCardVoices; ++v) {
        SCOPED_TRACE(v);
        EXPECT_EQ(rig.cardRegister8(v, 0x80 | kRegVoiceControl), kVoiceStop);
        EXPECT_EQ(rig.cardRegister8(v, 0x80 | kRegRampControl), kVoiceStop);
        EXPECT_EQ(rig.cardRegister(v, kRegVolumeRead), 0);
        EXPECT_EQ(rig.cardRegister(v, 0x80 | kRegFrequency), 0);
        EXPECT_EQ(rig.cardRegister(v, 0x80 | kRegAddressHigh), 0);
        EXPECT_EQ(rig.cardRegister(v, 0x80 | kRegEndLow), 0);
    }
    EXPECT_EQ(rig.cardRegister8(0, 0x80 | kRegActiveVoices), 0xDF);
    EXPECT_EQ(rig.cardRegister8(0, kRegReset), kResetRunWithOutput);
    // Only the line output's coupling still settles (time constant 2048 frames, 106 ms at 32
    // voices), then nothing at all.
    rig.wait(1200 * kMillisecond);
    // Everything after the reset must stay under 1% of the loudest sample taken before it.
    int peakBefore = 0;
    for (int16_t s : before) peakBefore = std::max(peakBefore, std::abs(int{s}));
    for (int16_t s : rig.outputSince(resetDone)) ASSERT_LT(std::abs(int{s}), peakBefore / 100);
    // From 1 s on, output must be exactly zero. The size check needs more than 3800 stereo frames
    // within those last 200 ms, so the loop cannot pass on an empty vector.
    const std::vector<int16_t> settled = rig.outputSince(resetDone + 1000 * kMillisecond);
    EXPECT_GT(settled.size(), 2u * 3800);
    for (int16_t s : settled) ASSERT_EQ(s, 0);
}

TEST(CardDriver, ResetLoadsPanPositionsFromTheModuleHeader) {
    Rig rig(0x240);
    rig.show.music.GusPort = 0x240;
    resetCard(rig.show);
    for (uint8_t v = 0; v < kCardVoices; ++v) EXPECT_EQ(rig.cardRegister8(v, 0x80 | kRegPan), 0) << "no module yet";
    // The header copy holds one pan byte per voice from kHeaderPanOffset, and resetCard loads each
    // into its voice. Voice 7, for example, gets 35 % 16 = 3.
    for (uint8_t v = 0; v < kCardVoices; ++v) rig.show.music.HeaderCopy[kHeaderPanOffset + v] = static_cast<uint8_t>((v * 5) % 16);
    resetCard(rig.show);
    for (uint8_t v = 0; v < kCardVoices; ++v) EXPECT_EQ(rig.cardRegister8(v, 0x80 | kRegPan), (v * 5) % 16) << int(v);
}

// --- no sound ---

TEST(CardDriver, SoundOffTouchesNoPortAtAll) {
    Rig rig(0x240);
    rig.show.music.GusPort = 0x240;
    resetCard(rig.show);
    selectVoice(rig.show, 3);
    writeReg16(rig.show, kRegVolume, 0x8000);
    writeCardMemory(rig.show, 5, 0x11);

    // Once sound is disabled, every driver call below must return without touching a port. The
    // card keeps the state written above: memory byte 5 still 0x11, voice 3 volume 0x8000, and
    // voice 4 pan still 0 from the reset.
    disableSound(rig.show);
    const Picoseconds before = rig.pc.now();
    selectVoice(rig.show, 4);
    writeReg8(rig.show, kRegPan, 9);
    writeReg16(rig.show, kRegVolume, 0xF000);
    writeMixControl(rig.show, kMixOutputOff);
    cardDelay(rig.show);
    writeCardMemory(rig.show, 5, 0x22);
    testCardMemory(rig.show, 5, 0x33);
    rampVolume(rig.show, 0x20);
    resetCard(rig.show);
    EXPECT_EQ(rig.pc.now(), before) << "every port access would cost time";
    EXPECT_TRUE(rig.show.music.SoundOff);

    EXPECT_EQ(rig.cardMemory(5), 0x11);
    EXPECT_EQ(rig.cardRegister(3, kRegVolumeRead), 0x8000);
    EXPECT_EQ(rig.cardRegister8(4, 0x80 | kRegPan), 0);
    EXPECT_EQ(rig.cardRegister8(0, kRegReset), kResetRunWithOutput);
}

}  // namespace
}  // namespace show
