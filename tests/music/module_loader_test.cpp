/*
 * Checks the module loader and the pitch tables it builds: period, vibrato and frequency rows,
 * signature and record parsing, where samples are placed in card memory, how they are uploaded,
 * and how pan and voice count reach the card. Most tests forge an MTM image with forge::writeMtm,
 * optionally patch bytes at fixed header and record offsets, and load it through MusicRig, which
 * opens the file through DOS and calls the loader after a card reset. A table of damaged images
 * then checks that findModuleDamage names each fault and that the loader leaves the player
 * disabled where a fault would send it outside its tables.
 */
#include "music/module_loader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "music/module_format.h"
#include "music_rig.h"

namespace show {
namespace {

using music_test::emptySong;
using music_test::MusicRig;

// Sample records follow the fixed header directly, 37 bytes each, with length, loop start and loop
// end as 32-bit words from byte 22 and the finetune at byte 34, as the offsets used below show.
constexpr size_t kRecordsAt = sizeof(MtmHeader);

// Stores v little-endian, low byte first; the four bytes at `at` must already exist in the vector.
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Row 0 halves once an octave: note 12 gives 856, half of note 0's 1712, and note 48 gives 107.
// Finetune row 15 equals row 0 one note lower for notes 0 to 3 but gives 1283 at note 4 where row
// 0 has 1282 at note 3.
TEST(PitchTables, PeriodRowsComeFromTheIntegerSemitoneStep) {
    MusicRig rig(emptySong());
    rig.load();
    const MusicContext& s = rig.show();
    const uint16_t row0[] = {1712, 1616, 1525, 1440, 1359, 1282, 1210, 1142, 1078, 1018, 961, 907};
    for (uint8_t n = 0; n < 12; ++n) EXPECT_EQ(periodAt(s, 0, n), row0[n]) << "note " << int(n);
    const std::pair<uint8_t, uint16_t> named[] = {{12, 856}, {24, 428}, {36, 214}, {48, 107}, {63, 45}};
    for (auto [note, period] : named) EXPECT_EQ(periodAt(s, 0, note), period) << "note " << int(note);
    const uint16_t row15[] = {1616, 1525, 1440, 1359, 1283};
    for (uint8_t n = 0; n < 5; ++n) EXPECT_EQ(periodAt(s, 15, n), row15[n]) << "note " << int(n);
}

TEST(PitchTables, VibratoRowsScaleTheSineByDepth) {
    MusicRig rig(emptySong());
    rig.load();
    int16_t lowest = 0, highest = 0;
    // The table holds 16 depth rows of 64 positions each, indexed as depth × 64 + position.
    for (uint16_t e = 0; e < 16 * 64; ++e) {
        const int16_t v = vibratoAt(rig.show(), e);
        if (e < 64) {
            EXPECT_EQ(v, 0) << "depth 0 has no swing";
        }
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
    // The extremes are uneven because the scaled value is shifted right, which floors negative
    // results away from zero.
    EXPECT_EQ(lowest, -60);
    EXPECT_EQ(highest, 59);
    // Depth 4 at positions 8 and 40: 180 × 4 = 720, and 720 >> 6 gives 11 while −720 >> 6 gives
    // −12, not −11.
    EXPECT_EQ(vibratoAt(rig.show(), 4 * 64 + 8), (180 * 4) >> 6);
    EXPECT_EQ(vibratoAt(rig.show(), 4 * 64 + 40), (-180 * 4) >> 6) << "rounded towards minus infinity";
}

TEST(PitchTables, FrequenciesFollowTheVoiceCountFromFourteenChannelsOn) {
    struct Case {
        uint8_t channels;
        uint16_t at1712;
        uint16_t at6848;
    };
    // 14 x 97,064,579 / index >> 12; 16 channels give 16/14 of it.
    const Case cases[] = {{4, 193, 48}, {14, 193, 48}, {16, 221, 55}, {32, 442, 110}};
    // Four and fourteen channels expect the same values, and 32 channels expect twice the
    // 16-channel values: 442 and 110 against 221 and 55.
    for (const Case& c : cases) {
        MusicRig rig(emptySong(c.channels, 1));
        rig.load();
        EXPECT_EQ(frequencyAt(rig.show(), 0), 0);
        EXPECT_EQ(frequencyAt(rig.show(), 1712), c.at1712) << int(c.channels) << " channels";
        EXPECT_EQ(frequencyAt(rig.show(), 6848), c.at6848) << int(c.channels) << " channels";
    }
}

TEST(ModuleLoader, AnySignatureSummingToEEhIsAccepted) {
    struct Case {
        uint8_t bytes[3];
        uint8_t disabled;
    };
    // 'M' + 'T' + 'M' is 77 + 84 + 77 = 238 = EEh, as are EEh + 0 + 0 and 77h + 77h + 0; 'M', 'T',
    // 'N' sums to EFh and is refused.
    const Case cases[] = {{{'M', 'T', 'M'}, 0}, {{0xEE, 0, 0}, 0}, {{0x77, 0x77, 0x00}, 0}, {{'M', 'T', 'N'}, 1}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = forge::writeMtm(emptySong());
        // Only the three signature bytes are overwritten, so the rest of the image stays a valid
        // song.
        std::copy(c.bytes, c.bytes + 3, bytes.begin());
        MusicRig rig(bytes);
        rig.load();
        EXPECT_EQ(rig.music().PlayerDisabled, c.disabled) << c.bytes[0] << c.bytes[1] << c.bytes[2];
        if (c.disabled) {
            EXPECT_EQ(rig.music().PeriodTableSegment, 0) << "nothing is taken";
        }
    }
}

TEST(ModuleLoader, PlacesSamplesBackToBackAndLoopsOnlyFromLoopEndEight) {
    forge::MtmModule song = emptySong();
    song.samples = {music_test::sineSample(100), music_test::sineSample(300), music_test::sineSample(8),
                    music_test::sineSample(50)};
    std::vector<uint8_t> bytes = forge::writeMtm(song);
    // Sample 0: loop end 7, loop start 20; sample 1: loop 16..208; sample 2: empty; 3: loop end 8.
    const uint32_t records[4][3] = {{100, 20, 7}, {300, 16, 208}, {0, 0, 0}, {50, 4, 8}};
    for (size_t n = 0; n < 4; ++n)
        for (size_t f = 0; f < 3; ++f) put32(bytes, kRecordsAt + n * 37 + 22 + f * 4, records[n][f]);
    bytes[kRecordsAt + 3 * 37 + 34] = 0x1B;  // finetune: the low nibble counts
    MusicRig rig(bytes);
    rig.load();
    const auto& t = rig.music().SampleTable;
    // Sample 0 plays once because its loop end 7 is below 8, though its loop start is still placed
    // at 0 + 20.
    EXPECT_EQ(t[0].start, 0u);
    EXPECT_EQ(t[0].end, 100u);
    EXPECT_EQ(t[0].loopStart, 20u);
    EXPECT_EQ(t[0].loopControl, kVoicePlayOnce);
    // Sample 1 starts where sample 0's 100 bytes end; a looping sample's end is start + loop end,
    // 100 + 208 = 308, not start + length, and its loop start is 100 + 16.
    EXPECT_EQ(t[1].start, 100u);
    EXPECT_EQ(t[1].end, 308u);
    EXPECT_EQ(t[1].loopStart, 116u);
    EXPECT_EQ(t[1].loopControl, kVoiceLoop);
    // Placement advances by each sample's full length, so after sample 1's 300 bytes the next
    // address is 400.
    EXPECT_EQ(t[2].start, 400u) << "an empty sample takes no card memory";
    // Sample 3 shares address 400 with the empty sample and loops, loop end 8 being the lowest
    // that does; SampleMemoryEnd is 400 + 50.
    EXPECT_EQ(t[3].start, 400u);
    EXPECT_EQ(t[3].end, 408u);
    EXPECT_EQ(t[3].loopControl, kVoiceLoop);
    EXPECT_EQ(t[3].finetune, 0x0B);
    EXPECT_EQ(rig.music().SampleMemoryEnd, 450u);
}

TEST(ModuleLoader, UploadsWholeChunksSignedAndSilencesTheRest) {
    forge::MtmModule song = emptySong();
    song.samples = {music_test::sineSample(0x10000)};  // exactly one chunk: a second one is written too
    // 80h and FFh are the unsigned extremes; the card is expected to hold them with the top bit
    // flipped, as 00h and 7Fh.
    song.samples[0].data[5] = 0x80;
    song.samples[0].data[6] = 0xFF;
    MusicRig rig(song, true);
    rig.show().music.GusPort = music_test::kCardPort;
    resetCard(rig.show());
    // Marker bytes 33h go in before loading: 1FFFFh is the second chunk's last byte and 20000h the
    // first byte past it.
    for (uint32_t a : {0x1FFFFu, 0x20000u}) writeCardMemory(rig.show(), a, 0x33);
    rig.load();
    // Reads one card byte by loading the address into the low 16-bit and high 8-bit address
    // registers, then reading the memory data port.
    auto cardByte = [&](uint32_t a) {
        writeReg16(rig.show(), kRegMemoryAddressLow, static_cast<uint16_t>(a));
        writeReg8(rig.show(), kRegMemoryAddressHigh, static_cast<uint8_t>(a >> 16));
        return rig.pc().in8(music_test::kCardPort + kCardMemoryPort);
    };
    EXPECT_FALSE(rig.music().SoundOff);
    EXPECT_EQ(cardByte(5), 0x00);
    EXPECT_EQ(cardByte(6), 0x7F);
    EXPECT_EQ(cardByte(0x1FFFF), 0x00) << "the second chunk is written with silence";
    EXPECT_EQ(cardByte(0x20000), 0x33) << "nothing is written past the last chunk";
}

TEST(ModuleLoader, PanPositionsReachTheCardAtTheFinalReset) {
    forge::MtmModule song = emptySong(4, 1);
    // The pan list is cleared first; voice 31's 15 reaching the card shows that entries beyond the
    // song's 4 channels are sent too.
    song.pan = {};
    song.pan[0] = 1;
    song.pan[1] = 14;
    song.pan[2] = 9;
    song.pan[31] = 15;
    MusicRig rig(song, true);
    resetCard(rig.show());
    // The reset alone leaves pan 0 on these voices, so nonzero values after loading come from the
    // module.
    for (uint8_t v : {0, 1, 2, 31}) EXPECT_EQ(rig.cardRegister8(v, 0x80 | kRegPan), 0) << "before loading";
    rig.load();
    EXPECT_EQ(rig.cardRegister8(0, 0x80 | kRegPan), 1);
    EXPECT_EQ(rig.cardRegister8(1, 0x80 | kRegPan), 14);
    EXPECT_EQ(rig.cardRegister8(2, 0x80 | kRegPan), 9);
    EXPECT_EQ(rig.cardRegister8(31, 0x80 | kRegPan), 15);
    // CDh is C0h with 13, one less than the voice count, in its low bits.
    EXPECT_EQ(rig.cardRegister8(0, 0x80 | kRegActiveVoices), 0xCD) << "14 voices for 4 channels";
}

TEST(ModuleLoader, WithoutACardTheShowGoesSilentAndLoadingCarriesOn) {
    forge::MtmModule song = emptySong();
    // The machine has no card at all, so the loader finds nothing at the rig's port.
    MusicRig rig(song, false);
    rig.load();
    EXPECT_TRUE(rig.music().SoundOff);
    EXPECT_EQ(rig.music().PlayerDisabled, 0);
    const machine::DosResult after = rig.pc().dos().seek(5, 1, 0);
    EXPECT_TRUE(after.carry) << "the handle is closed";
    // Sample placement still runs without a card: sample 1 starts after sample 0's 1024 bytes.
    EXPECT_EQ(rig.music().SampleTable[1].start, 1024u);
}

TEST(ModuleLoader, ReadsTheSameBytesWithACardWithoutOneAndAtAPortWhereNoneAnswers) {
    forge::MtmModule song = emptySong();
    song.samples.push_back(music_test::sineSample(70000));  // two upload chunks
    struct Setup {
        bool card;
        uint16_t port;
        bool silent;
    };
    std::vector<std::vector<std::string>> logs;
    std::vector<std::vector<uint8_t>> memories;  // conventional memory: what every read left there
    // A card at the rig's port, no card, and a card at the rig's port while GusPort names 220h
    // where nothing answers; only the first has sound.
    for (const Setup& setup : {Setup{true, music_test::kCardPort, false}, Setup{false, music_test::kCardPort, true},
                               Setup{true, 0x220, true}}) {
        MusicRig rig(song, setup.card);
        rig.show().music.GusPort = setup.port;
        rig.load();
        EXPECT_EQ(rig.music().SoundOff, setup.silent) << std::hex << setup.port;
        EXPECT_EQ(rig.music().PlayerDisabled, 0);
        // services records each DOS and BIOS call, so equal logs mean the file is read the same
        // way whether or not anything is uploaded.
        logs.push_back(rig.services);
        const uint8_t* ram = rig.pc().memory().ram(0);
        // A copy of conventional memory up to kConventionalTop, compared byte for byte after the
        // loop.
        memories.emplace_back(ram, ram + machine::kConventionalTop);
    }
    ASSERT_FALSE(logs[0].empty());
    EXPECT_EQ(logs[1], logs[0]);
    EXPECT_EQ(logs[2], logs[0]);
    // The freed upload buffer still holds the last chunk that was read.
    EXPECT_TRUE(memories[1] == memories[0]);
    EXPECT_TRUE(memories[2] == memories[0]);
}

// Damaged modules: the checker names the fault; the loader leaves the player disabled where the
// fault would make it read outside its tables.
struct Damage {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> spoil;
    const char* message;  // part of the checker's message
    // False for cut files: these cases check only the checker's message and that playing them
    // stays within bounds.
    bool loaderRefuses;
};

// Each spoil edits fixed offsets of the image forged from emptySong(2, 2) below; the megabyte case
// makes sample 0 100000h − 2048 bytes so that with sample 1's 2048 bytes the total is exactly 1
// MB.
std::vector<Damage> damages() {
    // emptySong has two samples, so the order list follows two records, and its 128 bytes come
    // before the tracks.
    const size_t orderListAt = kRecordsAt + 2 * 37;
    const size_t tracksAt = orderListAt + 128;
    return {
        {"bad signature", [](auto& b) { b[2] = 'X'; }, "bad signature", true},
        {"no samples", [](auto& b) { b[30] = 0; }, "0 samples", true},
        {"32 samples", [](auto& b) { b[30] = 32; }, "32 samples", true},
        {"no tracks", [](auto& b) { b[24] = b[25] = 0; }, "no tracks", true},
        {"no channels", [](auto& b) { b[33] = 0; }, "0 channels", true},
        {"33 channels", [](auto& b) { b[33] = 33; }, "33 channels", true},
        {"last order 128", [](auto& b) { b[27] = 128; }, "last order 128", true},
        {"a megabyte of samples", [](auto& b) { put32(b, kRecordsAt + 22, 0x100000 - 2048); }, "1 MB", true},
        {"wrapping sample lengths",
         [](auto& b) {
             // 100h below 2^32 plus 200h wraps a 32-bit sum to 100h; the checker must still report
             // the total as over 1 MB.
             put32(b, kRecordsAt + 22, 0xFFFFFF00);
             put32(b, kRecordsAt + 37 + 22, 0x200);
         },
         "1 MB", true},
        {"track not stored",
         [tracksAt](auto& b) {
             // Tracks are 192 bytes each, 64 rows of 3, so the pattern tables start after as many
             // tracks as bytes 24 and 25 count, little-endian.
             const size_t tables = tracksAt + size_t(b[24] | b[25] << 8) * 192;
             b[tables + 2] = 9;  // pattern 0, channel 1
         },
         "names track 9", true},
        {"order names a missing pattern", [orderListAt](auto& b) { b[orderListAt + 1] = 7; }, "pattern 7", true},
        {"cut in the header", [](auto& b) { b.resize(40); }, "header", false},
        {"cut in the records", [](auto& b) { b.resize(kRecordsAt + 40); }, "sample records", false},
        {"cut in the tracks", [tracksAt](auto& b) { b.resize(tracksAt + 10); }, "tracks", false},
        {"cut in the sample data", [](auto& b) { b.pop_back(); }, "sample data", false},
    };
}

TEST(ModuleDamage, EveryFaultIsNamedAndNothingIsReadOutOfBounds) {
    forge::MtmModule song = emptySong(2, 2);
    song.patterns[0].tracks[0][0] = {24, 1, 0, 0};
    song.patterns[0].tracks[1][0] = {30, 2, 0, 0};
    const std::vector<uint8_t> good = forge::writeMtm(song);
    // The undamaged image must pass, or a message found below would prove nothing.
    ASSERT_EQ(findModuleDamage(good), std::nullopt);
    for (const Damage& d : damages()) {
        SCOPED_TRACE(d.what);
        std::vector<uint8_t> bytes = good;
        d.spoil(bytes);
        const auto message = findModuleDamage(bytes);
        ASSERT_TRUE(message.has_value());
        EXPECT_NE(message->find(d.message), std::string::npos) << *message;
        // Every damaged image is also loaded and played for 200 calls, so a fault the checker
        // finds must not make the loader or player read past their tables.
        MusicRig rig(bytes);
        rig.load();
        if (d.loaderRefuses) {
            EXPECT_EQ(rig.music().PlayerDisabled, 1);
        }
        rig.ticks(200);  // a refused module never moves; a short one plays what arrived
        if (d.loaderRefuses) {
            // OrderPosition still 0 after 200 calls shows the disabled player never advanced.
            EXPECT_EQ(rig.music().OrderPosition, 0);
        }
    }
}

}  // namespace
}  // namespace show
