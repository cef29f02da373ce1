#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "forge/mtm_writer.h"
#include "forge/music/instruments.h"

// The song as one long stream of rows, before it is cut into orders, and the
// small notations the composition is written in.
namespace forge::music {

// Fixed roles of the show's channels; the header pans them like a stereo mix.
enum Channel : int {
    KickChannel, SnareChannel, HatChannel, PercChannel, BassChannel, LeadChannel,
    EchoChannel, ArpChannel, PadChannelA, PadChannelB, PadChannelC, FxChannel,
    ChannelCount
};

inline constexpr int RowsPerBar = 16;  // 4/4 in sixteenths

enum Command : uint8_t {
    CmdSlideUp = 0x1, CmdTonePortamento = 0x3, CmdVibrato = 0x4, CmdSampleOffset = 0x9, CmdVolume = 0xC, CmdBreak = 0xD, CmdExtended = 0xE, CmdTempo = 0xF,
};
inline constexpr uint8_t ExtPan = 0x80;  // E8x
inline constexpr uint8_t EchoHeaderPan = 12;  // the echo channel's pan in the module header

struct Chord {
    int rootMidi;
    std::vector<int> intervals;  // from the root, ascending
    int rows;
};
using Progression = std::vector<Chord>;

class Score {
  public:
    explicit Score(const std::vector<Instrument>& instruments) : instruments_(instruments) {}

    int rows() const { return static_cast<int>(rows_.size()); }
    const Instrument& instrument(Sound sound) const { return instruments_.at(static_cast<int>(sound) - 1); }
    const std::vector<MtmRow>& row(int r) const { return rows_.at(r); }
    const std::map<int, MtmRow>& controls() const { return controls_; }

    // A note of `sound` at `midi`; volume < 0 keeps the sample's default volume.
    void note(int row, int channel, Sound sound, int midi, int volume = -1);
    // A drum-like hit at the sample's own rate.
    void hit(int row, int channel, Sound sound, int volume = -1);
    void command(int row, int channel, uint8_t cmd, uint8_t parameter);
    void cut(int row, int channel) { command(row, channel, CmdVolume, 0); }
    // True when the cell has no command yet (a note may be there).
    bool commandFree(int row, int channel) const;
    // The note a channel holds when `row` begins: the last note struck before it, unless a C00
    // silenced it since; {0, 0} when there is none.
    struct Held {
        Sound sound;
        int column;
    };
    Held heldBefore(int row, int channel) const;
    // Tempo or break for the whole song: placed in a free command slot when the song is cut into orders.
    void control(int row, uint8_t cmd, uint8_t parameter);
    // Sets a channel's volume row by row from one level to another (inclusive rows).
    void volumeRamp(int fromRow, int toRow, int channel, int fromVolume, int toVolume);
    void extendTo(int rows);

  private:
    MtmRow& cell(int row, int channel);

    const std::vector<Instrument>& instruments_;
    std::vector<std::vector<MtmRow>> rows_;
    std::map<int, MtmRow> controls_;
};

// Melody: "e5:3 d5 c5:2 | r:4 _:2 a4:6" - note name and octave, ":rows" (default 1);
// "r" a rest that silences the channel, "_" holds the note before; "|" marks a bar
// line and must fall on a bar boundary. Returns the rows written.
int melody(Score& score, int row, int channel, Sound sound, const std::string& text, int transpose = 0, int volume = -1);

// Drum lane: one character per row, repeated over `rows`: 'X' loud, 'x' default, 'o' soft, '.' nothing.
void drums(Score& score, int row, int channel, Sound sound, const std::string& lane, int rows);

// Chords: "am:16 f:16 g:8 e:8" - root, quality (m, m7, maj7, 7, sus4, none = major), ":rows".
Progression chords(const std::string& text, int octave = 3);

// Pads: three voices that move to the nearest inversion of each chord. A voice that already holds
// its note goes on (a new volume is set without a restart); a voice of the same sound glides to
// its next note with a fast tone portamento, so the pads never stop between chords.
void pads(Score& score, int row, Sound sound, const Progression& progression, int volume = -1);

// Bass: one character per sixteenth over each chord: 'R' root, 'O' octave up, 'F' fifth,
// 'L' octave down, '-' cut, '.' nothing.
void bassLine(Score& score, int row, const Progression& progression, const std::string& lane, int volume = -1);

// Arpeggio over the chord tones: `steps` names chord tone indexes ('0'..'9', beyond the chord
// continue an octave up), one per `rowsPerStep` rows.
void arpeggio(Score& score, int row, int channel, Sound sound, const Progression& progression,
                            const std::string& steps, int rowsPerStep, int octaveShift, int volume = -1);

// Note name to MIDI, e.g. "c#5" -> 73, "bb3" -> 58.
int parsePitch(const std::string& name);

}  // namespace forge::music
