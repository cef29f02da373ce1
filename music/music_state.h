#pragma once
// State of the music subsystem: the card driver, the loaded module and the player.
#include <array>
#include <cstdint>

namespace show {

// Port values of the sound card selection.
constexpr uint16_t kGusPortNoSound = 0x200;
constexpr uint16_t kGusPortDetect = 0x270;

// The module header: 66 bytes, the pan position of voice v at byte 34 + v.
constexpr uint32_t kModuleHeaderBytes = 66;
constexpr uint32_t kHeaderPanOffset = 34;

constexpr uint32_t kSampleTableEntries = 31;
constexpr uint32_t kOrderListEntries = 128;
constexpr uint32_t kChannelStates = 32;
constexpr uint16_t kDefaultRowLength = 0x0600;  // 6 ticks, 8.8 fixed point
constexpr uint16_t kNoPosition = 0xFFFF;        // no break or jump pending
constexpr uint32_t kNoAddress = 0xFFFFFFFF;     // no restart pending / never sent
constexpr uint8_t kNoControl = 0xFF;            // no voice start pending
constexpr uint8_t kNoPan = 0xFF;                // pan never set by command

// One loaded sample: card addresses (20 bits used) and what a note start needs.
struct SampleEntry {
    uint32_t start = 0;
    uint32_t end = 0;
    uint32_t loopStart = 0;
    uint8_t loopControl = 0;
    uint8_t finetune = 0;
    uint8_t defaultVolume = 0;
};

// One channel of the player; volumes, slides and vibrato in 8.8 fixed point.
struct ChannelState {
    uint16_t period = 0;
    uint16_t previousPeriod = 0;
    uint16_t lastFrequencyIndex = 0;
    int16_t vibratoOffset = 0;
    uint16_t volume = 0;
    uint16_t savedVolume = 0;
    uint16_t writtenVolume = 0;
    uint8_t sample = 0;
    uint8_t previousSample = 0;
    uint8_t lastNote = 0;
    uint8_t rowNote = 0;
    uint32_t pendingStart = kNoAddress;
    uint32_t loopStart = kNoAddress;
    uint32_t writtenLoopStart = kNoAddress;
    uint32_t end = kNoAddress;
    uint32_t writtenEnd = kNoAddress;
    uint8_t pendingControl = kNoControl;
    uint8_t pan = kNoPan;
    uint8_t writtenPan = kNoPan;
    uint8_t arpeggioParam = 0;
    uint8_t slideMode = 0;
    uint32_t slideSpeed = 0;
    uint32_t slideFraction = 0;
    uint16_t tonePortaTarget = 0;
    uint8_t tonePortaMemory = 0;
    uint8_t vibratoMemory = 0;
    uint16_t vibratoPosition = 0;
    uint16_t vibratoSpeed = 0;
    uint16_t vibratoDepthRow = 0;
    int16_t volumeSlide = 0;
};

struct MusicState {
    // Card driver: the card's base port, from ULTRASND, the set-up screen or the probe.
    uint16_t GusPort = kGusPortDetect;
    // Card driver: entered by disableSound and kept until the program ends.
    bool SoundOff = false;

    // Module loader: the header copy, all zero until a module is loaded.
    std::array<uint8_t, kModuleHeaderBytes> HeaderCopy{};

    // Module loader: what the player reads at run time.
    uint8_t PlayerDisabled = 0;
    uint8_t LastOrder = 0;
    uint8_t ChannelCount = 0;
    uint8_t LastPattern = 0;
    uint16_t TrackCount = 0;
    std::array<SampleEntry, kSampleTableEntries> SampleTable{};
    std::array<uint8_t, kOrderListEntries> OrderList{};
    uint32_t SampleMemoryEnd = 0;
    // Segments of the blocks taken from DOS; 0 while not taken.
    uint16_t PeriodTableSegment = 0;     // 16 finetune rows x 64 notes, 16-bit periods
    uint16_t VibratoTableSegment = 0;    // 16 depth rows x 64 positions, signed 16-bit
    uint16_t FrequencyTableSegment = 0;  // 8,192 GF1 frequency control values
    uint16_t TrackBlockSegment = 0;      // track k (from 1) in the 12 paragraphs at (k - 1) x 12
    uint16_t PatternTrackTableSegment = 0;  // pattern p's 32 track numbers at p x 64 bytes

    // Player position and volume, shared with the foreground.
    uint16_t TickStep = 0;
    uint8_t MasterVolume = 64;
    uint16_t OrderPosition = 0;
    uint16_t RowOffset = 0;

    // Player tick.
    uint16_t TickAccumulator = 0;
    uint16_t RowLength = kDefaultRowLength;
    uint8_t PatternDelay = 0;
    uint8_t NewRow = 0;
    uint8_t NoteStarted = 0;
    uint8_t RowInstrument = 0;  // instrument number of the current channel's row, for tone portamento
    uint16_t BreakRow = kNoPosition;
    uint16_t JumpOrder = kNoPosition;
    uint16_t ArpeggioPhase = 0;
    uint16_t LastWholeTick = 0;
    uint8_t LastMasterVolume = 0;
    std::array<ChannelState, kChannelStates> Channels{};
};

}  // namespace show
