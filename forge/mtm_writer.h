#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <string>
#include <vector>

// Writes MultiTracker modules (MTM): the song format the show's player reads.
namespace forge {

inline constexpr int MtmRowsPerTrack = 64;
inline constexpr int MtmMaxChannels = 32;
inline constexpr int MtmMaxSamples = 31;
inline constexpr int MtmOrderListSize = 128;
inline constexpr uint8_t MtmHighestNote = 63;

struct MtmRow {
    uint8_t note = 0;        // 0 = none, 1..63 = period table column
    uint8_t instrument = 0;  // 0 = none, 1..31 = sample record
    uint8_t command = 0;     // 0..15
    uint8_t parameter = 0;

    auto operator<=>(const MtmRow&) const = default;
};

using MtmTrack = std::array<MtmRow, MtmRowsPerTrack>;

struct MtmPattern {
    std::vector<MtmTrack> tracks;  // one per channel; a channel without a track is silent
};

struct MtmSample {
    std::string name;           // up to 22 characters
    std::vector<uint8_t> data;  // unsigned 8-bit, 80h = silence
    uint32_t loopStart = 0;     // bytes from the first byte
    uint32_t loopEnd = 0;       // 0 = no loop
    uint8_t finetune = 0;
    uint8_t volume = 64;
};

struct MtmModule {
    std::string name;  // up to 20 characters
    uint8_t channelCount = 4;
    std::array<uint8_t, MtmMaxChannels> pan{};  // 0 left .. 15 right
    std::vector<MtmSample> samples;
    std::vector<MtmPattern> patterns;
    std::vector<uint8_t> orders;  // pattern number per order position
    std::string comment;
};

// Serialises the module. Identical tracks are stored once and an all-empty
// track is referenced as track 0 (not stored). Throws std::invalid_argument
// for a module the format cannot hold.
std::vector<uint8_t> writeMtm(const MtmModule& module);

}  // namespace forge
