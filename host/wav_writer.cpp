/*
 * Writes the card's blocks as 16-bit stereo PCM WAV through AtomicFile. The constructor writes a
 * zeroed 44-byte header. write fixes the file's rate at the first block holding a nonzero sample,
 * pads the time since the first block with zeros, and resamples later blocks at other rates.
 * finish seeks back, rewrites the header with the real rate and frame count, and commits.
 */
#include "host/wav_writer.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace host {
namespace {

using machine::kPicosecondsPerSecond;
using machine::Picoseconds;

constexpr uint16_t kChannels = 2;
constexpr uint16_t kBytesPerSample = 2;
constexpr uint32_t kBytesPerFrame = kChannels * kBytesPerSample;
constexpr size_t kHeaderBytes = 44;

void putLe16(std::vector<char>& out, uint16_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

void putLe32(std::vector<char>& out, uint32_t value) {
    putLe16(out, static_cast<uint16_t>(value));
    putLe16(out, static_cast<uint16_t>(value >> 16));
}

void putTag(std::vector<char>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

// Whole frames at rateHz in `duration`, rounded to nearest.
uint64_t framesIn(Picoseconds duration, uint32_t rateHz) {
    if (duration <= 0) return 0;
    // Adding half a second's worth rounds to nearest; 128 bits are needed because picoseconds
    // times 44,100 pass 64 bits after about three and a half minutes.
    const __int128 scaled = static_cast<__int128>(duration) * rateHz + kPicosecondsPerSecond / 2;
    return static_cast<uint64_t>(scaled / kPicosecondsPerSecond);
}

Picoseconds durationOf(uint64_t frames, uint32_t rateHz) {
    return static_cast<Picoseconds>(static_cast<__int128>(frames) * kPicosecondsPerSecond / rateHz);
}

// A folder as target would only fail at the final rename, after the whole run.
const std::filesystem::path& checkedTarget(const std::filesystem::path& path) {
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored))
        throw std::runtime_error("cannot write " + path.string() + ": it is a folder");
    return path;
}

}  // namespace

WavWriter::WavWriter(const std::filesystem::path& path) : file_(checkedTarget(path)) {
    writeHeader(0, 0);  // placeholder until the rate and length are known
}

void WavWriter::write(const machine::AudioBlock& block) {
    const uint64_t frames = block.samples.size() / kChannels;
    if (frames == 0) return;
    // silentUntil_ moves before the audibility check so that finish can pad a run that never
    // becomes audible to its full length.
    if (!origin_) origin_ = block.startTime;
    lastRateHz_ = block.rateHz;
    silentUntil_ = block.startTime + durationOf(frames, block.rateHz);

    // Silent blocks before the first audible one only advance the timeline; that block then writes
    // zeros from origin to its own start, at its own rate, which becomes the file's.
    if (!rateHz_) {
        const bool audible = std::any_of(block.samples.begin(), block.samples.end(), [](int16_t s) { return s != 0; });
        if (!audible) return;
        rateHz_ = block.rateHz;
        writeSilence(framesIn(block.startTime - *origin_, *rateHz_));
    }
    if (block.rateHz == *rateHz_) {
        writeFrames(block.samples.data(), frames);
        return;
    }
    // Sample-and-hold onto the file's rate, carrying the rounding into the next block.
    const __int128 scaled = static_cast<__int128>(durationOf(frames, block.rateHz)) * *rateHz_ + conversionRemainder_;
    const uint64_t outFrames = static_cast<uint64_t>(scaled / kPicosecondsPerSecond);
    conversionRemainder_ = static_cast<int64_t>(scaled % kPicosecondsPerSecond);
    std::vector<int16_t> converted;
    converted.reserve(outFrames * kChannels);
    for (uint64_t j = 0; j < outFrames; ++j) {
        // Each output frame takes the latest source frame at or before it, clamped to the block's
        // last frame since the carried remainder can ask for more.
        const uint64_t source = std::min<uint64_t>(j * block.rateHz / *rateHz_, frames - 1);
        converted.push_back(block.samples[source * kChannels]);
        converted.push_back(block.samples[source * kChannels + 1]);
    }
    writeFrames(converted.data(), outFrames);
}

void WavWriter::finish() {
    // If nothing was audible, the span from the first block to the end of the last becomes zeros;
    // with no block at all the header gets the card's rate at its minimum voice count and no data.
    if (!rateHz_) {
        // Nothing audible: silence for the whole run at the card's last rate.
        rateHz_ = lastRateHz_ != 0 ? lastRateHz_ : machine::gf1OutputRateHz(machine::kGf1MinActiveVoices);
        if (origin_) writeSilence(framesIn(silentUntil_ - *origin_, *rateHz_));
    }
    // The header is rewritten over its placeholder; the samples after it stay as they are.
    file_.stream().seekp(0);
    writeHeader(*rateHz_, framesWritten_);
    file_.commit();
}

// Samples are written little-endian byte by byte, whatever the host's order, and framesWritten_
// feeds the header.
void WavWriter::writeFrames(const int16_t* samples, uint64_t frames) {
    std::vector<char> bytes(frames * kBytesPerFrame);
    char* out = bytes.data();
    for (uint64_t i = 0; i < frames * kChannels; ++i, out += kBytesPerSample) {
        const auto value = static_cast<uint16_t>(samples[i]);
        out[0] = static_cast<char>(value & 0xFF);
        out[1] = static_cast<char>(value >> 8);
    }
    file_.stream().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    framesWritten_ += frames;
}

void WavWriter::writeSilence(uint64_t frames) {
    // Zeros go out 4,096 frames at a time, so a long silence needs no buffer of its size.
    const std::vector<int16_t> zeros(4096 * kChannels, 0);
    while (frames > 0) {
        const uint64_t chunk = std::min<uint64_t>(frames, 4096);
        writeFrames(zeros.data(), chunk);
        frames -= chunk;
    }
}

void WavWriter::writeHeader(uint32_t rateHz, uint64_t frames) {
    // RIFF sizes are 32 bits; a run would need over six hours at 44.1 kHz to overflow them.
    const uint32_t dataBytes = static_cast<uint32_t>(std::min<uint64_t>(frames * kBytesPerFrame, UINT32_MAX - kHeaderBytes));
    std::vector<char> header;
    putTag(header, "RIFF");
    putLe32(header, static_cast<uint32_t>(kHeaderBytes - 8 + dataBytes));
    putTag(header, "WAVE");
    putTag(header, "fmt ");
    putLe32(header, 16);
    putLe16(header, 1);  // PCM
    putLe16(header, kChannels);
    putLe32(header, rateHz);
    putLe32(header, rateHz * kBytesPerFrame);
    putLe16(header, static_cast<uint16_t>(kBytesPerFrame));
    putLe16(header, kBytesPerSample * 8);
    putTag(header, "data");
    putLe32(header, dataBytes);
    file_.stream().write(header.data(), static_cast<std::streamsize>(header.size()));
}

}  // namespace host
