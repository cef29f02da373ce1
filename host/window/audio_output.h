#pragma once
// The sound card's line output on the host's audio device through SDL. The card's rate follows
// its voice count (617,400 / N Hz); SDL converts each stretch to the device's rate. The queue's
// timeline is the virtual clock's: gaps are filled with silence, so the device's position is the
// virtual time being heard (PlaybackClock follows it).
#include <SDL.h>

#include <memory>
#include <string>
#include <vector>

#include "machine/gf1.h"
#include "machine/time.h"

namespace host {

class AudioOutput {
public:
    // Opens the default device; nullptr (with the reason in `whyNot`) when there is none.
    static std::unique_ptr<AudioOutput> open(std::string& whyNot);
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    void write(const machine::AudioBlock& block);
    // Drops what is queued; the next sound goes out as the sound of virtual time `now`.
    void restartAt(machine::Picoseconds now);
    // Stops and resumes the device; what is queued stays.
    void setPaused(bool paused);
    // The output level, 0 to 100 % of the card's.
    void setVolume(int percent) { volumePercent_ = percent; }
    // The virtual time whose sound the device plays now.
    machine::Picoseconds heard() const;
    machine::Picoseconds queuedUntil() const { return queuedUntil_; }

private:
    AudioOutput(SDL_AudioDeviceID device, const SDL_AudioSpec& spec);
    void useRate(uint32_t rateHz);
    void put(const int16_t* samples, size_t frames);
    void moveConverted();

    SDL_AudioDeviceID device_;
    SDL_AudioSpec spec_;
    SDL_AudioStream* stream_ = nullptr;
    uint32_t streamRateHz_ = 0;
    machine::Picoseconds queuedUntil_ = 0;
    int volumePercent_ = 100;
    std::vector<int16_t> scaled_;
};

}  // namespace host
