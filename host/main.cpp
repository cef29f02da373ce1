// retrace: plays the show on the emulated PC, in a window with sound or headless into files.
#include <algorithm>
#include <chrono>
#include <limits>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/atomic_file.h"
#include "host/data_check.h"
#include "host/data_location.h"
#include "host/fast_forward.h"
#include "host/help.h"
#include "host/module_check.h"
#include "host/module_mode.h"
#include "host/monitor.h"
#include "host/options.h"
#include "host/png_writer.h"
#include "host/progress.h"
#include "host/recorder.h"
#include "host/setup_confirmation.h"
#include "host/trace_writer.h"
#include "host/unanswered_key_wait.h"
#include "host/version.h"
#include "host/version_report.h"
#include "host/wav_writer.h"
#include "host/window/window_player.h"
#include "kernel/memory.h"
#include "layout/asset_layout.h"
#include "machine/machine.h"
#include "show/part_table.h"
#include "show/run_show.h"
#include "show/show.h"

namespace {

// Frames the monitor still shows after the program has ended (half a second).
constexpr uint64_t kFramesAfterExit = 35;

// Where the show goes when there is no display to play it on.
constexpr const char* kFallbackRecording = "retrace-show.mp4";

void printBenchFigures(const machine::Machine& pc, double wallSeconds) {
    const double showSeconds =
        static_cast<double>(pc.now()) / static_cast<double>(machine::kPicosecondsPerSecond);
    const auto frames = pc.framesCompleted();
    std::printf("frames: %llu\n", static_cast<unsigned long long>(frames));
    std::printf("show time: %.2f s\n", showSeconds);
    std::printf("wall time: %.2f s\n", wallSeconds);
    std::printf("frames per second: %.0f\n", static_cast<double>(frames) / wallSeconds);
    std::printf("real-time factor: %.1fx\n", showSeconds / wallSeconds);
    // On a shared host the wall time says little; the processor time used tells what one core does.
    const double processorSeconds = static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
    std::printf("processor time: %.2f s (%.1fx real time)\n", processorSeconds, showSeconds / processorSeconds);
}

struct RunResult {
    int exitCode = 0;
    bool recorded = false;  // the video file is in place
};

// Samples at the ends of the 16-bit range: where the card's output saturated.
uint64_t countClipped(const machine::AudioBlock& block) {
    return static_cast<uint64_t>(std::count_if(block.samples.begin(), block.samples.end(), [](int16_t sample) {
        return sample == std::numeric_limits<int16_t>::max() || sample == std::numeric_limits<int16_t>::min();
    }));
}

// The file a path names, however it is written (./a, b/../a and a are one place).
std::filesystem::path placeOf(const std::filesystem::path& path) {
    std::error_code ignored;
    return std::filesystem::weakly_canonical(std::filesystem::absolute(path, ignored), ignored);
}

// What keeps the output files from being written, found before the run so that no work is lost
// to a bad path at its end.
std::optional<std::string> findOutputsProblem(const host::Options& options,
                                              const std::optional<std::filesystem::path>& recordFile) {
    std::vector<std::filesystem::path> outputs;
    if (options.traceFile) outputs.push_back(*options.traceFile);
    if (options.wavFile) outputs.push_back(*options.wavFile);
    if (recordFile) outputs.push_back(*recordFile);
    for (const auto& shot : options.screenshots) outputs.push_back(shot.path);
    for (size_t i = 0; i < outputs.size(); ++i) {
        if (auto problem = host::findOutputProblem(outputs[i])) return problem;
        for (size_t j = 0; j < i; ++j)
            if (placeOf(outputs[j]) == placeOf(outputs[i]))
                return outputs[i].string() + " is named for two outputs";
    }
    return std::nullopt;
}

// Thrown out of the frame sink when the viewer asks for the running part again from its start:
// the machine starts afresh from power-on and skips ahead to it.
struct RestartPart {
    uint8_t part;
};

// Monitor frames to virtual time: frame n of a recording plays n monitor frames after its start.
machine::Picoseconds monitorFramesDuration(uint64_t frames) {
    return static_cast<machine::Picoseconds>(static_cast<__int128>(frames) * host::kMonitorRateDenominator *
                                             machine::kPicosecondsPerSecond / host::kMonitorRateNumerator);
}

// One run of the machine: in `window` when there is one, else headless; into `recordFile` when given.
RunResult run(const host::Options& options, host::WindowPlayer* window,
               const std::optional<std::filesystem::path>& recordFile) {
    const auto wallStart = std::chrono::steady_clock::now();
    std::optional<host::TraceWriter> trace;
    if (options.traceFile) trace.emplace(*options.traceFile);
    host::Screenshots screenshots(options.screenshots);
    std::optional<host::Recorder> recorder;
    if (recordFile) recorder.emplace(*recordFile, options.cardPort.has_value(), options.recordLines);
    std::optional<host::WavWriter> wav;
    if (options.wavFile) wav.emplace(*options.wavFile);
    // With a key script, nobody presses what it leaves out.
    std::optional<host::UnansweredKeyWait> unanswered;
    if (!window && options.keysGiven && !options.frames && !options.moduleFile) unanswered.emplace();
    uint64_t clippedSamples = 0;
    host::Progress progress(!window && host::Progress::standardErrorIsTerminal(), options.frames);

    // A recording starts at its first frame whichever part that is; the trace and screenshots keep
    // the show's frame numbers.
    std::optional<uint64_t> firstFrameOut;
    machine::MonitorFrame rebased;

    show::Show* running = nullptr;
    machine::Machine* machine = nullptr;
    host::FastForward fastForward;
    std::optional<host::SetupConfirmation> confirmation;

    // A request from the window's keys, at the part the show runs now.
    auto followWindow = [&](uint8_t part) {
        switch (window->takeRequest()) {
            case host::WindowRequest::None: break;
            case host::WindowRequest::NextPart:
                if (part <= show::kPartsInShow) fastForward.skipTo(static_cast<uint8_t>(part + 1));
                break;
            case host::WindowRequest::RestartPart: throw RestartPart{part};
        }
    };

    machine::MachineSinks sinks;
    sinks.frames = [&](const machine::MonitorFrame& frame) {
        if (!machine) return;
        const uint8_t part = running ? running->currentPart : 0;
        progress.update(frame.number + 1, part);
        // The window's viewer presses Enter on the set-up screen, except while skipping past it.
        if (confirmation && (!window || fastForward.skipping())) confirmation->frame(*machine);
        if (unanswered) unanswered->frame(*machine);
        if (fastForward.skips(*machine, part)) {
            if (window) {
                window->skipping(fastForward.target());
                followWindow(fastForward.target());
            }
            return;
        }
        if (fastForward.beganNow() && options.frames) machine->setFrameLimit(frame.number + *options.frames);
        if (!firstFrameOut) firstFrameOut = frame.number;
        // The card's sound up to this frame, so that sound and picture go out together.
        if ((recorder || window) && machine->card()) machine->card()->advanceTo(machine->now());
        screenshots.onFrame(frame);
        if (trace && running) trace->frame(frame.number, *running);
        if (recorder) {
            if (*firstFrameOut == 0) {
                recorder->frame(frame);
            } else {
                rebased = frame;
                rebased.number -= *firstFrameOut;
                recorder->frame(rebased);
            }
        }
        if (window) {
            window->frame(frame, *machine, part);
            followWindow(part);
        }
    };
    sinks.audio = [&](const machine::AudioBlock& block) {
        if (fastForward.skipping()) return;
        if (recorder) {
            if (firstFrameOut.value_or(0) == 0) {
                recorder->audio(block);
            } else {
                machine::AudioBlock shifted = block;
                shifted.startTime -= monitorFramesDuration(*firstFrameOut);
                recorder->audio(shifted);
            }
        }
        if (wav) wav->write(block);
        if (recorder || wav) clippedSamples += countClipped(block);
        if (window) window->audio(block);
    };
    sinks.console = [](char c) { std::putchar(c); };

    machine::MachineConfig config;
    config.cardPort = options.cardPort;
    config.environment = options.environment;
    config.freeMemoryKb = options.memoryKb;
    config.currentDirectory = options.dataDirectory;
    // Pictures are drawn only for what shows or stores them; --bench measures the drawing too.
    config.drawPicture = window || recorder || !options.screenshots.empty() || (options.bench && !options.noPicture);
    std::optional<host::ModuleFolder> moduleFolder;
    if (options.moduleFile) config.currentDirectory = moduleFolder.emplace(*options.moduleFile).path();

    std::optional<machine::Machine> pc;
    std::optional<show::Show> show;
    uint8_t startPart = options.part;
    int exitCode = 0;
    bool stopped = false;  // the machine stopped inside a device: nothing more to bring up to date
    for (bool restart = true; restart;) {
        restart = false;
        machine = nullptr;
        running = nullptr;
        show.reset();
        pc.emplace(config, sinks);
        machine = &*pc;
        for (const auto& key : options.keys) pc->scheduleKey(key.key, key.frame);
        if (options.frames && startPart == 0) pc->setFrameLimit(*options.frames);
        fastForward.skipTo(startPart);
        // Nobody is there to press Enter on the set-up screen of a headless run, nor while skipping.
        confirmation.reset();
        if (!options.keysGiven && !options.moduleFile) confirmation.emplace();
        show.emplace(*pc);
        running = &*show;
        try {
            try {
                if (options.moduleFile) host::runModulePlayer(*show);
                show::runShow(*show);
            } catch (const machine::ProgramExit& exit) {
                exitCode = exit.code;
                // The monitor goes on showing what the program left (the DOS prompt's text screen,
                // a message) for a moment, so recordings, traces and screenshots include the ending.
                try {
                    pc->idleFrames(kFramesAfterExit);
                } catch (const machine::FrameLimitReached&) {
                }
            } catch (const machine::FrameLimitReached&) {
                exitCode = 0;
            }
        } catch (const host::WindowClosed&) {
            stopped = true;
        } catch (const host::KeyWaitUnanswered& wait) {
            progress.finish();
            std::cerr << "retrace: stopped at frame " << wait.frame
                      << ": the show waits for a key and --keys presses no more (add a key such as Enter@"
                      << wait.frame + 1 << ", or give --frames N)\n";
            exitCode = 1;
            stopped = true;
        } catch (const RestartPart& request) {
            startPart = request.part;
            window->playbackJumps();
            restart = true;
        }
    }
    if (!stopped) {
        try {
            pc->flush();
            if (window) window->finish();
        } catch (const host::WindowClosed&) {
        }
    }
    progress.finish();
    std::fflush(stdout);

    // Each output is completed on its own: one that fails costs none of the others.
    std::vector<std::string> failures;
    auto complete = [&](auto& output) {
        try {
            output.finish();
            return true;
        } catch (const std::exception& error) {
            failures.push_back(error.what());
            return false;
        }
    };
    if (trace) complete(*trace);
    if (recorder && !firstFrameOut) {
        // The program ended before the monitor showed anything: there is nothing to put in a video.
        failures.push_back("nothing recorded to " + recordFile->string() +
                           (fastForward.skipping() ? ": the show ended before the part began"
                                                   : ": the program ended before the first monitor frame"));
        recorder.reset();
    }
    const bool recorded = recorder && complete(*recorder);
    if (wav) complete(*wav);
    for (const auto& problem : screenshots.problems()) failures.push_back(problem);
    if (fastForward.skipping() && !stopped)
        failures.push_back("the show ended before part " + std::to_string(fastForward.target()) + " began");
    for (const auto& failure : failures) std::cerr << "retrace: " << failure << "\n";
    if (clippedSamples > 0)
        std::cerr << "retrace: warning: the sound card's output clipped in " << clippedSamples
                  << " samples (too many loud voices at once)\n";
    if (options.bench)
        printBenchFigures(*pc, std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count());
    if (!failures.empty() && exitCode == 0) return {1, recorded};
    return {exitCode, recorded};
}

// The folders looked in for the data, for messages.
std::string listed(const std::vector<std::filesystem::path>& folders) {
    std::string text;
    for (const auto& folder : folders) text += (text.empty() ? "" : " and ") + folder.string();
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    host::removeTemporariesOnSignal();
    const auto dataCandidates =
        host::dataDirectoryCandidates(host::runningExecutable(), RETRACE_INSTALLED_DATA_DIR,
                                      RETRACE_BUILD_PROGRAM_DIR, RETRACE_BUILD_DATA_DIR);
    host::Options options;
    try {
        options = host::parseOptions(argc, argv, host::findDataDirectory(dataCandidates).value_or(""));
    } catch (const std::invalid_argument& error) {
        std::cerr << "retrace: " << error.what() << " (retrace --help lists the options)\n";
        return 2;
    }
    if (options.showHelp) {
        std::cout << host::help::text();
        return 0;
    }
    if (options.showVersion) {
        std::cout << host::versionReport(host::kVersion, options.dataDirectory, listed(dataCandidates));
        return 0;
    }
    if (options.dataDirectory.empty() && !options.moduleFile) {
        std::cerr << "retrace: the show's data (" << show::kAssetFileName << ") is not in "
                  << listed(dataCandidates) << "; give --data DIR\n";
        return 1;
    }
    if (const auto warning = host::cardPortWarning(options)) std::cerr << "retrace: warning: " << *warning << "\n";
    try {
        auto problem = options.moduleFile ? host::checkModule(*options.moduleFile) : host::checkAssetFile(options.dataDirectory);
        if (!problem && !options.moduleFile)
            problem = host::checkModule(options.dataDirectory / show::kAssetFileName, layout::kModuleOffset);
        if (!problem) problem = findOutputsProblem(options, options.recordFile);
        if (problem) {
            std::cerr << "retrace: " << *problem << "\n";
            return 1;
        }
        std::optional<std::filesystem::path> recordFile = options.recordFile;
        std::unique_ptr<host::WindowPlayer> window;
        if (!host::runsHeadless(options)) {
            try {
                window = std::make_unique<host::WindowPlayer>(
                    host::WindowSettings{options.scale, options.fullscreen, options.cardPort.has_value(),
                                         options.volumePercent});
                if (options.cardPort && !window->hasSound())
                    std::cerr << "retrace: no sound (" << window->soundProblem() << "); playing without it\n";
            } catch (const host::WindowUnavailable& why) {
                if (options.moduleFile && !options.frames) {
                    std::cerr << "retrace: " << why.what() << "; give --frames N to record the module\n";
                    return 1;
                }
                recordFile = std::filesystem::absolute(kFallbackRecording);
                if (const auto problem = findOutputsProblem(options, recordFile)) {
                    std::cerr << "retrace: " << why.what() << "; cannot record instead: " << *problem << "\n";
                    return 1;
                }
                std::cerr << "retrace: " << why.what() << "; recording to " << recordFile->string() << " instead\n";
            }
        }
        const RunResult result = run(options, window.get(), recordFile);
        window.reset();
        if (result.recorded && !options.recordFile) std::cerr << "retrace: recorded to " << recordFile->string() << "\n";
        return result.exitCode;
    } catch (const std::exception& error) {
        std::cerr << "retrace: " << error.what() << "\n";
        return 1;
    }
}
