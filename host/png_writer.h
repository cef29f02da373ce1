#pragma once
// Monitor frames as PNG files: one on request (writePng), and the host's list of screenshots
// taken as the run passes their frame numbers.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "machine/monitor_frame.h"

namespace host {

// Writes an 8-bit RGB PNG; the file appears only when complete. Throws std::runtime_error.
void writePng(const std::filesystem::path& path, const machine::MonitorFrame& frame);

struct ScreenshotRequest {
    uint64_t frame;
    std::filesystem::path path;
};

class Screenshots {
public:
    explicit Screenshots(std::vector<ScreenshotRequest> requests) : requests_(std::move(requests)) {}

    // Writes every requested file whose frame this is. A file that cannot be written is noted
    // for problems() and the run goes on.
    void onFrame(const machine::MonitorFrame& frame);
    // Files not written, as messages for the user: those that failed, and those whose frame the
    // run never reached.
    std::vector<std::string> problems() const;

private:
    std::vector<ScreenshotRequest> requests_;
    std::vector<bool> taken_ = std::vector<bool>(requests_.size(), false);
    std::vector<std::string> failures_;
};

}  // namespace host
