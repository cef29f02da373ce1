#pragma once
// Reference frames of a part: tests/reference/<part>/frames.txt lists monitor frame numbers with
// the hash of the picture expected there and a note of what it shows; a PNG of each sits beside
// it for people to look at. A run compares its frames with the hashes. To accept new pictures
// after a deliberate change, run the tests with RETRACE_UPDATE_REFERENCE=1, which rewrites the
// hashes and the PNGs, then look at the PNGs before committing them:
//   RETRACE_UPDATE_REFERENCE=1 build-<you>/tests/parts_tests --gtest_filter='*AtItsCue*'
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cue_harness.h"
#include "host/png_writer.h"

namespace later_parts {

struct ReferenceFrame {
    uint64_t frame;
    std::string hash;  // 16 hex digits, or "-" before the first update
    std::string note;
};

inline std::filesystem::path referenceFolder(const std::string& part) {
    return std::filesystem::path(RETRACE_TEST_DIR) / "reference" / part;
}

inline std::vector<ReferenceFrame> readReferenceFrames(const std::string& part) {
    std::ifstream in(referenceFolder(part) / "frames.txt");
    std::vector<ReferenceFrame> frames;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        ReferenceFrame frame;
        fields >> frame.frame >> frame.hash;
        std::getline(fields >> std::ws, frame.note);
        frames.push_back(frame);
    }
    return frames;
}

inline std::set<uint64_t> referenceFrameNumbers(const std::string& part) {
    std::set<uint64_t> numbers;
    for (const auto& frame : readReferenceFrames(part)) numbers.insert(frame.frame);
    return numbers;
}

inline std::string hashText(uint64_t hash) {
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, hash);
    return text;
}

// Compares the kept frames with the reference, or rewrites the reference when asked to.
inline void checkReferenceFrames(const std::string& part, const CueHarness& harness) {
    auto frames = readReferenceFrames(part);
    ASSERT_FALSE(frames.empty()) << "no reference frames listed for " << part;
    const bool update = std::getenv("RETRACE_UPDATE_REFERENCE") != nullptr;
    for (auto& reference : frames) {
        const auto kept = harness.kept.find(reference.frame);
        ASSERT_NE(kept, harness.kept.end()) << part << ": frame " << reference.frame << " never shown";
        const std::string hash = hashText(frameHash(kept->second));
        if (update) {
            reference.hash = hash;
            host::writePng(referenceFolder(part) / ("frame_" + std::to_string(reference.frame) + ".png"), kept->second);
        } else {
            EXPECT_EQ(reference.hash, hash) << part << ": frame " << reference.frame << " (" << reference.note
                                            << ") differs from its reference picture";
        }
    }
    if (!update) return;
    std::ifstream in(referenceFolder(part) / "frames.txt");
    std::ostringstream rewritten;
    std::string line;
    size_t next = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            rewritten << line << "\n";
            continue;
        }
        const auto& frame = frames[next++];
        rewritten << frame.frame << " " << frame.hash << " " << frame.note << "\n";
    }
    in.close();
    std::ofstream(referenceFolder(part) / "frames.txt") << rewritten.str();
}

}  // namespace later_parts
