#pragma once
// Where real-time playback stands: the virtual time whose picture and sound the viewer gets at a
// moment of host time. Without sound it runs with the host's monotonic clock from its start. With
// sound it follows the audio device, which is the clock the listener hears: the device reports
// its position only in steps (a buffer at a time), so the clock runs on the monotonic clock
// between reports and is pulled a little towards each report. Drift between picture and sound
// cannot build up, because every report corrects the clock; a large jump (an underrun, the start)
// is taken at once.
#include <cstdint>

#include "machine/time.h"

namespace host {

using HostNanoseconds = int64_t;

constexpr machine::Picoseconds kPicosecondsPerNanosecond = 1000;

class PlaybackClock {
public:
    // A report further off than this is taken as it is instead of being smoothed.
    static constexpr machine::Picoseconds kResyncThreshold = 100 * machine::kPicosecondsPerSecond / 1000;
    // Each report moves the clock by this fraction of its error.
    static constexpr int64_t kCorrectionDivisor = 16;

    // Fixes the origin: virtual time `virtualTime` plays at host time `hostNs`.
    void start(machine::Picoseconds virtualTime, HostNanoseconds hostNs);
    bool started() const { return started_; }

    // A report of the audio device: at host time `hostNs`, the sound of virtual time `heard` plays.
    void observe(machine::Picoseconds heard, HostNanoseconds hostNs);

    machine::Picoseconds position(HostNanoseconds hostNs) const {
        return hostNs * kPicosecondsPerNanosecond + offset_;
    }

private:
    bool started_ = false;
    machine::Picoseconds offset_ = 0;  // position − host time
};

// The virtual time being heard, from the audio queue: sound is queued up to `queuedUntil`, of which
// `queuedFrames` at `rateHz` have not reached the device's buffer yet, and the device plays
// `deviceLatencyFrames` behind what it has taken.
machine::Picoseconds heardTime(machine::Picoseconds queuedUntil, int64_t queuedFrames, int64_t deviceLatencyFrames,
                               int64_t rateHz);

// How long the machine must wait before it runs on, so that it stays at most `lead` ahead of
// playback (the sound queued ahead of the device); zero when it may run now.
HostNanoseconds waitBeforeRunning(machine::Picoseconds machineNow, machine::Picoseconds playbackPosition,
                                  machine::Picoseconds lead);

}  // namespace host
