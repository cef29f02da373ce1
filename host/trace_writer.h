#pragma once
// One CSV line per monitor frame: where the music is and which part runs.
#include <filesystem>

#include "host/atomic_file.h"
#include "show/show.h"

namespace host {

class TraceWriter {
public:
    explicit TraceWriter(const std::filesystem::path& path);
    void frame(uint64_t number, const show::Show& show);
    void finish() { file_.commit(); }

private:
    AtomicFile file_;
};

}  // namespace host
