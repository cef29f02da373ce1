#pragma once
// An output file written under a temporary name beside its final place and moved there only when
// complete, so that a failed or interrupted run leaves nothing half-written behind.
//
// Temporary files and folders are also registered for the signal handlers that
// removeTemporariesOnSignal() installs: SIGINT or SIGTERM removes them, says which outputs were
// not written and ends the program with 128 + the signal's number (130, 143), as a shell does.
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace host {

// Installs the SIGINT and SIGTERM handlers (leaving a signal ignored that was ignored on entry, as
// in a shell's background job); call once, early in main.
void removeTemporariesOnSignal();

// Keeps one temporary file or folder registered for removal on a signal while it lives.
// `output`: the file the user asked for, named in the message; empty for the host's own files.
// A folder is removed after the files (it must be empty by then).
class TemporaryOnSignal {
public:
    enum class Kind { File, Folder };
    TemporaryOnSignal(const std::filesystem::path& temporary, const std::filesystem::path& output, Kind kind);
    ~TemporaryOnSignal();
    TemporaryOnSignal(const TemporaryOnSignal&) = delete;
    TemporaryOnSignal& operator=(const TemporaryOnSignal&) = delete;

private:
    int slot_;  // -1: no free slot; the temporary is then removed only by its owner
};

class AtomicFile {
public:
    // Throws std::runtime_error naming the file when it cannot be created, or when the path is
    // a folder or another kind of file that a rename would replace (a device, a pipe).
    explicit AtomicFile(std::filesystem::path path);
    ~AtomicFile();  // removes the temporary file unless commit() succeeded
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    std::ofstream& stream() { return stream_; }
    // Flushes, closes and moves the file into place; throws std::runtime_error on failure.
    void commit();

private:
    std::filesystem::path path_;
    std::filesystem::path temporary_;
    std::ofstream stream_;
    TemporaryOnSignal onSignal_;
    bool committed_ = false;
};

// What keeps `path` from being an output file (a folder, a device, a folder that does not exist
// or cannot be written), found by making and removing the temporary beside it; nothing when it
// can be written.
std::optional<std::string> findOutputProblem(const std::filesystem::path& path);

}  // namespace host
