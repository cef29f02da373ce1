/*
 * Reads an MTM module from an open DOS handle into machine memory and the card. loadModule works
 * in file order: the header (copied whole into HeaderCopy, whose pan bytes resetCard reads),
 * sample records laid end to end in card memory, the order list, then the track block and pattern
 * track tables in allocated paragraphs. It then checks every played reference, skips the comment,
 * probes the card, uploads the samples, resets the card and sets the active voices. A refusal sets
 * PlayerDisabled and closes the file. buildPitchTables fills the tables that periodAt, vibratoAt
 * and frequencyAt read.
 */
#include "music/module_loader.h"

#include <array>
#include <cstring>

#include "kernel/memory.h"
#include "music/card_driver.h"
#include "music/module_format.h"

namespace show {

namespace {

// The sizes match the entry counts below. The period table is 128 paragraphs, which is 2048 bytes
// or 1024 16-bit entries (16 finetunes x 64 notes), and the vibrato table is the same size. The
// frequency table is 16384 bytes, which is 8192 entries.
constexpr uint16_t kPeriodTableParagraphs = 128;
constexpr uint16_t kVibratoTableParagraphs = 128;
constexpr uint16_t kFrequencyTableParagraphs = 1024;
constexpr uint16_t kTrackParagraphs = kTrackBytes / 16;
constexpr uint16_t kPatternTableParagraphs = kPatternTableBytes / 16;
constexpr uint16_t kUploadBufferParagraphs = 4096;
constexpr uint32_t kUploadChunkBytes = 0x10000;
// A 10000h-byte chunk cannot be given as one 16-bit read count, so each chunk is read as two 8000h
// halves.
constexpr uint16_t kUploadHalfBytes = 0x8000;
constexpr uint8_t kSilentSample = 0x80;  // unsigned 8-bit silence; the XOR makes it 0 for the card
constexpr uint8_t kCardTestByteA = 0xAA;
constexpr uint8_t kCardTestByteB = 0x55;
constexpr uint8_t kLoopMinimum = 8;   // a loop end below this means no loop
// Fewer than 14 channels are counted as 14, both for the frequency table scale and for the
// active-voices register.
constexpr uint32_t kMinActiveVoices = 14;
constexpr uint8_t kSeekFromCurrent = 1;

// The program's own 128-byte buffer in its prefix (the default transfer area at offset 80h):
// room for the header, one sample record or the order list.
constexpr uint16_t kSmallBufferOffset = 0x80;

constexpr uint32_t kPitchNotes = 64;
constexpr uint32_t kFinetunes = 16;
constexpr uint32_t kVibratoDepths = 16;
constexpr uint32_t kVibratoPositions = 64;
constexpr uint32_t kFrequencyEntries = 8192;

// Period of note 0 for each finetune: 1712 x 2^(-f/180), rounded.
constexpr std::array<uint16_t, kFinetunes> FinetuneBase{1712, 1705, 1699, 1692, 1686, 1679, 1673, 1666,
                                                         1660, 1654, 1647, 1641, 1635, 1628, 1622, 1616};
// The first quarter and the peak of 255 x sin(2 pi p / 64); the rest follows by symmetry.
constexpr std::array<int16_t, 17> VibratoSineQuarter{0,   25,  50,  74,  98,  120, 142, 162, 180,
                                                     197, 212, 225, 236, 244, 250, 254, 255};
constexpr uint32_t kSemitoneUp = 0xF1A1BF38;  // 2^(-1/12) in 0.32 fixed point
constexpr uint32_t kPeriodFractionBits = 18;
constexpr uint32_t kFrequencyScale = 97'064'579;  // x channels, then / index >> 12
constexpr uint32_t kFrequencyShift = 12;

// p must be 0 to 63. p=20 mirrors to entry 12 (236); p=40 takes entry 8 negated (-180).
int16_t vibratoSine(uint32_t p) {
    const uint32_t q = p % 32;
    const int16_t magnitude = VibratoSineQuarter[q <= 16 ? q : 32 - q];
    return p < 32 ? magnitude : static_cast<int16_t>(-magnitude);
}

void store16(uint8_t* block, uint32_t entry, uint16_t value) {
    block[entry * 2] = static_cast<uint8_t>(value);
    block[entry * 2 + 1] = static_cast<uint8_t>(value >> 8);
}

uint16_t load16(const uint8_t* block, uint32_t entry) {
    return static_cast<uint16_t>(block[entry * 2] | block[entry * 2 + 1] << 8);
}

class ModuleFile {
public:
    ModuleFile(MusicContext& show, uint16_t handle)
        : show_(show), handle_(handle), smallBufferSegment_(show.machine.dos().pspSegment()) {}

    // Results of DOS reads are not looked at: a short read leaves the rest as it was.
    void read(uint16_t count, uint16_t segment, uint16_t offset) {
        show_.machine.dos().read(handle_, count, segment, offset);
    }
    template <typename Record>
    Record readRecord() {
        static_assert(sizeof(Record) <= kOrderListBytes);
        uint8_t* buffer = show_.machine.memory().ram(smallBufferSegment_) + kSmallBufferOffset;
        // Zeroing first means a short read leaves zeros rather than the previous record's bytes.
        std::memset(buffer, 0, sizeof(Record));
        read(sizeof(Record), smallBufferSegment_, kSmallBufferOffset);
        return recordFrom<Record>(buffer);
    }
    // Seeks relative to the current position, which moves past the comment without reading it.
    void skip(uint16_t count) { show_.machine.dos().seek(handle_, kSeekFromCurrent, count); }
    void close() { show_.machine.dos().close(handle_); }

private:
    MusicContext& show_;
    uint16_t handle_;
    uint16_t smallBufferSegment_;
};

// Marks the module unplayable and closes the handle; each caller returns right after.
void refuse(MusicContext& show, ModuleFile& file) {
    show.music.PlayerDisabled = 1;
    file.close();
}

uint16_t trackNumber(const MusicContext& show, uint32_t pattern, uint32_t channel) {
    const uint8_t* tables = show.machine.memory().ram(show.music.PatternTrackTableSegment);
    // Entry pattern x 32 + channel: pattern 2, channel 3 is entry 67.
    return load16(tables, pattern * kMaxChannels + channel);
}

// The player reads the orders up to LastOrder and the channels' track numbers: all must name
// stored data.
bool everyPlayedReferenceIsStored(const MusicContext& show) {
    // Repeats findModuleDamage's reference checks on the data as loaded, since loadModule reads
    // the file directly and calls only findHeaderDamage.
    const auto& music = show.music;
    for (uint32_t order = 0; order <= music.LastOrder; ++order)
        if (music.OrderList[order] > music.LastPattern) return false;
    for (uint32_t p = 0; p <= music.LastPattern; ++p)
        for (uint32_t c = 0; c < music.ChannelCount; ++c)
            if (trackNumber(show, p, c) > music.TrackCount) return false;
    return true;
}

void uploadSamples(MusicContext& show, ModuleFile& file) {
    const uint16_t buffer = allocParagraphs(show, kUploadBufferParagraphs);
    uint8_t* bytes = show.machine.memory().ram(buffer);
    // Example: a SampleMemoryEnd of 100000 gives lastChunk 1, so two chunks and 131072 bytes are
    // written. Bytes past the sample data keep 80h, which reaches the card as 0.
    const uint32_t lastChunk = show.music.SampleMemoryEnd / kUploadChunkBytes;
    for (uint32_t chunk = 0; chunk <= lastChunk; ++chunk) {
        // The buffer is filled before reading, so a short read leaves silence instead of an
        // earlier chunk's data.
        std::memset(bytes, kSilentSample, kUploadChunkBytes);
        file.read(kUploadHalfBytes, buffer, 0);
        file.read(kUploadHalfBytes, buffer, kUploadHalfBytes);
        for (uint32_t i = 0; i < kUploadChunkBytes; ++i)
            writeCardMemory(show, chunk * kUploadChunkBytes + i, bytes[i] ^ kSilentSample);
    }
    freeParagraphs(show, buffer);
}

}  // namespace

void buildPitchTables(MusicContext& show) {
    auto& music = show.music;
    auto& memory = show.machine.memory();

    music.VibratoTableSegment = allocParagraphs(show, kVibratoTableParagraphs);
    uint8_t* vibrato = memory.ram(music.VibratoTableSegment);
    // Entry d x 64 + p holds sine x d >> 6. Depth 15 at p=16 gives 255 x 15 = 3825, which becomes
    // 59, and p=48 gives -59. The value is stored as two's complement and read back signed by
    // vibratoAt.
    for (uint32_t d = 0; d < kVibratoDepths; ++d)
        for (uint32_t p = 0; p < kVibratoPositions; ++p)
            store16(vibrato, d * kVibratoPositions + p,
                    static_cast<uint16_t>((vibratoSine(p) * static_cast<int32_t>(d)) >> 6));

    music.FrequencyTableSegment = allocParagraphs(show, kFrequencyTableParagraphs);
    uint8_t* frequency = memory.ram(music.FrequencyTableSegment);
    const uint32_t voices = music.ChannelCount > kMinActiveVoices ? music.ChannelCount : kMinActiveVoices;
    // At most 32 x 97,064,579 = 3,106,066,528, which still fits in 32 bits.
    const uint32_t scale = voices * kFrequencyScale;
    // Entry 0 is 0 so that nothing divides by zero. Entry i is (scale / i) >> 12, so values fall
    // as the index grows.
    store16(frequency, 0, 0);
    for (uint32_t i = 1; i < kFrequencyEntries; ++i)
        store16(frequency, i, static_cast<uint16_t>((scale / i) >> kFrequencyShift));

    // This segment is not allocated here; loadModule allocates it before the call.
    uint8_t* period = memory.ram(music.PeriodTableSegment);
    for (uint32_t f = 0; f < kFinetunes; ++f) {
        // The period is held with 18 fraction bits plus half a unit so that truncation rounds.
        // 1712 << 18 still fits in 32 bits.
        uint32_t v = (uint32_t{FinetuneBase[f]} << kPeriodFractionBits) + (1u << (kPeriodFractionBits - 1));
        for (uint32_t n = 0; n < kPitchNotes; ++n) {
            store16(period, f * kPitchNotes + n, static_cast<uint16_t>(v >> kPeriodFractionBits));
            // Each step multiplies by a 0.32 factor, so note 12 of finetune 0 comes out near 856,
            // half of 1712.
            v = static_cast<uint32_t>((uint64_t{v} * kSemitoneUp) >> 32);
        }
    }
}

uint16_t periodAt(const MusicContext& show, uint8_t finetune, uint8_t note) {
    // The entry is finetune x 64 + note; finetune 0 to 15 and note 0 to 63 keep it inside the
    // table.
    return load16(show.machine.memory().ram(show.music.PeriodTableSegment), finetune * kPitchNotes + note);
}

int16_t vibratoAt(const MusicContext& show, uint16_t entry) {
    return static_cast<int16_t>(load16(show.machine.memory().ram(show.music.VibratoTableSegment), entry));
}

uint16_t frequencyAt(const MusicContext& show, uint16_t index) {
    return load16(show.machine.memory().ram(show.music.FrequencyTableSegment), index);
}

void loadModule(MusicContext& show, uint16_t handle) {
    auto& music = show.music;
    ModuleFile file(show, handle);
    // Cleared first so that the refusal paths are the only ones that set it.
    music.PlayerDisabled = 0;

    const auto header = file.readRecord<MtmHeader>();
    std::memcpy(music.HeaderCopy.data(), &header, sizeof(header));
    // A bad signature, and counts the player's tables cannot hold, stop here with nothing taken.
    if (findHeaderDamage(header)) return refuse(show, file);
    music.LastOrder = header.LastOrder;
    music.ChannelCount = header.ChannelCount;
    music.LastPattern = header.lastPattern;
    music.TrackCount = header.trackCount;

    // Must come before buildPitchTables, which writes the period table into this segment.
    music.PeriodTableSegment = allocParagraphs(show, kPeriodTableParagraphs);
    buildPitchTables(show);

    music.SampleMemoryEnd = 0;
    for (uint32_t n = 0; n < header.sampleCount; ++n) {
        const auto record = file.readRecord<MtmSampleRecord>();
        SampleEntry& e = music.SampleTable[n];
        // Samples are packed end to end: lengths 1000 and 500 give spans [0, 1000) and [1000,
        // 1500). A loop end of 800 on the first sample moves its end to 800 and makes it loop.
        e.start = music.SampleMemoryEnd;
        music.SampleMemoryEnd += record.length;
        e.end = music.SampleMemoryEnd;
        e.loopControl = kVoicePlayOnce;
        e.loopStart = e.start + record.loopStart;
        if (record.loopEnd >= kLoopMinimum) {
            e.end = e.start + record.loopEnd;
            e.loopControl = kVoiceLoop;
        }
        // Keeping the low nibble only makes the finetune pick one of the 16 period rows.
        e.finetune = record.finetune & 0x0F;
        e.defaultVolume = record.defaultVolume;
        // Lengths are 32-bit: a total that wrapped is as damaged as one past the card's memory.
        if (music.SampleMemoryEnd < e.start || music.SampleMemoryEnd >= kCardMemoryBytes) return refuse(show, file);
    }

    // The 128 bytes fill the prefix buffer from 80h to FFh.
    file.read(kOrderListBytes, show.machine.dos().pspSegment(), kSmallBufferOffset);
    std::memcpy(music.OrderList.data(), show.machine.memory().ram(show.machine.dos().pspSegment()) + kSmallBufferOffset,
                kOrderListBytes);

    // trackCount is at most 5461, which keeps trackCount x 12 within 16 bits.
    music.TrackBlockSegment = allocParagraphs(show, static_cast<uint16_t>(header.trackCount * kTrackParagraphs));
    for (uint32_t k = 1; k <= header.trackCount; ++k)
        file.read(kTrackBytes, static_cast<uint16_t>(music.TrackBlockSegment + (k - 1) * kTrackParagraphs), 0);

    const uint32_t patterns = header.lastPattern + 1u;
    music.PatternTrackTableSegment = allocParagraphs(show, static_cast<uint16_t>(patterns * kPatternTableParagraphs));
    for (uint32_t p = 0; p < patterns; ++p)
        file.read(kPatternTableBytes, static_cast<uint16_t>(music.PatternTrackTableSegment + p * kPatternTableParagraphs),
                  0);
    // The references are checked only after the tables are in memory, since the check reads them
    // from there.
    if (!everyPlayedReferenceIsStored(show)) return refuse(show, file);

    file.skip(header.commentLength);

    // The probe is at SampleMemoryEnd, the first byte past the samples. Both patterns must read
    // back, or sound stays off from here on; the upload and reset below then write nothing.
    if (!testCardMemory(show, music.SampleMemoryEnd, kCardTestByteA) ||
        !testCardMemory(show, music.SampleMemoryEnd, kCardTestByteB))
        disableSound(show);

    uploadSamples(show, file);
    // The reset comes after the upload and takes each voice's pan from HeaderCopy.
    resetCard(show);
    const uint32_t voices = music.ChannelCount > kMinActiveVoices ? music.ChannelCount : kMinActiveVoices;
    // Example: 4 channels are counted as 14, giving CDh; 32 channels give DFh.
    writeReg8(show, kRegActiveVoices, static_cast<uint8_t>(kActiveVoicesBase + voices - 1));
    file.close();
}

}  // namespace show
