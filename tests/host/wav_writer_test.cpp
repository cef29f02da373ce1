/*
 * Writes audio blocks through WavWriter and reads the file back by hand from its fixed 44-byte
 * header. The checks cover 16-bit stereo output and a file rate taken from the first block that is
 * not silence. Earlier silence is rewritten at that rate with its duration kept, and later blocks
 * at other rates are held onto it. Other tests check that a target which cannot be written throws
 * before anything is created, and that an unfinished writer leaves an existing file and the folder
 * untouched.
 */
#include "host/wav_writer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "tests/support/test_show.h"

namespace host {
namespace {

using machine::AudioBlock;
using machine::kPicosecondsPerSecond;
using machine::Picoseconds;

// The header fields readWav decodes, plus the interleaved left and right samples.
struct Wav {
    uint16_t format = 0;
    uint16_t channels = 0;
    uint32_t rateHz = 0;
    uint16_t bitsPerSample = 0;
    std::vector<int16_t> samples;
};

// Little-endian read, built from the highest byte down; the bytes 0x44, 0xAC, 0x00, 0x00 give
// 44,100.
uint32_t le(const std::vector<uint8_t>& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + static_cast<size_t>(i)];
    return v;
}

Wav readWav(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Wav wav;
    EXPECT_GE(b.size(), 44u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    // The RIFF size counts everything after its own 8 bytes.
    EXPECT_EQ(le(b, 4, 4), b.size() - 8);
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    wav.format = static_cast<uint16_t>(le(b, 20, 2));
    wav.channels = static_cast<uint16_t>(le(b, 22, 2));
    wav.rateHz = le(b, 24, 4);
    // The byte rate must be four bytes a frame: two channels of two bytes.
    EXPECT_EQ(le(b, 28, 4), wav.rateHz * 4);
    wav.bitsPerSample = static_cast<uint16_t>(le(b, 34, 2));
    EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
    EXPECT_EQ(le(b, 40, 4), b.size() - 44);
    // A trailing odd byte, if any, is not read as a sample.
    for (size_t i = 44; i + 1 < b.size(); i += 2) wav.samples.push_back(static_cast<int16_t>(le(b, i, 2)));
    return wav;
}

// A block of identical frames, left and right interleaved.
AudioBlock block(Picoseconds start, uint32_t rateHz, size_t frames, int16_t left, int16_t right) {
    AudioBlock b{start, rateHz, {}};
    for (size_t i = 0; i < frames; ++i) {
        b.samples.push_back(left);
        b.samples.push_back(right);
    }
    return b;
}

Picoseconds seconds(double s) { return static_cast<Picoseconds>(s * kPicosecondsPerSecond); }

TEST(WavWriter, WritesSixteenBitStereoAtTheCardsRate) {
    testing_support::ScratchFolder folder;
    const auto path = folder.path() / "out.wav";
    WavWriter wav(path);
    AudioBlock a = block(0, 44'100, 3, 1000, -1000);
    a.samples[2] = -32768;
    a.samples[5] = 32767;
    wav.write(a);
    // Three frames at 44,100 Hz end at 68,027,210.88 ps, and the next block starts at 68,027,211,
    // a fraction of a picosecond later. It must follow straight on with no silent frame inserted.
    wav.write(block(3 * kPicosecondsPerSecond / 44'100 + 1, 44'100, 2, 5, 6));
    wav.finish();
    const Wav read = readWav(path);
    EXPECT_EQ(read.format, 1);
    EXPECT_EQ(read.channels, 2);
    EXPECT_EQ(read.bitsPerSample, 16);
    EXPECT_EQ(read.rateHz, 44'100u);
    // The extremes −32,768 and 32,767 come back as they went in.
    EXPECT_EQ(read.samples, (std::vector<int16_t>{1000, -1000, -32768, -1000, 1000, 32767, 5, 6, 5, 6}));
}

TEST(WavWriter, SilenceAtAnotherRateBeforeTheMusicKeepsItsDuration) {
    testing_support::ScratchFolder folder;
    const auto path = folder.path() / "out.wav";
    WavWriter wav(path);
    wav.write(block(0, 44'100, 4'410, 0, 0));                       // 0.1 s at power-on
    wav.write(block(seconds(0.1), 19'294, 19'294, 0, 0));          // 1 s after a card reset
    wav.write(block(seconds(1.1), 38'588, 38'588 / 2, 300, -300));  // the music's rate
    wav.finish();
    const Wav read = readWav(path);
    // Silent blocks do not fix the rate; the file takes the rate of the first block with sound.
    EXPECT_EQ(read.rateHz, 38'588u);
    // The 1.1 s of silence becomes 1.1 × 38,588 = 42,446.8 frames, rounded to 42,447.
    const size_t leading = static_cast<size_t>(1.1 * 38'588 + 0.5);
    ASSERT_EQ(read.samples.size(), 2 * (leading + 38'588 / 2));
    // The last leading frame is still silence and the next frame is the music's first.
    EXPECT_EQ(read.samples[2 * leading - 2], 0);
    EXPECT_EQ(read.samples[2 * leading], 300);
    EXPECT_EQ(read.samples.back(), -300);
}

TEST(WavWriter, LaterStretchAtAnotherRateIsHeldOntoTheFilesRate) {
    testing_support::ScratchFolder folder;
    const auto path = folder.path() / "out.wav";
    WavWriter wav(path);
    wav.write(block(0, 44'100, 44'100, 1, 1));
    AudioBlock slow{kPicosecondsPerSecond, 19'294, {}};
    for (int i = 0; i < 19'294; ++i) {  // one second counting up
        slow.samples.push_back(static_cast<int16_t>(i));
        slow.samples.push_back(static_cast<int16_t>(-i));
    }
    wav.write(slow);
    wav.finish();
    const Wav read = readWav(path);
    // The first block has sound, so 44,100 Hz stays the file's rate.
    EXPECT_EQ(read.rateHz, 44'100u);
    ASSERT_EQ(read.samples.size(), 2u * 88'200);
    // Output frame j of the second second shows input frame floor(j × 19,294 / 44,100).
    for (size_t j : {0u, 1u, 2u, 3u, 22'050u, 44'099u}) {
        // For example, j = 22,050 gives 22,050 × 19,294 / 44,100 = 9,647, the frame halfway
        // through the slow block.
        EXPECT_EQ(read.samples[2 * (44'100 + j)], static_cast<int16_t>(j * 19'294 / 44'100)) << j;
    }
}

TEST(WavWriter, SilentRunIsSilenceOfTheRunsLength) {
    testing_support::ScratchFolder folder;
    const auto path = folder.path() / "out.wav";
    WavWriter wav(path);
    wav.write(block(0, 19'294, 9'647, 0, 0));
    wav.finish();
    const Wav read = readWav(path);
    EXPECT_EQ(read.rateHz, 19'294u);
    // A file of silence alone keeps that silence's rate and length: half a second at 19,294 Hz is
    // 9,647 frames.
    EXPECT_EQ(read.samples.size(), 2u * 9'647);
}

TEST(WavWriter, UnwritableTargetsFailBeforeAnythingIsWritten) {
    testing_support::ScratchFolder folder;
    EXPECT_THROW(WavWriter(folder.path() / "missing" / "out.wav"), std::runtime_error);
    // A folder given as the target fails just as a missing parent folder does.
    EXPECT_THROW(WavWriter{folder.path()}, std::runtime_error);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST(WavWriter, UnfinishedRunLeavesNothingAndKeepsTheOldFile) {
    testing_support::ScratchFolder folder;
    const auto path = folder.path() / "out.wav";
    folder.write("out.wav", {'o', 'l', 'd'});
    {
        WavWriter wav(path);
        wav.write(block(0, 44'100, 100, 9, 9));
    }
    // The old three-byte file is still there, unchanged.
    EXPECT_EQ(std::filesystem::file_size(path), 3u);
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path())) ++entries;
    EXPECT_EQ(entries, 1u) << "no temporary file is left behind";
}

}  // namespace
}  // namespace host
