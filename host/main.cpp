// retrace: plays the show on the emulated PC.
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>

#include "host/data_check.h"
#include "host/module_check.h"
#include "host/module_mode.h"
#include "host/options.h"
#include "host/png_writer.h"
#include "host/trace_writer.h"
#include "kernel/memory.h"
#include "kernel/show.h"
#include "kernel/startup.h"
#include "machine/machine.h"

#ifndef RETRACE_DEFAULT_DATA_DIR
#define RETRACE_DEFAULT_DATA_DIR "."
#endif

namespace {

int runHeadless(const host::Options& options) {
    std::optional<host::TraceWriter> trace;
    if (options.traceFile) trace.emplace(*options.traceFile);

    host::Screenshots screenshots(options.screenshots);
    show::Show* running = nullptr;
    machine::MachineSinks sinks;
    sinks.frames = [&](const machine::MonitorFrame& frame) {
        screenshots.onFrame(frame);
        if (trace && running) trace->frame(frame.number, *running);
    };
    sinks.console = [](char c) { std::putchar(c); };

    machine::MachineConfig config;
    config.cardPort = options.cardPort;
    config.environment = options.environment;
    config.freeMemoryKb = options.memoryKb;
    config.currentDirectory = options.dataDirectory;
    std::optional<host::ModuleFolder> moduleFolder;
    if (options.moduleFile) config.currentDirectory = moduleFolder.emplace(*options.moduleFile).path();
    machine::Machine pc(config, std::move(sinks));
    for (const auto& key : options.keys) pc.scheduleKey(key.key, key.frame);
    if (options.frames) pc.setFrameLimit(*options.frames);

    show::Show show(pc);
    running = &show;
    int exitCode = 0;
    try {
        if (options.moduleFile) host::runModulePlayer(show);
        show::runShow(show);
    } catch (const machine::ProgramExit& exit) {
        exitCode = exit.code;
    } catch (const machine::FrameLimitReached&) {
        exitCode = 0;
    }
    pc.flush();
    std::fflush(stdout);
    if (trace) trace->finish();
    const auto missed = screenshots.missed();
    for (const auto& message : missed) std::cerr << "retrace: " << message << "\n";
    if (!missed.empty() && exitCode == 0) return 1;
    return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
    host::Options options;
    try {
        options = host::parseOptions(argc, argv, RETRACE_DEFAULT_DATA_DIR);
    } catch (const std::invalid_argument& error) {
        std::cerr << "retrace: " << error.what() << "\n" << host::usage();
        return 2;
    }
    if (options.showHelp) {
        std::cout << host::usage();
        return 0;
    }
    auto problem = options.moduleFile ? host::checkModule(*options.moduleFile) : host::checkAssetFile(options.dataDirectory);
    if (!problem && !options.moduleFile)
        problem = host::checkModule(options.dataDirectory / show::kAssetFileName, show::kModuleOffset);
    if (problem) {
        std::cerr << "retrace: " << *problem << "\n";
        return 1;
    }
    try {
        return runHeadless(options);
    } catch (const std::exception& error) {
        std::cerr << "retrace: " << error.what() << "\n";
        return 1;
    }
}
