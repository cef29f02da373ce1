#pragma once
// Records a run to a video file (libx264 for the picture, libavcodec for the sound, libavformat
// to mux): every monitor frame at the monitor's own rate and the sound card's line output. The
// file's ending picks the kind:
//   .mkv  Matroska, lossless: H.264 in RGB at quantiser 0 and FLAC; a frame decodes to exactly
//         the monitor's picture.
//   .mp4  MP4 for every player: H.264 4:2:0 and AAC.
// The raster is stored as it is, with the pixel aspect of the monitor's dots (5:6), so that the
// 640 × 400 active area shows at 4:3; or, for video sites, scaled up with sharp pixels to a 4:3
// picture of square pixels (1440 × 1080 for 1080 lines). The file is written under a temporary
// name and moved into place only when complete.
#include <filesystem>
#include <memory>

#include "host/monitor.h"
#include "machine/gf1.h"
#include "machine/vga.h"

namespace host {

// The sound track's rate: the card's rate with 14 voices (617,400 / 14), which the show mostly plays at.
constexpr int kRecordedAudioRateHz = 44'100;

// Heights a scaled recording may have: from the raster's own 414 lines (scaling up only) to 4K.
constexpr int kRecordLinesMin = 414;
constexpr int kRecordLinesMax = 2160;

class Recorder {
public:
    // Checks the ending and creates the temporary file; throws std::runtime_error with a message
    // for the user when the path cannot be recorded to. `withSound`: the machine has a sound card.
    // `lines`: the picture's height when scaled to 4:3, or 0 for the raster as it is.
    Recorder(std::filesystem::path path, bool withSound, int lines = 0);
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    void frame(const machine::MonitorFrame& frame);
    void audio(const machine::AudioBlock& block);
    // Completes the streams and moves the file into place. Throws std::runtime_error.
    void finish();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace host
