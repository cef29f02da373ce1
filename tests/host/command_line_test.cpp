// The program itself, run as a user would: bad input ends with one clear line and the right exit
// code before anything is written, and an interrupted run leaves no temporary file behind.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "forge/mtm_writer.h"
#include "layout/asset_layout.h"
#include "support/test_show.h"

namespace {

using testing_support::ScratchFolder;
namespace fs = std::filesystem;

constexpr auto kLongestRun = std::chrono::seconds(60);

struct Finished {
    int exitCode = -1;  // -1: killed by a signal or timed out
    std::string standardError;
};

// Runs retrace with `args` in `folder`, with TMPDIR in `folder`/tmp so that its temporary
// folders can be seen; standard error goes to a file.
class Retrace {
public:
    Retrace(const fs::path& folder, const std::vector<std::string>& args) : errorFile_(folder / "stderr.txt") {
        fs::create_directories(folder / "tmp");
        pid_ = ::fork();
        if (pid_ == 0) {
            if (::chdir(folder.c_str()) != 0) ::_exit(127);
            ::signal(SIGINT, SIG_DFL);  // as a shell starts a foreground command, whatever ran the tests
            ::signal(SIGTERM, SIG_DFL);
            ::setenv("TMPDIR", (folder / "tmp").c_str(), 1);
            const int error = ::open(errorFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(error, STDERR_FILENO);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDIN_FILENO);
            std::vector<char*> argv{const_cast<char*>(RETRACE_BINARY)};
            for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            ::execv(RETRACE_BINARY, argv.data());
            ::_exit(127);
        }
    }

    void signal(int number) { ::kill(pid_, number); }

    Finished wait() {
        Finished result;
        const auto deadline = std::chrono::steady_clock::now() + kLongestRun;
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                ADD_FAILURE() << "retrace did not end within " << kLongestRun.count() << " s";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
        std::ifstream in(errorFile_);
        std::stringstream text;
        text << in.rdbuf();
        result.standardError = text.str();
        return result;
    }

private:
    fs::path errorFile_;
    pid_t pid_;
};

// Every name in `folder` and its sub-folders, relative to it.
std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) names.insert(fs::relative(entry.path(), folder).string());
    return names;
}

// A scratch folder holding what the cases below point at.
struct Fixtures {
    Fixtures() {
        fs::create_directories(folder.path() / "a folder");
        fs::create_directories(folder.path() / "folder.png");
        std::ofstream(folder.path() / "a file") << "not a folder";
        ::mkfifo((folder.path() / "fifo").c_str(), 0644);
        // Larger than any module can be, without taking the space.
        std::ofstream(folder.path() / "huge.mtm").close();
        fs::resize_file(folder.path() / "huge.mtm", 64u << 20);
        fs::create_directories(folder.path() / "tmp");
        std::ofstream(folder.path() / "stderr.txt").close();
        before = namesIn(folder.path());
    }
    ScratchFolder folder;
    std::set<std::string> before;
};

TEST(CommandLine, BadInputEndsWithOneLineAndTheExitCodeBeforeAnythingIsWritten) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string message;  // part of the line on standard error
    };
    const Case cases[] = {
        // Usage errors: exit 2, found while the command line is read.
        {{"--memory", "4294967876"}, 2, "memory size must be 16 to 600 KB"},
        {{"--memory", "0"}, 2, "memory size must be 16 to 600 KB"},
        {{"--memory=640"}, 2, "memory size must be 16 to 600 KB"},
        {{"--memory", "99999999"}, 2, "memory size must be 16 to 600 KB"},
        {{"--headless", "--screenshot", "10:x.jpg"}, 2, "'x.jpg' must end in .png"},
        {{"--headless", "--wav", "a.wav", "--wav=b.wav"}, 2, "--wav is given twice"},
        {{"--headless", "--frames", "5", "--frames", "6"}, 2, "--frames is given twice"},
        {{"--frames", "0", "--record", "x.mkv"}, 2, "--frames 0 records nothing"},
        {{"--headless=yes"}, 2, "--headless takes no value"},
        // Inputs that cannot be used: exit 1, before the run.
        {{"--module", "a folder"}, 1, "a folder is a folder"},
        {{"--module", "fifo"}, 1, "fifo is not a regular file"},
        {{"--module", "/dev/zero"}, 1, "/dev/zero is not a regular file"},
        {{"--module", "huge.mtm"}, 1, "too large for a music module"},
        {{"--data", "a file"}, 1, "a file is not a folder"},
        {{"--data", "nowhere"}, 1, "nowhere: no such folder"},
        // Outputs that cannot be written: exit 1, before the run, and no other output appears.
        {{"--headless", "--wav", "w.wav", "--trace", "a folder"}, 1, "a folder is a folder"},
        {{"--headless", "--wav", "w.wav", "--screenshot", "10:folder.png"}, 1, "folder.png is a folder"},
        {{"--headless", "--wav", "w.wav", "--screenshot", "15000:nowhere/x.png"}, 1, "cannot write nowhere/x.png"},
        {{"--headless", "--trace", "/dev/null"}, 1, "/dev/null is not a regular file"},
        {{"--headless", "--trace", "t.csv", "--wav", "./t.csv"}, 1, "./t.csv is named for two outputs"},
        // A key script that leaves the set-up screen waiting ends instead of hanging.
        {{"--headless", "--keys", "Up@100", "--trace", "keys.csv"}, 1, "waits for a key and --keys presses no more"},
    };
    Fixtures fixtures;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const Finished run = Retrace(fixtures.folder.path(), c.args).wait();
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_NE(run.standardError.find(c.message), std::string::npos) << run.standardError;
        EXPECT_EQ(std::count(run.standardError.begin(), run.standardError.end(), '\n'), 1) << run.standardError;
        std::set<std::string> now = namesIn(fixtures.folder.path());
        now.erase("keys.csv");  // the stopped run's trace is complete up to where it stopped
        EXPECT_EQ(now, fixtures.before);
        fs::remove(fixtures.folder.path() / "keys.csv");
    }
}

// Every channel of 32 plays a full-scale square wave at full volume, all panned one way.
std::vector<uint8_t> loudModule() {
    forge::MtmModule m;
    m.name = "loud";
    m.channelCount = 32;
    m.pan.fill(0);
    forge::MtmSample square;
    square.name = "square";
    for (int i = 0; i < 6400; ++i) square.data.push_back(i % 64 < 32 ? 0xFF : 0x00);
    square.loopEnd = static_cast<uint32_t>(square.data.size());
    m.samples = {square};
    forge::MtmPattern pattern;
    for (int channel = 0; channel < 32; ++channel) {
        forge::MtmTrack track{};
        track[0] = {24, 1, 0, 0};
        pattern.tracks.push_back(track);
    }
    m.patterns = {pattern};
    m.orders = {0};
    return forge::writeMtm(m);
}

TEST(CommandLine, WarningsLeaveTheRunGoing) {
    struct Case {
        std::vector<std::string> args;
        std::string warning;
    };
    const Case cases[] = {
        // The card at another port than ULTRASND names: the show finds no card, as on the PC.
        {{"--headless", "--frames", "10", "--card-port", "250"},
         "warning: the sound card is at port 250 but ULTRASND is 240"},
        // The card's output saturates, as the card's would.
        {{"--module", "loud.mtm", "--headless", "--frames", "100", "--wav", "loud.wav"},
         "warning: the sound card's output clipped in "},
    };
    Fixtures fixtures;
    const auto loud = loudModule();
    std::ofstream(fixtures.folder.path() / "loud.mtm", std::ios::binary)
        .write(reinterpret_cast<const char*>(loud.data()), static_cast<std::streamsize>(loud.size()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const Finished run = Retrace(fixtures.folder.path(), c.args).wait();
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_NE(run.standardError.find(c.warning), std::string::npos) << run.standardError;
        EXPECT_EQ(std::count(run.standardError.begin(), run.standardError.end(), '\n'), 1) << run.standardError;
    }
    EXPECT_TRUE(fs::exists(fixtures.folder.path() / "loud.wav"));
}

// Waits until a file whose name holds `part` appears in `folder` or below.
bool appears(const fs::path& folder, const std::string& part) {
    const auto deadline = std::chrono::steady_clock::now() + kLongestRun;
    while (std::chrono::steady_clock::now() < deadline) {
        for (const auto& name : namesIn(folder))
            if (name.find(part) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST(CommandLine, AnInterruptedRunRemovesItsTemporariesAndLeavesOlderFilesAlone) {
    struct Case {
        int signal;
        std::vector<std::string> args;
        std::string waitFor;  // a temporary that shows the run is under way
        std::string notWritten;
    };
    const Case cases[] = {
        {SIGINT, {"--record", "show.mkv", "--trace", "show.csv"}, "show.mkv.partial-", "show.csv, show.mkv not written"},
        {SIGTERM, {"--headless", "--wav", "show.wav", "--screenshot", "15000:last.png"}, "show.wav.partial-",
         "show.wav not written"},
        {SIGTERM, {"--module", "module.mtm", "--headless", "--frames", "1000000", "--trace", "m.csv"}, "retrace-module-",
         "m.csv not written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        Fixtures fixtures;
        const fs::path& folder = fixtures.folder.path();
        fs::copy_file(fs::path(RETRACE_DATA_DIR) / "FILELINK.LNK", folder / "module.mtm");
        // Only the music part of the data file is a module: cut it out.
        {
            std::ifstream in(folder / "module.mtm", std::ios::binary);
            in.seekg(layout::kModuleOffset);
            std::vector<char> music{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            std::ofstream(folder / "module.mtm", std::ios::binary | std::ios::trunc).write(music.data(), music.size());
        }
        std::ofstream(folder / "show.mkv") << "an older recording";
        const auto before = namesIn(folder);

        Retrace retrace(folder, c.args);
        ASSERT_TRUE(appears(folder, c.waitFor));
        retrace.signal(c.signal);
        const Finished run = retrace.wait();
        EXPECT_EQ(run.exitCode, 128 + c.signal);
        EXPECT_NE(run.standardError.find("interrupted; " + c.notWritten), std::string::npos) << run.standardError;
        EXPECT_EQ(namesIn(folder), before);
        std::ifstream older(folder / "show.mkv");
        std::string text;
        std::getline(older, text);
        EXPECT_EQ(text, "an older recording");
    }
}

}  // namespace

namespace {

TEST(CommandLine, AnOutputThatFailsLateCostsNoOther) {
    Fixtures fixtures;
    const fs::path& folder = fixtures.folder.path();
    fs::create_directories(folder / "going");
    Retrace retrace(folder, {"--headless", "--frames", "6000", "--trace", "going/trace.csv", "--wav", "show.wav"});
    ASSERT_TRUE(appears(folder, "going/trace.csv.partial-"));
    fs::remove_all(folder / "going");  // the trace cannot be moved into place any more
    const Finished run = retrace.wait();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.standardError.find("cannot write going/trace.csv"), std::string::npos) << run.standardError;
    EXPECT_GT(fs::file_size(folder / "show.wav"), 1'000'000u);  // 6,000 frames: 86 s of sound
}

}  // namespace
