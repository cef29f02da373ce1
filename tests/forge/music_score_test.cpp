/*
 * Exercises the score-building helpers on a Score built over the shared instrument set: pitch-name
 * parsing, melody strings, command conflicts, note ranges, chord symbols, pad voice leading, bass
 * lanes and arpeggios. Each test writes through a helper and then inspects individual cells
 * through row().
 */
#include "forge/music/score.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "forge/music/instruments.h"

namespace forge::music {
namespace {

// Built once and shared by every test in the file.
const std::vector<Instrument>& instruments() {
    static const std::vector<Instrument> all = buildInstruments();
    return all;
}

// Sound values start at 1, matching the instrument numbers written into rows, so the vector index
// is one less.
const Instrument& instrument(Sound s) { return instruments()[static_cast<int>(s) - 1]; }

TEST(MusicScore, PitchNames) {
    const struct { const char* name; int midi; } cases[] = {
        {"c4", 60}, {"a4", 69}, {"c#5", 73}, {"bb3", 58}, {"g#4", 68}, {"b0", 23}, {"e6", 88},
    };
    for (const auto& c : cases) EXPECT_EQ(parsePitch(c.name), c.midi) << c.name;
    // Refused: an unknown letter, a missing octave, an octave before the letter, two digits, and
    // an accidental without an octave.
    for (const char* bad : {"h4", "c", "c#", "4c", "c44", "cb"}) EXPECT_THROW(parsePitch(bad), std::invalid_argument) << bad;
}

TEST(MusicScore, MelodyPlacesNotesRestsAndHolds) {
    Score s(instruments());
    // Starting at row 4: a4 holds rows 4-6, c5 takes one row (7), the hold covers 8-9, the rest
    // 10-11, and e5 12-19. That is 16 rows in all, and the bar line falls on a bar boundary. The
    // last argument becomes the volume parameter.
    const int rows = melody(s, 4, LeadChannel, Sound::Lead, "a4:3 c5 _:2 r:2 e5:8 |", 0, 40);
    EXPECT_EQ(rows, 16);
    const Instrument& lead = instrument(Sound::Lead);
    const MtmRow a4 = s.row(4)[LeadChannel];
    EXPECT_EQ(a4.note, lead.column(69));
    EXPECT_EQ(a4.instrument, static_cast<int>(Sound::Lead));
    EXPECT_EQ(a4.command, CmdVolume);
    EXPECT_EQ(a4.parameter, 40);
    EXPECT_EQ(s.row(7)[LeadChannel].note, lead.column(72));
    EXPECT_EQ(s.row(8)[LeadChannel], MtmRow{});  // the hold writes nothing
    EXPECT_EQ(s.row(10)[LeadChannel], (MtmRow{0, 0, CmdVolume, 0}));  // a rest silences
    EXPECT_EQ(s.row(12)[LeadChannel].note, lead.column(76));
    // The score grows to hold the last note row, 19, so it has at least 20 rows.
    EXPECT_GE(s.rows(), 20);
}

TEST(MusicScore, MelodyRefusesBarLinesOffTheBar) {
    Score s(instruments());
    // A bar line after only 3 rows is off the bar, and a zero-row note is refused as well.
    EXPECT_THROW(melody(s, 0, LeadChannel, Sound::Lead, "a4:3 | c5:13"), std::invalid_argument);
    EXPECT_THROW(melody(s, 0, LeadChannel, Sound::Lead, "a4:0"), std::invalid_argument);
}

TEST(MusicScore, TwoCommandsOnOneCellAreAMistake) {
    Score s(instruments());
    s.command(3, BassChannel, CmdVolume, 20);
    s.command(3, BassChannel, CmdVolume, 20);  // the same command again is harmless
    // Only a different command on an occupied cell is an error; control rows follow the same rule.
    EXPECT_THROW(s.command(3, BassChannel, CmdSlideUp, 2), std::invalid_argument);
    s.control(5, CmdTempo, 135);
    EXPECT_THROW(s.control(5, CmdBreak, 0), std::invalid_argument);
}

TEST(MusicScore, NotesOutsideTheColumnsAreRefused) {
    Score s(instruments());
    // Each instrument accepts notes only within its own column range: 100 is out of range for the
    // lead and 10 for the bass.
    EXPECT_THROW(s.note(0, LeadChannel, Sound::Lead, 100), std::invalid_argument);
    EXPECT_THROW(s.note(0, BassChannel, Sound::Bass, 10), std::invalid_argument);
}

TEST(MusicScore, ChordSymbols) {
    // Roots come from the octave starting at 48 (am 57, f 53, c 48). Minor gives 0 3 7, maj7 adds
    // 11, 7 adds 10, and sus4 gives 0 5 7; the row counts sum to 32. dim is refused.
    const Progression p = chords("am:16 fmaj7:8 g7:4 esus4:2 c:2");
    ASSERT_EQ(p.size(), 5u);
    EXPECT_EQ(p[0].rootMidi, 57);
    EXPECT_EQ(p[0].intervals, (std::vector<int>{0, 3, 7}));
    EXPECT_EQ(p[1].rootMidi, 53);
    EXPECT_EQ(p[1].intervals, (std::vector<int>{0, 4, 7, 11}));
    EXPECT_EQ(p[2].intervals, (std::vector<int>{0, 4, 7, 10}));
    EXPECT_EQ(p[3].intervals, (std::vector<int>{0, 5, 7}));
    EXPECT_EQ(p[4].rootMidi, 48);
    EXPECT_EQ(p[0].rows + p[1].rows + p[2].rows + p[3].rows + p[4].rows, 32);
    EXPECT_THROW(chords("cdim:4"), std::invalid_argument);
}

// Pads hold common tones, voice every chord closely with its third, and strike only what moves.
TEST(MusicScore, PadsMoveByTheNearestVoicing) {
    Score s(instruments());
    const Progression p = chords("c:16 am:16 f:16 g:16");
    pads(s, 0, Sound::Pad, p);
    const Instrument& pad = instrument(Sound::Pad);
    std::vector<int> sounding(3, -1);
    const int channels[] = {PadChannelA, PadChannelB, PadChannelC};
    int row = 0;
    for (const Chord& chord : p) {
        for (int v = 0; v < 3; ++v) {
            const MtmRow cell = s.row(row)[channels[v]];
            if (cell.note) sounding[v] = cell.note - pad.column(0);  // back to MIDI
        }
        std::set<int> classes;
        for (int i : chord.intervals) classes.insert((chord.rootMidi + i) % 12);
        bool hasThird = false;
        for (int m : sounding) {
            EXPECT_TRUE(classes.count(m % 12)) << "row " << row;
            // The second interval is taken as the chord's third.
            hasThird |= m % 12 == (chord.rootMidi + chord.intervals[1]) % 12;
        }
        EXPECT_TRUE(hasThird) << "row " << row;
        // Close voicing: the top and bottom voices lie within one octave of each other.
        EXPECT_LE(sounding[2] - sounding[0], 12) << "row " << row;
        row += chord.rows;
    }
    // C to Am keeps C and E: only one voice moves, and it glides there without a restart.
    int moved = 0;
    for (int c : channels) {
        const MtmRow& cell = s.row(16)[c];
        if (cell.note == 0) continue;
        ++moved;
        EXPECT_EQ(cell.command, CmdTonePortamento);
    }
    EXPECT_EQ(moved, 1);
}

// A new section's pads go on from the last: held voices only take the new volume, moving ones
// glide, and a different sound is struck anew. So the pads never all stop at once.
TEST(MusicScore, PadsCarryOverFromTheSectionBefore) {
    Score s(instruments());
    const int channels[] = {PadChannelA, PadChannelB, PadChannelC};
    pads(s, 0, Sound::Pad, chords("am:16"), 30);
    pads(s, 16, Sound::Pad, chords("am:16 f:16"), 20);
    for (int c : channels) {
        // The same chord carries on, so each voice gets only the new volume and no note.
        EXPECT_EQ(s.row(16)[c].note, 0);
        EXPECT_EQ(s.row(16)[c].command, CmdVolume);
        EXPECT_EQ(s.row(16)[c].parameter, 20);
    }
    pads(s, 48, Sound::Choir, chords("g:16"), 20);
    for (int c : channels) {
        EXPECT_EQ(s.row(48)[c].instrument, static_cast<uint8_t>(Sound::Choir));
        EXPECT_EQ(s.row(48)[c].command, CmdVolume);
    }
    // A voice silenced before the section is struck again.
    s.cut(63, PadChannelA);
    pads(s, 64, Sound::Choir, chords("g:16"), 20);
    EXPECT_NE(s.row(64)[PadChannelA].note, 0);
    // The voice that was never cut is still sounding and is left alone.
    EXPECT_EQ(s.row(64)[PadChannelB].note, 0);
}

TEST(MusicScore, BassLaneFollowsTheChordRoots) {
    Score s(instruments());
    // Tracing the lane: R plays the root, . holds, O plays an octave up, and - silences. The
    // four-character lane repeats for the f chord at row 4, and an unknown character throws.
    bassLine(s, 0, chords("am:4 f:4"), "R.O-");
    const Instrument& bass = instrument(Sound::Bass);
    EXPECT_EQ(s.row(0)[BassChannel].note, bass.column(33));  // A1
    EXPECT_EQ(s.row(1)[BassChannel], MtmRow{});
    EXPECT_EQ(s.row(2)[BassChannel].note, bass.column(45));
    EXPECT_EQ(s.row(3)[BassChannel], (MtmRow{0, 0, CmdVolume, 0}));
    EXPECT_EQ(s.row(4)[BassChannel].note, bass.column(41));  // F2
    EXPECT_THROW(bassLine(s, 8, chords("am:4"), "R?"), std::invalid_argument);
}

TEST(MusicScore, ArpeggioWalksTheChordTones) {
    Score s(instruments());
    // The digits index chord tones; index 3 runs past the triad and wraps to the root an octave
    // higher.
    arpeggio(s, 0, ArpChannel, Sound::Pluck, chords("am:4"), "0123", 1, 1);
    const Instrument& pluck = instrument(Sound::Pluck);
    const int expected[] = {69, 72, 76, 81};  // A4 C5 E5, then A5 an octave up
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s.row(i)[ArpChannel].note, pluck.column(expected[i])) << i;
}

}  // namespace
}  // namespace forge::music
