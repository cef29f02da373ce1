#include "host/atomic_file.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

namespace host {

namespace {

// The signal handler may only read plain memory and make async-signal-safe calls, so the
// registered paths live in fixed slots. A run has a handful of temporaries at a time.
constexpr size_t kSlots = 16;
constexpr size_t kPathBytes = 1024;

struct Slot {
    std::atomic<bool> used{false};
    TemporaryOnSignal::Kind kind = TemporaryOnSignal::Kind::File;
    std::array<char, kPathBytes> temporary{};
    std::array<char, kPathBytes> output{};  // empty: not named in the message
};

std::array<Slot, kSlots> slots;
std::atomic_flag slotTaken[kSlots];
bool standardErrorIsTerminal = false;

bool copyPath(std::array<char, kPathBytes>& to, const std::string& from) {
    if (from.size() >= kPathBytes) return false;
    std::memcpy(to.data(), from.c_str(), from.size() + 1);
    return true;
}

void say(const char* text) {
    const ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
    (void)ignored;
}

extern "C" void removeTemporariesAndExit(int signal) {
    // Clear a progress line first, as the progress display does.
    if (standardErrorIsTerminal) say("\r\033[K");
    say("retrace: interrupted");
    bool named = false;
    for (const Slot& slot : slots) {
        if (!slot.used.load(std::memory_order_acquire) || slot.output[0] == '\0') continue;
        say(named ? ", " : "; ");
        say(slot.output.data());
        named = true;
    }
    say(named ? " not written\n" : "\n");
    for (const auto kind : {TemporaryOnSignal::Kind::File, TemporaryOnSignal::Kind::Folder})
        for (const Slot& slot : slots)
            if (slot.used.load(std::memory_order_acquire) && slot.kind == kind)
                kind == TemporaryOnSignal::Kind::File ? ::unlink(slot.temporary.data()) : ::rmdir(slot.temporary.data());
    ::_exit(128 + signal);
}

}  // namespace

void removeTemporariesOnSignal() {
    standardErrorIsTerminal = ::isatty(STDERR_FILENO) == 1;
    struct sigaction action {};
    action.sa_handler = removeTemporariesAndExit;
    sigemptyset(&action.sa_mask);
    // Either signal during the handler waits: the temporaries are removed once.
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    // A signal ignored on entry stays ignored: a shell starts background jobs with SIGINT
    // ignored, so that Ctrl-C reaches only the job in the foreground.
    for (const int signal : {SIGINT, SIGTERM}) {
        struct sigaction previous {};
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
}

TemporaryOnSignal::TemporaryOnSignal(const std::filesystem::path& temporary, const std::filesystem::path& output,
                                     Kind kind)
    : slot_(-1) {
    for (size_t i = 0; i < kSlots; ++i) {
        if (slotTaken[i].test_and_set()) continue;
        Slot& slot = slots[i];
        slot.kind = kind;
        if (!copyPath(slot.temporary, temporary.string()) || !copyPath(slot.output, output.string())) {
            slotTaken[i].clear();
            return;
        }
        slot.used.store(true, std::memory_order_release);
        slot_ = static_cast<int>(i);
        return;
    }
}

TemporaryOnSignal::~TemporaryOnSignal() {
    if (slot_ < 0) return;
    slots[static_cast<size_t>(slot_)].used.store(false, std::memory_order_release);
    slotTaken[static_cast<size_t>(slot_)].clear();
}

namespace {

// Unique in the process too: two outputs may be open beside each other at once.
std::filesystem::path temporaryBeside(const std::filesystem::path& path) {
    static std::atomic<unsigned> made{0};
    std::filesystem::path temporary = path;
    temporary += ".partial-" + std::to_string(::getpid()) + "-" + std::to_string(made++);
    return temporary;
}

// A folder, or a device or pipe that the final rename would replace.
void refuseNonFile(const std::filesystem::path& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (std::filesystem::is_directory(status)) throw std::runtime_error(path.string() + " is a folder");
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        throw std::runtime_error(path.string() + " is not a regular file");
}

}  // namespace

AtomicFile::AtomicFile(std::filesystem::path path)
    : path_(std::move(path)),
      temporary_((refuseNonFile(path_), temporaryBeside(path_))),
      onSignal_(temporary_, path_, TemporaryOnSignal::Kind::File) {
    stream_.open(temporary_, std::ios::binary | std::ios::trunc);
    if (!stream_) throw std::runtime_error("cannot write " + path_.string() + ": " + std::strerror(errno));
}

AtomicFile::~AtomicFile() {
    if (committed_) return;
    stream_.close();
    std::error_code ignored;
    std::filesystem::remove(temporary_, ignored);
}

void AtomicFile::commit() {
    stream_.flush();
    const bool written = static_cast<bool>(stream_);
    stream_.close();
    if (!written) throw std::runtime_error("error while writing " + path_.string());
    std::error_code error;
    std::filesystem::rename(temporary_, path_, error);
    if (error) throw std::runtime_error("cannot write " + path_.string() + ": " + error.message());
    committed_ = true;
}

std::optional<std::string> findOutputProblem(const std::filesystem::path& path) {
    try {
        AtomicFile probe(path);  // removed again as it goes
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return std::nullopt;
}

}  // namespace host
