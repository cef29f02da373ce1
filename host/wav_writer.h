#pragma once
// Records the sound card's line output as a 16-bit stereo WAV file.
//
// The card's rate follows its active voice count, so one run can hold stretches at several rates
// (a card reset selects 32 voices; the music then sets its own count). The file takes the rate of
// the first audible stretch; silence before it is written as zeros of the same duration, and any
// later stretch at another rate is converted by sample-and-hold, keeping the file's timeline equal
// to the run's. The file is written under a temporary name beside the target and moved into place
// only when complete, so an interrupted run leaves nothing half-written.
#include <cstdint>
#include <filesystem>
#include <optional>

#include "host/atomic_file.h"
#include "machine/gf1.h"

namespace host {

class WavWriter {
public:
    // Creates the temporary file. Throws std::runtime_error with a message for the user when the
    // target cannot be written.
    explicit WavWriter(const std::filesystem::path& path);

    void write(const machine::AudioBlock& block);
    // Completes the header and moves the file into place. Throws std::runtime_error on failure.
    void finish();

private:
    void writeFrames(const int16_t* samples, uint64_t frames);
    void writeSilence(uint64_t frames);
    void writeHeader(uint32_t rateHz, uint64_t frames);

    AtomicFile file_;

    std::optional<machine::Picoseconds> origin_;  // time of the first frame seen
    machine::Picoseconds silentUntil_ = 0;        // end of the last block seen
    uint32_t lastRateHz_ = 0;
    std::optional<uint32_t> rateHz_;              // fixed by the first audible block
    uint64_t framesWritten_ = 0;
    int64_t conversionRemainder_ = 0;             // sub-frame time carried between converted blocks
};

}  // namespace host
