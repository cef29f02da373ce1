#include "machine/gf1.h"

#include <algorithm>
#include <utility>

namespace machine {
namespace {

constexpr uint8_t kUnansweredPort = 0xFF;
// The terminal-count flag of DMA control; no DMA runs here, so it always reads 0.
constexpr uint8_t kDmaTerminalCount = 0x40;

// Mix sums are in units of 2^-55 of full scale (Gf1Voice::mix). The coupling filter works in
// units of 2^-24 of a 16-bit output step (2^-15), keeping its rounding far below one step.
constexpr int kMixToFilterShift = 16;
constexpr int kFilterToOutputShift = 24;
// Pole of the coupling high-pass: 1 − 2^-11, a corner of f_out / (2π · 2048), 3.4 Hz at 44.1 kHz.
constexpr int kCouplingShift = 11;

// Output waits for advanceTo, but never grows past this many frames (about 1.5 s at 44.1 kHz).
constexpr int64_t kMaxPendingFrames = 1 << 16;

int16_t toOutput(int64_t filtered) {
    const int64_t rounded = (filtered + (int64_t{1} << (kFilterToOutputShift - 1))) >> kFilterToOutputShift;
    return static_cast<int16_t>(std::clamp<int64_t>(rounded, -32768, 32767));
}

}  // namespace

Gf1::Gf1(AudioSink sink) : sink_(std::move(sink)), dram_(kGf1DramBytes, 0) {
    pending_.rateHz = gf1OutputRateHz(activeVoices_);
}

uint8_t Gf1::read8(uint16_t offset, Picoseconds now) {
    renderUntil(now);
    switch (offset) {
        case kGf1VoiceSelectPort: return voiceSelect_;
        case kGf1RegisterSelectPort: return registerSelect_;
        case kGf1DataLowPort: return static_cast<uint8_t>(readSelectedRegister());
        case kGf1DataHighPort: return static_cast<uint8_t>(readSelectedRegister() >> 8);
        case kGf1DramPort: return dram_[dramAddress_];
        default: return kUnansweredPort;  // mix control is write-only
    }
}

void Gf1::write8(uint16_t offset, uint8_t value, Picoseconds now) {
    renderUntil(now);
    switch (offset) {
        case kGf1MixControlPort: mixControl_ = value; break;
        case kGf1VoiceSelectPort: voiceSelect_ = value & 0x1F; break;
        case kGf1RegisterSelectPort: registerSelect_ = value; break;
        case kGf1DataLowPort: dataLow_ = value; break;
        // A register takes its new value when the high byte arrives.
        case kGf1DataHighPort: writeSelectedRegister(static_cast<uint16_t>(value << 8 | dataLow_)); break;
        case kGf1DramPort: dram_[dramAddress_] = value; break;
        default: break;
    }
}

uint16_t Gf1::read16(uint16_t offset, Picoseconds now) {
    const uint8_t low = read8(offset, now);
    const uint8_t high = read8(static_cast<uint16_t>(offset + 1), now);
    return static_cast<uint16_t>(high << 8 | low);
}

void Gf1::write16(uint16_t offset, uint16_t value, Picoseconds now) {
    write8(offset, static_cast<uint8_t>(value), now);
    write8(static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(value >> 8), now);
}

void Gf1::advanceTo(Picoseconds now) {
    renderUntil(now);
    flushBlock();
}

uint16_t Gf1::readSelectedRegister() const {
    const uint8_t reg = registerSelect_;
    if (reg >= kGf1ReadFlag && reg < kGf1ReadFlag + kGf1VoiceRegisterCount) {
        return voices_[voiceSelect_].readRegister(reg - kGf1ReadFlag);
    }
    switch (reg) {
        case kGf1ReadFlag | kGf1ActiveVoicesRegister: return static_cast<uint16_t>(activeVoicesRegister_ << 8);
        case kGf1DmaControlRegister: return static_cast<uint16_t>((dmaControl_ & ~kDmaTerminalCount) << 8);
        case kGf1DramAddressLowRegister: return static_cast<uint16_t>(dramAddress_);
        case kGf1DramAddressHighRegister: return static_cast<uint16_t>((dramAddress_ >> 16) << 8);
        case kGf1TimerControlRegister: return static_cast<uint16_t>(timerControl_ << 8);
        case kGf1SamplingControlRegister: return static_cast<uint16_t>(samplingControl_ << 8);
        case kGf1ResetRegister: return static_cast<uint16_t>(reset_ << 8);
        default: return 0;
    }
}

void Gf1::writeSelectedRegister(uint16_t value) {
    const uint8_t reg = registerSelect_;
    const uint8_t high = static_cast<uint8_t>(value >> 8);
    if (reg < kGf1VoiceRegisterCount) {
        voices_[voiceSelect_].writeRegister(reg, value);
        return;
    }
    switch (reg) {
        case kGf1ActiveVoicesRegister:
            activeVoicesRegister_ = high;
            setActiveVoices(std::max<uint32_t>((high & 0x1F) + 1u, kGf1MinActiveVoices));
            break;
        case kGf1DmaControlRegister: dmaControl_ = high; break;
        case kGf1DramAddressLowRegister: dramAddress_ = (dramAddress_ & ~0xFFFFu) | value; break;
        case kGf1DramAddressHighRegister:
            // Only address bits 19-16 exist; the rest of the byte is dropped.
            dramAddress_ = (dramAddress_ & 0xFFFFu) | (static_cast<uint32_t>(high & 0x0F) << 16);
            break;
        case kGf1TimerControlRegister: timerControl_ = high; break;
        case kGf1SamplingControlRegister: samplingControl_ = high; break;
        case kGf1ResetRegister: writeReset(high); break;
        default: break;
    }
}

void Gf1::writeReset(uint8_t value) {
    // DAC and IRQ enables only stick in a write made while the chip already runs.
    const uint8_t enables = kGf1DacEnableBit | kGf1MasterIrqBit;
    const bool wasRunning = (reset_ & kGf1RunBit) != 0;
    if ((value & kGf1RunBit) == 0) {
        resetChip();
        reset_ = value & static_cast<uint8_t>(~enables);
    } else if (!wasRunning) {
        reset_ = value & static_cast<uint8_t>(~enables);
    } else {
        reset_ = value;
    }
}

void Gf1::resetChip() {
    voices_.fill(Gf1Voice{});
    dmaControl_ = 0;
    timerControl_ = 0;
    samplingControl_ = 0;
    dramAddress_ = 0;
}

void Gf1::setActiveVoices(uint32_t count) {
    if (count == activeVoices_) return;
    // The frame in progress finishes at the old rate; the new rate counts from the next one.
    flushBlock();
    timeBase_ = frameTime(nextFrame_);
    nextFrame_ = 0;
    nextFrameTime_ = timeBase_;
    activeVoices_ = count;
    frameClock_ = ClockRatio(kGf1VoiceServiceHz, count);
    pending_.rateHz = gf1OutputRateHz(count);
}

Picoseconds Gf1::frameTime(int64_t frame) const { return timeBase_ + frameClock_.timeOfCycle(frame); }

void Gf1::renderUntil(Picoseconds now) {
    // Frames due strictly before `now`: those whose time is at most now − 1. Most port accesses
    // come before the next frame is due.
    if (now <= nextFrameTime_) return;
    const Picoseconds sinceBase = now - timeBase_;
    const int64_t lastFrame = frameClock_.cyclesAt(sinceBase - 1);
    while (nextFrame_ <= lastFrame) {
        if (pending_.samples.empty()) pending_.startTime = frameTime(nextFrame_);
        const int64_t room = kMaxPendingFrames - static_cast<int64_t>(pending_.samples.size() / 2);
        const int64_t stop = std::min(lastFrame + 1, nextFrame_ + room);
        while (nextFrame_ < stop) {
            const int64_t count = std::min(stop - nextFrame_, kMixChunkFrames);
            renderFrames(count);
            nextFrame_ += count;
        }
        if (nextFrame_ <= lastFrame) flushBlock();
    }
    nextFrameTime_ = frameTime(nextFrame_);
}

void Gf1::renderFrames(int64_t count) {
    std::fill_n(mixLeft_.begin(), count, 0);
    std::fill_n(mixRight_.begin(), count, 0);
    const bool voicesRun = (reset_ & (kGf1RunBit | kGf1DacEnableBit)) == (kGf1RunBit | kGf1DacEnableBit);
    if (voicesRun)
        for (uint32_t index = 0; index < activeVoices_; ++index)
            voices_[index].mix(dram_.data(), mixLeft_.data(), mixRight_.data(), count);
    const bool audible = voicesRun && (mixControl_ & kGf1LineOutOff) == 0;
    const size_t first = pending_.samples.size();
    pending_.samples.resize(first + 2 * static_cast<size_t>(count));
    int16_t* out = pending_.samples.data() + first;
    // The filters run in locals: stores through `out` would otherwise make the compiler reload them.
    Coupling left = coupling_[0], right = coupling_[1];
    if (audible) {
        for (int64_t f = 0; f < count; ++f) {
            out[2 * f] = toOutput(left.pass(mixLeft_[f] >> kMixToFilterShift));
            out[2 * f + 1] = toOutput(right.pass(mixRight_[f] >> kMixToFilterShift));
        }
    } else {
        // Muted, the filters still follow the mix, so unmuting does not step the output.
        for (int64_t f = 0; f < count; ++f) {
            left.pass(mixLeft_[f] >> kMixToFilterShift);
            right.pass(mixRight_[f] >> kMixToFilterShift);
        }
        std::fill_n(out, 2 * count, int16_t{0});
    }
    coupling_ = {left, right};
}

int64_t Gf1::Coupling::pass(int64_t in) {
    const int64_t out = in - previousIn + previousOut - ((previousOut + (int64_t{1} << (kCouplingShift - 1))) >> kCouplingShift);
    previousIn = in;
    previousOut = out;
    return out;
}

void Gf1::flushBlock() {
    if (pending_.samples.empty()) return;
    if (sink_) sink_(pending_);
    pending_.samples.clear();
}

}  // namespace machine
