#pragma once
// The only code that touches the sound card: register and sample-memory access, the reset, the
// probe for the card's port, the volume ramp every volume change goes through, and the switch
// that makes all of them do nothing so the show runs silent without a card.
#include <cstdint>

#include "music/music_context.h"

namespace show {

// Port offsets from GusPort.
constexpr uint16_t kCardMixControlPort = 0x000;
constexpr uint16_t kCardVoiceSelectPort = 0x102;
constexpr uint16_t kCardRegisterSelectPort = 0x103;
constexpr uint16_t kCardData16Port = 0x104;
constexpr uint16_t kCardData8Port = 0x105;
constexpr uint16_t kCardMemoryPort = 0x107;

// Card registers written or read here.
constexpr uint8_t kRegVoiceControl = 0x00;
constexpr uint8_t kRegFrequency = 0x01;
constexpr uint8_t kRegStartHigh = 0x02;
constexpr uint8_t kRegStartLow = 0x03;
constexpr uint8_t kRegEndHigh = 0x04;
constexpr uint8_t kRegEndLow = 0x05;
constexpr uint8_t kRegRampRate = 0x06;
constexpr uint8_t kRegRampStart = 0x07;
constexpr uint8_t kRegRampEnd = 0x08;
constexpr uint8_t kRegVolume = 0x09;
constexpr uint8_t kRegAddressHigh = 0x0A;
constexpr uint8_t kRegAddressLow = 0x0B;
constexpr uint8_t kRegPan = 0x0C;
constexpr uint8_t kRegRampControl = 0x0D;
constexpr uint8_t kRegActiveVoices = 0x0E;
constexpr uint8_t kRegDmaControl = 0x41;
constexpr uint8_t kRegMemoryAddressLow = 0x43;
constexpr uint8_t kRegMemoryAddressHigh = 0x44;
constexpr uint8_t kRegTimerControl = 0x45;
constexpr uint8_t kRegSamplingControl = 0x49;
constexpr uint8_t kRegReset = 0x4C;
constexpr uint8_t kRegVolumeRead = 0x89;

// Values written.
constexpr uint8_t kVoiceStop = 0x03;      // voice control and ramp control alike
constexpr uint8_t kVoicePlayOnce = 0x00;
constexpr uint8_t kVoiceLoop = 0x08;
constexpr uint8_t kRampUp = 0x00;
constexpr uint8_t kRampDown = 0x40;
constexpr uint8_t kRampRateFastest = 0x3F;
constexpr uint8_t kMixOutputOn = 0x01;
constexpr uint8_t kMixOutputOff = 0x02;
constexpr uint8_t kResetHold = 0x00;
constexpr uint8_t kResetRun = 0x01;
constexpr uint8_t kResetRunWithOutput = 0x03;
constexpr uint8_t kCardVoices = 32;
constexpr uint8_t kActiveVoicesBase = 0xC0;  // + number of voices − 1

// Sets GusPort from ULTRASND in the program's environment block.
void scanEnvironment(MusicContext& show);
void selectVoice(MusicContext& show, uint8_t voice);
void writeReg8(MusicContext& show, uint8_t reg, uint8_t value);
void writeReg16(MusicContext& show, uint8_t reg, uint16_t value);
void writeMixControl(MusicContext& show, uint8_t value);
void cardDelay(MusicContext& show);
void writeCardMemory(MusicContext& show, uint32_t address, uint8_t value);
// Whether the byte reads back; without a card (or in SoundOff) it is false and means nothing.
bool testCardMemory(MusicContext& show, uint32_t address, uint8_t value);
// Ramps the selected voice's volume from where it is to the GF1 volume byte `target`.
void rampVolume(MusicContext& show, uint8_t target);
void resetCard(MusicContext& show);
void detectCard(MusicContext& show);
void disableSound(MusicContext& show);

}  // namespace show
