#pragma once
// The MultiTracker module (MTM) layout as the loader reads it, and the checks that tell a module
// the player can run safely from a damaged one. Every multi-byte value is little-endian.
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>

namespace show {

static_assert(std::endian::native == std::endian::little, "the module's records are read as they lie");

constexpr uint8_t kSignatureSum = 0xEE;  // 'M' + 'T' + 'M' modulo 256
constexpr uint32_t kMaxSamples = 31;
constexpr uint32_t kMaxChannels = 32;
constexpr uint32_t kOrderListBytes = 128;
constexpr uint32_t kRowsPerTrack = 64;
constexpr uint32_t kRowBytes = 3;
constexpr uint32_t kTrackBytes = kRowsPerTrack * kRowBytes;  // 192
constexpr uint32_t kPatternTableBytes = kMaxChannels * 2;   // 32 track numbers
// Card addresses have 20 bits: the samples must lie below 1 MB.
constexpr uint32_t kCardMemoryBytes = 1u << 20;
// The track block is taken in 16-byte paragraphs, 12 per track, counted in 16 bits.
constexpr uint32_t kMaxTracks = 0xFFFF / (kTrackBytes / 16);

#pragma pack(push, 1)
struct MtmHeader {
    uint8_t signature[3];
    uint8_t version;
    char songName[20];
    uint16_t trackCount;
    uint8_t lastPattern;
    uint8_t LastOrder;
    uint16_t commentLength;
    uint8_t sampleCount;
    uint8_t attribute;
    uint8_t beatsPerTrack;
    uint8_t ChannelCount;
    uint8_t panPositions[kMaxChannels];
};

struct MtmSampleRecord {
    char name[22];
    uint32_t length;
    uint32_t loopStart;
    uint32_t loopEnd;
    uint8_t finetune;
    uint8_t defaultVolume;
    uint8_t attribute;
};
#pragma pack(pop)

static_assert(sizeof(MtmHeader) == 66);
static_assert(sizeof(MtmSampleRecord) == 37);

template <typename Record>
Record recordFrom(const uint8_t* bytes) {
    Record record;
    std::memcpy(&record, bytes, sizeof(Record));
    return record;
}

bool signatureIsGood(const MtmHeader& header);

// What makes this header unplayable (bad signature, counts outside what the player's tables
// hold), or nothing.
std::optional<std::string> findHeaderDamage(const MtmHeader& header);

// What makes the module in `bytes` unplayable: the header's faults, then a file shorter than
// its header says, samples beyond card memory, a pattern naming a track that is not stored, or
// a played order naming a pattern that is not stored. Nothing when the player can run it.
std::optional<std::string> findModuleDamage(std::span<const uint8_t> bytes);

}  // namespace show
