/*
 * Plays the module one step per frame clock interrupt and lets the foreground wait on the song
 * position. playerTick adds TickStep to an 8.8 tick accumulator. Each time a row length is
 * reached, it either counts down a pattern delay or starts a new row. For each channel it first
 * sends the card what the previous call computed, then reads the track row on a new row, then
 * advances the per-frame effects. The song position moves only after every channel has read the
 * same row. The wait functions poll OrderPosition and RowOffset between interrupts.
 */
#include "music/player.h"

#include "music/card_driver.h"
#include "music/effects.h"
#include "music/module_format.h"
#include "music/module_loader.h"

namespace show {

namespace {

constexpr uint16_t kHighestFrequencyIndex = 0x1AC0;  // 4 x period 1712
constexpr uint16_t kHighestPeriod = 1712;
constexpr uint16_t kFullVolume = 0x4000;
constexpr uint16_t kForceVolumeSend = 0x4001;  // never equals a volume, so the next call sends
constexpr uint8_t kNoteFadeVolume = 0x40;       // old note fades here in the frame before a restart
constexpr uint8_t kFullMasterVolume = 64;
constexpr uint8_t kHighestNote = 63;
constexpr uint16_t kVibratoPositionMask = 0x3F;
constexpr uint16_t kWholeTickMask = 0xFF00;

// The card takes a 20-bit address in two 16-bit registers, low register first.
void writeAddress(MusicContext& show, uint8_t highRegister, uint8_t lowRegister, uint32_t address) {
    // The low 7 address bits go to bits 9 to 15 of the low register, and bits 7 up go to the high
    // register. For address 0x12345 that is 0x8A00 low and 0x0246 high.
    writeReg16(show, lowRegister, static_cast<uint16_t>(address << 9));
    writeReg16(show, highRegister, static_cast<uint16_t>(address >> 7));
}

// First in a call: what the previous call computed goes to the card, changed values only.
void sendChannel(MusicContext& show, ChannelState& s) {
    auto& music = show.music;
    // A pending start stops the voice before its position and loop addresses are rewritten below.
    // The new control byte is only written at the end.
    if (s.pendingControl != kNoControl) {
        writeReg8(show, kRegVoiceControl, kVoiceStop);
        cardDelay(show);
        writeReg8(show, kRegVoiceControl, kVoiceStop);
    }

    // The index is four steps per period unit plus the signed vibrato offset, so period 428 with
    // offset −20 gives 1692. A negative sum has bit 15 set and clamps to 0. Anything from 0x1AC0
    // up is held there.
    uint16_t index = static_cast<uint16_t>(s.period * 4 + s.vibratoOffset);
    if (index & 0x8000) index = 0;
    else if (index >= kHighestFrequencyIndex) index = kHighestFrequencyIndex;
    if (index != s.lastFrequencyIndex) {
        s.lastFrequencyIndex = index;
        writeReg16(show, kRegFrequency, frequencyAt(show, index));
    }
    s.previousPeriod = s.period;

    // Only the whole part of the 8.8 volume counts. advanceEffects has clamped volume to 0x4000
    // before any send, so level is at most 64 and stays inside VolumeTable. Volume 0x2000 at
    // master 32 gives 32 × 32 / 64 = 16, sent as 0xC3. LastMasterVolume is updated only after the
    // channel loop, so a master change resends every channel.
    const uint16_t v = s.volume & 0xFF00;
    if (music.MasterVolume != music.LastMasterVolume || v != s.writtenVolume) {
        const uint32_t level = music.MasterVolume >= kFullMasterVolume ? v / 256u
                                                                        : (v / 256u) * music.MasterVolume / 64u;
        s.writtenVolume = v;
        rampVolume(show, VolumeTable[level]);
    }

    // The start address is sent once and then cleared. Loop and end are compared with the last
    // value written, so they go out only when a note's sample changes them.
    if (s.pendingStart != kNoAddress) {
        const uint32_t a = s.pendingStart;
        s.pendingStart = kNoAddress;
        writeAddress(show, kRegAddressHigh, kRegAddressLow, a);
    }
    if (s.loopStart != s.writtenLoopStart) {
        s.writtenLoopStart = s.loopStart;
        writeAddress(show, kRegStartHigh, kRegStartLow, s.loopStart);
    }
    if (s.end != s.writtenEnd) {
        s.writtenEnd = s.end;
        writeAddress(show, kRegEndHigh, kRegEndLow, s.end);
    }
    if (s.pan != s.writtenPan) {
        s.writtenPan = s.pan;
        writeReg8(show, kRegPan, s.pan);
    }
    // The control byte taken from the sample's loop control is written after all addresses and the
    // pan are in place.
    if (s.pendingControl != kNoControl) {
        writeReg8(show, kRegVoiceControl, s.pendingControl);
        s.pendingControl = kNoControl;
    }
}

// The track channel `channel` plays in the current order; 0 is an empty track. An order entry
// beyond the stored patterns (reachable only by a jump past LastOrder) plays as empty.
uint16_t currentTrack(const MusicContext& show, uint32_t channel) {
    const auto& music = show.music;
    const uint8_t pattern = music.OrderList[music.OrderPosition];
    if (pattern > music.LastPattern) return 0;
    const uint8_t* tables = show.machine.memory().ram(music.PatternTrackTableSegment);
    // Each pattern holds kMaxChannels 16-bit little-endian track numbers. Pattern 2, channel 3
    // reads the two bytes at (2 × kMaxChannels + 3) × 2.
    const uint32_t at = (pattern * kMaxChannels + channel) * 2;
    return static_cast<uint16_t>(tables[at] | tables[at + 1] << 8);
}

// On a row's first frame: the channel reads its row, starts its note and runs the row's command.
void startRow(MusicContext& show, ChannelState& s, uint32_t channel) {
    auto& music = show.music;
    // Every row clears the effect values, so an effect lasts only for rows that repeat its
    // command. slideMode stays, but with slideSpeed 0 it moves nothing.
    music.ArpeggioPhase = 1;
    s.arpeggioParam = 0;
    s.slideSpeed = 0;
    s.vibratoSpeed = 0;
    s.vibratoDepthRow = 0;
    s.volumeSlide = 0;

    const uint16_t track = currentTrack(show, channel);
    if (track == 0) return;
    // The loader refuses modules that name unstored tracks, and RowOffset stays below 192.
    const uint8_t* row = show.machine.memory().ram(music.TrackBlockSegment) + (track - 1u) * kTrackBytes +
                         music.RowOffset;
    // A row is three bytes: six note bits, then an instrument split over bit 0 of the first byte
    // and the high nibble of the second, then the command and the parameter. Bytes 61h 3Ah 05h
    // give note 24, instrument 19, command Ah, parameter 5.
    const uint8_t note = row[0] >> 2;
    const uint8_t instrument = static_cast<uint8_t>((row[0] & 1) << 4 | row[1] >> 4);
    const uint8_t command = row[1] & 0x0F;
    const uint8_t parameter = row[2];
    music.RowInstrument = instrument;

    s.rowNote = note;
    // An instrument alone starts a note only if the channel has had a note before, and it replays
    // that note. A note without an instrument keeps the channel's sample.
    bool starts = note != 0 || instrument != 0;
    if (starts) {
        if (note != 0) {
            s.lastNote = note;
        } else {
            s.rowNote = s.lastNote;  // an instrument alone restarts the last note
            starts = s.lastNote != 0;
        }
    }
    if (starts) {
        if (s.sample != 0) s.previousSample = s.sample;
        s.savedVolume = s.volume;
        // The instrument has five bits, so instrument − 1 runs 0 to 30, inside the 31-entry table.
        if (instrument != 0) s.sample = instrument - 1;
        const SampleEntry& e = music.SampleTable[s.sample];
        s.period = periodAt(show, e.finetune, s.lastNote);
        s.pendingStart = e.start;
        s.end = e.end;
        s.loopStart = e.loopStart;
        s.pendingControl = e.loopControl;
        s.volume = static_cast<uint16_t>(e.defaultVolume * 256);
        // advanceEffects fades the old note in this call. The new note starts in the next call,
        // when sendChannel sends the pending start.
        music.NoteStarted = 1;
    }
    runEffectCommand(show, s, command, parameter);
}

// Every call: the effects that act on every frame of the row.
void advanceEffects(MusicContext& show, ChannelState& s) {
    auto& music = show.music;
    if (s.arpeggioParam != 0) {
        // Phase 1 adds the parameter's high nibble, phase 2 its low nibble, phase 0 nothing.
        // Parameter 37h on note 60 gives 63, then 67 clamped to 63, then 60.
        const uint8_t offset = music.ArpeggioPhase == 1   ? s.arpeggioParam >> 4
                               : music.ArpeggioPhase == 2 ? s.arpeggioParam & 0x0F
                                                          : 0;
        // Above the table's last column the arpeggio stays on the highest note.
        const uint32_t column = s.lastNote + offset;
        s.period = periodAt(show, music.SampleTable[s.sample].finetune,
                            static_cast<uint8_t>(column > kHighestNote ? kHighestNote : column));
    }

    // Slides carry an 8-bit fraction between calls. Speed 180h on fraction 80h gives 200h, a whole
    // step of 2 and fraction 0. Modes other than 1 to 3 move nothing.
    const uint32_t a = s.slideFraction + s.slideSpeed;
    const uint16_t whole = static_cast<uint16_t>(a >> 8);
    switch (s.slideMode) {
    case 1:
        s.period = static_cast<uint16_t>(s.period - whole);
        break;
    case 2:
        s.period = static_cast<uint16_t>(s.period + whole);
        break;
    case 3: {
        const uint16_t target = s.tonePortaTarget;
        // When a step would overshoot, tone portamento lands exactly on its target. Upward moves
        // are also capped at period 1712.
        if (s.period < target) {
            uint16_t p = static_cast<uint16_t>(s.period + whole);
            if (p >= kHighestPeriod) p = kHighestPeriod;
            if (p >= target) p = target;
            s.period = p;
        } else if (s.period > target) {
            uint16_t p = static_cast<uint16_t>(s.period - whole);
            if (p & 0x8000) p = 0;
            if (p <= target) p = target;
            s.period = p;
        }
        break;
    }
    default:
        break;
    }
    s.slideFraction = a & 0xFF;

    // The whole part of the 8.8 position, masked to 0 to 63, indexes the table row that
    // vibratoDepthRow selects.
    s.vibratoPosition = static_cast<uint16_t>(s.vibratoPosition + s.vibratoSpeed);
    s.vibratoOffset =
        vibratoAt(show, static_cast<uint16_t>(((s.vibratoPosition >> 8) & kVibratoPositionMask) + s.vibratoDepthRow));

    // 100h plus −200h wraps to FF00h; bit 15 is set, so volume becomes 0.
    uint16_t v = static_cast<uint16_t>(s.volume + s.volumeSlide);
    if (v & 0x8000) v = 0;
    else if (v >= kFullVolume) v = kFullVolume;
    s.volume = v;

    if (music.NoteStarted == 1) {
        // No volume equals kForceVolumeSend, so the next sendChannel sends the new note's volume
        // even when it matches the old one.
        s.writtenVolume = kForceVolumeSend;
        rampVolume(show, kNoteFadeVolume);
    }
}

void advanceOrder(MusicState& music) {
    ++music.OrderPosition;
    if (music.OrderPosition > music.LastOrder) music.OrderPosition = 0;
}

// Last in a call: the song position moves at the end of a call that started a row.
void movePosition(MusicState& music) {
    // A jump beats a break pending in the same row. A jump starts its order at row 0; a break
    // starts the next order at BreakRow.
    if (music.JumpOrder != kNoPosition) {
        music.RowOffset = 0;
        music.OrderPosition = music.JumpOrder;
        music.JumpOrder = kNoPosition;
    } else if (music.BreakRow != kNoPosition) {
        music.RowOffset = music.BreakRow;
        music.BreakRow = kNoPosition;
        advanceOrder(music);
    } else {
        music.RowOffset = static_cast<uint16_t>(music.RowOffset + kRowBytes);
        if (music.RowOffset == kTrackBytes) {
            music.RowOffset = 0;
            advanceOrder(music);
        }
    }
}

}  // namespace

void installMusicHooks(MusicContext& show) {
    show.kernel.onFrame = [&show] { playerTick(show); };
    show.kernel.onShutDown = [&show] { resetCard(show); };
}

void playerTick(MusicContext& show) {
    auto& music = show.music;
    if (music.PlayerDisabled != 0) return;

    music.NewRow = 0;
    // With TickStep 183 and the default RowLength 600h, a row starts every 8 or 9 frames. The
    // remainder stays in the accumulator, so the average rate holds.
    music.TickAccumulator = static_cast<uint16_t>(music.TickAccumulator + music.TickStep);
    if (music.TickAccumulator >= music.RowLength) {
        if (music.PatternDelay != 0) --music.PatternDelay;
        else music.NewRow = 1;
        music.TickAccumulator = static_cast<uint16_t>(music.TickAccumulator - music.RowLength);
    }

    for (uint32_t c = 0; c < music.ChannelCount; ++c) {
        ChannelState& s = music.Channels[c];
        selectVoice(show, static_cast<uint8_t>(c));
        // Cleared before each channel, so it reflects only that channel's startRow.
        music.NoteStarted = 0;
        sendChannel(show, s);
        if (music.NewRow == 1) startRow(show, s, c);
        advanceEffects(show, s);
    }

    music.LastMasterVolume = music.MasterVolume;
    if (music.NewRow == 1) movePosition(music);

    // The phase steps each time the whole tick count changes, cycling through 0, 1 and 2.
    const uint16_t wholeTick = music.TickAccumulator & kWholeTickMask;
    if (wholeTick != music.LastWholeTick) {
        music.LastWholeTick = wholeTick;
        music.ArpeggioPhase = static_cast<uint16_t>((music.ArpeggioPhase + 1) % 3);
    }
}

uint16_t readOrderPosition(MusicContext& show) {
    show.machine.spin();
    return show.music.OrderPosition;
}

namespace {

// One read as readOrderPosition does it, then one read after each interrupt until `done` holds.
template <typename Done>
void pollMusic(MusicContext& show, Done done) {
    show.machine.spin();
    while (!done(show.music)) show.machine.spinUntilInterrupt();
}

}  // namespace

// Returns the order seen, which may already be past atLeast.
uint16_t waitOrderPosition(MusicContext& show, uint16_t atLeast) {
    pollMusic(show, [atLeast](const MusicState& music) { return music.OrderPosition >= atLeast; });
    return show.music.OrderPosition;
}

uint16_t waitRowOffset(MusicContext& show, uint16_t atLeast) {
    pollMusic(show, [atLeast](const MusicState& music) { return music.RowOffset >= atLeast; });
    return show.music.RowOffset;
}

void waitPatternStart(MusicContext& show) {
    pollMusic(show, [](const MusicState& music) { return music.RowOffset == 0; });
}

}  // namespace show
