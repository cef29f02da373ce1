/*
 * Serialises an MtmModule into MultiTracker module bytes. checkModule first rejects out-of-range
 * counts, pans, orders, volumes and loops. writeMtm then encodes each pattern's tracks as 3-byte
 * rows, stores each distinct track once and numbers it from 1, with 0 meaning empty. It writes the
 * header, sample headers, order list, tracks, pattern tables, comment and sample data in that
 * order. Any rejected value throws std::invalid_argument.
 */
#include "mtm_writer.h"

#include <map>
#include <stdexcept>

namespace forge {
namespace {

constexpr uint8_t MtmVersion = 0x10;
constexpr size_t SongNameBytes = 20;
constexpr size_t SampleNameBytes = 22;
constexpr size_t TrackBytes = MtmRowsPerTrack * 3;
constexpr uint8_t MaxPan = 15;

void fail(const std::string& what) { throw std::invalid_argument("MTM writer: " + what); }

void putU8(std::vector<uint8_t>& out, uint32_t v) { out.push_back(static_cast<uint8_t>(v)); }

void putU16(std::vector<uint8_t>& out, uint32_t v) {
    putU8(out, v & 0xFF);
    putU8(out, (v >> 8) & 0xFF);
}

void putU32(std::vector<uint8_t>& out, uint32_t v) {
    putU16(out, v & 0xFFFF);
    putU16(out, v >> 16);
}

void putText(std::vector<uint8_t>& out, const std::string& text, size_t width, const char* field) {
    if (text.size() > width) fail(std::string(field) + " longer than " + std::to_string(width));
    for (size_t i = 0; i < width; ++i) putU8(out, i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
}

using TrackBytesArray = std::array<uint8_t, TrackBytes>;

TrackBytesArray encodeTrack(const MtmTrack& track) {
    TrackBytesArray bytes{};
    for (int r = 0; r < MtmRowsPerTrack; ++r) {
        const MtmRow& row = track[r];
        if (row.note > MtmHighestNote) fail("note " + std::to_string(row.note) + " above 63");
        if (row.instrument > MtmMaxSamples) fail("instrument " + std::to_string(row.instrument) + " above 31");
        if (row.command > 15) fail("command " + std::to_string(row.command) + " above 15");
        // Each row packs into 24 bits: the note in the top six, the instrument's high bits and low
        // four bits across the first two bytes, then the command in the low four, then the
        // parameter. Example: note 10, instrument 17, command 3, parameter 5 give 0x29, 0x13,
        // 0x05.
        bytes[r * 3] = static_cast<uint8_t>((row.note << 2) | (row.instrument >> 4));
        bytes[r * 3 + 1] = static_cast<uint8_t>(((row.instrument & 0x0F) << 4) | row.command);
        bytes[r * 3 + 2] = row.parameter;
    }
    return bytes;
}

void checkModule(const MtmModule& m) {
    if (m.channelCount < 1 || m.channelCount > MtmMaxChannels) fail("channel count must be 1..32");
    if (m.samples.empty() || m.samples.size() > MtmMaxSamples) fail("sample count must be 1..31");
    if (m.patterns.empty() || m.patterns.size() > 256) fail("pattern count must be 1..256");
    if (m.orders.empty() || m.orders.size() > MtmOrderListSize) fail("order count must be 1..128");
    if (m.comment.size() > 0xFFFF) fail("comment longer than 65535 bytes");
    for (uint8_t p : m.pan)
        if (p > MaxPan) fail("pan position above 15");
    for (uint8_t o : m.orders)
        if (o >= m.patterns.size()) fail("order names pattern " + std::to_string(o) + " that does not exist");
    for (const MtmPattern& p : m.patterns)
        if (p.tracks.size() > m.channelCount) fail("pattern has more tracks than channels");
    for (const MtmSample& s : m.samples) {
        if (s.volume > 64) fail("sample '" + s.name + "' volume above 64");
        // A loopEnd of 0 means no loop; loopStart is then not checked and is written as 0.
        if (s.loopEnd != 0 && (s.loopStart >= s.loopEnd || s.loopEnd > s.data.size()))
            fail("sample '" + s.name + "' loop outside its data");
    }
}

}  // namespace

std::vector<uint8_t> writeMtm(const MtmModule& module) {
    checkModule(module);

    // Track numbers in first-use order, so the same module always gives the same bytes.
    const TrackBytesArray emptyTrack = encodeTrack(MtmTrack{});
    std::map<TrackBytesArray, uint16_t> trackNumbers;
    std::vector<const TrackBytesArray*> storedTracks;
    std::vector<std::array<uint16_t, MtmMaxChannels>> patternTables;
    for (const MtmPattern& pattern : module.patterns) {
        std::array<uint16_t, MtmMaxChannels> table{};
        for (size_t c = 0; c < pattern.tracks.size(); ++c) {
            TrackBytesArray bytes = encodeTrack(pattern.tracks[c]);
            if (bytes == emptyTrack) continue;
            // Every track is offered the next number, but only a new one takes it, so numbers run
            // 1, 2, 3 in first-use order.
            auto [it, inserted] = trackNumbers.emplace(bytes, static_cast<uint16_t>(storedTracks.size() + 1));
            if (inserted) {
                if (storedTracks.size() >= 0xFFFF) fail("more than 65535 distinct tracks");
                // Pointers to the map's keys stay valid, because std::map does not move its nodes
                // on insert.
                storedTracks.push_back(&it->first);
            }
            // Channels the pattern has no track for also stay 0, and every pattern writes a full
            // MtmMaxChannels-entry table.
            table[c] = it->second;
        }
        patternTables.push_back(table);
    }

    std::vector<uint8_t> out;
    out.insert(out.end(), {'M', 'T', 'M'});
    putU8(out, MtmVersion);
    putText(out, module.name, SongNameBytes, "song name");
    putU16(out, static_cast<uint32_t>(storedTracks.size()));
    // Pattern and order counts are stored less one, and checkModule's limits of 256 and
    // MtmOrderListSize keep them within a byte.
    putU8(out, static_cast<uint32_t>(module.patterns.size() - 1));
    putU8(out, static_cast<uint32_t>(module.orders.size() - 1));
    putU16(out, static_cast<uint32_t>(module.comment.size()));
    putU8(out, static_cast<uint32_t>(module.samples.size()));
    putU8(out, 0);                // attribute
    putU8(out, MtmRowsPerTrack);  // beats per track
    putU8(out, module.channelCount);
    for (uint8_t p : module.pan) putU8(out, p);

    for (const MtmSample& s : module.samples) {
        putText(out, s.name, SampleNameBytes, "sample name");
        putU32(out, static_cast<uint32_t>(s.data.size()));
        putU32(out, s.loopEnd != 0 ? s.loopStart : 0);
        putU32(out, s.loopEnd);
        putU8(out, s.finetune);
        putU8(out, s.volume);
        putU8(out, 0);  // attribute: 8-bit
    }

    // The order list always takes MtmOrderListSize bytes, with unused slots padded with 0.
    for (int o = 0; o < MtmOrderListSize; ++o)
        putU8(out, o < static_cast<int>(module.orders.size()) ? module.orders[o] : 0);

    for (const TrackBytesArray* t : storedTracks) out.insert(out.end(), t->begin(), t->end());
    for (const auto& table : patternTables)
        for (uint16_t t : table) putU16(out, t);

    out.insert(out.end(), module.comment.begin(), module.comment.end());
    for (const MtmSample& s : module.samples) out.insert(out.end(), s.data.begin(), s.data.end());
    return out;
}

}  // namespace forge
