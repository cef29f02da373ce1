/*
 * Tests writeMtm by building small modules from smallModule and then checking the output in four
 * ways. readBack walks the bytes strictly in file order: header, sample records, order table,
 * tracks, pattern tables, comment, then sample data. That order matters because each section's
 * offset depends on counts read earlier. Other tests check that output is deterministic, that
 * out-of-range input is refused with invalid_argument, and that libopenmpt loads and plays the
 * result at the right pitch.
 */
#include "forge/mtm_writer.h"

#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

namespace forge {
namespace {

// Little-endian: bytes 0x34, 0x12 give 0x1234.
uint32_t readU16(const std::vector<uint8_t>& b, size_t at) { return b[at] | b[at + 1] << 8; }
uint32_t readU32(const std::vector<uint8_t>& b, size_t at) { return readU16(b, at) | readU16(b, at + 2) << 16; }

// The file read back the way the show's loader walks it: strictly in order.
struct ReadBack {
    // Last pattern and last order are stored as indices, so the counts are one more than these
    // values.
    uint32_t trackCount = 0, lastPattern = 0, lastOrder = 0, commentLength = 0, sampleCount = 0, channels = 0;
    std::vector<uint8_t> pan;
    struct Sample { uint32_t length, loopStart, loopEnd; uint8_t finetune, volume; };
    std::vector<Sample> samples;
    std::vector<uint8_t> orders;
    std::vector<std::vector<uint8_t>> tracks;          // stored tracks, track k at index k - 1
    std::vector<std::vector<uint16_t>> patternTables;  // 32 entries each
    std::string comment;
    std::vector<uint8_t> sampleData;

    // Each row packs into 3 bytes: the note is the top six bits of byte 0, and the instrument is
    // split between bit 0 of byte 0 (its bit 4) and the high nibble of byte 1. Instrument 17 thus
    // reads as (1 << 4) | 1. The low nibble of byte 1 is the command and byte 2 is the parameter.
    // Track 0 means an empty row.
    MtmRow row(uint16_t track, int r) const {
        if (track == 0) return {};
        // Rows are 3 bytes each, so 64 rows fill the 192-byte tracks; at() throws on a track
        // number beyond those stored.
        const uint8_t* p = tracks.at(track - 1).data() + r * 3;
        return {static_cast<uint8_t>(p[0] >> 2), static_cast<uint8_t>((p[0] & 1) << 4 | p[1] >> 4),
                        static_cast<uint8_t>(p[1] & 0x0F), p[2]};
    }
};

ReadBack readBack(const std::vector<uint8_t>& b) {
    ReadBack m;
    // Checks the sum of the first three bytes rather than the bytes themselves.
    EXPECT_EQ((b[0] + b[1] + b[2]) & 0xFF, 0xEE);
    m.trackCount = readU16(b, 24);
    m.lastPattern = b[26];
    m.lastOrder = b[27];
    m.commentLength = readU16(b, 28);
    m.sampleCount = b[30];
    m.channels = b[33];
    m.pan.assign(b.begin() + 34, b.begin() + 66);
    size_t at = 66;
    // Sample records are 37 bytes, with length at +22, loop start +26, loop end +30, finetune +34
    // and volume +35.
    for (uint32_t s = 0; s < m.sampleCount; ++s, at += 37)
        m.samples.push_back({readU32(b, at + 22), readU32(b, at + 26), readU32(b, at + 30), b[at + 34], b[at + 35]});
    // The order table is always 128 bytes, however many orders are used.
    m.orders.assign(b.begin() + at, b.begin() + at + 128);
    at += 128;
    for (uint32_t t = 0; t < m.trackCount; ++t, at += 192) m.tracks.emplace_back(b.begin() + at, b.begin() + at + 192);
    // lastPattern is inclusive; each table holds 32 track numbers of 2 bytes, one per possible
    // channel.
    for (uint32_t p = 0; p <= m.lastPattern; ++p) {
        std::vector<uint16_t> table;
        for (int c = 0; c < 32; ++c, at += 2) table.push_back(static_cast<uint16_t>(readU16(b, at)));
        m.patternTables.push_back(table);
    }
    m.comment.assign(b.begin() + at, b.begin() + at + m.commentLength);
    at += m.commentLength;
    // Everything after the comment is the sample data of every sample, laid end to end.
    m.sampleData.assign(b.begin() + at, b.end());
    return m;
}

// Produces unsigned 8-bit samples centred on 128 with amplitude 100, so values stay within
// 28..228; with 64 samples per cycle, index 16 gives 228.
std::vector<uint8_t> sineData(size_t length, double samplesPerCycle) {
    std::vector<uint8_t> d(length);
    for (size_t i = 0; i < length; ++i)
        d[i] = static_cast<uint8_t>(std::lround(128 + 100 * std::sin(2 * M_PI * i / samplesPerCycle)));
    return d;
}

// Two patterns that share a bass track and leave channel 2 empty.
MtmModule smallModule() {
    MtmModule m;
    m.name = "round trip";
    m.channelCount = 3;
    m.pan[0] = 3;
    m.pan[1] = 12;
    m.pan[2] = 7;
    // Fields in order: name, data, loop start 64, loop end 576, a zero, and volume 48, as the
    // read-back checks confirm.
    m.samples.push_back({"sine", sineData(640, 64), 64, 576, 0, 48});
    m.samples.push_back({"click", std::vector<uint8_t>(100, 0x90), 0, 0, 0, 64});
    MtmTrack bass{};
    bass[0] = {24, 1, 0xF, 0x87};
    bass[32] = {31, 2, 0xC, 0x20};
    MtmTrack lead{};
    lead[8] = {48, 17 & 0x1F, 0x0, 0x37};  // instrument above 15 exercises the split high bit
    // Lead sits in channel 1 of the first pattern but channel 2 of the second, so the shared track
    // must be found across channels.
    MtmPattern a{{bass, lead, MtmTrack{}}};
    MtmPattern b{{bass, MtmTrack{}, lead}};
    m.patterns = {a, b};
    m.orders = {0, 1, 1, 0};
    m.comment = "made by the retrace forge";
    return m;
}

TEST(MtmWriter, ReadsBackInFileOrder) {
    MtmModule m = smallModule();
    // Fifteen 2-byte padding samples raise the count to 17.
    m.samples.resize(17, MtmSample{"pad", {0x80, 0x81}, 0, 0, 0, 10});
    std::vector<uint8_t> bytes = writeMtm(m);
    ReadBack r = readBack(bytes);

    EXPECT_EQ(r.channels, 3u);
    EXPECT_EQ(r.pan[0], 3);
    EXPECT_EQ(r.pan[1], 12);
    EXPECT_EQ(r.pan[2], 7);
    EXPECT_EQ(r.lastPattern, 1u);
    EXPECT_EQ(r.lastOrder, 3u);
    EXPECT_EQ(std::vector<uint8_t>(r.orders.begin(), r.orders.begin() + 4), (std::vector<uint8_t>{0, 1, 1, 0}));
    // Unused order entries are written as 0.
    EXPECT_EQ(r.orders[4], 0);
    ASSERT_EQ(r.sampleCount, 17u);
    EXPECT_EQ(r.samples[0].length, 640u);
    EXPECT_EQ(r.samples[0].loopStart, 64u);
    EXPECT_EQ(r.samples[0].loopEnd, 576u);
    EXPECT_EQ(r.samples[0].volume, 48);
    // The click's loop end of 0 means it does not loop.
    EXPECT_EQ(r.samples[1].loopEnd, 0u);
    EXPECT_EQ(r.comment, m.comment);

    // Two distinct non-empty tracks, each stored once; empty channels name track 0.
    ASSERT_EQ(r.trackCount, 2u);
    // Identical tracks get one track number: bass in both patterns, lead in different channels.
    EXPECT_EQ(r.patternTables[0][0], r.patternTables[1][0]);
    EXPECT_EQ(r.patternTables[0][1], r.patternTables[1][2]);
    EXPECT_EQ(r.patternTables[0][2], 0);
    EXPECT_EQ(r.patternTables[1][1], 0);
    // Channels beyond the channel count name no track.
    for (int c = 3; c < 32; ++c) EXPECT_EQ(r.patternTables[0][c], 0);

    // Every row of every used channel, empty ones included via track 0, decodes back to the input.
    for (int p = 0; p < 2; ++p)
        for (int c = 0; c < 3; ++c)
            for (int row = 0; row < 64; ++row)
                EXPECT_EQ(r.row(r.patternTables[p][c], row), m.patterns[p].tracks[c][row]) << p << "/" << c << "/" << row;

    // Expected total: 640 + 100 + 15 × 2 = 770 bytes.
    size_t dataBytes = 0;
    for (const MtmSample& s : m.samples) dataBytes += s.data.size();
    ASSERT_EQ(r.sampleData.size(), dataBytes);
    EXPECT_TRUE(std::equal(m.samples[0].data.begin(), m.samples[0].data.end(), r.sampleData.begin()));
    // The sine's 640 bytes come first, so byte 640 is the first byte of the click.
    EXPECT_EQ(r.sampleData[640], 0x90);
}

TEST(MtmWriter, SameModuleGivesSameBytes) { EXPECT_EQ(writeMtm(smallModule()), writeMtm(smallModule())); }

// Each case spoils one field of a fresh module, just past a limit the format imposes, and must
// throw invalid_argument.
TEST(MtmWriter, RefusesWhatTheFormatCannotHold) {
    struct Case {
        const char* what;
        void (*spoil)(MtmModule&);
    };
    const Case cases[] = {
            {"no channels", [](MtmModule& m) { m.channelCount = 0; }},
            {"33 channels", [](MtmModule& m) { m.channelCount = 33; }},
            {"no samples", [](MtmModule& m) { m.samples.clear(); }},
            {"32 samples", [](MtmModule& m) { m.samples.resize(32); }},
            {"no orders", [](MtmModule& m) { m.orders.clear(); }},
            {"129 orders", [](MtmModule& m) { m.orders.assign(129, 0); }},
            {"order to missing pattern", [](MtmModule& m) { m.orders.push_back(2); }},
            {"note 64", [](MtmModule& m) { m.patterns[0].tracks[0][1].note = 64; }},
            {"instrument 32", [](MtmModule& m) { m.patterns[0].tracks[0][1].instrument = 32; }},
            {"command 16", [](MtmModule& m) { m.patterns[0].tracks[0][1].command = 16; }},
            {"more tracks than channels", [](MtmModule& m) { m.patterns[0].tracks.resize(4); }},
            {"pan 16", [](MtmModule& m) { m.pan[5] = 16; }},
            {"volume 65", [](MtmModule& m) { m.samples[0].volume = 65; }},
            {"loop past data", [](MtmModule& m) { m.samples[0].loopEnd = 641; }},
            {"empty loop", [](MtmModule& m) { m.samples[0].loopStart = m.samples[0].loopEnd; }},
            {"long song name", [](MtmModule& m) { m.name = std::string(21, 'x'); }},
            {"long sample name", [](MtmModule& m) { m.samples[0].name = std::string(23, 'x'); }},
    };
    for (const Case& c : cases) {
        MtmModule m = smallModule();
        c.spoil(m);
        EXPECT_THROW(writeMtm(m), std::invalid_argument) << c.what;
    }
}

// Collects libopenmpt's log messages through the user pointer so the test can require that there
// are none.
struct OpenmptLog {
    std::string text;
    static void log(const char* message, void* user) { static_cast<OpenmptLog*>(user)->text += message; }
};

TEST(MtmWriter, LibopenmptLoadsItWithoutComplaint) {
    std::vector<uint8_t> bytes = writeMtm(smallModule());
    OpenmptLog log;
    int error = 0;
    openmpt_module* mod = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), &OpenmptLog::log, &log,
                                                                                                                      nullptr, nullptr, &error, nullptr, nullptr);
    ASSERT_NE(mod, nullptr) << log.text;
    EXPECT_EQ(error, 0);
    EXPECT_EQ(openmpt_module_get_num_channels(mod), 3);
    EXPECT_EQ(openmpt_module_get_num_orders(mod), 4);
    EXPECT_EQ(openmpt_module_get_num_patterns(mod), 2);
    EXPECT_EQ(openmpt_module_get_num_samples(mod), 2);
    const char* type = openmpt_module_get_metadata(mod, "type");
    // The type metadata shows libopenmpt recognised the bytes as MTM rather than some other
    // format.
    EXPECT_STREQ(type, "mtm");
    openmpt_free_string(type);
    EXPECT_EQ(log.text, "") << "libopenmpt said: " << log.text;
    const char* warnings = openmpt_module_get_metadata(mod, "warnings");
    EXPECT_STREQ(warnings, "");
    openmpt_free_string(warnings);
    openmpt_module_destroy(mod);
}

// A note's column decides the playback rate: column 24 plays at 8363 Hz, each
// column a semitone. Measured by zero crossings of a looped sine rendered by libopenmpt.
TEST(MtmWriter, NoteColumnsPlayAtTheirPitch) {
    // A 64-sample cycle played at 8363 Hz sounds at about 130.7 Hz. Column 12 is an octave lower
    // (65.3), 31 is seven semitones up (×1.4983), 36 doubles it and 48 quadruples it.
    const struct { uint8_t note; double hz; } cases[] = {{12, 8363.0 / 64 / 2}, {24, 8363.0 / 64}, {31, 8363.0 / 64 * 1.4983},
                                                                                                                {36, 8363.0 / 64 * 2}, {48, 8363.0 / 64 * 4}};
    for (const auto& c : cases) {
        MtmModule m;
        m.channelCount = 1;
        // The 6400-sample loop holds exactly 100 cycles, and the extra byte repeats the loop's
        // first value, so looping is seamless.
        m.samples.push_back({"sine", sineData(6400 + 1, 64), 0, 6400, 0, 64});
        MtmTrack t{};
        t[0] = {c.note, 1, 0, 0};
        m.patterns = {MtmPattern{{t}}};
        m.orders = {0};
        std::vector<uint8_t> bytes = writeMtm(m);
        openmpt_module* mod =
                openmpt_module_create_from_memory2(bytes.data(), bytes.size(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(mod, nullptr);
        const int rateHz = 48000;
        std::vector<int16_t> pcm(rateHz);
        openmpt_module_read_mono(mod, rateHz, pcm.size(), pcm.data());
        openmpt_module_destroy(mod);
        int crossings = 0;
        // Skips the first tenth of a second and counts rising zero crossings over the remaining
        // 0.9 s. At 130.7 Hz that gives about 117.6 crossings, which divides back to the pitch.
        for (size_t i = rateHz / 10 + 1; i < pcm.size(); ++i) crossings += pcm[i - 1] < 0 && pcm[i] >= 0;
        EXPECT_NEAR(crossings / 0.9, c.hz, c.hz * 0.01) << "note " << int(c.note);
    }
}

}  // namespace
}  // namespace forge
