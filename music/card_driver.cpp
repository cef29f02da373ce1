/*
 * Drives the card through port I/O on show.machine, at offsets added to music.GusPort, so GusPort
 * must be set (by scanEnvironment or detectCard) before anything else runs. Register access is a
 * select-then-write pair, so the raw out8 calls in rampVolume depend on which register was
 * selected last. Voice registers act on whichever voice selectVoice chose last. Every function
 * that touches ports checks music.SoundOff first, so after disableSound they all return without
 * I/O and testCardMemory reports false.
 */
#include "music/card_driver.h"

namespace show {

namespace {

// detectCard tries 260h down to 210h; 200h is "no sound".
constexpr uint16_t kHighestCardPort = 0x260;
constexpr uint16_t kCardPortStep = 0x10;
// 0xC0 + 32 - 1 gives DFh, which marks all 32 voices active.
constexpr uint8_t kAllVoicesActive = kActiveVoicesBase + kCardVoices - 1;
constexpr uint16_t kPspEnvironmentWord = 0x2C;  // segment of the environment block in the PSP

// Offsets are added rather than ORed: with GusPort 240h, kCardVoiceSelectPort 102h gives port
// 342h.
uint16_t cardPort(const MusicContext& show, uint16_t offset) {
    return static_cast<uint16_t>(show.music.GusPort + offset);
}

// Each stop is written twice with a pause, as the GF1 needs time to take it.
void stopTwice(MusicContext& show, uint8_t reg) {
    writeReg8(show, reg, kVoiceStop);
    cardDelay(show);
    writeReg8(show, reg, kVoiceStop);
}

}  // namespace

// Voice registers written after this call go to this voice until the next selection.
void selectVoice(MusicContext& show, uint8_t voice) {
    if (show.music.SoundOff) return;
    show.machine.out8(cardPort(show, kCardVoiceSelectPort), voice);
}

void writeReg8(MusicContext& show, uint8_t reg, uint8_t value) {
    if (show.music.SoundOff) return;
    show.machine.out8(cardPort(show, kCardRegisterSelectPort), reg);
    show.machine.out8(cardPort(show, kCardData8Port), value);
}

void writeReg16(MusicContext& show, uint8_t reg, uint16_t value) {
    if (show.music.SoundOff) return;
    show.machine.out8(cardPort(show, kCardRegisterSelectPort), reg);
    show.machine.out16(cardPort(show, kCardData16Port), value);
}

void writeMixControl(MusicContext& show, uint8_t value) {
    if (show.music.SoundOff) return;
    show.machine.out8(cardPort(show, kCardMixControlPort), value);
}

// The three reads of the mix-control port are thrown away; they only make a pause between writes.
void cardDelay(MusicContext& show) {
    if (show.music.SoundOff) return;
    for (int i = 0; i < 3; ++i) show.machine.in8(cardPort(show, kCardMixControlPort));
}

// The 20-bit address is split in two: for 12345h, 2345h goes through register 43h and 01h through
// 44h, then the byte goes to the memory port.
void writeCardMemory(MusicContext& show, uint32_t address, uint8_t value) {
    if (show.music.SoundOff) return;
    writeReg16(show, kRegMemoryAddressLow, static_cast<uint16_t>(address));
    writeReg8(show, kRegMemoryAddressHigh, static_cast<uint8_t>(address >> 16));
    show.machine.out8(cardPort(show, kCardMemoryPort), value);
}

bool testCardMemory(MusicContext& show, uint32_t address, uint8_t value) {
    if (show.music.SoundOff) return false;
    writeCardMemory(show, address, value);
    // The read uses the address set just before. Without a card the port returns whatever it
    // returns, which is why detectCard requires three different patterns to match.
    return show.machine.in8(cardPort(show, kCardMemoryPort)) == value;
}

void rampVolume(MusicContext& show, uint8_t target) {
    if (show.music.SoundOff) return;
    // The running ramp is halted before the volume is read, so the start and end written below
    // bracket a volume that is no longer moving.
    writeReg8(show, kRegRampControl, kVoiceStop);
    cardDelay(show);
    show.machine.out8(cardPort(show, kCardData8Port), kVoiceStop);  // register 0Dh is still selected

    show.machine.out8(cardPort(show, kCardRegisterSelectPort), kRegVolumeRead);
    // Only the high byte of the 16-bit volume is kept, which matches the byte range of target.
    const uint8_t current = static_cast<uint8_t>(show.machine.in16(cardPort(show, kCardData16Port)) >> 8);
    writeReg8(show, kRegRampRate, kRampRateFastest);
    // The ramp stays stopped and the volume stays where it is.
    if (current == target) return;
    // The ramp start register always holds the lower byte; bit 6 of the control gives the way.
    if (current < target) {
        // Example: current 40h and target 80h give start 40h, end 80h and kRampUp. Current 80h and
        // target 40h give the same bounds with kRampDown.
        writeReg8(show, kRegRampStart, current);
        writeReg8(show, kRegRampEnd, target);
        writeReg8(show, kRegRampControl, kRampUp);
    } else {
        writeReg8(show, kRegRampStart, target);
        writeReg8(show, kRegRampEnd, current);
        writeReg8(show, kRegRampControl, kRampDown);
    }
}

// The mix output stays off while the card is held in reset and every voice is cleared; it is
// turned on only at the end. Each voice's pan comes from music.HeaderCopy at kHeaderPanOffset plus
// the voice number.
void resetCard(MusicContext& show) {
    if (show.music.SoundOff) return;
    writeMixControl(show, kMixOutputOff);
    writeReg8(show, kRegReset, kResetHold);
    cardDelay(show);
    writeReg8(show, kRegReset, kResetRun);
    cardDelay(show);
    writeReg8(show, kRegDmaControl, 0);
    writeReg8(show, kRegTimerControl, 0);
    writeReg8(show, kRegSamplingControl, 0);
    writeReg8(show, kRegActiveVoices, kAllVoicesActive);
    for (uint8_t voice = 0; voice < kCardVoices; ++voice) {
        selectVoice(show, voice);
        stopTwice(show, kRegVoiceControl);
        for (uint8_t reg : {kRegFrequency, kRegStartHigh, kRegEndHigh, kRegAddressHigh, kRegStartLow, kRegEndLow,
                            kRegAddressLow}) {
            writeReg16(show, reg, 0);
        }
        stopTwice(show, kRegRampControl);
        cardDelay(show);
        for (uint8_t reg : {kRegRampRate, kRegRampStart, kRegRampEnd}) writeReg8(show, reg, 0);
        // The volume is cleared twice with a pause, in the same way stopTwice handles the stop
        // bits.
        writeReg16(show, kRegVolume, 0);
        cardDelay(show);
        writeReg16(show, kRegVolume, 0);
        writeReg8(show, kRegPan, show.music.HeaderCopy[kHeaderPanOffset + voice]);
    }
    writeReg8(show, kRegReset, kResetRunWithOutput);
    cardDelay(show);
    writeReg8(show, kRegReset, kResetRunWithOutput);
    cardDelay(show);
    writeMixControl(show, kMixOutputOn);
}

// Tries 260h, 250h, 240h and so on. It resets the card at each port and keeps the first port where
// AAh, 55h and FFh all read back at card address 0. If none match, GusPort ends at
// kGusPortNoSound. With SoundOff set every test fails, so the loop runs down to that value.
void detectCard(MusicContext& show) {
    show.music.GusPort = kHighestCardPort;
    while (true) {
        resetCard(show);
        if (testCardMemory(show, 0, 0xAA) && testCardMemory(show, 0, 0x55) && testCardMemory(show, 0, 0xFF)) return;
        show.music.GusPort = static_cast<uint16_t>(show.music.GusPort - kCardPortStep);
        if (show.music.GusPort == kGusPortNoSound) return;
    }
}

void disableSound(MusicContext& show) { show.music.SoundOff = true; }

// Finds ULTRASND= in the environment block and takes one digit from it. For ULTRASND=240, the byte
// at p+10 is '4': '4' - 30h = 4, shifted to 40h and ORed with 200h gives 240h. If the variable is
// absent, GusPort is left unchanged.
void scanEnvironment(MusicContext& show) {
    static constexpr char kVariable[] = "ULTRASND=";
    constexpr uint32_t kVariableLength = sizeof(kVariable) - 1;
    auto& memory = show.machine.memory();
    const uint16_t pspSegment = show.machine.dos().pspSegment();
    const uint16_t environment = memory.read16(machine::linearAddress(pspSegment, kPspEnvironmentWord));
    const uint32_t base = machine::linearAddress(environment, 0);
    auto byteAt = [&](uint32_t p) { return memory.read8(base + p); };

    uint32_t p = 0;
    while (true) {
        bool match = true;
        // The comparison is tried at every byte position, not only at the start of each string.
        for (uint32_t i = 0; i < kVariableLength && match; ++i) match = byteAt(p + i) == kVariable[i];
        if (match) {
            const uint8_t c = byteAt(p + 10);
            show.music.GusPort = static_cast<uint16_t>(0x200 | static_cast<uint8_t>((c - 0x30) << 4));
            return;
        }
        if (byteAt(p) != 0) {
            ++p;
            continue;
        }
        ++p;
        // After a NUL, a zero byte (the empty string that ends the block) or any control byte up
        // to 1Fh ends the search.
        if (byteAt(p) <= 0x1F) return;
    }
}


}  // namespace show
