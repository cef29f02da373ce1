/*
 * Drives the player one call at a time through MusicRig and checks its row clock, song position,
 * note starts, master volume and effect commands. Each call adds the tick step to an accumulator
 * and a row starts when it reaches the row length; effects are scaled by the same step, so many
 * expected values are a multiple of 183 shifted right by 8. Songs are emptySong with single rows
 * placed by songWith, and with a card the rig lets a frame of time pass after each call so card
 * registers can be read in between.
 */
#include "music/player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "music/module_loader.h"
#include "music_rig.h"

namespace show {
namespace {

using forge::MtmRow;
using music_test::emptySong;
using music_test::MusicRig;

// The per-call tick step the rig sets; slide and vibrato speeds below are parameter × 183 in
// 256ths.
constexpr uint16_t kStep = music_test::kTickStep;

// One row placed at a pattern, channel and row; MtmRow holds note, instrument, command and
// parameter in that order, as the cases use them.
struct Placed {
    int pattern;
    int channel;
    int row;
    MtmRow content;
};

// Starts from emptySong, whose patterns each hold a no-op command at the last channel's row 63,
// and overwrites only the placed rows; three patterns unless asked otherwise.
forge::MtmModule songWith(const std::vector<Placed>& rows, uint8_t channels = 2, size_t patterns = 3) {
    forge::MtmModule song = emptySong(channels, patterns);
    for (const Placed& p : rows) song.patterns[p.pattern].tracks[p.channel][p.row] = p.content;
    return song;
}

// --- row clock and song position ---

TEST(PlayerTick, RowsStartOnTheFrameTheAccumulatorReachesTheRowLength) {
    MusicRig rig(emptySong());
    rig.load();
    std::vector<int> starts;
    for (int call = 1; call <= 84; ++call) {
        rig.ticks(1);
        if (rig.music().NewRow) starts.push_back(call);
    }
    // The starts fit a row length of 600h at 183 a call: 9 × 183 = 1647 passes 1536 and leaves
    // 111, which needs 8 more calls to reach call 17 and leaves 39, which needs 9 more to reach
    // call 26.
    EXPECT_EQ(starts, (std::vector<int>{9, 17, 26, 34, 42, 51, 59, 68, 76, 84}));
}

TEST(PlayerTick, PositionNamesTheRowTheNextRowStartPlaysAndTheSongLoops) {
    MusicRig rig(emptySong(1, 2));
    rig.load();
    rig.ticks(8);
    // Before the first start the position names row 0; RowOffset counts three per row, so 189
    // below is row 63.
    EXPECT_EQ(rig.music().RowOffset, 0);
    rig.ticks(1);
    EXPECT_EQ(rig.music().RowOffset, 3) << "row 0 started; row 1 is next";
    rig.untilRows(62);
    EXPECT_EQ(rig.music().OrderPosition, 0);
    EXPECT_EQ(rig.music().RowOffset, 189);
    rig.untilRows(1);
    EXPECT_EQ(rig.music().OrderPosition, 1) << "row 63 started: order 1 is next";
    EXPECT_EQ(rig.music().RowOffset, 0);
    // Order 1's 64 rows end the two-order song, so the position goes back to order 0, row 0.
    rig.untilRows(64);
    EXPECT_EQ(rig.music().OrderPosition, 0) << "after the last order the song starts again";
    EXPECT_EQ(rig.music().RowOffset, 0);
}

TEST(PlayerTick, PatternDelayHoldsTheRowWhileEffectsGoOn) {
    // Channel 0 delays the row by two more row lengths; channel 1 slides its volume up meanwhile.
    MusicRig rig(songWith({{0, 0, 0, {0, 0, 0xE, 0xE3}}, {0, 1, 0, {24, 2, 0xA, 0x10}}}));
    rig.load();
    rig.untilRows(1);  // call 9
    EXPECT_EQ(rig.music().RowOffset, 3);
    std::vector<int> starts;
    for (int call = 10; call <= 42; ++call) {
        rig.ticks(1);
        if (rig.music().NewRow) starts.push_back(call);
        if (call == 33) {
            // Sample 2's default volume 32, raised by 183 in 256ths on each call from the row
            // start at call 9 through call 33, 25 calls.
            EXPECT_EQ(rig.channel(1).volume, 32 * 256 + kStep * (33 - 9 + 1));
        }
        // The delayed row holds RowOffset at row 1 until the next row really starts.
        if (call < 34) {
            EXPECT_EQ(rig.music().RowOffset, 3) << "call " << call;
        }
    }
    EXPECT_EQ(starts, (std::vector<int>{34, 42})) << "the slots at calls 17 and 26 are held";
}

TEST(PlayerTick, ATrackZeroChannelIdlesAndItsEffectsStop) {
    // Pattern 0's channel 0 slides at its last row; pattern 1 has no track for it.
    MusicRig rig(songWith({{0, 0, 63, {24, 1, 0x1, 0x10}}}, 2, 2));
    rig.load();
    rig.untilRows(64);
    // Checked first, so that the zero later proves the slide was stopped rather than never run.
    ASSERT_GT(rig.channel(0).slideSpeed, 0u);
    rig.untilRows(1);
    // Pattern 1's row 0 has started; the period is taken here and must not move in the next five
    // calls.
    const uint16_t period = rig.channel(0).period;
    rig.ticks(5);
    EXPECT_EQ(rig.channel(0).slideSpeed, 0u);
    EXPECT_EQ(rig.channel(0).period, period);
    EXPECT_EQ(rig.channel(0).pendingStart, kNoAddress);
}

// --- note starts ---

TEST(PlayerTick, NotesAndInstrumentsStartAsTheirCombinationSays) {
    struct Case {
        const char* what;
        MtmRow first;  // row 0 of channel 0
        MtmRow second;  // row 1
        bool restarts;  // row 1 starts a note
        uint8_t sample;
        uint8_t note;
        uint16_t volume;
    };
    // Rows name instruments from 1 while ChannelState counts samples from 0: instrument 1 is
    // sample 0 at volume 48, instrument 2 is sample 1 at 32; volumes are in 256ths.
    const Case cases[] = {
        {"a note alone restarts the current sample at its default volume", {24, 2, 0xC, 10}, {30, 0, 0, 0}, true,
         1, 30, 32 * 256},
        {"an instrument alone restarts the last note", {24, 2, 0, 0}, {0, 1, 0, 0}, true, 0, 24, 48 * 256},
        {"an instrument alone on a fresh channel does nothing", {0, 0, 0, 0}, {0, 1, 0, 0}, false, 0, 0, 0},
        {"an empty row starts nothing", {24, 2, 0xC, 10}, {0, 0, 0, 0}, false, 1, 24, 10 * 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MusicRig rig(songWith({{0, 0, 0, c.first}, {0, 0, 1, c.second}}));
        rig.load();
        // Two row starts have run without a card, so the state shows row 1's decision before
        // anything reaches a voice.
        rig.untilRows(2);
        const ChannelState& s = rig.channel(0);
        EXPECT_EQ(s.writtenVolume == 0x4001, c.restarts) << "a note start forces its volume out next call";
        EXPECT_EQ(s.pendingStart != kNoAddress, c.restarts);
        EXPECT_EQ(s.sample, c.sample);
        EXPECT_EQ(s.lastNote, c.note);
        EXPECT_EQ(s.volume, c.volume);
        if (c.restarts) {
            // The start is the sample's first byte and the period uses finetune row 0, as neither
            // sample is retuned.
            EXPECT_EQ(s.pendingStart, rig.music().SampleTable[c.sample].start);
            EXPECT_EQ(s.period, periodAt(rig.show(), 0, c.note));
        }
    }
}

TEST(PlayerTick, ANewNoteFadesTheOldOneForAFrameThenStartsOnTheNextCall) {
    // With a card the rig spends a frame after each call, so register reads show what the previous
    // call wrote.
    MusicRig rig(songWith({{0, 0, 0, {24, 1, 0, 0}}, {0, 0, 1, {36, 2, 0, 0}}}), true);
    rig.load();
    rig.untilRows(1);
    rig.ticks(1);  // the first note starts on the card
    EXPECT_EQ(rig.cardRegister8(0, 0x80 | kRegVoiceControl) & 0x03, 0) << "running";
    rig.untilRows(1);  // row 1: the new note is computed, the old one fades towards 40h
    // Row 1's call only ramps the old voice down to 40h and leaves its control alone; address and
    // pitch of the new note wait for the next call.
    EXPECT_EQ(rig.cardRegister8(0, 0x80 | kRegRampStart), 0x40);
    EXPECT_EQ(rig.cardRegister8(0, 0x80 | kRegRampControl) & kRampDown, kRampDown);
    EXPECT_EQ(rig.cardRegister8(0, 0x80 | kRegVoiceControl), kVoiceLoop) << "still the old note";

    rig.ticks(1);
    const SampleEntry& e = rig.music().SampleTable[1];
    EXPECT_EQ(rig.cardRegister8(0, 0x80 | kRegVoiceControl), kVoiceLoop) << "restarted";
    // Address registers hold the address >> 7 in their high word, and the restart writes the loop
    // start there; bit 0 of the frequency is left out of the comparison.
    EXPECT_EQ(rig.cardRegister(0, 0x80 | kRegStartHigh), static_cast<uint16_t>(e.loopStart >> 7));
    EXPECT_EQ(rig.cardRegister(0, 0x80 | kRegEndHigh), static_cast<uint16_t>(e.end >> 7));
    EXPECT_EQ(rig.cardRegister(0, 0x80 | kRegFrequency) & 0xFFFE,
              frequencyAt(rig.show(), static_cast<uint16_t>(periodAt(rig.show(), 0, 36) * 4)) & 0xFFFE);
    EXPECT_EQ(rig.cardRegister8(0, 0x80 | kRegRampEnd), VolumeTable[32]) << "ramps up to the new volume";
    EXPECT_EQ(rig.cardRegister8(0, 0x80 | kRegRampControl) & kRampDown, kRampUp);
}

// --- master volume ---

TEST(PlayerTick, AnyMasterVolumeChangeResendsEveryChannel) {
    MusicRig rig(songWith({{0, 0, 0, {24, 1, 0, 0}}, {0, 1, 0, {24, 2, 0, 0}}}), true);
    rig.load();
    rig.untilRows(1);
    rig.ticks(20);
    // Writes ramp rate 0 to both voices so that a later kRampRateFastest can only come from a
    // resend.
    auto markRate = [&] {
        for (uint8_t v = 0; v < 2; ++v) {
            selectVoice(rig.show(), v);
            writeReg8(rig.show(), kRegRampRate, 0);
        }
    };
    auto resent = [&](uint8_t v) { return rig.cardRegister8(v, 0x80 | kRegRampRate) == kRampRateFastest; };

    // After 20 calls both notes are steady, so a call with no change must send nothing.
    markRate();
    rig.ticks(1);
    EXPECT_FALSE(resent(0));
    EXPECT_FALSE(resent(1)) << "steady notes send no volume";

    struct Step {
        uint8_t masterVolume;
        uint8_t target0;  // channel 0 plays at 48, channel 1 at 32
        uint8_t target1;
    };
    // The targets fit volume × master / 64, truncated: 48 × 63 / 64 = 47.25 gives 47 and 32 × 62 /
    // 64 = 31; 200 plays both channels at their own 48 and 32.
    const Step steps[] = {{63, VolumeTable[47], VolumeTable[31]},
                          {62, VolumeTable[46], VolumeTable[31]},
                          {0, VolumeTable[0], VolumeTable[0]},
                          {200, VolumeTable[48], VolumeTable[32]}};
    for (const Step& step : steps) {
        SCOPED_TRACE(int(step.masterVolume));
        markRate();
        rig.music().MasterVolume = step.masterVolume;
        rig.ticks(1);
        EXPECT_TRUE(resent(0));
        EXPECT_TRUE(resent(1));
        // Thirty calls give the card's ramp time to settle before the volume register is read.
        rig.ticks(30);
        EXPECT_EQ(rig.cardRegister(0, kRegVolumeRead) >> 8, step.target0);
        EXPECT_EQ(rig.cardRegister(1, kRegVolumeRead) >> 8, step.target1);
    }
}

// --- effect commands ---

struct EffectCase {
    const char* what;
    std::vector<Placed> rows;
    // Row starts to wait for with untilRows, then plain calls before check runs.
    int rowsToRun;
    int extraCalls;
    std::function<void(MusicRig&)> check;
};

std::vector<EffectCase> effectCases() {
    // Volumes are in 256ths, so 4000h is 64; speed x gives a row length of x × 256, and both tempo
    // cases fit 192000 / tempo truncated, 192000 / 255 = 752.9 giving 752.
    auto period = [](MusicRig& r, uint8_t note, uint8_t finetune = 0) { return periodAt(r.show(), finetune, note); };
    return {
        {"300 with no memory keeps the old pitch",
         {{0, 0, 0, {24, 1, 0, 0}}, {0, 0, 1, {36, 0, 3, 0}}},
         2, 6,
         [=](MusicRig& r) {
             // With no earlier 3xx, speed 0 leaves the period at note 24 while the target is still
             // recorded.
             EXPECT_EQ(r.channel(0).period, period(r, 24));
             EXPECT_EQ(r.channel(0).tonePortaTarget, period(r, 36));
         }},
        {"3xx with the same instrument keeps the sample and the old volume",
         {{0, 0, 0, {24, 1, 0xC, 20}}, {0, 0, 1, {36, 1, 3, 0x10}}},
         2, 0,
         [=](MusicRig& r) {
             const ChannelState& s = r.channel(0);
             EXPECT_EQ(s.pendingStart, kNoAddress);
             EXPECT_EQ(s.pendingControl, kNoControl);
             EXPECT_EQ(s.volume, 20 * 256);
             EXPECT_NE(s.writtenVolume, 0x4001) << "no fade of the sounding note";
             // Same instrument, so the C command's 20 survives instead of the default 48; one call
             // has slid the period 16 × 183 = 2928, >> 8 = 11 below note 24.
             EXPECT_EQ(s.period, period(r, 24) - (16 * kStep >> 8));
         }},
        {"3xx with another instrument starts it at the old pitch",
         {{0, 0, 0, {24, 1, 0, 0}}, {0, 0, 1, {36, 2, 3, 0x10}}},
         2, 0,
         [=](MusicRig& r) {
             // Another instrument restarts sample 1 at its default 32 while the slide continues
             // from note 24's period.
             EXPECT_EQ(r.channel(0).pendingStart, r.music().SampleTable[1].start);
             EXPECT_EQ(r.channel(0).volume, 32 * 256);
             EXPECT_EQ(r.channel(0).period, period(r, 24) - (16 * kStep >> 8));
         }},
        {"tone portamento stops on its target",
         {{0, 0, 0, {24, 1, 0, 0}}, {0, 0, 1, {25, 0, 3, 0xFF}}},
         2, 3,
         [=](MusicRig& r) { EXPECT_EQ(r.channel(0).period, period(r, 25)); }},
        {"A00 and 100 do nothing",
         {{0, 0, 0, {24, 1, 0, 0}}, {0, 0, 1, {0, 0, 0xA, 0}}, {0, 1, 0, {24, 1, 0, 0}}, {0, 1, 1, {0, 0, 1, 0}}},
         2, 5,
         [=](MusicRig& r) {
             EXPECT_EQ(r.channel(0).volume, 48 * 256);
             EXPECT_EQ(r.channel(1).period, period(r, 24));
         }},
        {"slide up runs by the parameter per tick without a limit",
         {{0, 0, 0, {1, 1, 0, 0}}, {0, 0, 1, {0, 0, 1, 0xFF}}, {0, 0, 2, {0, 0, 1, 0xFF}}},
         3, 7,
         [=](MusicRig& r) {
             // Rows 1 and 2, 17 frames of 255 x 183 / 256 periods each, pass below 0 and wrap.
             EXPECT_EQ(r.channel(0).period, static_cast<uint16_t>(period(r, 1) - (17 * 255 * kStep >> 8)));
             // The part below one period stays in slideFraction: the low 8 bits of 17 × 255 × 183.
             EXPECT_EQ(r.channel(0).slideFraction, (17 * 255 * kStep) & 0xFFu);
         }},
        {"400 repeats the last vibrato",
         {{0, 0, 0, {24, 1, 4, 0x34}}, {0, 0, 1, {0, 0, 4, 0}}},
         2, 0,
         [](MusicRig& r) {
             // Speed 3 and depth 4 remain from the 434; the depth is kept multiplied by 64 as a
             // vibrato table row.
             EXPECT_EQ(r.channel(0).vibratoSpeed, 3 * kStep);
             EXPECT_EQ(r.channel(0).vibratoDepthRow, 4 * 64);
         }},
        {"500 slides nothing but goes on with tone portamento",
         {{0, 0, 0, {24, 1, 0, 0}}, {0, 0, 1, {36, 0, 3, 0x08}}, {0, 0, 2, {0, 0, 5, 0}}},
         3, 0,
         [](MusicRig& r) {
             // Mode 3 and speed 8 × 183 remain from the 308, and a volume slide of 0 leaves 48.
             EXPECT_EQ(r.channel(0).slideMode, 3);
             EXPECT_EQ(r.channel(0).slideSpeed, 8u * kStep);
             EXPECT_EQ(r.channel(0).volume, 48 * 256);
         }},
        {"600 goes on with the vibrato from memory and slides the volume",
         {{0, 0, 0, {24, 1, 4, 0x52}}, {0, 0, 1, {0, 0, 6, 0x02}}},
         2, 0,
         [](MusicRig& r) {
             EXPECT_EQ(r.channel(0).vibratoSpeed, 5 * kStep);
             // Speed 5 comes from the 452; the slide of 2 down has run for one call: 48 × 256 − 2
             // × 183.
             EXPECT_EQ(r.channel(0).volume, 48 * 256 - 2 * kStep);
         }},
        {"9xx without a note restarts the sample at the offset",
         {{0, 0, 0, {24, 2, 0, 0}}, {0, 0, 1, {0, 0, 9, 3}}},
         2, 0,
         [](MusicRig& r) {
             // Offset 3 is 300h bytes into sample 1's 2048 bytes; in the next case 500h lies
             // beyond sample 0's 1024.
             EXPECT_EQ(r.channel(0).pendingStart, r.music().SampleTable[1].start + 0x300);
             EXPECT_EQ(r.channel(0).pendingControl, kVoiceLoop);
             EXPECT_NE(r.channel(0).writtenVolume, 0x4001) << "no ramp-down without a note";
         }},
        {"9xx beyond the sample's end leaves the voice alone",
         {{0, 0, 0, {24, 1, 0, 0}}, {0, 0, 1, {0, 0, 9, 5}}},
         2, 0,
         [](MusicRig& r) { EXPECT_EQ(r.channel(0).pendingStart, kNoAddress); }},
        {"C41h sets volume 64", {{0, 0, 0, {24, 1, 0xC, 0x41}}}, 1, 0,
         [](MusicRig& r) { EXPECT_EQ(r.channel(0).volume, 0x4000); }},
        {"EAF on volume 60 gives 64",
         {{0, 0, 0, {24, 1, 0xC, 60}}, {0, 0, 1, {0, 0, 0xE, 0xAF}}},
         2, 0,
         [](MusicRig& r) { EXPECT_EQ(r.channel(0).volume, 0x4000); }},
        {"EBF on volume 10 gives 0",
         {{0, 0, 0, {24, 1, 0xC, 10}}, {0, 0, 1, {0, 0, 0xE, 0xBF}}},
         2, 0,
         [](MusicRig& r) { EXPECT_EQ(r.channel(0).volume, 0); }},
        {"volume slide stops at 64",
         {{0, 0, 0, {24, 1, 0xA, 0xF0}}},
         1, 10,
         [](MusicRig& r) { EXPECT_EQ(r.channel(0).volume, 0x4000); }},
        {"F1Fh gives 31 ticks a row", {{0, 0, 0, {0, 0, 0xF, 0x1F}}}, 1, 0,
         [](MusicRig& r) { EXPECT_EQ(r.music().RowLength, 0x1F00); }},
        {"F20h is a tempo of 32", {{0, 0, 0, {0, 0, 0xF, 0x20}}}, 1, 0,
         [](MusicRig& r) { EXPECT_EQ(r.music().RowLength, 6000); }},
        {"FFFh is a tempo of 255", {{0, 0, 0, {0, 0, 0xF, 0xFF}}}, 1, 0,
         [](MusicRig& r) { EXPECT_EQ(r.music().RowLength, 752); }},
        {"F00 starts a row on every frame",
         {{0, 0, 0, {0, 0, 0xF, 0}}},
         1, 0,
         [](MusicRig& r) {
             for (int call = 0; call < 5; ++call) {
                 r.ticks(1);
                 EXPECT_EQ(r.music().NewRow, 1);
             }
             // Row 0 started with the F00 and the five calls started rows 1 to 5, so row 6 is
             // next: 6 × 3.
             EXPECT_EQ(r.music().RowOffset, 6 * 3);
         }},
        {"E5y on a row without a note does nothing",
         {{0, 0, 0, {24, 1, 0, 0}}, {0, 0, 1, {0, 0, 0xE, 0x57}}},
         2, 0,
         [](MusicRig& r) { EXPECT_EQ(r.music().SampleTable[0].finetune, 0); }},
        {"E5y with a note retunes the sample for good",
         {{0, 0, 1, {24, 1, 0xE, 0x57}}, {0, 1, 3, {30, 1, 0, 0}}},
         4, 0,
         [=](MusicRig& r) {
             // Channel 0's row 1 carries E57 with note 24, so sample 0's finetune becomes 7;
             // channel 1's note at row 3 then uses row 7 with no E5 of its own.
             EXPECT_EQ(r.music().SampleTable[0].finetune, 7);
             EXPECT_EQ(r.channel(0).period, period(r, 24, 7));
             EXPECT_EQ(r.channel(1).period, period(r, 30, 7)) << "another channel's note of that sample";
         }},
        {"E8x sets the pan for the voice", {{0, 1, 0, {0, 0, 0xE, 0x8B}}}, 1, 0,
         [](MusicRig& r) {
             // Only channel 1 carries E8B; channel 0 has no pan of its own yet.
             EXPECT_EQ(r.channel(1).pan, 11);
             EXPECT_EQ(r.channel(0).pan, kNoPan);
         }},
        {"EE0 and EE1 add nothing", {{0, 0, 0, {0, 0, 0xE, 0xE1}}, {0, 1, 0, {0, 0, 0xE, 0xE0}}}, 1, 0,
         [](MusicRig& r) { EXPECT_EQ(r.music().PatternDelay, 0); }},
        {"arpeggio starts on the high nibble and cycles per whole tick",
         {{0, 0, 0, {24, 1, 0, 0x47}}},
         1, 0,
         [=](MusicRig& r) {
             // The first value is read right after row 0 starts, so the arpeggio opens at note + 4
             // = 28, and + 7 = 31 and the base 24 follow.
             std::vector<uint16_t> periods{r.channel(0).period};
             for (int call = 0; call < 6; ++call) {
                 r.ticks(1);
                 periods.push_back(r.channel(0).period);
             }
             // Whole ticks change between the calls as the accumulator passes each 256.
             EXPECT_EQ(periods.front(), period(r, 28));
             EXPECT_NE(std::find(periods.begin(), periods.end(), period(r, 31)), periods.end());
             EXPECT_NE(std::find(periods.begin(), periods.end(), period(r, 24)), periods.end());
         }},
        {"arpeggio above the table's last column stays on the highest note",
         {{0, 0, 0, {60, 1, 0, 0xF5}}},
         1, 0,
         [=](MusicRig& r) { EXPECT_EQ(r.channel(0).period, period(r, 63)); }},
    };
}

// Each case gets a fresh song and rig, so no state carries over between cases.
TEST(EffectCommands, EachCommandActsAsItsTableSays) {
    for (const EffectCase& c : effectCases()) {
        SCOPED_TRACE(c.what);
        MusicRig rig(songWith(c.rows));
        rig.load();
        rig.untilRows(c.rowsToRun);
        rig.ticks(c.extraCalls);
        c.check(rig);
    }
}

struct PositionCase {
    const char* what;
    std::vector<Placed> rows;
    std::vector<uint8_t> orders;
    // Order and row that each of the first row starts leaves named, in sequence.
    std::vector<std::pair<uint16_t, uint16_t>> positions;
};

TEST(EffectCommands, JumpsAndBreaksMoveThePositionAtTheEndOfTheRow) {
    // Break rows are plain numbers, 10h being row 16, and a jump past order 127 restarts the song.
    // With B and D on one row the expected positions hold the break until order 2's row 0 has
    // started, then move past order 2, the last, to order 0 row 5.
    const PositionCase cases[] = {
        {"D10h continues at row 16 of the next order", {{0, 0, 0, {0, 0, 0xD, 0x10}}}, {0, 1, 2}, {{1, 16}, {1, 17}}},
        {"a break to row 64 or beyond continues at row 0", {{0, 0, 0, {0, 0, 0xD, 0x40}}}, {0, 1, 2}, {{1, 0}, {1, 1}}},
        {"the highest channel's break wins",
         {{0, 0, 0, {0, 0, 0xD, 5}}, {0, 1, 0, {0, 0, 0xD, 7}}},
         {0, 1, 2},
         {{1, 7}}},
        {"B02 plays order 2 next", {{0, 0, 0, {0, 0, 0xB, 2}}}, {0, 1, 2}, {{2, 0}, {2, 1}}},
        {"a jump beyond order 127 starts the song again",
         {{0, 0, 1, {0, 0, 0xB, 0x90}}},
         {0, 1, 2},
         {{0, 1}, {0, 0}, {0, 1}}},
        {"B and D on one row: row 0 of the jump target, then the break",
         {{0, 0, 0, {0, 0, 0xB, 2}}, {0, 1, 0, {0, 0, 0xD, 5}}},
         {0, 1, 2},
         {{2, 0}, {0, 5}, {0, 6}}},
    };
    for (const PositionCase& c : cases) {
        SCOPED_TRACE(c.what);
        forge::MtmModule song = songWith(c.rows);
        song.orders = c.orders;
        MusicRig rig(song);
        rig.load();
        // Each pair is checked after exactly one more row start.
        for (auto [order, row] : c.positions) {
            rig.untilRows(1);
            EXPECT_EQ(rig.music().OrderPosition, order);
            EXPECT_EQ(rig.music().RowOffset, row * 3);
        }
    }
}

TEST(EffectCommands, AJumpPastTheLastOrderPlaysThatOrderOnceThenLoops) {
    forge::MtmModule song = songWith({{1, 0, 0, {0, 0, 0xB, 5}}});
    song.orders = {0, 1, 2};  // order 5 holds pattern 0 (the list is padded with 0)
    MusicRig rig(song);
    rig.load();
    // Order 0's 64 rows plus row 0 of order 1, which holds the B05.
    rig.untilRows(65);
    EXPECT_EQ(rig.music().OrderPosition, 5);
    // Order 5 plays its pattern through; only its last row start moves the position on, and past
    // the last order it wraps to 0.
    rig.untilRows(63);
    EXPECT_EQ(rig.music().OrderPosition, 5);
    rig.untilRows(1);
    EXPECT_EQ(rig.music().OrderPosition, 0);
}

TEST(EffectCommands, PanFromE8ReachesTheCardOnTheNextCall) {
    MusicRig rig(songWith({{0, 1, 0, {0, 0, 0xE, 0x8B}}}), true);
    rig.load();
    rig.untilRows(1);
    EXPECT_EQ(rig.cardRegister8(1, 0x80 | kRegPan), 12) << "the header's pan until then";
    rig.ticks(1);
    // Channel 0 keeps the header's 3, so only the voice with the E8 command is rewritten.
    EXPECT_EQ(rig.cardRegister8(1, 0x80 | kRegPan), 11);
    EXPECT_EQ(rig.cardRegister8(0, 0x80 | kRegPan), 3);
}

}  // namespace
}  // namespace show
