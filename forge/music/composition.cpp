#include "composition.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "forge/music/synth.h"

namespace forge::music {
namespace {

using namespace SongRow;

// The main theme: eight bars in A minor, a 3-3-2 hook over Am F C G | Am F G E.
const char* const MainChords = "am:16 f:16 c:16 g:16 am:16 f:16 g:16 e:16";
const char* const MainFirstHalf =
        "e5:3 e5:3 d5:2 c5:2 d5:2 e5:4 | c5:3 a4:3 c5:2 f5:4 e5:2 d5:2 | "
        "e5:3 g5:3 e5:2 d5:2 c5:2 d5:2 e5:2 | d5:3 b4:3 g4:2 b4:2 c5:2 d5:4 |";
const char* const MainSecondHalf =
        "e5:3 e5:3 d5:2 c5:2 d5:2 e5:4 | c5:3 a4:3 c5:2 f5:2 g5:2 a5:4 | "
        "g5:3 f5:3 e5:2 d5:2 e5:2 d5:2 b4:2 | g#4:6 b4:2 e5:8 |";
const char* const MainTurnaround = "g5:3 f5:3 e5:2 d5:2 e5:2 d5:2 b4:2 | g#4:6 b4:2 e5:8 |";

// The same theme, bouncing: staccato plucks with octave leaps.
const char* const PlayfulTheme =
        "e5:2 e5 e6:2 d5:2 c5:2 d5:2 e5:2 a5 e5:2 | c5:2 c5 a5:2 c5:2 f5:2 e5:2 d5:2 c6 a5:2 | "
        "e5:2 e5 g5:2 e5:2 d5:2 c5:2 d5:2 g5 e5:2 | d5:2 d5 b4:2 g4:2 b4:2 c5:2 d5:2 g5 d5:2 | "
        "e5:2 e5 e6:2 d5:2 c5:2 d5:2 e5:2 a5 e5:2 | c5:2 c5 a4:2 c5:2 f5:2 g5:2 a5:2 c6 a5:2 | "
        "g5:2 g5 f5:2 e5:2 d5:2 e5:2 d5:2 b4 d5:2 | g#4:2 g#4 b4:2 e5:2 g#5:2 b5:2 e6:2 b5 g#5:2 |";
const char* const PlayfulChords = MainChords;

// The second theme, for the calm pictures: the bright side, in C major colours.
const char* const CalmChords = "fmaj7:16 g:16 em7:16 am7:16 fmaj7:16 g:16";
const char* const CalmTheme =
        "a4:4 c5:4 e5:6 d5:2 | d5:4 b4:4 g4:8 | g4:4 b4:4 d5:4 e5:4 | c5:12 b4:2 a4:2 | "
        "a4:4 c5:4 f5:6 e5:2 | d5:4 g5:4 d5:8 |";
const char* const AmbientChords = "fmaj7:16 g:16 em7:16 am7:16 e:16";
const char* const AmbientTheme =
        "a4:4 c5:4 e5:6 d5:2 | d5:4 b4:4 g4:8 | g4:4 b4:4 d5:4 e5:4 | c5:12 b4:2 a4:2 | g#4:8 b4:8 |";

const char* const FourToTheFloor = "x...x...x...x...";
const char* const Backbeat = "....x.......x...";
const char* const OffbeatHat = "..x...x...x...x.";
const char* const Sixteenths = "xoxoxoxoxoxoxoxo";
const char* const OffbeatBass = "-.R.-.O.-.R.-.O.";
const char* const OctaveBass = "R.O.R.O.R.O.R.O.";
const char* const GrooveBass = "R..R..O.R..R.FO.";
const char* const BouncyBass = "R.O.R.OR.RO.R.O.";
const char* const HeldBass = "R...............";

std::string joined(std::initializer_list<const char*> parts) {
    std::string s;
    for (const char* p : parts) s += std::string(p) + " ";
    return s;
}

// Moves every note of a melody by `steps` degrees of the C major / A minor scale
// (G# counts as G), for harmonies in thirds.
std::string diatonic(const std::string& text, int steps) {
    static const int scale[] = {0, 2, 4, 5, 7, 9, 11};
    static const char* const names[] = {"c", "c#", "d", "d#", "e", "f", "f#", "g", "g#", "a", "a#", "b"};
    std::istringstream in(text);
    std::string out;
    for (std::string token; in >> token;) {
        const size_t colon = token.find(':');
        const std::string what = token.substr(0, colon);
        if (what == "|" || what == "r" || what == "_") {
            out += token + " ";
            continue;
        }
        const int midi = parsePitch(what);
        const int pc = midi % 12 == 8 ? 7 : midi % 12;
        const int degree = static_cast<int>(std::find(std::begin(scale), std::end(scale), pc) - std::begin(scale));
        if (degree == 7) throw std::invalid_argument("song: " + what + " is outside the scale");
        const int moved = degree + steps;
        const int octave = midi / 12 + (moved >= 0 ? moved / 7 : (moved - 6) / 7);
        const int result = octave * 12 + scale[((moved % 7) + 7) % 7];
        out += names[result % 12] + std::to_string(result / 12 - 1) + (colon == std::string::npos ? "" : token.substr(colon)) + " ";
    }
    return out;
}

// A snare roll that speeds up and swells over `rows` rows.
void snareRoll(Score& s, int row, int rows, int fromVolume, int toVolume) {
    for (int i = 0; i < rows; ++i) {
        const bool sixteenths = i >= rows / 2;
        if (!sixteenths && i % 2) continue;
        s.hit(row + i, SnareChannel, Sound::Snare, fromVolume + (toVolume - fromVolume) * i / std::max(1, rows - 1));
    }
}

// Noise pitched upwards by a slide repeated every row, from C2 to about five times its
// pitch: the period falls in equal steps, so the rise speeds up towards the end. The slide
// is sized so that the period never runs past zero, where the player would silence it.
void riser(Score& s, int row, int rows, int volume) {
    constexpr int StartMidi = 36;
    const int column = s.instrument(Sound::Noise).column(StartMidi);
    const double startPeriod = 1712.0 * std::pow(2.0, -column / 12.0);
    const double ticksPerRow = (TempoRowLength / DrivingTempo) / 256.0;
    const double slideRows = rows - 2;
    const int speed = static_cast<int>(startPeriod * 0.8 / (slideRows * ticksPerRow));
    if (speed < 1 || speed > 0xFF) throw std::logic_error("song: a riser of " + std::to_string(rows) + " rows");
    s.note(row, FxChannel, Sound::Noise, StartMidi, volume);
    for (int i = 1; i < rows - 1; ++i) s.command(row + i, FxChannel, CmdSlideUp, static_cast<uint8_t>(speed));
    s.cut(row + rows - 1, FxChannel);
}

// A reversed cymbal that swells into the downbeat on `row` and stops just after it: its notes
// start one frame after their row, so `channel`, which the downbeat must leave alone, sounds
// through that frame. Started a whole number of rows early at the driving tempo, with the
// sample offset taking up the rest.
void suckBack(Score& s, int row, int channel) {
    constexpr double EndsAfterSeconds = 0.025;
    const Instrument& cymbal = s.instrument(Sound::ReverseCrash);
    const double rateHz = ColumnRateHz * std::pow(2.0, (cymbal.naturalColumn - ColumnOfBaseRate) / 12.0);
    const double lastsSeconds = cymbal.sample.data.size() / rateHz;
    const double rowSeconds = std::floor(TempoRowLength / DrivingTempo) / PlayerTickStep / FramesPerSecond;
    const int rowsBefore = static_cast<int>((lastsSeconds - EndsAfterSeconds) / rowSeconds);
    const double skipSeconds = lastsSeconds - EndsAfterSeconds - rowsBefore * rowSeconds;
    const long offset = std::lround(skipSeconds * rateHz / SampleOffsetUnit);
    if (offset > 0xFF) throw std::logic_error("song: a reversed cymbal offset beyond 9FF");
    s.hit(row - rowsBefore, channel, Sound::ReverseCrash);
    if (offset > 0) s.command(row - rowsBefore, channel, CmdSampleOffset, static_cast<uint8_t>(offset));
}

void impact(Score& s, int row) {
    s.hit(row, PercChannel, Sound::Crash);
    s.hit(row, FxChannel, Sound::Boom);
}

// Stabs in the 3-3-2 rhythm at each chord start; the minor-chord sample sits on a
// root that makes it a colour of the chord (Am over F is Fmaj7, Em over C is Cmaj7).
void stabs(Score& s, int row, int channel, const Progression& p, int volume) {
    for (const Chord& c : p) {
        const int pc = c.rootMidi % 12;
        const int stabRoot = (pc == 9 || pc == 5) ? 69 : (pc == 0 || pc == 7) ? 64 : -1;
        if (stabRoot >= 0)
            for (int at : {0, 3, 6})
                if (at < c.rows) s.note(row + at, channel, Sound::Stab, stabRoot, volume);
        row += c.rows;
    }
}

// E8x on the first row from `row` whose command slot is free, within a beat.
void panWhereFree(Score& s, int row, int channel, uint8_t parameter) {
    for (int r = row; r < row + 4; ++r)
        if (s.commandFree(r, channel)) return s.command(r, channel, CmdExtended, parameter);
    throw std::logic_error("song: no free slot for a pan on row " + std::to_string(row));
}

void cutAll(Score& s, int row, std::initializer_list<int> channels) {
    for (int c : channels) s.cut(row, c);
}

void intro(Score& s) {
    pads(s, Intro, Sound::Pad, chords("am:32"), 0);
    for (int c : {PadChannelA, PadChannelB, PadChannelC}) s.volumeRamp(Intro + 1, Opening - 1, c, 12, 40);
    riser(s, Intro + 6, 25, 18);
    suckBack(s, Opening, SnareChannel);
}

void opening(Score& s) {
    impact(s, Opening);
    const Progression p = chords("am:16 f:16 c:16 g:16 am:16 f:16 e:16");
    pads(s, Opening, Sound::Pad, p, 36);
    bassLine(s, Opening, p, HeldBass, 34);
    arpeggio(s, Opening, ArpChannel, Sound::Pluck, p, "01234321", 1, 1, 30);
    melody(s, Opening + 32, LeadChannel, Sound::Bell, MainFirstHalf, 0, 34);
    melody(s, Opening + 35, EchoChannel, Sound::Bell, MainFirstHalf, 0, 14);

    // The wipe: kicks come in, hats thicken, a roll and a riser into the drop.
    drums(s, Wipe, KickChannel, Sound::Kick, "o...o...o...o...", 16);
    drums(s, Wipe + 16, KickChannel, Sound::Kick, FourToTheFloor, 32);
    drums(s, Wipe + 16, HatChannel, Sound::ClosedHat, "o.o.o.o.o.o.o.o.", 16);
    drums(s, Wipe + 32, HatChannel, Sound::ClosedHat, Sixteenths, 16);
    snareRoll(s, Wipe + 32, 16, 14, 60);
    riser(s, Wipe, 48, 20);
}

void tunnel(Score& s) {
    const Progression p = chords("am:16 f:16 c:16 g:16 g:16 e:16");
    impact(s, Tunnel);
    drums(s, Tunnel, KickChannel, Sound::Kick, FourToTheFloor, 96);
    drums(s, Tunnel, SnareChannel, Sound::Clap, Backbeat, 96);
    drums(s, Tunnel, HatChannel, Sound::ClosedHat, "o.x.o.x.o.x.o.xo", 64);
    drums(s, Tunnel + 64, HatChannel, Sound::ClosedHat, Sixteenths, 32);
    drums(s, Tunnel + 64, PercChannel, Sound::OpenHat, OffbeatHat, 32);
    bassLine(s, Tunnel, p, OffbeatBass);
    pads(s, Tunnel, Sound::Pad, p, 20);
    arpeggio(s, Tunnel, ArpChannel, Sound::Pluck, p, "01230123", 1, 1, 20);
    const std::string theme = joined({MainFirstHalf, MainTurnaround});
    melody(s, Tunnel, LeadChannel, Sound::Lead, theme, 0, 52);
    melody(s, Tunnel + 3, EchoChannel, Sound::Lead, theme, 0, 16);
}

void breath(Score& s) {
    const Progression p = chords("am:16 f:16 g:16");
    cutAll(s, Breath, {LeadChannel, EchoChannel, ArpChannel});
    pads(s, Breath, Sound::Choir, p, 40);
    bassLine(s, Breath, p, HeldBass, 36);
    const char* line = "e5:6 d5:2 c5:8 | a4:6 c5:2 f5:8 | d5:6 b4:2 g4:8 |";
    melody(s, Breath + 1, LeadChannel, Sound::Bell, line, 0, 40);
    melody(s, Breath + 4, EchoChannel, Sound::Bell, line, 0, 18);

    // The fade-out and the black screen before the fireworks: two bars on the dominant, a roll
    // that speeds up, toms falling and a riser.
    const Progression e = chords("esus4:16 e:16");
    pads(s, Fill, Sound::Pad, e, 34);
    bassLine(s, Fill, chords("e:32"), HeldBass);
    drums(s, Fill, KickChannel, Sound::Kick, "x.......x.......", 16);
    drums(s, Fill + 16, KickChannel, Sound::Kick, FourToTheFloor, 16);
    snareRoll(s, Fill + 8, 24, 12, 64);
    int tomRow = Fill + 24;
    for (const char* t : {"c3", "a2", "f2", "d2"}) {
        s.note(tomRow, PercChannel, Sound::Tom, parsePitch(t));
        tomRow += 2;
    }
    riser(s, Fill, 32, 16);
}

void fireworks(Score& s) {
    const Progression p = chords("am:16 f:16 c:16 g:16");
    impact(s, Fireworks);
    drums(s, Fireworks, KickChannel, Sound::Kick, FourToTheFloor, 64);
    drums(s, Fireworks, SnareChannel, Sound::Clap, Backbeat, 64);
    drums(s, Fireworks, HatChannel, Sound::ClosedHat, Sixteenths, 64);
    drums(s, Fireworks, PercChannel, Sound::OpenHat, OffbeatHat, 64);
    bassLine(s, Fireworks, p, OctaveBass);
    pads(s, Fireworks, Sound::Pad, p, 22);
    stabs(s, Fireworks, ArpChannel, p, 34);
    melody(s, Fireworks, LeadChannel, Sound::Lead, MainFirstHalf, 0, 56);
    melody(s, Fireworks, EchoChannel, Sound::Lead, diatonic(MainFirstHalf, -2), 0, 34);

    // Half a bar of break: a roll, stabs and a run up.
    const Progression e = chords("e:8");
    pads(s, FireBreak, Sound::Pad, e, 30);
    bassLine(s, FireBreak, e, "R.......");
    snareRoll(s, FireBreak, 8, 30, 64);
    melody(s, FireBreak, LeadChannel, Sound::Lead, "g#4:2 b4:2 d5:2 e5:2", 0, 56);
    s.cut(FireBreak, EchoChannel);
    s.note(FireBreak, ArpChannel, Sound::Stab, 64, 40);
    s.note(FireBreak + 3, ArpChannel, Sound::Stab, 64, 40);
}

void calm(Score& s) {
    // The calm picture breathes: everything well below the sections around it.
    const Progression p = chords(CalmChords);
    s.hit(Calm, PercChannel, Sound::Crash, 20);
    pads(s, Calm, Sound::Choir, p, 20);
    bassLine(s, Calm, p, "R.......R.......", 20);
    arpeggio(s, Calm, ArpChannel, Sound::Pluck, p, "0.1.2.3.", 1, 1, 14);
    drums(s, Calm + 32, HatChannel, Sound::ClosedHat, "..o...o...o...o.", 64);
    melody(s, Calm, LeadChannel, Sound::Bell, CalmTheme, 0, 32);
    melody(s, Calm + 3, EchoChannel, Sound::Bell, CalmTheme, 0, 14);
}

void trail(Score& s) {
    const Progression p = chords("am:16 am:16 f:16 g:16 am:16 am:16 f:16 g:8");
    cutAll(s, Trail, {LeadChannel, EchoChannel});
    impact(s, Trail);
    drums(s, Trail, KickChannel, Sound::Kick, FourToTheFloor, 112);
    drums(s, Trail, SnareChannel, Sound::Clap, "....x.......x..o", 112);
    drums(s, Trail, HatChannel, Sound::ClosedHat, "xoxoxoxxxoxoxoxo", 112);
    drums(s, Trail + 16, PercChannel, Sound::OpenHat, OffbeatHat, 96);
    bassLine(s, Trail, p, GrooveBass);
    pads(s, Trail, Sound::Choir, p, 22);
    arpeggio(s, Trail, ArpChannel, Sound::Pluck, p, "0120312041203102", 1, 1, 30);
    stabs(s, Trail + 32, EchoChannel, chords("f:16 g:16 am:16 am:16 f:16"), 26);

    // Half a bar of fill into the caption.
    s.hit(TrailFill, KickChannel, Sound::Kick);
    snareRoll(s, TrailFill, 8, 24, 60);
    int tomRow = TrailFill + 4;
    for (const char* t : {"a2", "f2", "d2", "c2"}) s.note(tomRow++, PercChannel, Sound::Tom, parsePitch(t));
}

void caption(Score& s) {
    const Progression p = chords("am:16 f:16 g:16 e:16");
    impact(s, Caption);
    drums(s, Caption, KickChannel, Sound::Kick, "x.......x.......", 48);
    drums(s, Caption, HatChannel, Sound::ClosedHat, "o.o.o.o.o.o.o.o.", 16);
    drums(s, Caption + 16, HatChannel, Sound::ClosedHat, Sixteenths, 32);
    for (int i = 0; i < 16; i += 2) s.hit(Caption + 16 + i, SnareChannel, Sound::Snare, 16 + i * 2);
    snareRoll(s, Caption + 32, 16, 30, 64);
    pads(s, Caption, Sound::Choir, p, 36);
    for (int c : {PadChannelA, PadChannelB, PadChannelC}) s.volumeRamp(CaptionOut + 1, Plasma - 1, c, 34, 0);
    bassLine(s, Caption, chords("am:16 f:16 g:16"), HeldBass, 40);
    arpeggio(s, Caption, ArpChannel, Sound::Pluck, chords("am:16 f:16 g:16"), "01234567", 1, 1, 28);
    riser(s, Caption, 48, 20);

    // The drop: only the pads' fade and a reversed cymbal into the half-time section.
    cutAll(s, CaptionOut, {BassChannel, ArpChannel, HatChannel});
    s.cut(CaptionOut, LeadChannel);
    suckBack(s, Plasma, SnareChannel);
}

void plasma(Score& s) {
    const Progression p = chords("am:16 f:16 g:8 e:8");
    impact(s, Plasma);
    drums(s, Plasma, KickChannel, Sound::Kick, "x.........x.....", 48);
    drums(s, Plasma, SnareChannel, Sound::Snare, "........x.......", 48);
    drums(s, Plasma, HatChannel, Sound::ClosedHat, "oxoxoxoxoxoxoxox", 48);
    drums(s, Plasma + 2, PercChannel, Sound::OpenHat, "....x.......x...", 46);
    bassLine(s, Plasma, p, "R.......R...O...", 48);
    pads(s, Plasma, Sound::Choir, p, 36);
    arpeggio(s, Plasma, ArpChannel, Sound::Pluck, p, "01234321", 1, 1, 26);
    const char* line = "e5:3 e5:3 d5:2 c5:2 d5:2 e5:4 | c5:3 a4:3 c5:2 f5:4 e5:2 d5:2 | d5:4 b4:4 g#4:4 b4:4 |";
    melody(s, Plasma, LeadChannel, Sound::Bell, line, 0, 42);
    melody(s, Plasma + 2, EchoChannel, Sound::Bell, line, 0, 16);
}

void scroller(Score& s) {
    // The bar while the screen switches: kick and bass alone, a cymbal drawn in.
    impact(s, Scroller);
    drums(s, Scroller, KickChannel, Sound::Kick, FourToTheFloor, 16);
    bassLine(s, Scroller, chords("am:16"), BouncyBass);
    drums(s, Scroller, HatChannel, Sound::ClosedHat, "o.o.o.o.o.o.xoxo", 16);
    cutAll(s, Scroller, {PadChannelA, PadChannelB, PadChannelC, ArpChannel, LeadChannel, EchoChannel});
    suckBack(s, ScrollerTheme, PercChannel);

    const Progression p = chords(PlayfulChords);
    s.hit(ScrollerTheme, FxChannel, Sound::Boom);
    drums(s, ScrollerTheme, KickChannel, Sound::Kick, FourToTheFloor, 128);
    drums(s, ScrollerTheme, SnareChannel, Sound::Clap, "....x.......x.x.", 128);
    drums(s, ScrollerTheme, HatChannel, Sound::ClosedHat, "x.xox.xox.xox.xo", 128);
    drums(s, ScrollerTheme + 1, PercChannel, Sound::OpenHat, ".x...x...x...x..", 126);
    bassLine(s, ScrollerTheme, p, BouncyBass);
    pads(s, ScrollerTheme, Sound::Pad, p, 18);
    stabs(s, ScrollerTheme, ArpChannel, p, 26);
    melody(s, ScrollerTheme, LeadChannel, Sound::Pluck, PlayfulTheme, 0, 54);
    melody(s, ScrollerTheme + 2, EchoChannel, Sound::Pluck, PlayfulTheme, 0, 22);

    // The echo answers from the left and the right in turn, a beat on each side; the ambient
    // section puts it back where the header pans it.
    for (int beat = 0; beat < Ambient - ScrollerTheme; beat += 4) {
        const uint8_t side = (beat / 4) % 2 ? ExtPan | 0x2 : ExtPan | 0xD;
        panWhereFree(s, ScrollerTheme + beat, EchoChannel, side);
    }
    panWhereFree(s, Ambient, EchoChannel, ExtPan | EchoHeaderPan);
}

void ambient(Score& s) {
    const Progression p = chords(AmbientChords);
    cutAll(s, Ambient, {ArpChannel, BassChannel});
    s.hit(Ambient, PercChannel, Sound::Crash, 22);
    pads(s, Ambient, Sound::Choir, p, 24);
    bassLine(s, Ambient + 16, chords("g:16 em7:16 am7:16 e:16"), HeldBass, 20);
    melody(s, Ambient, LeadChannel, Sound::Bell, AmbientTheme, 0, 34);
    melody(s, Ambient + 3, EchoChannel, Sound::Bell, AmbientTheme, 0, 14);
    suckBack(s, Waves, PercChannel);
}

void waves(Score& s) {
    const Progression p = chords(joined({MainChords, MainChords}));
    pads(s, Waves, Sound::Pad, p, 26);
    arpeggio(s, Waves, ArpChannel, Sound::Pluck, p, "01234321", 1, 1, 28);
    drums(s, Waves + 64, KickChannel, Sound::Kick, FourToTheFloor, 176);
    drums(s, Waves + 64, HatChannel, Sound::ClosedHat, OffbeatHat, 64);
    drums(s, Waves + 128, HatChannel, Sound::ClosedHat, Sixteenths, 112);
    drums(s, Waves + 128, SnareChannel, Sound::Clap, Backbeat, 96);
    drums(s, Waves + 192, PercChannel, Sound::OpenHat, OffbeatHat, 48);
    bassLine(s, Waves + 64, chords("am:16 f:16 g:16 e:16"), OffbeatBass);
    bassLine(s, Waves + 128, chords(MainChords), OffbeatBass);
    melody(s, Waves + 128, LeadChannel, Sound::Lead, joined({MainFirstHalf, MainSecondHalf}), 0, 50);
    melody(s, Waves + 131, EchoChannel, Sound::Lead, joined({MainFirstHalf, MainSecondHalf}), 0, 14);
    snareRoll(s, Rubber - 16, 16, 20, 64);
    riser(s, Rubber - 32, 32, 20);
}

void rubber(Score& s) {
    // Two bars while the picture grows: stabs and a roll over a pedal.
    const Progression grow = chords("am:16 am:16");
    impact(s, Rubber);
    drums(s, Rubber, KickChannel, Sound::Kick, FourToTheFloor, 32);
    drums(s, Rubber, HatChannel, Sound::ClosedHat, Sixteenths, 32);
    bassLine(s, Rubber, grow, OctaveBass);
    pads(s, Rubber, Sound::Pad, grow, 34);
    stabs(s, Rubber, ArpChannel, grow, 40);
    cutAll(s, Rubber, {LeadChannel, EchoChannel});
    snareRoll(s, Rubber + 16, 16, 24, 64);

    // The theme in its biggest form, twice: lead, harmony, stabs, everything.
    const int theme = Rubber + 32;
    const Progression p = chords(joined({MainChords, MainChords}));
    const std::string line = joined({MainFirstHalf, MainSecondHalf});
    for (int at : {theme, theme + 64, theme + 128, theme + 192}) impact(s, at);
    drums(s, theme, KickChannel, Sound::Kick, FourToTheFloor, 256);
    drums(s, theme, SnareChannel, Sound::Clap, Backbeat, 256);
    drums(s, theme, HatChannel, Sound::ClosedHat, Sixteenths, 256);
    for (int at : {theme, theme + 64, theme + 128, theme + 192})
        drums(s, at + 1, PercChannel, Sound::OpenHat, ".x...x...x...x..", 63);
    bassLine(s, theme, p, OctaveBass);
    pads(s, theme, Sound::Pad, p, 24);
    stabs(s, theme, ArpChannel, chords(MainChords), 34);
    arpeggio(s, theme + 128, ArpChannel, Sound::Pluck, chords(MainChords), "0123456765432101", 1, 1, 30);
    melody(s, theme, LeadChannel, Sound::Lead, line, 0, 58);
    melody(s, theme, EchoChannel, Sound::Lead, diatonic(line, -2), 0, 36);
    melody(s, theme + 128, LeadChannel, Sound::Lead, line, 0, 60);
    melody(s, theme + 128, EchoChannel, Sound::Lead, diatonic(line, 2), 0, 32);

    // Half a bar to let go.
    const int letGo = theme + 256;
    cutAll(s, letGo, {LeadChannel, EchoChannel});
    s.hit(letGo, KickChannel, Sound::Kick);
    snareRoll(s, letGo, 8, 40, 20);
    suckBack(s, Outro, ArpChannel);
}

void outro(Score& s) {
    const Progression main = chords(MainChords);
    const std::string line = joined({MainFirstHalf, MainSecondHalf});
    s.hit(Outro, PercChannel, Sound::Crash, 36);

    // The theme on bells over a soft beat.
    pads(s, Outro, Sound::Pad, main, 22);
    bassLine(s, Outro, main, "R.......R.......", 26);
    drums(s, Outro, KickChannel, Sound::Kick, "x.......o.......", 128);
    drums(s, Outro, HatChannel, Sound::ClosedHat, OffbeatHat, 128);
    melody(s, Outro, LeadChannel, Sound::Bell, line, 0, 42);
    melody(s, Outro + 3, EchoChannel, Sound::Bell, line, 0, 18);

    // Then on plucks, the beat gone, the choir behind.
    const int second = Outro + 128;
    pads(s, second, Sound::Choir, main, 24);
    bassLine(s, second, main, HeldBass, 22);
    arpeggio(s, second, ArpChannel, Sound::Pluck, main, "0.2.1.2.", 1, 1, 20);
    melody(s, second, LeadChannel, Sound::Pluck, line, 0, 44);
    melody(s, second + 3, EchoChannel, Sound::Pluck, line, 0, 18);

    // The second theme once more, and the pads hold on until the fade.
    const int third = second + 128;
    const Progression calm = chords(CalmChords);
    pads(s, third, Sound::Choir, calm, 22);
    bassLine(s, third, calm, HeldBass, 20);
    cutAll(s, third, {ArpChannel});
    melody(s, third, LeadChannel, Sound::Bell, CalmTheme, 0, 36);
    melody(s, third + 3, EchoChannel, Sound::Bell, CalmTheme, 0, 16);
    const int hold = third + 96;
    const Progression last = chords("am:64 fmaj7:64 am:64 fmaj7:" + std::to_string(End - hold - 192));
    pads(s, hold, Sound::Choir, last, 20);
    bassLine(s, hold, last, HeldBass, 16);
    melody(s, hold, LeadChannel, Sound::Bell, "e5:16 c5:16 a4:32", 0, 30);
    s.extendTo(End);
}

// Held lead notes get a vibrato from their third row on, as a player would lean into them.
void vibratoOnHeldLeadNotes(Score& s, uint8_t parameter) {
    int noteRow = -1;
    bool isLead = false;
    for (int r = 0; r <= s.rows(); ++r) {
        const bool end = r == s.rows();
        const MtmRow cell = end ? MtmRow{} : s.row(r)[LeadChannel];
        const bool silenced = cell.command == CmdVolume && cell.parameter == 0;
        if (end || cell.note != 0 || silenced) {
            if (noteRow >= 0 && isLead && r - noteRow >= 4)
                for (int v = noteRow + 2; v < r; ++v)
                    if (s.commandFree(v, LeadChannel)) s.command(v, LeadChannel, CmdVibrato, parameter);
            noteRow = cell.note != 0 ? r : -1;
            if (cell.note != 0) isLead = cell.instrument == static_cast<uint8_t>(Sound::Lead);
        }
    }
}

}  // namespace

Score composeShowSong(const std::vector<Instrument>& instruments) {
    Score s(instruments);
    s.control(Intro, CmdTempo, DrivingTempo);
    s.control(Plasma, CmdTempo, HalfTimeTempo);
    s.control(Scroller, CmdTempo, DrivingTempo);
    intro(s);
    opening(s);
    tunnel(s);
    breath(s);
    fireworks(s);
    calm(s);
    trail(s);
    caption(s);
    plasma(s);
    scroller(s);
    ambient(s);
    waves(s);
    rubber(s);
    outro(s);
    vibratoOnHeldLeadNotes(s, 0x52);
    if (s.rows() != End) throw std::logic_error("song: the stream runs to row " + std::to_string(s.rows()));
    return s;
}

}  // namespace forge::music
