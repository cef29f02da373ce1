#pragma once
// A machine for tests, with a scratch DOS folder, captured console output, frames and service
// calls, and a helper to run until the program ends; and the same with a show context of the
// layer under test on it.
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "machine/machine.h"

namespace testing_support {

// A folder under the system's temp directory, removed when the test ends.
class ScratchFolder {
public:
    ScratchFolder() {
        path_ = std::filesystem::temp_directory_path() /
                ("retrace-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }
    void write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        std::ofstream out(path_ / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

private:
    static int& counter() {
        static int value = 0;
        return value;
    }
    std::filesystem::path path_;
};

struct TestShowOptions {
    std::optional<uint16_t> cardPort;  // no card unless a test asks for one
    std::vector<std::string> environment{"ULTRASND=240,3,3,7,5"};
    uint32_t freeMemoryKb = 580;
    std::filesystem::path dataDirectory;  // empty: an empty scratch folder
};

class TestMachine {
public:
    explicit TestMachine(TestShowOptions options = {}) {
        machine::MachineConfig config;
        config.cardPort = options.cardPort;
        config.environment = options.environment;
        config.freeMemoryKb = options.freeMemoryKb;
        config.currentDirectory = options.dataDirectory.empty() ? scratch.path() : options.dataDirectory;
        machine::MachineSinks sinks;
        sinks.frames = [this](const machine::MonitorFrame& frame) {
            ++frames;
            if (onFrame) onFrame(frame);
        };
        sinks.audio = [this](const machine::AudioBlock& block) {
            if (onAudio) onAudio(block);
        };
        sinks.console = [this](char c) { console += c; };
        sinks.services = [this](const std::string& line) { services.push_back(line); };
        pc_.emplace(config, std::move(sinks));
    }
    TestMachine(const TestMachine&) = delete;
    TestMachine& operator=(const TestMachine&) = delete;

    machine::Machine& machine() { return *pc_; }

    // Runs `body` until the program terminates; returns the exit code, or nothing when the
    // frame limit stopped it first.
    std::optional<int> runUntilExit(const std::function<void()>& body, uint64_t frameLimit = 100000) {
        pc_->setFrameLimit(pc_->framesCompleted() + frameLimit);
        try {
            body();
        } catch (const machine::ProgramExit& exit) {
            return exit.code;
        } catch (const machine::FrameLimitReached&) {
        }
        return std::nullopt;
    }

    ScratchFolder scratch;
    std::string console;
    std::vector<std::string> services;
    uint64_t frames = 0;
    std::function<void(const machine::MonitorFrame&)> onFrame;
    std::function<void(const machine::AudioBlock&)> onAudio;

private:
    std::optional<machine::Machine> pc_;
};

// `Context` is the context of the layer under test: show::KernelContext, show::MusicContext or
// show::Show.
template <class Context>
class TestShowOf : public TestMachine {
public:
    explicit TestShowOf(TestShowOptions options = {}) : TestMachine(std::move(options)), show_(machine()) {}

    Context& theShow() { return show_; }

private:
    Context show_;
};

}  // namespace testing_support
