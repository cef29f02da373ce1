/*
 * Holds the playback position as an offset from host time. start fixes the offset, and observe
 * nudges it towards each audio report. The free functions derive the heard time from the audio
 * queue and compute the wait that keeps the machine within its lead.
 */
#include "host/window/playback_clock.h"

namespace host {

using machine::kPicosecondsPerSecond;
using machine::Picoseconds;

void PlaybackClock::start(Picoseconds virtualTime, HostNanoseconds hostNs) {
    offset_ = virtualTime - hostNs * kPicosecondsPerNanosecond;
    started_ = true;
}

void PlaybackClock::observe(Picoseconds heard, HostNanoseconds hostNs) {
    if (!started_) {
        start(heard, hostNs);
        return;
    }
    const Picoseconds error = heard - position(hostNs);
    // Example: a report 1.6 ms off moves the clock by 0.1 ms, while one beyond 100 ms is taken
    // whole.
    if (error > kResyncThreshold || error < -kResyncThreshold) offset_ += error;
    else offset_ += error / kCorrectionDivisor;
}

Picoseconds heardTime(Picoseconds queuedUntil, int64_t queuedFrames, int64_t deviceLatencyFrames, int64_t rateHz) {
    const __int128 behind = static_cast<__int128>(queuedFrames + deviceLatencyFrames) * kPicosecondsPerSecond / rateHz;
    return queuedUntil - static_cast<Picoseconds>(behind);
}

HostNanoseconds waitBeforeRunning(Picoseconds machineNow, Picoseconds playbackPosition, Picoseconds lead) {
    const Picoseconds ahead = machineNow - playbackPosition - lead;
    // Rounds up, so 1 ps ahead still waits 1 ns and the wait never ends short.
    return ahead > 0 ? (ahead + kPicosecondsPerNanosecond - 1) / kPicosecondsPerNanosecond : 0;
}

}  // namespace host
