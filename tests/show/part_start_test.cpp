// Starting at a part: after skipping ahead with nothing put out, every frame and every sample of
// the card's output equals a run from power-on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "host/fast_forward.h"
#include "host/setup_confirmation.h"
#include "show/run_show.h"
#include "show/show.h"
#include "support/test_show.h"

namespace {

struct Output {
    std::vector<uint64_t> frameNumbers;
    std::vector<uint64_t> frameHashes;
    std::vector<uint8_t> parts;
    std::vector<int16_t> samples;
};

// FNV-1a in four lanes, which the processor runs side by side: every pixel counts, at a quarter
// of the time of one chain.
uint64_t hashFrame(const machine::MonitorFrame& frame) {
    uint64_t lanes[4] = {14695981039346656037u, 1, 2, 3};
    const size_t n = frame.pixels.size();
    for (size_t i = 0; i < n; ++i) lanes[i % 4] = (lanes[i % 4] ^ frame.pixels[i]) * 1099511628211u;
    return lanes[0] ^ (lanes[1] * 3) ^ (lanes[2] * 5) ^ (lanes[3] * 7);
}

// The whole show as a headless run plays it, from power-on (part 0) or from the start of a part.
Output runFrom(uint8_t part) {
    testing_support::TestShowOptions options;
    options.dataDirectory = RETRACE_DATA_DIR;
    options.cardPort = 0x240;
    testing_support::TestShowOf<show::Show> t(options);
    host::SetupConfirmation confirmation;
    host::FastForward fastForward(part);
    Output out;
    auto& s = t.theShow();
    t.onFrame = [&](const machine::MonitorFrame& frame) {
        confirmation.frame(t.machine());
        if (fastForward.skips(t.machine(), s.currentPart)) return;
        out.frameNumbers.push_back(frame.number);
        out.frameHashes.push_back(hashFrame(frame));
        out.parts.push_back(s.currentPart);
    };
    t.onAudio = [&](const machine::AudioBlock& block) {
        if (!fastForward.skipping()) out.samples.insert(out.samples.end(), block.samples.begin(), block.samples.end());
    };
    EXPECT_EQ(t.runUntilExit([&] { show::runShow(s); }, 30000), 0);
    t.machine().flush();
    return out;
}

template <typename T>
bool isTail(const std::vector<T>& tail, const std::vector<T>& whole) {
    return tail.size() <= whole.size() && std::equal(tail.begin(), tail.end(), whole.end() - static_cast<long>(tail.size()));
}

TEST(PartStart, FramesAndSoundFromThePartOnEqualARunFromPowerOn) {
    const Output whole = runFrom(0);
    ASSERT_FALSE(whole.frameNumbers.empty());
    EXPECT_EQ(whole.frameNumbers.front(), 0u);
    for (const uint8_t part : {1, 7, 12}) {
        SCOPED_TRACE(testing::Message() << "part " << static_cast<int>(part));
        const Output fromPart = runFrom(part);
        ASSERT_FALSE(fromPart.frameNumbers.empty());
        // It begins at the frame where the part first shows in the whole run, numbered as there.
        const auto first = std::find(whole.parts.begin(), whole.parts.end(), part) - whole.parts.begin();
        EXPECT_EQ(fromPart.frameNumbers.front(), whole.frameNumbers[static_cast<size_t>(first)]);
        EXPECT_EQ(fromPart.parts.front(), part);
        EXPECT_EQ(fromPart.frameNumbers.size(), whole.frameNumbers.size() - static_cast<size_t>(first));
        EXPECT_TRUE(isTail(fromPart.frameNumbers, whole.frameNumbers));
        EXPECT_TRUE(isTail(fromPart.frameHashes, whole.frameHashes));
        // The sound from there on, to the last sample; the skipped stretch's sound is not in it.
        EXPECT_GT(fromPart.samples.size(), 0u);
        EXPECT_LT(fromPart.samples.size(), whole.samples.size());
        EXPECT_TRUE(isTail(fromPart.samples, whole.samples));
    }
}

}  // namespace
