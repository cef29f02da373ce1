#pragma once
// The GF1 wavetable synthesiser of a Gravis UltraSound card: its port set, global registers,
// 1 MB of sample memory, the 32-voice engine and the AC-coupled line output. The chip renders its
// output up to the time of every port access, so a register write lands exactly on the frame
// where it happens.
// Output frames are spaced exactly on the virtual clock at 617,400 / N Hz (N active voices, at
// least 14), as the GF1 SDK documentation (v2.22) gives it; docs/sound.md lists the choices made
// where sources differ.
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "machine/gf1_voice.h"
#include "machine/time.h"

namespace machine {

// One run of output frames at the card's current rate.
struct AudioBlock {
    Picoseconds startTime;         // virtual time of the first frame
    uint32_t rateHz;               // 617400 / active voices, rounded to nearest
    std::vector<int16_t> samples;  // interleaved stereo L,R
};
using AudioSink = std::function<void(const AudioBlock&)>;

// Port offsets from the card's base port.
constexpr uint16_t kGf1MixControlPort = 0x000;
constexpr uint16_t kGf1VoiceSelectPort = 0x102;
constexpr uint16_t kGf1RegisterSelectPort = 0x103;
constexpr uint16_t kGf1DataLowPort = 0x104;
constexpr uint16_t kGf1DataHighPort = 0x105;
constexpr uint16_t kGf1DramPort = 0x107;

// Global registers (write number; 0Eh reads back as 8Eh).
constexpr uint8_t kGf1ActiveVoicesRegister = 0x0E;
constexpr uint8_t kGf1DmaControlRegister = 0x41;
constexpr uint8_t kGf1DramAddressLowRegister = 0x43;
constexpr uint8_t kGf1DramAddressHighRegister = 0x44;
constexpr uint8_t kGf1TimerControlRegister = 0x45;
constexpr uint8_t kGf1SamplingControlRegister = 0x49;
constexpr uint8_t kGf1ResetRegister = 0x4C;

// Reset register bits.
constexpr uint8_t kGf1RunBit = 0x01;
constexpr uint8_t kGf1DacEnableBit = 0x02;
constexpr uint8_t kGf1MasterIrqBit = 0x04;

// Mix control bits.
constexpr uint8_t kGf1LineInOff = 0x01;
constexpr uint8_t kGf1LineOutOff = 0x02;

constexpr uint32_t kGf1VoiceCount = 32;
constexpr uint32_t kGf1MinActiveVoices = 14;

// One voice is served per 32 clocks of the 19.7568 MHz crystal, so N voices give
// 19,756,800 / (32 N) = 617,400 / N frames per second.
constexpr int64_t kGf1VoiceServiceHz = 19'756'800 / 32;

constexpr uint32_t gf1OutputRateHz(uint32_t activeVoices) {
    return static_cast<uint32_t>((kGf1VoiceServiceHz + activeVoices / 2) / activeVoices);
}

class Gf1 {
public:
    explicit Gf1(AudioSink sink);

    // offset = port − base port. Each access first renders output up to `now`.
    uint8_t read8(uint16_t offset, Picoseconds now);
    void write8(uint16_t offset, uint8_t value, Picoseconds now);
    // A word access is the byte at `offset` and the byte at `offset` + 1, as on the ISA bus;
    // at +104h that makes one 16-bit register access.
    uint16_t read16(uint16_t offset, Picoseconds now);
    void write16(uint16_t offset, uint16_t value, Picoseconds now);

    // Renders output up to `now` and delivers what is pending to the sink. Output is otherwise
    // held back, except that a long stretch goes out in blocks of at most 65,536 frames.
    void advanceTo(Picoseconds now);

    uint32_t activeVoices() const { return activeVoices_; }

private:
    void renderUntil(Picoseconds now);
    void renderFrames(int64_t count);
    Picoseconds frameTime(int64_t frame) const;
    void flushBlock();

    uint16_t readSelectedRegister() const;
    void writeSelectedRegister(uint16_t value);
    void writeReset(uint8_t value);
    void setActiveVoices(uint32_t count);
    void resetChip();

    AudioSink sink_;
    std::vector<uint8_t> dram_;
    std::array<Gf1Voice, kGf1VoiceCount> voices_{};

    uint8_t mixControl_ = kGf1LineInOff | kGf1LineOutOff;
    uint8_t voiceSelect_ = 0;
    uint8_t registerSelect_ = 0;
    uint8_t dataLow_ = 0;
    uint8_t activeVoicesRegister_ = 0xC0 | (kGf1MinActiveVoices - 1);
    uint32_t activeVoices_ = kGf1MinActiveVoices;
    uint8_t dmaControl_ = 0;
    uint8_t timerControl_ = 0;
    uint8_t samplingControl_ = 0;
    uint8_t reset_ = 0;  // power-on: held in reset
    uint32_t dramAddress_ = 0;

    // Frame n of the current rate is due at timeBase_ + ceil(n × 10^12 × N / 617,400) ps.
    ClockRatio frameClock_{kGf1VoiceServiceHz, kGf1MinActiveVoices};
    Picoseconds timeBase_ = 0;
    int64_t nextFrame_ = 0;
    // When frame nextFrame_ is due: kept so that the many port accesses between two frames
    // return without the divisions of the clock conversion.
    Picoseconds nextFrameTime_ = 0;
    AudioBlock pending_{};

    // The line output is AC-coupled (a first-order high-pass of a few Hz), so the constant level a
    // stopped voice keeps at its volume does not become an offset of the whole output.
    struct Coupling {
        int64_t previousIn = 0;
        int64_t previousOut = 0;
        int64_t pass(int64_t in);
    };
    std::array<Coupling, 2> coupling_{};

    // The voices' mix of the frames being rendered, summed voice by voice.
    static constexpr int64_t kMixChunkFrames = 1024;
    std::array<int64_t, kMixChunkFrames> mixLeft_{};
    std::array<int64_t, kMixChunkFrames> mixRight_{};
};

}  // namespace machine
