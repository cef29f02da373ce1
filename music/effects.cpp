/*
 * Turns a row's effect command into changes to one channel's ChannelState or to shared music
 * state: row length, jump order, break row, pattern delay and a sample's finetune.
 * runEffectCommand indexes a 16-entry table of function pointers by the command's low nibble.
 * Entry Eh dispatches again on the parameter's high nibble through a second table and passes the
 * low nibble. Slide, vibrato-speed and volume-slide amounts are scaled by music.TickStep here.
 * Commands 7 and 8 do nothing.
 */
#include "music/effects.h"

#include <array>

#include "music/module_format.h"
#include "music/module_loader.h"

namespace show {

namespace {

using CommandAction = void (*)(MusicContext&, ChannelState&, uint8_t parameter);

constexpr uint8_t kSlidePeriodDown = 1;
constexpr uint8_t kSlidePeriodUp = 2;
constexpr uint8_t kSlideTonePorta = 3;
constexpr uint16_t kFullVolume = 0x4000;  // 64 in 8.8
constexpr uint8_t kMaxVolume = 64;
constexpr uint8_t kFirstTempo = 0x20;      // below: speed in ticks per row
constexpr uint32_t kTempoRowLength = 192'000;  // 6 ticks x 125 beats a minute x 256, / tempo
constexpr uint8_t kExtendedCommand = 0x0E;

uint8_t high(uint8_t p) { return p >> 4; }
uint8_t low(uint8_t p) { return p & 0x0F; }

// s.sample must already be a valid SampleTable index; it is used unchecked.
const SampleEntry& sampleOf(const MusicContext& show, const ChannelState& s) { return show.music.SampleTable[s.sample]; }

void nothing(MusicContext&, ChannelState&, uint8_t) {}

// Only stores the parameter for later frames.
void arpeggio(MusicContext&, ChannelState& s, uint8_t p) { s.arpeggioParam = p; }

void slideUp(MusicContext& show, ChannelState& s, uint8_t p) {
    s.slideMode = kSlidePeriodDown;
    // Example: p=4 with TickStep 2 gives a slide speed of 8.
    s.slideSpeed = uint32_t{p} * show.music.TickStep;
}

void slideDown(MusicContext& show, ChannelState& s, uint8_t p) {
    s.slideMode = kSlidePeriodUp;
    s.slideSpeed = uint32_t{p} * show.music.TickStep;
}

void tonePortamento(MusicContext& show, ChannelState& s, uint8_t p) {
    auto& music = show.music;
    // The flag has to be read before it is cleared, and only a value of exactly 1 counts.
    const bool rowStartedNote = music.NoteStarted == 1;
    music.NoteStarted = 0;  // the sounding note is not ramped down
    // A parameter of 0 reuses the last speed; the memory is rewritten either way.
    if (p == 0) p = s.tonePortaMemory;
    s.tonePortaMemory = p;
    // The period goes back to the previous note's and the new note becomes the target, so the
    // slide starts from the old pitch.
    s.period = s.previousPeriod;
    s.tonePortaTarget = periodAt(show, sampleOf(show, s).finetune, s.lastNote);
    // The same sample (or none named) keeps playing and slides to the new pitch at its old volume.
    if (rowStartedNote && (music.RowInstrument == 0 || music.RowInstrument == s.previousSample + 1)) {
        // RowInstrument counts from 1 with 0 for none, hence previousSample + 1. Cancelling the
        // pending start and control keeps the voice from restarting, and the written loop bounds
        // are restored.
        s.pendingStart = kNoAddress;
        s.loopStart = s.writtenLoopStart;
        s.end = s.writtenEnd;
        s.pendingControl = kNoControl;
        s.volume = s.savedVolume;
    }
    s.slideMode = kSlideTonePorta;
    s.slideSpeed = uint32_t{p} * music.TickStep;
}

void vibrato(MusicContext& show, ChannelState& s, uint8_t p) {
    if (p == 0) p = s.vibratoMemory;
    s.vibratoMemory = p;
    // Example: p=48h with TickStep 1 gives speed 4 and a depth of 8 x 64 = 512.
    s.vibratoSpeed = static_cast<uint16_t>(high(p) * show.music.TickStep);
    s.vibratoDepthRow = static_cast<uint16_t>(low(p) * 64);
}

void volumeSlide(MusicContext& show, ChannelState& s, uint8_t p) {
    // Any nonzero high nibble wins: 30h gives +3, 05h gives -5, 35h gives +3. The step is then
    // scaled by TickStep.
    const int step = p >= 0x10 ? high(p) : -low(p);
    s.volumeSlide = static_cast<int16_t>(step * show.music.TickStep);
}

void tonePortamentoAndVolumeSlide(MusicContext& show, ChannelState& s, uint8_t p) {
    volumeSlide(show, s, p);
    // Passing 0 makes the slide use the remembered speed.
    tonePortamento(show, s, 0);
}

void vibratoAndVolumeSlide(MusicContext& show, ChannelState& s, uint8_t p) {
    volumeSlide(show, s, p);
    vibrato(show, s, 0);
}

void sampleOffset(MusicContext& show, ChannelState& s, uint8_t p) {
    const SampleEntry& e = sampleOf(show, s);
    // The offset counts in 256-byte units from the sample's start: p=10h with start 1000 gives
    // 5096. An offset past e.end is ignored and leaves the note's own start in place.
    const uint32_t a = uint32_t{p} * 256 + e.start;
    if (a > e.end) return;
    s.pendingStart = a;
    s.pendingControl = e.loopControl;
}

void positionJump(MusicContext& show, ChannelState&, uint8_t p) { show.music.JumpOrder = p > kLastJumpOrder ? 0 : p; }

void setVolume(MusicContext&, ChannelState& s, uint8_t p) {
    // Example: p=70 is clamped to 64, which gives 4000h (kFullVolume).
    s.volume = static_cast<uint16_t>((p > kMaxVolume ? kMaxVolume : p) * 256);
}

void patternBreak(MusicContext& show, ChannelState&, uint8_t p) {
    // The break row is stored as a byte offset into the track: row 10 becomes 30.
    show.music.BreakRow = static_cast<uint16_t>(p > kLastBreakRow ? 0 : p * kRowBytes);
}

void speedOrTempo(MusicContext& show, ChannelState&, uint8_t p) {
    // Below 20h the parameter is a speed: 6 gives 1536. From 20h on it is a tempo: 125 gives
    // 192000 / 125 = 1536, so speed 6 at tempo 125 gives the same row length.
    show.music.RowLength = static_cast<uint16_t>(p < kFirstTempo ? p * 256 : kTempoRowLength / p);
}

void setFinetune(MusicContext& show, ChannelState& s, uint8_t y) {
    // Acts only when the row has a note. It changes the shared SampleTable entry, so later notes
    // of this sample on any channel use the new finetune.
    if (s.rowNote == 0) return;
    show.music.SampleTable[s.sample].finetune = y;
    s.period = periodAt(show, y, s.lastNote);
}

void setPan(MusicContext&, ChannelState& s, uint8_t y) { s.pan = y; }

void fineVolumeUp(MusicContext&, ChannelState& s, uint8_t y) {
    const uint32_t v = s.volume + uint32_t{y} * 256;
    // Example: 3F00h plus y=15 (0F00h) gives 4E00h, which is clamped to 4000h.
    s.volume = static_cast<uint16_t>(v >= kFullVolume ? kFullVolume : v);
}

void fineVolumeDown(MusicContext&, ChannelState& s, uint8_t y) {
    const int32_t v = int32_t{s.volume} - int32_t{y} * 256;
    // Computed signed so that 0200h - 0F00h clamps to 0 instead of wrapping.
    s.volume = static_cast<uint16_t>(v < 0 ? 0 : v);
}

// The count is stored one lower: EE3 stores 2, and a parameter of 0 stores 0.
void patternDelay(MusicContext& show, ChannelState&, uint8_t y) { show.music.PatternDelay = y == 0 ? 0 : y - 1; }

// Indexed by the high nibble; only sub-commands 5, 8, A, B and E act.
constexpr std::array<CommandAction, 16> ExtendedCommands{
    nothing, nothing, nothing,        nothing,        nothing, setFinetune, nothing,      nothing,
    setPan,  nothing, fineVolumeUp, fineVolumeDown, nothing, nothing,     patternDelay, nothing,
};

void extended(MusicContext& show, ChannelState& s, uint8_t p) { ExtendedCommands[high(p)](show, s, low(p)); }

constexpr std::array<CommandAction, 16> EffectCommands{
    arpeggio,     slideUp,   slideDown,    tonePortamento, vibrato,  tonePortamentoAndVolumeSlide,
    vibratoAndVolumeSlide, nothing, nothing, sampleOffset, volumeSlide, positionJump,
    setVolume,    patternBreak, extended,  speedOrTempo,
};
static_assert(EffectCommands[kExtendedCommand] == extended);

}  // namespace

void runEffectCommand(MusicContext& show, ChannelState& s, uint8_t command, uint8_t parameter) {
    // Only the low nibble selects the entry, so command 1Fh acts as Fh.
    EffectCommands[command & 0x0F](show, s, parameter);
}

}  // namespace show
