// timeline: runs the show's player on its module and lays the visual parts' waits and fixed
// lengths over the song, printing for each part when it starts, when it ends and how long the
// screen waited for it.
//   timeline [--scroller-frames N] [--check] FILE
// FILE is an MTM module or FILELINK.LNK (the module then starts at its fixed offset, and the
// scroller's length is counted from the forged font; for a bare module it is estimated).
// --check exits with 1 when a part that waits on the music starts more than a second after the
// part before it ended (except where two cues of one order set the pause), when the song passes a cue (a break or a jump leaves the order before the
// row a part waits for, or the cue comes before the part waits for it) instead of reaching it, or
// when the song returns to order 0 before the show ends.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/timeline/music_positions.h"
#include "tools/timeline/part_waits.h"
#include "tools/timeline/scroller_length.h"

namespace {

constexpr double FramesPerSecond = 70.086;
constexpr uint32_t ModuleOffset = 0xBAE76;  // where FILELINK.LNK holds the module
constexpr uint32_t FramesToPlay = 24000;    // well past the show's end
constexpr uint32_t LongestWait = 70;        // about one second

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool isModule(const std::vector<uint8_t>& bytes) { return bytes.size() >= 3 && std::memcmp(bytes.data(), "MTM", 3) == 0; }

std::vector<uint8_t> moduleOf(const std::vector<uint8_t>& bytes, const std::string& path) {
    if (isModule(bytes)) return bytes;
    if (bytes.size() > ModuleOffset + 3 && std::memcmp(bytes.data() + ModuleOffset, "MTM", 3) == 0)
        return std::vector<uint8_t>(bytes.begin() + ModuleOffset, bytes.end());
    throw std::runtime_error(path + " is neither an MTM module nor an asset file holding one");
}

std::string seconds(uint32_t frames) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", frames / FramesPerSecond);
    return text;
}

std::string position(const timeline::Position& p) {
    return "order " + std::to_string(p.order) + ", row " + std::to_string(p.rowOffset / 3);
}

void usage() { std::fprintf(stderr, "usage: timeline [--scroller-frames N] [--check] FILE\n"); }

}  // namespace

int main(int argc, char** argv) {
    std::optional<uint32_t> scrollerFrames;
    bool check = false;
    std::string file;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--check") {
            check = true;
        } else if (arg == "--scroller-frames" && i + 1 < argc) {
            char* end = nullptr;
            const unsigned long n = std::strtoul(argv[++i], &end, 10);
            if (*end != '\0' || n == 0 || n > 100000) {
                std::fprintf(stderr, "timeline: --scroller-frames wants a frame count, not '%s'\n", argv[i]);
                return 2;
            }
            scrollerFrames = static_cast<uint32_t>(n);
        } else if (file.empty() && !arg.starts_with("--")) {
            file = arg;
        } else {
            usage();
            return 2;
        }
    }
    if (file.empty()) {
        usage();
        return 2;
    }

    timeline::Timeline t;
    std::string scrollerSource = "given";
    try {
        const std::vector<uint8_t> bytes = readFile(file);
        if (!scrollerFrames && !isModule(bytes)) {
            scrollerFrames = timeline::scrollerFrames(bytes);
            scrollerSource = "counted from the forged font";
        }
        if (!scrollerFrames) {
            scrollerFrames = timeline::DefaultScrollerFrames;
            scrollerSource = "estimated";
        }
        t = timeline::layParts(timeline::playPositions(moduleOf(bytes, file), FramesToPlay), *scrollerFrames,
                               scrollerSource);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "timeline: %s\n", e.what());
        return 1;
    }

    std::printf("| Part | Waits for | Starts (frame) | Song position | Waited | Ends (frame) | Runs | Notes |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    std::vector<std::string> problems;
    for (const auto& p : t.parts) {
        std::printf("| %d %s | %s | %u (%s) | %s | %u | %u (%s) | %u | %s |\n", p.part, p.name.c_str(), p.cue.c_str(),
                    p.start, seconds(p.start).c_str(), position(p.at).c_str(), p.waited, p.end,
                    seconds(p.end).c_str(), p.end - p.start, p.note.c_str());
        if (p.musicDecides && !p.pauseByCues && p.part > 1 && p.waited > LongestWait)
            problems.push_back("part " + std::to_string(p.part) + " starts " + std::to_string(p.waited) +
                               " frames after the part before it ended");
    }
    std::printf("\nShow ends at frame %u (%s) of the frame clock, at %s; the song %s before that.\n", t.showEnd,
                seconds(t.showEnd).c_str(), position(t.atEnd).c_str(),
                t.wrapsBeforeEnd ? "RETURNS TO ORDER 0" : "does not return to order 0");
    if (t.wrapsBeforeEnd) problems.push_back("the song returns to order 0 before the show ends");
    for (const auto& cue : t.missedCues) {
        std::printf("Cue missed: %s.\n", cue.c_str());
        problems.push_back(cue);
    }

    if (check && !problems.empty()) {
        for (const auto& p : problems) std::fprintf(stderr, "timeline: %s\n", p.c_str());
        return 1;
    }
    return 0;
}
