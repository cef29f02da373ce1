#include "host/window/audio_output.h"

#include <algorithm>
#include <vector>

#include "host/quiet_standard_error.h"
#include "host/window/playback_clock.h"

namespace host {

namespace {

using machine::kPicosecondsPerSecond;
using machine::Picoseconds;

constexpr int kChannels = 2;
constexpr int kBytesPerFrame = kChannels * static_cast<int>(sizeof(int16_t));
// The card's rate with 14 voices, 617,400 / 14: what the show mostly plays at.
constexpr int kPreferredRateHz = 44'100;
// Small device buffers keep the step of its position reports short (about 12 ms).
constexpr Uint16 kDeviceBufferFrames = 512;
// A gap this long in the card's output is filled with silence; shorter ones are rounding.
constexpr Picoseconds kGapTolerance = kPicosecondsPerSecond / 1000;

Picoseconds durationOf(uint64_t frames, uint32_t rateHz) {
    return static_cast<Picoseconds>(static_cast<__int128>(frames) * kPicosecondsPerSecond / rateHz);
}

}  // namespace

std::unique_ptr<AudioOutput> AudioOutput::open(std::string& whyNot) {
    const QuietStandardError quiet;  // the caller says in one line when there is no sound
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        whyNot = SDL_GetError();
        return nullptr;
    }
    SDL_AudioSpec want{};
    want.freq = kPreferredRateHz;
    want.format = AUDIO_S16SYS;
    want.channels = kChannels;
    want.samples = kDeviceBufferFrames;
    SDL_AudioSpec have{};
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(
        nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (device == 0) {
        whyNot = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    SDL_PauseAudioDevice(device, 0);
    return std::unique_ptr<AudioOutput>(new AudioOutput(device, have));
}

AudioOutput::AudioOutput(SDL_AudioDeviceID device, const SDL_AudioSpec& spec) : device_(device), spec_(spec) {}

AudioOutput::~AudioOutput() {
    SDL_CloseAudioDevice(device_);
    if (stream_) SDL_FreeAudioStream(stream_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioOutput::useRate(uint32_t rateHz) {
    if (stream_ && streamRateHz_ == rateHz) return;
    if (stream_) {
        // What the old converter still holds belongs before the new rate's sound.
        SDL_AudioStreamFlush(stream_);
        moveConverted();
        SDL_FreeAudioStream(stream_);
    }
    stream_ = SDL_NewAudioStream(AUDIO_S16SYS, kChannels, static_cast<int>(rateHz), spec_.format, spec_.channels,
                                 spec_.freq);
    streamRateHz_ = rateHz;
}

void AudioOutput::put(const int16_t* samples, size_t frames) {
    if (!stream_ || frames == 0) return;
    if (volumePercent_ != 100) {
        scaled_.assign(samples, samples + frames * kChannels);
        for (int16_t& sample : scaled_) sample = static_cast<int16_t>(sample * volumePercent_ / 100);
        samples = scaled_.data();
    }
    SDL_AudioStreamPut(stream_, samples, static_cast<int>(frames * kBytesPerFrame));
    moveConverted();
}

void AudioOutput::moveConverted() {
    std::vector<uint8_t> bytes(static_cast<size_t>(SDL_AudioStreamAvailable(stream_)));
    if (bytes.empty()) return;
    const int got = SDL_AudioStreamGet(stream_, bytes.data(), static_cast<int>(bytes.size()));
    if (got > 0) SDL_QueueAudio(device_, bytes.data(), static_cast<Uint32>(got));
}

void AudioOutput::write(const machine::AudioBlock& block) {
    const size_t frames = block.samples.size() / kChannels;
    if (frames == 0) return;
    useRate(block.rateHz);
    if (block.startTime > queuedUntil_ + kGapTolerance) {
        const auto gapFrames = static_cast<size_t>(
            static_cast<__int128>(block.startTime - queuedUntil_) * block.rateHz / kPicosecondsPerSecond);
        const std::vector<int16_t> silence(gapFrames * kChannels, 0);
        put(silence.data(), gapFrames);
    }
    put(block.samples.data(), frames);
    queuedUntil_ = block.startTime + durationOf(frames, block.rateHz);
}

void AudioOutput::restartAt(Picoseconds now) {
    SDL_ClearQueuedAudio(device_);
    if (stream_) SDL_AudioStreamClear(stream_);
    queuedUntil_ = now;
}

void AudioOutput::setPaused(bool paused) { SDL_PauseAudioDevice(device_, paused ? 1 : 0); }

Picoseconds AudioOutput::heard() const {
    const int64_t frameBytes = spec_.channels * static_cast<int64_t>(SDL_AUDIO_BITSIZE(spec_.format) / 8);
    const int64_t queuedFrames = SDL_GetQueuedAudioSize(device_) / frameBytes;
    // The device plays the buffer it took last while SDL waits to hand it the next: on average half
    // a buffer behind what it has taken, plus the buffer itself.
    const int64_t latencyFrames = spec_.samples + spec_.samples / 2;
    return heardTime(queuedUntil_, queuedFrames, latencyFrames, spec_.freq);
}

}  // namespace host
