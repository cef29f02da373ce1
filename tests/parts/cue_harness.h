#pragma once
// Runs one part of the show on its own, as the part sequence would call it: the asset file open,
// the frame clock running, display start and colour select at 0. Instead of the player a script
// of cues moves the music position, so a part's waits on the music can be placed at will.
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "kernel/frame_clock.h"
#include "kernel/memory.h"
#include "music/music_context.h"
#include "support/test_show.h"

namespace later_parts {

// From monitor frame `frame` on, the music stands at `order`, `rowOffset`.
struct MusicCue {
    uint64_t frame;
    uint16_t order;
    uint16_t rowOffset = 0;
};

inline testing_support::TestShowOptions withShowData() {
    testing_support::TestShowOptions options;
    options.dataDirectory = RETRACE_DATA_DIR;
    return options;
}

class CueHarness {
public:
    using PartEntry = void (*)(show::MusicContext&);

    explicit CueHarness(std::vector<MusicCue> cues, std::set<uint64_t> framesToKeep = {})
        : test(withShowData()), cues_(std::move(cues)), framesToKeep_(std::move(framesToKeep)) {
        test.onFrame = [this](const machine::MonitorFrame& frame) {
            auto& music = theShow().music;
            for (const MusicCue& cue : cues_)
                if (cue.frame <= frame.number) music.OrderPosition = cue.order, music.RowOffset = cue.rowOffset;
            if (framesToKeep_.count(frame.number)) kept[frame.number] = frame;
        };
    }

    // Starts the frame clock and runs the part; false when it had not returned after
    // `frameLimit` monitor frames.
    bool runPart(PartEntry part, uint64_t frameLimit) {
        auto& show = theShow();
        show.music.PlayerDisabled = 1;  // the cues move the position instead
        show.kernel.AssetFileHandle = machine().dos().open(show::kAssetFileName, 0).ax;
        show::startFrameClock(show);
        show::setDisplayStart(show, 0);
        show::setColourSelect(show, 0);
        largestFreeBefore = machine().dos().largestFreeBlock();
        const auto exit = test.runUntilExit(
            [&] {
                part(show);
                returnFrame = machine().framesCompleted();
                throw machine::ProgramExit{0};
            },
            frameLimit);
        return exit.has_value();
    }

    machine::Machine& machine() { return test.machine(); }
    show::MusicContext& theShow() { return test.theShow(); }

    testing_support::TestShowOf<show::MusicContext> test;
    // Monitor frames completed when the part returned. Frames count at the start of their
    // retrace, where the frame clock also releases waitFrame, so a part that sees its cue at
    // frame C and then waits N frames returns at C + 1 + N.
    uint64_t returnFrame = 0;
    uint16_t largestFreeBefore = 0;  // largest free block, in paragraphs, when the part was entered
    std::map<uint64_t, machine::MonitorFrame> kept;

private:
    std::vector<MusicCue> cues_;
    std::set<uint64_t> framesToKeep_;
};

// 64-bit FNV-1a over a frame's pixels, for reference comparisons.
inline uint64_t frameHash(const machine::MonitorFrame& frame) {
    uint64_t hash = 0xCBF29CE484222325ull;
    for (uint32_t pixel : frame.pixels)
        for (int byte = 0; byte < 3; ++byte) {
            hash ^= (pixel >> (8 * byte)) & 0xFF;
            hash *= 0x100000001B3ull;
        }
    return hash;
}

}  // namespace later_parts
