/*
 * Records the run into .mkv or .mp4 through libavformat, writing via custom I/O callbacks into an
 * AtomicFile that is committed only at the end of finish. The Impl constructor checks the path,
 * creates the container and, with sound, the audio encoder: FLAC for mkv, AAC for mp4. The video
 * stream, its H264Encoder, the planes and the RecordPicture are built on the first frame, once the
 * raster size is known, and the header is written then. Each frame is converted into the kept
 * planes and encoded with the blocks known to be unchanged. Audio blocks are resampled to
 * kRecordedAudioRateHz into a FIFO, padded with silence to follow the virtual clock, and encoded
 * in codec-sized frames once the header exists. finish drains audio and video, writes the trailer
 * and commits.
 */
#include "host/recorder.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "host/atomic_file.h"
#include "host/h264_encoder.h"
#include "host/record_picture.h"

namespace host {

namespace {

using machine::kPicosecondsPerSecond;

constexpr size_t kIoBufferBytes = 1 << 16;
constexpr int kAudioChannels = 2;
constexpr int kAacBitRate = 192'000;
// A jump in the card's output longer than this (in output samples, 1 ms) is filled with silence;
// shorter differences are the resampler's rounding.
constexpr int64_t kAudioGapTolerance = kRecordedAudioRateHz / 1000;

// Zero-filled, so the returned text is terminated even if nothing is written into it.
std::string avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Any negative libav result becomes an exception carrying context; zero and positive results, such
// as sample counts, pass through.
void check(int code, const std::string& what) {
    if (code < 0) throw std::runtime_error(what + ": " + avError(code));
}

std::string lowerCase(std::string text) {
    // The cast to unsigned char keeps std::tolower away from negative char values.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Checks the target before anything is created, so that a bad path fails at once.
bool checkTarget(const std::filesystem::path& path) {
    // Compared in lower case, so "RUN.MKV" is accepted. The result selects the container, AAC and
    // 4:2:0.
    const std::string ending = lowerCase(path.extension().string());
    if (ending != ".mkv" && ending != ".mp4")
        throw std::runtime_error("cannot record to '" + path.string() +
                                 "': the file name must end in .mkv (lossless) or .mp4");
    std::error_code error;
    // The error_code overload does not throw, so a path that does not exist yet simply reads as
    // not a folder.
    if (std::filesystem::is_directory(path, error))
        throw std::runtime_error("cannot record to '" + path.string() + "': it is a folder");
    return ending == ".mp4";
}

AtomicFile createFile(const std::filesystem::path& path) {
    try {
        return AtomicFile(path);
    } catch (const std::runtime_error&) {
        // The system's reason, read from errno right after the failure, replaces AtomicFile's own
        // message.
        throw std::runtime_error("cannot record to '" + path.string() + "': " + std::strerror(errno));
    }
}

}  // namespace

struct Recorder::Impl {
    Impl(std::filesystem::path target, bool withSound, int lines);
    ~Impl();

    void openVideo(int width, int height);
    void openAudio();
    void writeVideo(const H264Packet& coded);
    void send(AVCodecContext* codec, AVStream* stream, AVFrame* frame);
    void useResampler(uint32_t rateHz);
    void resample(const uint8_t** input, int frames);
    void flushResampler();
    void appendSilence(int64_t frames);
    void encodeAudio(bool final);

    static int writePacket(void* opaque, uint8_t* buffer, int size);
    static int64_t seek(void* opaque, int64_t offset, int whence);

    std::filesystem::path path;
    bool mp4;
    bool withSound;
    int lines;  // picture height when scaled to 4:3; 0: the raster as it is
    AtomicFile file;

    AVFormatContext* format = nullptr;
    AVIOContext* io = nullptr;
    const AVCodec* audioCodec = nullptr;
    std::optional<H264Encoder> video;
    AVRational videoTimeBase{};  // one frame
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    AVPacket* packet = nullptr;
    std::optional<RecordPicture> picture;
    std::array<std::vector<uint8_t>, 3> planes;  // the picture as last given to the encoder
    std::array<uint8_t*, 3> planeData{};
    std::array<int, 3> planeStrides{};
    bool headerWritten = false;
    int rasterWidth = 0;
    int rasterHeight = 0;

    SwrContext* resampler = nullptr;
    uint32_t resamplerRateHz = 0;
    AVAudioFifo* fifo = nullptr;
    int64_t audioSamplesOut = 0;  // samples put into the FIFO since time 0
    int64_t audioPts = 0;         // first sample of the next encoded audio frame
};

// Members are initialised in declaration order, so the path is checked by checkTarget before
// createFile makes anything on disk.
Recorder::Impl::Impl(std::filesystem::path target, bool sound, int pictureLines)
    : path(std::move(target)), mp4(checkTarget(path)), withSound(sound), lines(pictureLines), file(createFile(path)) {
    // The encoders' chatter would bury the host's own messages.
    av_log_set_level(AV_LOG_ERROR);
    check(avformat_alloc_output_context2(&format, nullptr, mp4 ? "mp4" : "matroska", nullptr), "video container");
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferBytes));
    // The write flag is 1 and this Impl is the opaque pointer the callbacks get back; there is no
    // read callback. The buffer is released through io->buffer in the destructor, since
    // libavformat may replace it.
    io = avio_alloc_context(buffer, kIoBufferBytes, 1, this, nullptr, &Impl::writePacket, &Impl::seek);
    if (!io) throw std::runtime_error("out of memory for the video file");
    format->pb = io;
    // Tells libavformat that pb is supplied here, so it neither opens nor closes it.
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    packet = av_packet_alloc();
    // The audio encoder opens now so that openVideo can add its stream right after the video
    // stream.
    if (withSound) openAudio();
}

// Frees whatever was created, in any state; members left null are skipped by the checks or are
// null-tolerant libav calls.
Recorder::Impl::~Impl() {
    if (audio) avcodec_free_context(&audio);
    av_packet_free(&packet);
    swr_free(&resampler);
    if (fifo) av_audio_fifo_free(fifo);
    if (io) {
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
    if (format) avformat_free_context(format);
}

int Recorder::Impl::writePacket(void* opaque, uint8_t* buffer, int size) {
    auto& stream = static_cast<Impl*>(opaque)->file.stream();
    stream.write(reinterpret_cast<const char*>(buffer), size);
    // A failed write reports EIO, which libavformat records in io->error and finish checks.
    return stream ? size : AVERROR(EIO);
}

int64_t Recorder::Impl::seek(void* opaque, int64_t offset, int whence) {
    auto& stream = static_cast<Impl*>(opaque)->file.stream();
    // AVSEEK_SIZE asks for the size without moving: measure at the end, then return to where the
    // stream was.
    if (whence & AVSEEK_SIZE) {
        const auto here = stream.tellp();
        stream.seekp(0, std::ios::end);
        const auto size = stream.tellp();
        stream.seekp(here);
        return stream ? static_cast<int64_t>(size) : AVERROR(EIO);
    }
    // AVSEEK_FORCE is stripped before matching; any other value is taken as SEEK_SET. The new
    // position is returned.
    const auto direction = (whence & ~AVSEEK_FORCE) == SEEK_END   ? std::ios::end
                           : (whence & ~AVSEEK_FORCE) == SEEK_CUR ? std::ios::cur
                                                                   : std::ios::beg;
    stream.seekp(offset, direction);
    return stream ? static_cast<int64_t>(stream.tellp()) : AVERROR(EIO);
}

void Recorder::Impl::openAudio() {
    audioCodec = avcodec_find_encoder(mp4 ? AV_CODEC_ID_AAC : AV_CODEC_ID_FLAC);
    if (!audioCodec) throw std::runtime_error("no audio encoder for '" + path.string() + "' in this libavcodec");
    audio = avcodec_alloc_context3(audioCodec);
    audio->sample_rate = kRecordedAudioRateHz;
    av_channel_layout_default(&audio->ch_layout, kAudioChannels);
    // The encoder's first listed sample format, or S16 if it lists none.
    audio->sample_fmt = audioCodec->sample_fmts ? audioCodec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    audio->time_base = {1, kRecordedAudioRateHz};
    if (mp4) audio->bit_rate = kAacBitRate;
    // Containers that want codec configuration in their header, mp4 among them, need it kept out
    // of the packets.
    if (format->oformat->flags & AVFMT_GLOBALHEADER) audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    check(avcodec_open2(audio, audioCodec, nullptr), "audio encoder");
    // Sized for one second of sound; av_audio_fifo_write grows it as needed.
    fifo = av_audio_fifo_alloc(audio->sample_fmt, kAudioChannels, kRecordedAudioRateHz);
}

void Recorder::Impl::openVideo(int width, int height) {
    rasterWidth = width;
    rasterHeight = height;
    // mp4 stores 4:2:0, so its geometry is made even.
    const PictureGeometry geometry = pictureGeometry(width, height, lines, mp4);
    // Pictures of video-site sizes take the HD colour matrix players assume for them.
    const bool hd = geometry.squarePixels;
    AVRational frameRate{};
    // The monitor rate brought to lowest terms that fit in an int. Its inverse as time base makes
    // one tick per frame, so frame numbers serve directly as timestamps.
    av_reduce(&frameRate.num, &frameRate.den, kMonitorRateNumerator, kMonitorRateDenominator, INT32_MAX);
    videoTimeBase = av_inv_q(frameRate);
    // Players draw each dot 5/6 as wide as a line is tall, as the monitor does.
    const AVRational aspect = geometry.squarePixels ? AVRational{1, 1} : AVRational{kDotAspectWidth, kDotAspectHeight};
    video.emplace(H264Settings{geometry.width, geometry.height, !mp4, frameRate.num, frameRate.den, aspect.num,
                               aspect.den, hd});

    videoStream = avformat_new_stream(format, nullptr);
    if (!videoStream) throw std::runtime_error("out of memory for the video file");
    videoStream->time_base = videoTimeBase;
    videoStream->avg_frame_rate = frameRate;
    videoStream->r_frame_rate = frameRate;
    videoStream->sample_aspect_ratio = aspect;
    AVCodecParameters* p = videoStream->codecpar;
    p->codec_type = AVMEDIA_TYPE_VIDEO;
    p->codec_id = AV_CODEC_ID_H264;
    p->width = geometry.width;
    p->height = geometry.height;
    p->sample_aspect_ratio = aspect;
    // mkv keeps exact colours as full-range planar G, B, R; mp4 uses limited-range Y'CbCr.
    p->format = mp4 ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_GBRP;
    p->field_order = AV_FIELD_PROGRESSIVE;
    // Tells the muxer how many frames the encoder's reordering delays output.
    p->video_delay = video->reorderDelay();
    if (mp4) {
        p->color_space = hd ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
        p->color_primaries = hd ? AVCOL_PRI_BT709 : AVCOL_PRI_SMPTE170M;
        p->color_trc = hd ? AVCOL_TRC_BT709 : AVCOL_TRC_SMPTE170M;
        p->color_range = AVCOL_RANGE_MPEG;
        p->chroma_location = AVCHROMA_LOC_LEFT;
    } else {
        p->color_space = AVCOL_SPC_RGB;
        p->color_range = AVCOL_RANGE_JPEG;
    }
    const std::vector<uint8_t>& configuration = video->configuration();
    // libav requires zeroed padding after extradata, and frees it with the stream.
    p->extradata = static_cast<uint8_t*>(av_mallocz(configuration.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!p->extradata) throw std::runtime_error("out of memory for the video file");
    std::memcpy(p->extradata, configuration.data(), configuration.size());
    p->extradata_size = static_cast<int>(configuration.size());
    // Sound comes second, as players expect; its encoder is ready from the start.
    if (audio) {
        audioStream = avformat_new_stream(format, nullptr);
        if (!audioStream) throw std::runtime_error("out of memory for the video file");
        audioStream->time_base = audio->time_base;
        check(avcodec_parameters_from_context(audioStream->codecpar, audio), "audio stream");
    }

    // Three planes of the picture's size, or 4:2:0: chroma planes half as wide and tall.
    for (size_t i = 0; i < planes.size(); ++i) {
        const bool half = mp4 && i > 0;
        planeStrides[i] = half ? geometry.width / 2 : geometry.width;
        planes[i].assign(static_cast<size_t>(planeStrides[i]) * (half ? geometry.height / 2 : geometry.height), 0);
        planeData[i] = planes[i].data();
    }
    picture.emplace(width, height, geometry,
                    !mp4 ? PictureFormat::Gbr : hd ? PictureFormat::Yuv420Bt709 : PictureFormat::Yuv420Bt601);

    AVDictionary* options = nullptr;
    // The checksums cost a pass over every byte and no player reads them.
    if (!mp4) av_dict_set(&options, "write_crc32", "0", 0);
    const int started = avformat_write_header(format, &options);
    av_dict_free(&options);
    check(started, "cannot start '" + path.string() + "'");
    // Audio encoding waits for this flag; blocks before it stay queued in the FIFO.
    headerWritten = true;
}

void Recorder::Impl::writeVideo(const H264Packet& coded) {
    // libavformat copies the data, which libx264 keeps only until the next frame.
    packet->data = const_cast<uint8_t*>(coded.data);
    // The packet borrows the encoder's buffer rather than owning it.
    packet->size = coded.size;
    packet->pts = coded.pts;
    packet->dts = coded.dts;
    // Timestamps and duration are in frames.
    packet->duration = 1;
    packet->flags = coded.keyframe ? AV_PKT_FLAG_KEY : 0;
    packet->stream_index = videoStream->index;
    // Rescaled because the muxer may change the stream's time base when it writes the header.
    av_packet_rescale_ts(packet, videoTimeBase, videoStream->time_base);
    check(av_interleaved_write_frame(format, packet), "cannot write '" + path.string() + "'");
}

// A null frame flushes the encoder. Packets are drained until the encoder asks for more input or
// reports the end.
void Recorder::Impl::send(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
    check(avcodec_send_frame(codec, frame), "encoding");
    for (;;) {
        const int received = avcodec_receive_packet(codec, packet);
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return;
        check(received, "encoding");
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        check(av_interleaved_write_frame(format, packet), "cannot write '" + path.string() + "'");
    }
}

void Recorder::Impl::useResampler(uint32_t rateHz) {
    // The converter is rebuilt only when the card's rate changes. The old one is flushed first, so
    // its buffered samples land in the FIFO before those at the new rate.
    if (resampler && resamplerRateHz == rateHz) return;
    flushResampler();
    swr_free(&resampler);
    AVChannelLayout stereo{};
    av_channel_layout_default(&stereo, kAudioChannels);
    // Input is interleaved 16-bit stereo at the card's rate; output is the encoder's format at the
    // recording rate.
    check(swr_alloc_set_opts2(&resampler, &audio->ch_layout, audio->sample_fmt, kRecordedAudioRateHz, &stereo,
                              AV_SAMPLE_FMT_S16, static_cast<int>(rateHz), 0, nullptr),
          "audio converter");
    check(swr_init(resampler), "audio converter");
    resamplerRateHz = rateHz;
}

void Recorder::Impl::resample(const uint8_t** input, int frames) {
    // An upper bound on output for this input plus what the converter holds back; zero or less
    // means nothing to do.
    const int room = swr_get_out_samples(resampler, frames);
    if (room <= 0) return;
    uint8_t** output = nullptr;
    check(av_samples_alloc_array_and_samples(&output, nullptr, kAudioChannels, room, audio->sample_fmt, 0),
          "audio buffer");
    // A negative result is checked only after the buffers are freed, so the throw leaves nothing
    // allocated.
    const int converted = swr_convert(resampler, output, room, input, frames);
    if (converted > 0) {
        av_audio_fifo_write(fifo, reinterpret_cast<void**>(output), converted);
        audioSamplesOut += converted;
    }
    av_freep(&output[0]);
    av_freep(&output);
    check(converted, "audio conversion");
}

void Recorder::Impl::flushResampler() {
    // Null input drains the samples the converter still holds.
    if (resampler) resample(nullptr, 0);
}

void Recorder::Impl::appendSilence(int64_t frames) {
    // Nothing is ever removed, so audio arriving ahead of the clock is left as it is.
    if (frames <= 0) return;
    uint8_t** silence = nullptr;
    check(av_samples_alloc_array_and_samples(&silence, nullptr, kAudioChannels, static_cast<int>(frames),
                                             audio->sample_fmt, 0),
          "audio buffer");
    av_samples_set_silence(silence, 0, static_cast<int>(frames), kAudioChannels, audio->sample_fmt);
    av_audio_fifo_write(fifo, reinterpret_cast<void**>(silence), static_cast<int>(frames));
    audioSamplesOut += frames;
    av_freep(&silence[0]);
    av_freep(&silence);
}

void Recorder::Impl::encodeAudio(bool final) {
    // Encoders with a fixed frame size get exactly that many samples; others get 4096. On the
    // final pass a shorter last frame is allowed.
    const int frameSize = audio->frame_size > 0 ? audio->frame_size : 4096;
    while (av_audio_fifo_size(fifo) >= frameSize || (final && av_audio_fifo_size(fifo) > 0)) {
        AVFrame* frame = av_frame_alloc();
        frame->nb_samples = std::min(frameSize, av_audio_fifo_size(fifo));
        frame->format = audio->sample_fmt;
        frame->sample_rate = kRecordedAudioRateHz;
        av_channel_layout_copy(&frame->ch_layout, &audio->ch_layout);
        const int allocated = av_frame_get_buffer(frame, 0);
        if (allocated >= 0) {
            av_audio_fifo_read(fifo, reinterpret_cast<void**>(frame->data), frame->nb_samples);
            // Timestamps count samples from 0, in the audio time base of one sample.
            frame->pts = audioPts;
            audioPts += frame->nb_samples;
        }
        // The frame is freed whether encoding succeeds or throws.
        try {
            check(allocated, "audio frame");
            send(audio, audioStream, frame);
        } catch (...) {
            av_frame_free(&frame);
            throw;
        }
        av_frame_free(&frame);
    }
}

Recorder::Recorder(std::filesystem::path path, bool withSound, int lines)
    : impl_(std::make_unique<Impl>(std::move(path), withSound, lines)) {}

Recorder::~Recorder() = default;

void Recorder::frame(const machine::MonitorFrame& frame) {
    Impl& r = *impl_;
    // A frame with fewer pixels than width · height is refused before anything reads it.
    if (frame.width <= 0 || frame.height <= 0 || frame.pixels.size() < static_cast<size_t>(frame.width) * frame.height)
        throw std::runtime_error("cannot record an empty monitor frame");
    // Everything video-related is built from the first frame's size, which later frames must keep.
    if (!r.headerWritten) r.openVideo(frame.width, frame.height);
    if (frame.width != r.rasterWidth || frame.height != r.rasterHeight)
        throw std::runtime_error("the monitor raster changed size during the recording");
    r.picture->convert(frame, r.planeData.data(), r.planeStrides.data());
    // The frame's own number is the timestamp, one tick per frame.
    r.video->encode(r.planeData.data(), r.planeStrides.data(), r.picture->unchangedBlocks(),
                    static_cast<int64_t>(frame.number), [&r](const H264Packet& coded) { r.writeVideo(coded); });
    // Audio that queued before the header existed is encoded from here on.
    if (r.audio) r.encodeAudio(false);
}

void Recorder::audio(const machine::AudioBlock& block) {
    Impl& r = *impl_;
    // Samples are interleaved stereo, so one frame is two samples.
    const int frames = static_cast<int>(block.samples.size() / kAudioChannels);
    if (!r.audio || frames == 0) return;
    r.useResampler(block.rateHz);
    // Keep the track on the virtual clock: sample n of the file is heard at n / 44,100 s.
    const auto expected = static_cast<int64_t>(static_cast<__int128>(block.startTime) * kRecordedAudioRateHz /
                                               kPicosecondsPerSecond);
    // What the track already holds, counting samples still held back in the converter.
    const int64_t produced = r.audioSamplesOut + swr_get_delay(r.resampler, kRecordedAudioRateHz);
    // At an expected 44,200 against 44,100 produced, the gap of 100 exceeds the 44-sample
    // tolerance. The converter is flushed, then silence brings the sample count up to the expected
    // position.
    if (expected - produced > kAudioGapTolerance) {
        r.flushResampler();
        r.appendSilence(expected - r.audioSamplesOut);
    }
    const auto* input = reinterpret_cast<const uint8_t*>(block.samples.data());
    r.resample(&input, frames);
    // Before the header, samples wait in the FIFO.
    if (r.headerWritten) r.encodeAudio(false);
}

void Recorder::finish() {
    Impl& r = *impl_;
    // With no frame there is no video stream or header to finish.
    if (!r.headerWritten) throw std::runtime_error("nothing recorded: the run ended before its first frame");
    if (r.audio) {
        // Audio is drained first: held-back converter samples, then a shorter last frame, then the
        // encoder's flush.
        r.flushResampler();
        r.encodeAudio(true);
        r.send(r.audio, r.audioStream, nullptr);
    }
    r.video->finish([&r](const H264Packet& coded) { r.writeVideo(coded); });
    check(av_write_trailer(r.format), "cannot finish '" + r.path.string() + "'");
    avio_flush(r.io);
    if (r.io->error < 0) check(r.io->error, "cannot write '" + r.path.string() + "'");
    // Commit comes last, so a failure at any step above leaves the file uncommitted.
    r.file.commit();
}

}  // namespace host
