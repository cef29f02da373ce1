/*
 * Records a short show through Recorder, then opens the file with libavformat as a player would
 * and checks what it finds. The checks cover streams, codecs, frame rate, sample aspect, duration
 * and decoded pictures. Matroska files must give back every pixel exactly, while MP4 files are
 * H.264 with AAC and only need colours close to the source. Other tests feed frames that stand
 * still around a moving square, give paths the recorder must refuse, and drop a recorder
 * unfinished. Each of those must leave the scratch folder holding nothing that was not asked for.
 */
#include "host/recorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "tests/support/test_show.h"

namespace host {
namespace {

using machine::kPicosecondsPerSecond;
using machine::Picoseconds;

constexpr int kFrames = 30;
// One monitor frame in picoseconds. The rate is a fraction, so the multiply comes before the
// integer divide to keep the result to the picosecond.
constexpr Picoseconds kFramePeriod =
    static_cast<Picoseconds>(kPicosecondsPerSecond * int64_t{kMonitorRateDenominator} / kMonitorRateNumerator);

// Each pixel's red part shifts with the frame number, so no two neighbouring frames are alike and
// a dropped or repeated frame shows up in the pixel comparison.
machine::MonitorFrame testFrame(uint64_t number, int width, int height) {
    machine::MonitorFrame frame;
    frame.number = number;
    frame.width = width;
    frame.height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            frame.pixels.push_back(static_cast<uint32_t>(((x * 7 + number * 3) & 0xFF) << 16 | ((y * 5) & 0xFF) << 8 |
                                                         ((x ^ y) & 0xFF)));
    return frame;
}

// A tone at the card's rates: the first third at 19,293 Hz (32 voices), then 44,100 Hz.
std::vector<machine::AudioBlock> testSound() {
    std::vector<machine::AudioBlock> blocks;
    Picoseconds t = 0;
    for (int i = 0; i < kFrames; ++i) {
        machine::AudioBlock block;
        // Blocks 0 to 9 (the first third of 30) run at 19,293 Hz and the rest at 44,100 Hz, so the
        // recorder has to carry a change of rate.
        block.rateHz = i < kFrames / 3 ? 19'293 : 44'100;
        block.startTime = t;
        // The number of sample frames in one frame period, truncated; at 44,100 Hz and about
        // 70.0863 frames a second that is 629.
        const int frames = static_cast<int>(kFramePeriod * block.rateHz / kPicosecondsPerSecond);
        for (int n = 0; n < frames; ++n) {
            const auto v = static_cast<int16_t>(8000 * std::sin(n * 0.05));
            block.samples.push_back(v);
            // The right channel is the negated left channel, so the two channels differ.
            block.samples.push_back(static_cast<int16_t>(-v));
        }
        // The start time moves on by the exact length of the samples written, not by a frame
        // period, so each block begins where the last one's samples end.
        t += static_cast<Picoseconds>(static_cast<__int128>(frames) * kPicosecondsPerSecond / block.rateHz);
        blocks.push_back(std::move(block));
    }
    return blocks;
}

// Each frame's sound goes in just before its picture, and nothing is in the file's final place
// until finish returns.
void record(const std::filesystem::path& path, int width, int height, int lines = 0) {
    Recorder recorder(path, true, lines);
    const auto sound = testSound();
    for (int i = 0; i < kFrames; ++i) {
        recorder.audio(sound[static_cast<size_t>(i)]);
        recorder.frame(testFrame(static_cast<uint64_t>(i), width, height));
    }
    recorder.finish();
}

// What a player finds in the file.
struct Probe {
    // Owned by the probe and closed in its destructor; the constructor throws if the file cannot
    // be opened.
    AVFormatContext* format = nullptr;
    explicit Probe(const std::filesystem::path& path) {
        if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) throw std::runtime_error("cannot open");
        // Reads into the streams so that frame rates and durations are filled in before the tests
        // look at them.
        avformat_find_stream_info(format, nullptr);
    }
    ~Probe() { avformat_close_input(&format); }
    // The first stream of the given type, or null if the file has none.
    AVStream* stream(AVMediaType type) const {
        for (unsigned i = 0; i < format->nb_streams; ++i)
            if (format->streams[i]->codecpar->codec_type == type) return format->streams[i];
        return nullptr;
    }
    double seconds(const AVStream* s) const { return static_cast<double>(s->duration) * av_q2d(s->time_base); }

    // Decodes every video frame and returns them as 0x00RRGGBB pictures.
    std::vector<std::vector<uint32_t>> pictures() const {
        const AVStream* video = stream(AVMEDIA_TYPE_VIDEO);
        const AVCodec* codec = avcodec_find_decoder(video->codecpar->codec_id);
        AVCodecContext* decoder = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(decoder, video->codecpar);
        avcodec_open2(decoder, codec, nullptr);
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        std::vector<std::vector<uint32_t>> result;
        auto take = [&] {
            while (avcodec_receive_frame(decoder, frame) == 0) {
                std::vector<uint32_t> pixels(static_cast<size_t>(frame->width) * frame->height);
                // BGR0 lays bytes out as blue, green, red, pad, which a little-endian uint32_t
                // reads as 0x00RRGGBB, the same layout testFrame uses.
                SwsContext* convert = sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                                     frame->width, frame->height, AV_PIX_FMT_BGR0, SWS_POINT, nullptr,
                                                     nullptr, nullptr);
                uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(pixels.data())};
                const int strides[1] = {frame->width * 4};
                sws_scale(convert, frame->data, frame->linesize, 0, frame->height, planes, strides);
                sws_freeContext(convert);
                for (uint32_t& pixel : pixels) pixel &= 0xFFFFFF;  // the converter fills the pad byte
                result.push_back(std::move(pixels));
            }
        };
        while (av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == video->index) {
                avcodec_send_packet(decoder, packet);
                take();
            }
            av_packet_unref(packet);
        }
        // An empty packet tells the decoder the stream has ended, so it hands over any frames it
        // still holds; without this the frame count would come up short.
        avcodec_send_packet(decoder, nullptr);
        take();
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&decoder);
        return result;
    }
};

// True only when every entry's name is in the list and the entry count equals the list size; an
// empty list asks for an empty folder.
bool folderHoldsOnly(const std::filesystem::path& folder, const std::vector<std::string>& names) {
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++count;
        if (std::find(names.begin(), names.end(), entry.path().filename().string()) == names.end()) return false;
    }
    return count == names.size();
}

TEST(RecorderTest, MatroskaIsLosslessAtTheMonitorRateWithTheCardsSound) {
    testing_support::ScratchFolder folder;
    const auto path = folder.path() / "show.mkv";
    record(path, 64, 48);
    // Only the finished file may remain, with no temporary file left beside it.
    ASSERT_TRUE(folderHoldsOnly(folder.path(), {"show.mkv"}));

    const Probe probe(path);
    const AVStream* video = probe.stream(AVMEDIA_TYPE_VIDEO);
    const AVStream* audio = probe.stream(AVMEDIA_TYPE_AUDIO);
    ASSERT_TRUE(video && audio);
    EXPECT_NEAR(av_q2d(video->avg_frame_rate), 70.0863, 0.0001);
    // Raster pixels are recorded at a 5:6 sample aspect ratio.
    EXPECT_EQ(av_cmp_q(video->codecpar->sample_aspect_ratio, AVRational{5, 6}), 0);
    EXPECT_EQ(audio->codecpar->codec_id, AV_CODEC_ID_FLAC);
    EXPECT_EQ(audio->codecpar->sample_rate, kRecordedAudioRateHz);
    const double showSeconds = kFrames / 70.0863;
    // Thirty frames at about 70.0863 a second come to about 0.428 s; the container's duration must
    // match that within 30 ms.
    EXPECT_NEAR(static_cast<double>(probe.format->duration) / AV_TIME_BASE, showSeconds, 0.03);

    const auto pictures = probe.pictures();
    ASSERT_EQ(pictures.size(), static_cast<size_t>(kFrames));
    // Frames 0, 7, 14, 21 and 28 are compared pixel for pixel, which holds only because the
    // Matroska recording is lossless.
    for (int i = 0; i < kFrames; i += 7)
        EXPECT_EQ(pictures[static_cast<size_t>(i)], testFrame(static_cast<uint64_t>(i), 64, 48).pixels) << "frame " << i;
}

TEST(RecorderTest, Mp4HoldsH264AndAacEvenForAnOddRaster) {
    testing_support::ScratchFolder folder;
    // The upper-case extension checks that the container is chosen regardless of letter case.
    const auto path = folder.path() / "show.MP4";
    record(path, 65, 47);

    const Probe probe(path);
    const AVStream* video = probe.stream(AVMEDIA_TYPE_VIDEO);
    const AVStream* audio = probe.stream(AVMEDIA_TYPE_AUDIO);
    ASSERT_TRUE(video && audio);
    EXPECT_EQ(av_cmp_q(video->avg_frame_rate, AVRational{125875, 1796}), 0);
    EXPECT_EQ(audio->codecpar->codec_id, AV_CODEC_ID_AAC);
    // The odd 65 × 47 raster comes out padded to the even size 66 × 48.
    EXPECT_EQ(video->codecpar->width, 66);
    EXPECT_EQ(video->codecpar->height, 48);
    EXPECT_NEAR(probe.seconds(video), kFrames / 70.0863, 0.001);
    // Audio is allowed 30 ms of slack, while video must match within 1 ms.
    EXPECT_NEAR(probe.seconds(audio), kFrames / 70.0863, 0.03);
    EXPECT_EQ(probe.pictures().size(), static_cast<size_t>(kFrames));
}

TEST(RecorderTest, ScaledRecordingsAreFourByThreeWithSquarePixels) {
    testing_support::ScratchFolder folder;
    for (const char* name : {"show.mp4", "show.mkv"}) {
        const auto path = folder.path() / name;
        // With 480 lines asked for, the picture is scaled to 640 × 480, which is 4:3, and marked
        // with square pixels, the same in both containers.
        record(path, 64, 48, 480);
        const Probe probe(path);
        const AVStream* video = probe.stream(AVMEDIA_TYPE_VIDEO);
        ASSERT_TRUE(video);
        EXPECT_EQ(video->codecpar->width, 640) << name;
        EXPECT_EQ(video->codecpar->height, 480) << name;
        EXPECT_EQ(av_cmp_q(video->codecpar->sample_aspect_ratio, AVRational{1, 1}), 0) << name;
        EXPECT_EQ(probe.pictures().size(), static_cast<size_t>(kFrames)) << name;
    }
}

// A still picture with a square crossing it, every fourth frame a repeat of the one before: the
// encoder skips what stands still, and what the square leaves behind must come back.
machine::MonitorFrame stillWithSquare(uint64_t number) {
    constexpr int kWidthDots = 160, kHeightDots = 96, kSide = 12;
    machine::MonitorFrame frame;
    frame.number = number;
    frame.width = kWidthDots;
    frame.height = kHeightDots;
    // Every fourth frame repeats the one before: frames 3 and 4 both give step 3, and frames 7 and
    // 8 both give step 6.
    const int step = static_cast<int>(number - number / 4);
    // The modulo keeps the 12-dot square inside the picture: left stays below 148 and top below
    // 84.
    const int left = 5 * step % (kWidthDots - kSide), top = 3 * step % (kHeightDots - kSide);
    for (int y = 0; y < kHeightDots; ++y)
        for (int x = 0; x < kWidthDots; ++x) {
            const bool square = x >= left && x < left + kSide && y >= top && y < top + kSide;
            frame.pixels.push_back(square ? 0xFFFFFFu : static_cast<uint32_t>((x * 3 & 0xFF) << 16 | (y * 5 & 0xFF) << 8 | 0x40));
        }
    return frame;
}

TEST(RecorderTest, StillBlocksStayRightWhileASquareMoves) {
    testing_support::ScratchFolder folder;
    for (const char* name : {"show.mkv", "show.mp4"}) {
        const auto path = folder.path() / name;
        {
            // Frames only, with no sound fed.
            Recorder recorder(path, false);
            for (int i = 0; i < kFrames; ++i) recorder.frame(stillWithSquare(static_cast<uint64_t>(i)));
            recorder.finish();
        }
        const auto pictures = Probe(path).pictures();
        ASSERT_EQ(pictures.size(), static_cast<size_t>(kFrames)) << name;
        for (int i = 0; i < kFrames; ++i) {
            const auto& want = stillWithSquare(static_cast<uint64_t>(i)).pixels;
            const auto& got = pictures[static_cast<size_t>(i)];
            if (std::string(name) == "show.mkv") {
                EXPECT_EQ(got, want) << name << " frame " << i;
                continue;
            }
            // The lossy file: colours near their values on the whole, and no block left behind
            // (a stale square would be off by a hundred or more over 144 pixels).
            long total = 0;
            int worstBlock = 0;
            for (int by = 0; by < 96; by += 8)
                for (int bx = 0; bx < 160; bx += 8) {
                    int block = 0;
                    for (int y = by; y < by + 8; ++y)
                        for (int x = bx; x < bx + 8; ++x)
                            for (int shift = 0; shift < 24; shift += 8)
                                block += std::abs(static_cast<int>(want[static_cast<size_t>(y * 160 + x)] >> shift & 0xFF) -
                                                  static_cast<int>(got[static_cast<size_t>(y * 160 + x)] >> shift & 0xFF));
                    total += block;
                    // The block's sum divided by its 192 values gives the mean error per colour
                    // value, and the worst of these across all 8 × 8 blocks is kept.
                    worstBlock = std::max(worstBlock, block / (8 * 8 * 3));
                }
            // The mean error over the whole picture must stay under 4 of 255.
            EXPECT_LT(static_cast<double>(total) / (160 * 96 * 3), 4) << name << " frame " << i;
            EXPECT_LT(worstBlock, 30) << name << " frame " << i;
        }
    }
}

TEST(RecorderTest, RefusesWhatItCannotWriteAtOnce) {
    testing_support::ScratchFolder folder;
    struct Case {
        std::filesystem::path path;
        std::string message;
    };
    // A wrong extension, no extension, and a folder that does not exist, each with the message the
    // refusal must contain.
    const Case cases[] = {
        {folder.path() / "show.avi", "must end in .mkv (lossless) or .mp4"},
        {folder.path() / "show", "must end in .mkv (lossless) or .mp4"},
        {folder.path() / "missing" / "show.mkv", "cannot record to"},
    };
    for (const Case& c : cases) {
        try {
            Recorder recorder(c.path, true);
            // Reached only if the constructor did not throw.
            ADD_FAILURE() << "accepted " << c.path;
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
    // A folder that carries a valid name cannot be written as a file, and the refusal must not
    // disturb it.
    std::filesystem::create_directory(folder.path() / "folder.mkv");
    EXPECT_THROW(Recorder(folder.path() / "folder.mkv", true), std::runtime_error);
    EXPECT_TRUE(folderHoldsOnly(folder.path(), {"folder.mkv"}));
}

TEST(RecorderTest, AnUnfinishedRecordingLeavesNothing) {
    testing_support::ScratchFolder folder;
    {
        // Dropped without finish, so no file may appear in the folder.
        Recorder recorder(folder.path() / "show.mkv", true);
        recorder.frame(testFrame(0, 64, 48));
    }
    EXPECT_TRUE(folderHoldsOnly(folder.path(), {}));
    Recorder empty(folder.path() / "empty.mp4", false);
    // finish throws when no frame was ever given.
    EXPECT_THROW(empty.finish(), std::runtime_error);  // no frame came
}

}  // namespace
}  // namespace host
