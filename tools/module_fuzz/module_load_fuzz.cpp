// module_load_fuzz: libFuzzer target for the module checks alone, from memory, with no machine.
// For every module the checks accept it reads what the loader and player would read, straight
// from the input's own bytes: anything the checks let through that the file does not hold is a
// read past the input, which AddressSanitizer stops. Thousands of inputs a second.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "music/module_format.h"

namespace {

using show::MtmHeader;
using show::MtmSampleRecord;

volatile uint32_t sink;  // keeps the reads below from being optimised away

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Reads an accepted module as it lies: the played orders, the tracks of their patterns and the
// sample data.
void readAcceptedModule(const uint8_t* data) {
    const auto header = show::recordFrom<MtmHeader>(data);
    size_t at = sizeof(MtmHeader);
    uint64_t sampleBytes = 0;
    for (uint32_t n = 0; n < header.sampleCount; ++n, at += sizeof(MtmSampleRecord))
        sampleBytes += le32(data + at + offsetof(MtmSampleRecord, length));
    const uint8_t* orders = data + at;
    const uint8_t* tracks = orders + show::kOrderListBytes;
    const uint8_t* tables = tracks + size_t{header.trackCount} * show::kTrackBytes;
    const uint8_t* comment = tables + (header.lastPattern + size_t{1}) * show::kPatternTableBytes;
    const uint8_t* samples = comment + header.commentLength;

    uint32_t sum = 0;
    for (uint32_t order = 0; order <= header.LastOrder; ++order) {
        const uint8_t* table = tables + size_t{orders[order]} * show::kPatternTableBytes;
        for (uint32_t channel = 0; channel < header.ChannelCount; ++channel) {
            const uint16_t track = le16(table + channel * 2);
            if (track == 0) continue;  // track 0: an empty channel, nothing stored
            const uint8_t* rows = tracks + (track - size_t{1}) * show::kTrackBytes;
            sum += rows[0] + rows[show::kTrackBytes - 1];
        }
    }
    if (sampleBytes > 0) sum += samples[0] + samples[sampleBytes - 1];
    sink = sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    const auto damage = show::findModuleDamage(bytes);
    // A header the loader refuses is never a module the checks accept.
    if (size >= sizeof(MtmHeader) && show::findHeaderDamage(show::recordFrom<MtmHeader>(data)) && !damage)
        std::abort();
    if (damage) return 0;
    readAcceptedModule(data);
    // What follows a module does not matter to it.
    std::vector<uint8_t> longer(bytes.begin(), bytes.end());
    longer.push_back(0xFF);
    if (show::findModuleDamage(longer)) std::abort();
    return 0;
}
