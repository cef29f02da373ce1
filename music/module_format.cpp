/*
 * Checks an MTM image held in memory and reports the first fault as a message, or nullopt.
 * findModuleDamage reads the sections in file order through ModuleReader: header, sample records,
 * order list, tracks, pattern track tables, comment, sample data. A truncated file is therefore
 * reported by the first section that does not fit. Only after all sections fit does it check the
 * played orders and the pattern track numbers against the stored counts.
 */
#include "music/module_format.h"

namespace show {

namespace {

// Walks the module front to back; a read past the end yields nothing instead of a byte.
class ModuleReader {
public:
    explicit ModuleReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    std::optional<std::span<const uint8_t>> take(uint64_t count) {
        // position_ never exceeds the size, so the subtraction cannot wrap. The count is 64-bit,
        // so large products of counts are compared without overflow. A failed take leaves the
        // position unchanged.
        if (count > bytes_.size() - position_) return std::nullopt;
        const auto piece = bytes_.subspan(position_, static_cast<size_t>(count));
        position_ += static_cast<size_t>(count);
        return piece;
    }

private:
    std::span<const uint8_t> bytes_;
    size_t position_ = 0;
};

std::string shortBy(const char* what) { return std::string("the file ends inside ") + what; }

}  // namespace

bool signatureIsGood(const MtmHeader& header) {
    // Only the 8-bit sum is compared, so any three bytes that add to EEh modulo 256 pass.
    return static_cast<uint8_t>(header.signature[0] + header.signature[1] + header.signature[2]) == kSignatureSum;
}

// The checks run in a fixed order and the first failure is returned. A LastOrder of 128 or more
// would index past the order list.
std::optional<std::string> findHeaderDamage(const MtmHeader& header) {
    if (!signatureIsGood(header)) return "not an MTM module (bad signature)";
    if (header.sampleCount == 0 || header.sampleCount > kMaxSamples)
        return std::to_string(header.sampleCount) + " samples (1 to 31 are playable)";
    if (header.trackCount == 0) return "no tracks stored";
    if (header.trackCount > kMaxTracks)
        return std::to_string(header.trackCount) + " tracks (at most " + std::to_string(kMaxTracks) + ")";
    if (header.ChannelCount == 0 || header.ChannelCount > kMaxChannels)
        return std::to_string(header.ChannelCount) + " channels (1 to 32 are playable)";
    if (header.LastOrder >= kOrderListBytes)
        return "last order " + std::to_string(header.LastOrder) + " lies outside the 128-entry order list";
    return std::nullopt;
}

std::optional<std::string> findModuleDamage(std::span<const uint8_t> bytes) {
    ModuleReader reader(bytes);
    const auto headerBytes = reader.take(sizeof(MtmHeader));
    if (!headerBytes) return "shorter than the 66-byte module header";
    const auto header = recordFrom<MtmHeader>(headerBytes->data());
    if (auto damage = findHeaderDamage(header)) return damage;

    // The sum of at most 31 lengths of 32 bits each is kept in 64 bits and cannot wrap, so the
    // limit test sees the true total.
    uint64_t sampleBytes = 0;
    for (uint32_t n = 0; n < header.sampleCount; ++n) {
        const auto record = reader.take(sizeof(MtmSampleRecord));
        if (!record) return shortBy("the sample records");
        sampleBytes += recordFrom<MtmSampleRecord>(record->data()).length;
    }
    // Exactly 100000h bytes is rejected as well, because every address must stay below 1 MB.
    if (sampleBytes >= kCardMemoryBytes)
        return "samples of " + std::to_string(sampleBytes) + " bytes do not fit the card's 1 MB";

    const auto orders = reader.take(kOrderListBytes);
    if (!orders) return shortBy("the order list");
    if (!reader.take(uint64_t{header.trackCount} * kTrackBytes)) return shortBy("the tracks");
    // lastPattern is an index, so the count is one more: 0 gives 1 pattern and 255 gives 256.
    const uint32_t patterns = header.lastPattern + 1u;
    const auto tables = reader.take(uint64_t{patterns} * kPatternTableBytes);
    if (!tables) return shortBy("the pattern track tables");
    if (!reader.take(header.commentLength)) return shortBy("the comment");
    if (!reader.take(sampleBytes)) return shortBy("the sample data");

    // Only orders 0 through LastOrder are checked; the list entries after it are not.
    for (uint32_t order = 0; order <= header.LastOrder; ++order) {
        if ((*orders)[order] >= patterns)
            return "order " + std::to_string(order) + " names pattern " + std::to_string((*orders)[order]) +
                   ", which is not stored";
    }
    // Only the channels the player runs read their entries.
    for (uint32_t p = 0; p < patterns; ++p) {
        for (uint32_t c = 0; c < header.ChannelCount; ++c) {
            // Each pattern's table holds 16-bit little-endian track numbers, 2 bytes per channel:
            // pattern 2, channel 3 starts at byte 2 x 64 + 6 = 134.
            const size_t at = p * kPatternTableBytes + c * 2;
            const uint32_t track = (*tables)[at] | (*tables)[at + 1] << 8;
            // Values from 0 through trackCount pass; only larger ones are reported.
            if (track > header.trackCount)
                return "pattern " + std::to_string(p) + " names track " + std::to_string(track) + " of " +
                       std::to_string(header.trackCount) + " stored";
        }
    }
    return std::nullopt;
}

}  // namespace show
