#include "machine/gf1_voice.h"

#include <algorithm>

namespace machine {
namespace {

// A control write sets IRQ pending only when it also enables the IRQ; any other write clears it.
uint8_t controlFromWrite(uint8_t value) {
    const uint8_t pendingAndEnable = kGf1IrqPending | kGf1IrqEnable;
    return (value & pendingAndEnable) == pendingAndEnable ? value
                                                           : static_cast<uint8_t>(value & ~kGf1IrqPending);
}

uint32_t withHigh(uint32_t position, uint16_t value) {
    return (position & 0xFFFFu) | (static_cast<uint32_t>(value & 0x1FFFu) << 16);
}

uint32_t withLow(uint32_t position, uint16_t value) {
    return (position & ~0xFFFFu) | value;
}

uint8_t highByte(uint16_t value) { return static_cast<uint8_t>(value >> 8); }

uint16_t inHighByte(uint8_t value) { return static_cast<uint16_t>(value << 8); }

// Adds `frames` interpolated frames from `position` on, moving by `step` a frame. Sample memory
// wraps at 1 MB; a run known to stay below its last byte reads without masking the address.
// Frames go in pairs, the second's position taken from the first's, so that the two sets of
// reads and products can overlap.
template <bool kWraps>
void mixFrames(const uint8_t* dram, int64_t* left, int64_t* right, int64_t frames, int64_t position, int64_t step,
               int64_t leftGain, int64_t rightGain) {
    constexpr int64_t kAddressMask = kGf1DramBytes - 1;
    constexpr int64_t kFractionMask = (1 << kGf1FractionBits) - 1;
    const auto sampleAt = [dram](int64_t at) {
        const int64_t address = kWraps ? (at >> kGf1FractionBits) & kAddressMask : at >> kGf1FractionBits;
        const int64_t s0 = static_cast<int8_t>(dram[address]);
        const int64_t s1 = static_cast<int8_t>(dram[kWraps ? (address + 1) & kAddressMask : address + 1]);
        return s0 * (1 << kGf1FractionBits) + (s1 - s0) * (at & kFractionMask);
    };
    int64_t f = 0;
    for (; f + 2 <= frames; f += 2, position += 2 * step) {
        const int64_t first = sampleAt(position);
        const int64_t second = sampleAt(position + step);
        left[f] += first * leftGain;
        right[f] += first * rightGain;
        left[f + 1] += second * leftGain;
        right[f + 1] += second * rightGain;
    }
    if (f < frames) {
        const int64_t sample = sampleAt(position);
        left[f] += sample * leftGain;
        right[f] += sample * rightGain;
    }
}

}  // namespace

uint16_t Gf1Voice::readRegister(uint8_t reg) const {
    switch (static_cast<Gf1VoiceRegister>(reg)) {
        case Gf1VoiceRegister::Control: return inHighByte(control);
        case Gf1VoiceRegister::FrequencyControl: return frequencyControl;
        case Gf1VoiceRegister::StartHigh: return static_cast<uint16_t>(start >> 16);
        case Gf1VoiceRegister::StartLow: return static_cast<uint16_t>(start);
        case Gf1VoiceRegister::EndHigh: return static_cast<uint16_t>(end >> 16);
        case Gf1VoiceRegister::EndLow: return static_cast<uint16_t>(end);
        case Gf1VoiceRegister::RampRate: return inHighByte(rampRate);
        case Gf1VoiceRegister::RampStart: return inHighByte(rampStart);
        case Gf1VoiceRegister::RampEnd: return inHighByte(rampEnd);
        case Gf1VoiceRegister::Volume: return static_cast<uint16_t>(volume << 4);
        case Gf1VoiceRegister::AddressHigh: return static_cast<uint16_t>(position >> 16);
        case Gf1VoiceRegister::AddressLow: return static_cast<uint16_t>(position);
        case Gf1VoiceRegister::Pan: return inHighByte(pan);
        case Gf1VoiceRegister::VolumeControl: return inHighByte(volumeControl);
    }
    return 0;
}

void Gf1Voice::writeRegister(uint8_t reg, uint16_t value) {
    switch (static_cast<Gf1VoiceRegister>(reg)) {
        case Gf1VoiceRegister::Control: control = controlFromWrite(highByte(value)); break;
        case Gf1VoiceRegister::FrequencyControl: frequencyControl = value; break;
        case Gf1VoiceRegister::StartHigh: start = withHigh(start, value); break;
        case Gf1VoiceRegister::StartLow: start = withLow(start, value & kGf1BoundaryLowMask); break;
        case Gf1VoiceRegister::EndHigh: end = withHigh(end, value); break;
        case Gf1VoiceRegister::EndLow: end = withLow(end, value & kGf1BoundaryLowMask); break;
        case Gf1VoiceRegister::RampRate: rampRate = highByte(value); break;
        case Gf1VoiceRegister::RampStart: rampStart = highByte(value); break;
        case Gf1VoiceRegister::RampEnd: rampEnd = highByte(value); break;
        case Gf1VoiceRegister::Volume: volume = static_cast<uint16_t>(value >> 4); break;
        case Gf1VoiceRegister::AddressHigh: position = withHigh(position, value); break;
        case Gf1VoiceRegister::AddressLow: position = withLow(position, value); break;
        case Gf1VoiceRegister::Pan: pan = highByte(value) & 0x0F; break;
        case Gf1VoiceRegister::VolumeControl:
            volumeControl = controlFromWrite(highByte(value));
            rampFramesSinceStep = 0;
            break;
    }
}

inline void Gf1Voice::advancePosition() {
    if (!running()) return;
    // The chip ignores bit 0 of the frequency control.
    const int64_t increment = frequencyControl >> 1;
    const int64_t loopStart = start;
    const int64_t loopEnd = end;
    int64_t next = position;
    if ((control & kGf1Decreasing) == 0) {
        next += increment;
        if (next >= loopEnd) {
            const int64_t past = next - loopEnd;
            if (control & kGf1IrqEnable) control |= kGf1IrqPending;
            if (control & kGf1Loop) {
                if (control & kGf1Bidirectional) {
                    control |= kGf1Decreasing;
                    next = loopEnd - past;
                } else {
                    next = loopStart + past;
                }
            } else if ((volumeControl & kGf1Rollover) == 0) {
                control |= kGf1Stopped;
                next = loopEnd;
            }
        }
    } else {
        next -= increment;
        if (next <= loopStart) {
            const int64_t past = loopStart - next;
            if (control & kGf1IrqEnable) control |= kGf1IrqPending;
            if (control & kGf1Loop) {
                if (control & kGf1Bidirectional) {
                    control &= static_cast<uint8_t>(~kGf1Decreasing);
                    next = loopStart + past;
                } else {
                    next = loopEnd - past;
                }
            } else if ((volumeControl & kGf1Rollover) == 0) {
                control |= kGf1Stopped;
                next = loopStart;
            }
        }
    }
    position = static_cast<uint32_t>(next) & kGf1PositionMask;
}

inline void Gf1Voice::advanceRamp() {
    if (!ramping()) return;
    // Rate range R steps the volume once every 8^R frames.
    const uint32_t framesPerStep = 1u << (3 * (rampRate >> 6));
    if (++rampFramesSinceStep < framesPerStep) return;
    rampFramesSinceStep = 0;

    const int32_t increment = rampRate & 0x3F;
    const int32_t lowLimit = rampStart << 4;
    const int32_t highLimit = rampEnd << 4;
    int32_t next = volume;
    if ((volumeControl & kGf1Decreasing) == 0) {
        next += increment;
        if (next >= highLimit) {
            if (volumeControl & kGf1IrqEnable) volumeControl |= kGf1IrqPending;
            if ((volumeControl & kGf1Loop) == 0) {
                volumeControl |= kGf1Stopped;
                next = highLimit;
            } else if (volumeControl & kGf1Bidirectional) {
                volumeControl |= kGf1Decreasing;
                next = highLimit;
            } else {
                next = lowLimit;
            }
        }
    } else {
        next -= increment;
        if (next <= lowLimit) {
            if (volumeControl & kGf1IrqEnable) volumeControl |= kGf1IrqPending;
            if ((volumeControl & kGf1Loop) == 0) {
                volumeControl |= kGf1Stopped;
                next = lowLimit;
            } else if (volumeControl & kGf1Bidirectional) {
                volumeControl &= static_cast<uint8_t>(~kGf1Decreasing);
                next = lowLimit;
            } else {
                next = highLimit;
            }
        }
    }
    volume = static_cast<uint16_t>(next);
}

void Gf1Voice::mix(const uint8_t* dram, int64_t* left, int64_t* right, int64_t frames) {
    // A voice that neither moves nor sounds adds nothing, whatever the number of frames.
    if (!running() && !ramping() && volume == 0) return;
    Gf1Voice v = *this;  // a local copy stays in registers across the frames
    int64_t f = 0;
    while (f < frames) {
        // A run of frames in which the volume stays put and the position neither reaches a
        // boundary nor wraps: the gain is worked out once and the steps need no checks. The run's
        // last frame takes the ordinary steps, which handle the boundary or the ramp step.
        int64_t run = frames - f;
        if (v.ramping()) {
            const uint32_t framesPerStep = 1u << (3 * (v.rampRate >> 6));
            run = std::min<int64_t>(run, std::max<int64_t>(1, int64_t{framesPerStep} - v.rampFramesSinceStep));
        }
        int64_t step = 0;
        if (v.running()) {
            const int64_t increment = v.frequencyControl >> 1;
            step = (v.control & kGf1Decreasing) ? -increment : increment;
            // Steps that stay strictly inside the sample: the one after them reaches its end.
            const int64_t room = (v.control & kGf1Decreasing) ? int64_t{v.position} - v.start - 1
                                                              : int64_t{v.end} - v.position - 1;
            if (room < 0) run = 1;
            else if (increment > 0) run = std::min(run, room / increment + 1);
        }
        mixRun(dram, left + f, right + f, run, v.position, step, gf1VolumeGain(v.volume), v.pan);
        v.position = static_cast<uint32_t>(v.position + step * (run - 1));
        if (v.ramping()) v.rampFramesSinceStep += static_cast<uint32_t>(run - 1);
        v.advancePosition();
        v.advanceRamp();
        f += run;
    }
    *this = v;
}

void Gf1Voice::mixRun(const uint8_t* dram, int64_t* left, int64_t* right, int64_t frames, int64_t position,
                      int64_t step, int64_t gain, uint8_t pan) {
    if (gain == 0) return;
    // The products stay exact in 64 bits (2^16 × 2^24 × 2^15), so sample × (gain × pan) is the
    // same integer as (sample × gain) × pan.
    const int64_t leftGain = gain * kGf1PanLeft[pan];
    const int64_t rightGain = gain * kGf1PanRight[pan];
    // Runs that read the last byte of sample memory, whose neighbour is byte 0, are rare.
    const int64_t last = position + step * (frames - 1);
    const bool inside = std::min(position, last) >= 0 &&
                        (std::max(position, last) >> kGf1FractionBits) < int64_t{kGf1DramBytes} - 1;
    if (inside) mixFrames<false>(dram, left, right, frames, position, step, leftGain, rightGain);
    else mixFrames<true>(dram, left, right, frames, position, step, leftGain, rightGain);
}

}  // namespace machine
