// retrace: plays the show on the emulated PC, in a window with sound or headless into files.
#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/data_check.h"
#include "host/data_location.h"
#include "host/help.h"
#include "host/module_check.h"
#include "host/module_mode.h"
#include "host/options.h"
#include "host/png_writer.h"
#include "host/progress.h"
#include "host/recorder.h"
#include "host/setup_confirmation.h"
#include "host/trace_writer.h"
#include "host/version.h"
#include "host/version_report.h"
#include "host/wav_writer.h"
#include "host/window/window_player.h"
#include "kernel/memory.h"
#include "layout/asset_layout.h"
#include "machine/machine.h"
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
    // Nobody is there to press Enter on the set-up screen of a headless run.
    std::optional<host::SetupConfirmation> confirmation;
    if (!window && !options.keysGiven && !options.moduleFile) confirmation.emplace();
    host::Progress progress(!window && host::Progress::standardErrorIsTerminal(), options.frames);

    show::Show* running = nullptr;
    machine::Machine* machine = nullptr;
    machine::MachineSinks sinks;
    sinks.frames = [&](const machine::MonitorFrame& frame) {
        if (!machine) return;
        // The card's sound up to this frame, so that sound and picture go out together.
        if ((recorder || window) && machine->card()) machine->card()->advanceTo(machine->now());
        screenshots.onFrame(frame);
        if (trace && running) trace->frame(frame.number, *running);
        if (recorder) recorder->frame(frame);
        if (confirmation) confirmation->frame(*machine);
        const uint8_t part = running ? running->currentPart : 0;
        if (window) window->frame(frame, *machine, part);
        progress.update(frame.number + 1, part);
    };
    sinks.audio = [&](const machine::AudioBlock& block) {
        if (recorder) recorder->audio(block);
        if (wav) wav->write(block);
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
    machine::Machine pc(config, std::move(sinks));
    machine = &pc;
    for (const auto& key : options.keys) pc.scheduleKey(key.key, key.frame);
    if (options.frames) pc.setFrameLimit(*options.frames);

    show::Show show(pc);
    running = &show;
    int exitCode = 0;
    bool windowClosed = false;
    try {
        if (options.moduleFile) host::runModulePlayer(show);
        show::runShow(show);
    } catch (const machine::ProgramExit& exit) {
        exitCode = exit.code;
        // The monitor goes on showing what the program left (the DOS prompt's text screen, a
        // message) for a moment, so recordings, traces and screenshots include the ending.
        try {
            pc.idleFrames(kFramesAfterExit);
        } catch (const machine::FrameLimitReached&) {
        } catch (const host::WindowClosed&) {
            windowClosed = true;
        }
    } catch (const machine::FrameLimitReached&) {
        exitCode = 0;
    } catch (const host::WindowClosed&) {
        windowClosed = true;
    }
    if (!windowClosed) {
        try {
            pc.flush();
            if (window) window->finish();
        } catch (const host::WindowClosed&) {
        }
    }
    progress.finish();
    std::fflush(stdout);
    if (trace) trace->finish();
    if (recorder && pc.framesCompleted() == 0) {
        // The program ended before the monitor showed anything: there is nothing to put in a video.
        std::cerr << "retrace: nothing recorded to " << recordFile->string()
                  << ": the program ended before the first monitor frame\n";
        recorder.reset();
        if (exitCode == 0) exitCode = 1;
    }
    if (recorder) recorder->finish();
    const bool recorded = recorder.has_value();
    if (wav) wav->finish();
    const auto missed = screenshots.missed();
    for (const auto& message : missed) std::cerr << "retrace: " << message << "\n";
    if (options.bench)
        printBenchFigures(pc, std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count());
    if (!missed.empty() && exitCode == 0) return {1, recorded};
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
    auto problem = options.moduleFile ? host::checkModule(*options.moduleFile) : host::checkAssetFile(options.dataDirectory);
    if (!problem && !options.moduleFile)
        problem = host::checkModule(options.dataDirectory / show::kAssetFileName, layout::kModuleOffset);
    if (problem) {
        std::cerr << "retrace: " << *problem << "\n";
        return 1;
    }
    try {
        std::optional<std::filesystem::path> recordFile = options.recordFile;
        std::unique_ptr<host::WindowPlayer> window;
        if (!host::runsHeadless(options)) {
            try {
                window = std::make_unique<host::WindowPlayer>(
                    host::WindowSettings{options.scale, options.fullscreen, options.cardPort.has_value()});
                if (options.cardPort && !window->hasSound())
                    std::cerr << "retrace: no sound (" << window->soundProblem() << "); playing without it\n";
            } catch (const host::WindowUnavailable& why) {
                if (options.moduleFile && !options.frames) {
                    std::cerr << "retrace: " << why.what() << "; give --frames N to record the module\n";
                    return 1;
                }
                recordFile = std::filesystem::absolute(kFallbackRecording);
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
