#pragma once
// An output file written under a temporary name beside its final place and moved there only when
// complete, so that a failed or interrupted run leaves nothing half-written behind.
#include <filesystem>
#include <fstream>
#include <string>

namespace host {

class AtomicFile {
public:
    // Throws std::runtime_error naming the file when it cannot be created.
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
    bool committed_ = false;
};

}  // namespace host
