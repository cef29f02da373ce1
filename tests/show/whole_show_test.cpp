// The whole show on the forged data: start to end, determinism, and Escape between parts.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "host/setup_confirmation.h"
#include "show/part_table.h"
#include "show/run_show.h"
#include "support/test_show.h"

namespace {

struct TraceRow {
    uint16_t order, row;
    uint8_t volume, part;
    uint32_t frameHash;
    bool operator==(const TraceRow&) const = default;
};

struct ShowRun {
    std::optional<int> exitCode;
    std::vector<TraceRow> rows;
    std::string console;
};

uint32_t hashFrame(const machine::MonitorFrame& frame) {
    uint32_t hash = 2166136261u;  // FNV-1a
    for (uint32_t pixel : frame.pixels) hash = (hash ^ pixel) * 16777619u;
    return hash;
}

// Runs the show with Enter typed on the set-up screen; with `escapeInPart`, Escape is pressed a
// few frames after that part begins.
ShowRun runShow(uint64_t frameLimit, uint8_t escapeInPart = 0) {
    testing_support::TestShowOptions options;
    options.dataDirectory = RETRACE_DATA_DIR;
    options.cardPort = 0x240;
    testing_support::TestShowOf<show::Show> t(options);
    host::SetupConfirmation confirmation;
    ShowRun run;
    auto& s = t.theShow();
    bool escapeScheduled = false;
    t.onFrame = [&](const machine::MonitorFrame& frame) {
        run.rows.push_back({s.music.OrderPosition, static_cast<uint16_t>(s.music.RowOffset / 3),
                            s.music.MasterVolume, s.currentPart, hashFrame(frame)});
        confirmation.frame(t.machine());
        if (escapeInPart != 0 && s.currentPart == escapeInPart && !escapeScheduled) {
            t.machine().scheduleKey(machine::Key::Escape, frame.number + 10);
            escapeScheduled = true;
        }
    };
    run.exitCode = t.runUntilExit([&] { show::runShow(s); }, frameLimit);
    run.console = t.console;
    return run;
}

// The frame at which each part first shows in the trace (0 when it never does).
std::vector<size_t> partStarts(const ShowRun& run) {
    std::vector<size_t> starts(show::kPartsInShow + 2, 0);
    for (size_t i = 0; i < run.rows.size(); ++i)
        if (starts[run.rows[i].part] == 0) starts[run.rows[i].part] = i;
    return starts;
}

TEST(WholeShow, RunsFromSetUpToTheEndAndExitsZero) {
    const ShowRun run = runShow(30000);
    ASSERT_TRUE(run.exitCode.has_value()) << "the show did not end within 30,000 frames";
    EXPECT_EQ(*run.exitCode, 0);
    EXPECT_EQ(run.console, "");
    const auto starts = partStarts(run);
    for (int part = 1; part <= show::kPartsInShow; ++part) {
        EXPECT_GT(starts[part], 0u) << "part " << part << " never ran";
        if (part > 1) {
            EXPECT_GT(starts[part], starts[part - 1]) << "part " << part << " out of order";
        }
    }
    // The music never wraps back to the first order while the show runs.
    uint16_t highest = 0;
    for (const auto& row : run.rows) {
        EXPECT_GE(row.order + 1, highest) << "the order position went back";
        highest = std::max(highest, row.order);
    }
    // The closing part fades the music to silence, and the program ends right after.
    ASSERT_FALSE(run.rows.empty());
    EXPECT_LE(run.rows.back().volume, 1);
    EXPECT_EQ(run.rows.back().part, show::kPartsInShow);
}

TEST(WholeShow, TwoRunsAreIdentical) {
    const ShowRun first = runShow(2000);
    const ShowRun second = runShow(2000);
    ASSERT_EQ(first.rows.size(), 2000u);
    EXPECT_TRUE(first.rows == second.rows);
}

TEST(WholeShow, EscapeEndsTheShowAfterThePartWithAFade) {
    const ShowRun run = runShow(30000, 2);
    ASSERT_TRUE(run.exitCode.has_value());
    EXPECT_EQ(*run.exitCode, 0);
    const auto starts = partStarts(run);
    EXPECT_GT(starts[2], 0u);
    EXPECT_EQ(starts[3], 0u) << "the third part must not start";
    // After part two, the music fades one step a frame over its last picture, then the end.
    const auto fading = std::count_if(run.rows.begin(), run.rows.end(), [](const TraceRow& row) { return row.volume < 64; });
    EXPECT_NEAR(static_cast<double>(fading), 65.0, 1.0);
    EXPECT_EQ(run.rows.back().volume, 0);
}

}  // namespace
