#include "forge/music/show_module.h"

#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>

#include <map>
#include <string>

#include "forge/music/composition.h"

namespace forge::music {
namespace {

const std::vector<uint8_t>& module() {
    static const std::vector<uint8_t> bytes = buildShowModule();
    return bytes;
}

struct Openmpt {
    explicit Openmpt(const std::vector<uint8_t>& bytes) {
        mod = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), &log, &messages, nullptr, nullptr,
                                                 nullptr, nullptr, nullptr);
    }
    ~Openmpt() { openmpt_module_destroy(mod); }
    static void log(const char* message, void* user) { *static_cast<std::string*>(user) += message; }
    openmpt_module* mod = nullptr;
    std::string messages;
};

TEST(MusicShowModule, SameBytesEveryRun) { EXPECT_EQ(buildShowModule(), module()); }

TEST(MusicShowModule, LibopenmptReadsItWithoutComplaint) {
    Openmpt o(module());
    ASSERT_NE(o.mod, nullptr);
    EXPECT_EQ(o.messages, "");
    const char* warnings = openmpt_module_get_metadata(o.mod, "warnings");
    EXPECT_STREQ(warnings, "");
    openmpt_free_string(warnings);
    EXPECT_EQ(openmpt_module_get_num_channels(o.mod), ChannelCount);
    EXPECT_EQ(openmpt_module_get_num_orders(o.mod), static_cast<int>(showOrderCuts().size()));
    EXPECT_EQ(openmpt_module_get_num_samples(o.mod), SoundCount);
    EXPECT_LT(module().size(), 400u * 1024);
}

// Played by an independent player, every order is entered at the row its cut starts on, in
// order, and at the time the stream of rows before it takes.
TEST(MusicShowModule, OrdersFollowTheCuts) {
    Openmpt o(module());
    ASSERT_NE(o.mod, nullptr);
    const auto& cuts = showOrderCuts();
    std::map<int, std::pair<int, double>> firstSeen;  // order -> (row, seconds)
    const int rateHz = 48000;
    const int step = 48;  // 1 ms
    std::vector<int16_t> pcm(step);
    for (double t = 0; t < 260 && firstSeen.size() < cuts.size(); t += double(step) / rateHz) {
        const int order = openmpt_module_get_current_order(o.mod);
        if (!firstSeen.count(order)) firstSeen[order] = {openmpt_module_get_current_row(o.mod), t};
        if (openmpt_module_read_mono(o.mod, rateHz, step, pcm.data()) == 0) break;
    }
    ASSERT_EQ(firstSeen.size(), cuts.size());
    // Rows last 15/tempo seconds (speed 6 at the tempo); the plasma's rows run at half tempo.
    double expected = 0;
    int streamRow = 0;
    for (size_t k = 0; k < cuts.size(); ++k) {
        EXPECT_EQ(firstSeen[int(k)].first, cuts[k].startRow) << "order " << k;
        // libopenmpt rounds each tick to whole output samples, so allow 0.2 % of drift.
        EXPECT_NEAR(firstSeen[int(k)].second, expected, 0.02 + expected * 0.002) << "order " << k;
        for (int r = 0; r < cuts[k].rows; ++r, ++streamRow) {
            const bool halfTime = streamRow >= SongRow::Plasma && streamRow < SongRow::Scroller;
            expected += 15.0 / (halfTime ? HalfTimeTempo : DrivingTempo);
        }
    }
}

}  // namespace
}  // namespace forge::music
