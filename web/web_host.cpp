// The host of the web page (and of the checks under node). One exported call builds the machine,
// runs the show to its end and returns the exit code. The machine runs inside the show's own
// calls, so everything the page sees happens in the sinks: each monitor frame and each block of
// the card's sound is handed to the page's script (host_library.js), keys come back from it, and
// in real time the run suspends at a frame (Asyncify) whenever the machine has reached the time
// the page allows; the page resumes it as the sound plays.
#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "host/data_check.h"
#include "host/module_check.h"
#include "host/setup_confirmation.h"
#include "host/wav_writer.h"
#include "kernel/memory.h"
#include "layout/asset_layout.h"
#include "machine/machine.h"
#include "show/run_show.h"
#include "show/show.h"

// The page's side, in host_library.js.
extern "C" {
// True when the page wants to see monitor frame `number` (frames counted from power-on).
int web_wants_frame(double number);
// Monitor frame `number`, made at virtual time `timePs`: rows `firstRow` to `firstRow + rows` of the
// raster as canvas pixels (RGBA bytes). The other rows are as in the frame sent before (all rows
// are sent with the first frame); no rows at all when nothing changed.
void web_frame(const uint32_t* rgba, int width, int height, int firstRow, int rows, double number, int part,
               double timePs);
// A run of the card's output: `frames` interleaved 16-bit stereo frames at `rateHz` from `startPs`.
void web_audio(const int16_t* samples, int frames, double rateHz, double startPs);
// The next key event (machine::Key × 2 + 1 for a press, + 0 for a release), or -1 when none.
int web_next_key();
// Suspends the run until the page lets it go on; returns the virtual time it may run to.
double web_pause(double nowPs);
}

namespace {

// The directory the page puts FILELINK.LNK in before the run.
constexpr const char* kDataDirectory = "/data";

// Frames the monitor still shows after the program has ended (half a second).
constexpr uint64_t kFramesAfterExit = 35;

// The card's rate is 617,400 / N for N active voices; blocks carry it rounded to whole hertz, and
// the page's resampler wants the exact rate.
double exactCardRateHz(uint32_t roundedRateHz) {
    const double voices = std::round(static_cast<double>(machine::kGf1VoiceServiceHz) / roundedRateHz);
    return static_cast<double>(machine::kGf1VoiceServiceHz) / voices;
}

// Hands frames to the page as the rows that changed since the frame it got before: many frames
// of the show change only part of the picture, and some none of it.
class FrameSender {
public:
    void send(const machine::MonitorFrame& frame, int part, double timePs) {
        const int width = frame.width;
        int first = 0;
        int last = frame.height;
        if (previous_.size() == frame.pixels.size()) {
            while (first < last && sameRow(frame, first)) ++first;
            while (last > first && sameRow(frame, last - 1)) --last;
        }
        // 0x00RRGGBB to a canvas's RGBA bytes (the little-endian word 0xAABBGGRR), opaque.
        rgba_.resize(static_cast<size_t>(last - first) * width);
        const uint32_t* pixels = frame.pixels.data() + static_cast<size_t>(first) * width;
        for (size_t i = 0; i < rgba_.size(); ++i) {
            const uint32_t p = pixels[i];
            rgba_[i] = 0xFF000000u | (p & 0x0000FFu) << 16 | (p & 0x00FF00u) | (p >> 16 & 0x0000FFu);
        }
        web_frame(rgba_.data(), width, frame.height, first, last - first, static_cast<double>(frame.number), part, timePs);
        if (previous_.size() != frame.pixels.size()) previous_.resize(frame.pixels.size());
        std::copy(pixels, pixels + rgba_.size(), previous_.begin() + static_cast<ptrdiff_t>(first) * width);
    }

private:
    bool sameRow(const machine::MonitorFrame& frame, int row) const {
        const size_t start = static_cast<size_t>(row) * frame.width;
        return std::equal(frame.pixels.begin() + start, frame.pixels.begin() + start + frame.width, previous_.begin() + start);
    }

    std::vector<uint32_t> previous_;
    std::vector<uint32_t> rgba_;
};

std::string lastMessage;

}  // namespace

extern "C" {

// What is wrong with the asset file the page put in place, or an empty string.
EMSCRIPTEN_KEEPALIVE const char* retrace_check_data() {
    auto problem = host::checkAssetFile(kDataDirectory);
    if (!problem) problem = host::checkModule(std::string(kDataDirectory) + "/" + show::kAssetFileName, layout::kModuleOffset);
    lastMessage = problem.value_or("");
    return lastMessage.c_str();
}

// Runs the show, suspending at a monitor frame whenever the machine has reached the time the page
// allows (web_pause; a page that wants no pacing allows everything at the first frame). In real
// time (`realTime` non-zero) keys come from the page; otherwise the only key is the Enter a
// headless native run types on the set-up screen, so that frames and sound equal the native
// build's. `frameLimit` > 0 stops after that many frames; `wavPath` (may be empty) receives the
// card's output as a WAV.
// Returns the program's exit code, or -1 with the reason in retrace_message().
EMSCRIPTEN_KEEPALIVE int retrace_run(int realTime, double frameLimit, const char* wavPath) {
    try {
        std::optional<host::WavWriter> wav;
        if (wavPath && *wavPath) wav.emplace(wavPath);
        std::optional<host::SetupConfirmation> confirmation;
        if (!realTime) confirmation.emplace();

        show::Show* running = nullptr;
        machine::Machine* machine = nullptr;
        double runUntilPs = 0;
        FrameSender frameSender;
        machine::MachineSinks sinks;
        sinks.frames = [&](const machine::MonitorFrame& frame) {
            if (!machine) return;
            const double nowPs = static_cast<double>(machine->now());
            // The card's sound up to this frame, so that sound and picture go out together.
            if (realTime && machine->card()) machine->card()->advanceTo(machine->now());
            if (confirmation) confirmation->frame(*machine);
            const int part = running ? running->currentPart : 0;
            if (web_wants_frame(static_cast<double>(frame.number))) frameSender.send(frame, part, nowPs);
            if (realTime) {
                for (int event = web_next_key(); event >= 0; event = web_next_key()) {
                    const auto key = static_cast<machine::Key>(event / 2);
                    if (event % 2) machine->keyboard().press(key);
                    else machine->keyboard().release(key);
                }
            }
            while (nowPs >= runUntilPs) runUntilPs = web_pause(nowPs);
        };
        sinks.audio = [&](const machine::AudioBlock& block) {
            if (wav) wav->write(block);
            web_audio(block.samples.data(), static_cast<int>(block.samples.size() / 2), exactCardRateHz(block.rateHz),
                      static_cast<double>(block.startTime));
        };
        sinks.console = [](char) {};

        machine::MachineConfig config;
        config.currentDirectory = kDataDirectory;
        machine::Machine pc(config, std::move(sinks));
        machine = &pc;
        if (frameLimit > 0) pc.setFrameLimit(static_cast<uint64_t>(frameLimit));

        show::Show show(pc);
        running = &show;
        int exitCode = 0;
        try {
            show::runShow(show);
        } catch (const machine::ProgramExit& exit) {
            exitCode = exit.code;
            // The monitor goes on showing what the program left for a moment.
            try {
                pc.idleFrames(kFramesAfterExit);
            } catch (const machine::FrameLimitReached&) {
            }
        } catch (const machine::FrameLimitReached&) {
        }
        pc.flush();
        if (wav) wav->finish();
        return exitCode;
    } catch (const std::exception& error) {
        lastMessage = error.what();
        return -1;
    }
}

EMSCRIPTEN_KEEPALIVE const char* retrace_message() { return lastMessage.c_str(); }

}  // extern "C"
