/*
 * Builds a song as a grid of rows by channels and turns compact text notations (melodies, drum
 * lanes, chord names, bass lanes, arpeggios, pads) into writes on that grid. Every cell write goes
 * through cell, which grows the grid with extendTo, so no size has to be fixed up front. command
 * refuses a second, different command in a cell, and control keeps song-wide commands apart for
 * later placement. Notes are stored as note columns derived from each Instrument's natural column
 * and root pitch. pads reads back earlier writes through heldBefore, so the order in which parts
 * are written matters.
 */
#include "score.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace forge::music {
namespace {

// Every parse and range error surfaces as std::invalid_argument with a "song: " prefix.
[[noreturn]] void fail(const std::string& what) { throw std::invalid_argument("song: " + what); }

int pitchClass(char letter) {
    // Semitones above C for each letter, indexed from 'a': 'a' gives 9, 'c' gives 0.
    static const int classes[] = {9, 11, 0, 2, 4, 5, 7};  // a b c d e f g
    if (letter < 'a' || letter > 'g') fail(std::string("bad note letter '") + letter + "'");
    return classes[letter - 'a'];
}

// Splits on any whitespace; blank text yields no tokens.
std::vector<std::string> tokens(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string t; in >> t;) out.push_back(t);
    return out;
}

// "x:n" -> {"x", n}; no colon means 1.
std::pair<std::string, int> splitLength(const std::string& token) {
    const size_t colon = token.find(':');
    if (colon == std::string::npos) return {token, 1};
    // atoi yields 0 for a missing or non-numeric length, so "c5:" or "c5:x" fails as a bad length.
    const int rows = std::atoi(token.c_str() + colon + 1);
    if (rows <= 0) fail("bad length in '" + token + "'");
    return {token.substr(0, colon), rows};
}

// Keeps the parameter in the 0..64 range of a volume command.
uint8_t volumeParameter(int volume) { return static_cast<uint8_t>(std::clamp(volume, 0, 64)); }

}  // namespace

// Example: "c#5" gives pc 0, then '#' makes it 1, and digit 5 gives (5 + 1) * 12 + 1 = 73. A 'b'
// counts as flat only when a digit follows, so "b3" is B and "bb3" is (3 + 1) * 12 + 10 = 58.
int parsePitch(const std::string& name) {
    if (name.size() < 2) fail("bad pitch '" + name + "'");
    int pc = pitchClass(name[0]);
    size_t at = 1;
    if (name[at] == '#') ++pc, ++at;
    else if (name[at] == 'b' && at + 1 < name.size() && std::isdigit(static_cast<unsigned char>(name[at + 1]))) --pc, ++at;
    // Exactly one octave digit must remain after the letter and accidental.
    if (at + 1 != name.size() || !std::isdigit(static_cast<unsigned char>(name[at]))) fail("bad pitch '" + name + "'");
    return (name[at] - '0' + 1) * 12 + pc;
}

MtmRow& Score::cell(int row, int channel) {
    // Negative rows and channels outside ChannelCount fail, while rows past the end are created.
    if (row < 0 || channel < 0 || channel >= ChannelCount) fail("cell out of range");
    extendTo(row + 1);
    return rows_[row][channel];
}

void Score::extendTo(int rows) {
    while (static_cast<int>(rows_.size()) < rows) rows_.emplace_back(ChannelCount);
}

void Score::note(int row, int channel, Sound sound, int midi, int volume) {
    // Sound values start at 1, so the instrument index is the value minus one; at() throws for
    // anything outside the table.
    const Instrument& ins = instruments_.at(static_cast<int>(sound) - 1);
    const int column = ins.column(midi);
    // Column 0 would mean "no note", so only 1..MtmHighestNote is playable for this sample.
    if (column < 1 || column > MtmHighestNote)
        fail(ins.sample.name + " cannot play MIDI " + std::to_string(midi) + " (column " + std::to_string(column) + ")");
    MtmRow& c = cell(row, channel);
    c.note = static_cast<uint8_t>(column);
    c.instrument = static_cast<uint8_t>(sound);
    // The volume goes through command, so it fails if the cell already holds a different command.
    if (volume >= 0) command(row, channel, CmdVolume, volumeParameter(volume));
}

void Score::hit(int row, int channel, Sound sound, int volume) {
    const Instrument& ins = instruments_.at(static_cast<int>(sound) - 1);
    // Playing rootMidi lands exactly on naturalColumn, the sample's own rate.
    note(row, channel, sound, ins.rootMidi, volume);
}

void Score::command(int row, int channel, uint8_t cmd, uint8_t parameter) {
    MtmRow& c = cell(row, channel);
    // Repeating the identical command is accepted; a different one in an occupied slot fails.
    // Command 0 with parameter 0 counts as empty.
    if ((c.command != 0 || c.parameter != 0) && (c.command != cmd || c.parameter != parameter))
        fail("two commands on row " + std::to_string(row) + " channel " + std::to_string(channel) + " (" +
                  std::to_string(c.command) + "/" + std::to_string(c.parameter) + " and " + std::to_string(cmd) + "/" +
                  std::to_string(parameter) + ")");
    c.command = cmd;
    c.parameter = parameter;
}

bool Score::commandFree(int row, int channel) const {
    // Rows beyond the grid count as free without growing it.
    if (row >= rows()) return true;
    const MtmRow& c = rows_.at(row).at(channel);
    return c.command == 0 && c.parameter == 0;
}

Score::Held Score::heldBefore(int row, int channel) const {
    // Walks back from the row before `row`, clipped to the end of the grid.
    for (int r = std::min(row, rows()) - 1; r >= 0; --r) {
        const MtmRow& c = rows_[r][channel];
        if (c.note != 0) return {static_cast<Sound>(c.instrument), c.note};
        // A C00 cut ends the search, so the channel counts as silent. A note is checked first, so
        // a note sharing its cell with C00 still counts as held.
        if (c.command == CmdVolume && c.parameter == 0) break;
    }
    return {static_cast<Sound>(0), 0};
}

void Score::control(int row, uint8_t cmd, uint8_t parameter) {
    extendTo(row + 1);
    // Only one control is allowed per row. extendTo makes sure that row exists when the song is
    // cut into orders.
    if (!controls_.emplace(row, MtmRow{0, 0, cmd, parameter}).second) fail("two controls on row " + std::to_string(row));
}

void Score::volumeRamp(int fromRow, int toRow, int channel, int fromVolume, int toVolume) {
    for (int r = fromRow; r <= toRow; ++r) {
        // Integer linear interpolation; e.g. 0 to 64 over rows 10..14 gives 0, 16, 32, 48, 64.
        // When fromRow equals toRow, max(1, …) avoids dividing by zero and fromVolume is written
        // once.
        const int v = fromVolume + (toVolume - fromVolume) * (r - fromRow) / std::max(1, toRow - fromRow);
        command(r, channel, CmdVolume, volumeParameter(v));
    }
}

int melody(Score& score, int row, int channel, Sound sound, const std::string& text, int transpose, int volume) {
    int at = row;
    for (const std::string& token : tokens(text)) {
        if (token == "|") {
            // A bar line must land a whole number of bars after the starting row.
            if ((at - row) % RowsPerBar != 0) fail("bar line off the bar in melody: " + text);
            continue;
        }
        const auto [what, rows] = splitLength(token);
        // "r" writes a cut; "_" only advances, so the previous note rings on.
        if (what == "r") score.cut(at, channel);
        else if (what != "_") score.note(at, channel, sound, parsePitch(what) + transpose, volume);
        at += rows;
    }
    // Grows the grid to the end of the last duration, even when the final tokens are holds or
    // rests.
    score.extendTo(at);
    return at - row;
}

void drums(Score& score, int row, int channel, Sound sound, const std::string& lane, int rows) {
    if (lane.empty()) fail("empty drum lane");
    for (int i = 0; i < rows; ++i) {
        // The lane repeats cyclically: "X..." over 16 rows hits rows 0, 4, 8 and 12.
        switch (lane[i % lane.size()]) {
            case 'X': score.hit(row + i, channel, sound, 64); break;
            case 'x': score.hit(row + i, channel, sound); break;
            case 'o': score.hit(row + i, channel, sound, 30); break;
            case '.': break;
            default: fail("bad drum lane '" + lane + "'");
        }
    }
    score.extendTo(row + rows);
}

Progression chords(const std::string& text, int octave) {
    Progression out;
    for (const std::string& token : tokens(text)) {
        const auto [name, rows] = splitLength(token);
        int pc = pitchClass(name[0]);
        size_t at = 1;
        if (at < name.size() && name[at] == '#') ++pc, ++at;
        else if (at + 1 < name.size() && name[at] == 'b' && name[at + 1] == 'b') --pc, ++at;  // "bb" = B flat
        const std::string quality = name.substr(at);
        std::vector<int> intervals;
        if (quality.empty()) intervals = {0, 4, 7};
        else if (quality == "m") intervals = {0, 3, 7};
        else if (quality == "m7") intervals = {0, 3, 7, 10};
        else if (quality == "7") intervals = {0, 4, 7, 10};
        else if (quality == "maj7") intervals = {0, 4, 7, 11};
        else if (quality == "sus4") intervals = {0, 5, 7};
        else if (quality == "add9") intervals = {0, 4, 7, 14};
        else fail("unknown chord '" + name + "'");
        // Folds the root into the given octave: "am" at octave 3 gives 48 + 9 = 57, and "bb" gives
        // 48 + 10 = 58.
        out.push_back({(octave + 1) * 12 + (pc + 12) % 12, intervals, rows});
    }
    return out;
}

void pads(Score& score, int row, Sound sound, const Progression& progression, int volume) {
    // A glide this fast reaches any pad note within a frame or two: a legato change of note.
    constexpr uint8_t GlideSpeed = 0xFF;
    const int channels[] = {PadChannelA, PadChannelB, PadChannelC};
    // The voicing to move from when a channel holds nothing of this sound: C4, E4, G4.
    std::vector<int> previous = {60, 64, 67};
    for (int i = 0; i < 3; ++i) {
        const Score::Held held = score.heldBefore(row, channels[i]);
        // Inverts Instrument::column to recover the held MIDI pitch, so voice leading continues
        // from an earlier pads call.
        if (held.sound == sound) previous[i] = score.instrument(sound).rootMidi + held.column - score.instrument(sound).naturalColumn;
    }
    const int firstRow = row;
    for (const Chord& chord : progression) {
        std::vector<int> classes;
        for (int i : chord.intervals) classes.push_back((chord.rootMidi + i) % 12);
        // Must keep the third and the top interval (fifth, or the seventh of a seventh chord).
        const int third = classes[1];
        const int top = classes.back();
        std::vector<int> best;
        int bestCost = INT_MAX;
        // Tries every ascending triad in MIDI 53..77 spanning at most an octave, with three
        // different chord pitch classes that include third and top. The cost is the total semitone
        // movement from the previous voicing, and a tie keeps the first triad found. A four-tone
        // chord therefore drops one of its other tones.
        for (int a = 53; a <= 77; ++a)
            for (int b = a + 1; b <= 77; ++b)
                for (int c = b + 1; c <= std::min(77, a + 12); ++c) {
                    const int v[] = {a, b, c};
                    bool inChord = true, hasThird = false, hasTop = false;
                    for (int p : v) {
                        inChord &= std::find(classes.begin(), classes.end(), p % 12) != classes.end();
                        hasThird |= p % 12 == third;
                        hasTop |= p % 12 == top;
                    }
                    if (!inChord || !hasThird || !hasTop || a % 12 == b % 12 || b % 12 == c % 12 || a % 12 == c % 12) continue;
                    const int cost = std::abs(a - previous[0]) + std::abs(b - previous[1]) + std::abs(c - previous[2]);
                    if (cost < bestCost) bestCost = cost, best = {a, b, c};
                }
        if (best.empty()) fail("no pad voicing");
        for (int i = 0; i < 3; ++i) {
            const int channel = channels[i];
            const Score::Held held = score.heldBefore(row, channel);
            const int column = score.instrument(sound).column(best[i]);
            // True only for the first chord of this progression.
            const bool first = row == firstRow;
            // Nothing of this sound is held, so a fresh note is struck, with the volume.
            if (held.sound != sound) {
                score.note(row, channel, sound, best[i], volume);
            } else if (held.column != column) {
                // Same sound, new note: 3xx makes the note glide instead of restarting. Because
                // the portamento takes the command slot, the first chord's volume goes on the next
                // row.
                score.note(row, channel, sound, best[i]);
                score.command(row, channel, CmdTonePortamento, GlideSpeed);
                if (first && volume >= 0) score.command(row + 1, channel, CmdVolume, volumeParameter(volume));
            } else if (first && volume >= 0) {
                score.command(row, channel, CmdVolume, volumeParameter(volume));
            }
        }
        previous = best;
        row += chord.rows;
    }
    score.extendTo(row);
}

void bassLine(Score& score, int row, const Progression& progression, const std::string& lane, int volume) {
    if (lane.empty()) fail("empty bass lane");
    for (const Chord& chord : progression) {
        // Folds the root into MIDI 33..44 whatever the chord's octave: a root of 57 gives 33 + 24
        // % 12 = 33.
        const int root = 33 + (chord.rootMidi - 33) % 12;  // A1 .. G#2
        for (int i = 0; i < chord.rows; ++i) {
            switch (lane[i % lane.size()]) {
                case 'R': score.note(row + i, BassChannel, Sound::Bass, root, volume); break;
                case 'O': score.note(row + i, BassChannel, Sound::Bass, root + 12, volume); break;
                case 'F': score.note(row + i, BassChannel, Sound::Bass, root + 7, volume); break;
                case 'L': score.note(row + i, BassChannel, Sound::Bass, root - 12, volume); break;
                case '-': score.cut(row + i, BassChannel); break;
                case '.': break;
                default: fail("bad bass lane '" + lane + "'");
            }
        }
        row += chord.rows;
    }
    score.extendTo(row);
}

void arpeggio(Score& score, int row, int channel, Sound sound, const Progression& progression,
                            const std::string& steps, int rowsPerStep, int octaveShift, int volume) {
    int step = 0;
    for (const Chord& chord : progression) {
        const int n = static_cast<int>(chord.intervals.size());
        // `step` keeps counting across chords, so the pattern runs on over chord changes instead
        // of restarting.
        for (int i = 0; i < chord.rows; i += rowsPerStep, ++step) {
            const char s = steps[step % steps.size()];
            if (s == '.') continue;
            if (s < '0' || s > '9') fail("bad arpeggio step '" + steps + "'");
            const int index = s - '0';
            // An index past the chord's size wraps an octave up: on a triad, '4' gives
            // intervals[1] + 12, the third an octave higher.
            const int midi = chord.rootMidi + 12 * octaveShift + chord.intervals[index % n] + 12 * (index / n);
            score.note(row + i, channel, sound, midi, volume);
        }
        row += chord.rows;
    }
    score.extendTo(row);
}

}  // namespace forge::music
