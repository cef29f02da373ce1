#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cue_harness.h"
#include "parts/09_scroller/scroller.h"
#include "parts/parts.h"
#include "reference_frames.h"
#include "support/test_show.h"

namespace {

using show::ScrollerState;

// A scroller state over host buffers: a ring, an edge buffer, one profile record per pixel
// column pair, a font and a wave of zeros.
struct ScrollerRig {
    ScrollerRig() {
        ring.assign(show::kGlyphRingBytes, show::kNoEdge);
        edges.assign(show::kScrollerEdgeBufferBytes, 0);
        profiles.assign(0x8000, 0);
        font.assign(40 * 256, show::kNoEdge);
        wave.assign(1024, 0);
        // Every record: font row y on line y, step 64 (one ring column per pixel column).
        for (int r = 0; r < 1024; ++r) {
            for (int y = 0; y < 30; ++y) profiles[32 * r + y] = static_cast<uint8_t>(y);
            profiles[32 * r + 30] = 64;
        }
        state.glyphRing = ring.data();
        state.edgeBuffer = edges.data();
        state.profiles = profiles.data();
        state.font = font.data();
        state.wave = wave.data();
        state.ProfilePhase = 0;
    }
    // Ring column `column` (0-511) holds `rows` (the rest no edge).
    void setRingColumn(int column, const std::vector<uint8_t>& rows) {
        for (size_t i = 0; i < rows.size(); ++i) ring[8 * column + i] = rows[i];
    }
    bool edgeBit(int x, int line) const {
        return edges[(x / 32) * show::kScrollerGroupBytes + 4 * line + (x % 32) / 8] & (0x80 >> (x % 8));
    }

    std::vector<uint8_t> ring, edges, profiles, font, wave;
    ScrollerState state;
};

// The lines of pixel column `x` lit in plane 0 after a fill.
std::vector<int> litLines(machine::Machine& m, int x) {
    std::vector<int> lines;
    for (int line = 0; line < show::kScrollerLines; ++line)
        if (m.vga().state().planeByte(0, static_cast<uint16_t>(40 * line + x / 8)) & (0x80 >> (x % 8)))
            lines.push_back(line);
    return lines;
}

std::vector<int> range(int first, int last) {
    std::vector<int> lines;
    for (int l = first; l <= last; ++l) lines.push_back(l);
    return lines;
}

struct FillCase {
    const char* name;
    std::vector<uint8_t> rows;  // font rows of ring column 0
    uint8_t base;
    std::vector<int> lit;       // expected lines of pixel column 0
};

class XorFill : public ::testing::TestWithParam<FillCase> {};

TEST_P(XorFill, TurnsTheEdgesOfAColumnIntoSpans) {
    const FillCase& c = GetParam();
    testing_support::TestShowOf<show::MusicContext> test;
    test.machine().setVideoMode(0x0D);
    ScrollerRig rig;
    rig.setRingColumn(0, c.rows);
    rig.state.ColumnBases.fill(c.base);
    show::renderScrollerEdges(rig.state);
    show::xorFillColumns(test.theShow(), rig.edges.data());
    EXPECT_EQ(litLines(test.machine(), 0), c.lit);
    EXPECT_TRUE(litLines(test.machine(), 1).empty()) << "a column with no edges stays empty";
    for (int line = 0; line < show::kScrollerLines; ++line) ASSERT_FALSE(rig.edgeBit(0, line)) << "slot " << line << " not cleared";
}

INSTANTIATE_TEST_SUITE_P(
    Scroller, XorFill,
    ::testing::Values(FillCase{"NoEdges", {}, 0, {}},
                      FillCase{"OneEdgeFillsToTheBottom", {10}, 0, range(10, 399)},
                      FillCase{"TwoEdgesMakeOneSpan", {10, 20}, 0, range(10, 19)},
                      FillCase{"EdgesInAnyOrder", {20, 10}, 0, range(10, 19)},
                      FillCase{"BaseLiftsTheSpan", {10, 20}, 100, range(110, 119)},
                      FillCase{"DoubledEdgeCountsOnce", {10, 10, 20}, 0, range(10, 19)},
                      FillCase{"TwoSpans", {2, 5, 8, 12}, 0, {2, 3, 4, 8, 9, 10, 11}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Scroller, EdgesPastLine399AreNeverFilledShownOrCleared) {
    testing_support::TestShowOf<show::MusicContext> test;
    test.machine().setVideoMode(0x0D);
    ScrollerRig rig;
    for (int r = 0; r < 1024; ++r) rig.profiles[32 * r + 5] = 140, rig.profiles[32 * r + 25] = 160;
    rig.setRingColumn(0, {5, 25});
    rig.state.ColumnBases.fill(255);  // lines 395 and 415
    show::renderScrollerEdges(rig.state);
    show::xorFillColumns(test.theShow(), rig.edges.data());
    EXPECT_EQ(litLines(test.machine(), 0), range(395, 399));
    EXPECT_TRUE(rig.edgeBit(0, 415)) << "the edge beyond the screen stays set";
}

TEST(Scroller, StepOfProfileSpreadsOrSqueezesRingColumns) {
    ScrollerRig rig;
    // A step of 32 shows each ring column in two pixel columns.
    for (int r = 0; r < 1024; ++r) rig.profiles[32 * r + 30] = 32;
    rig.setRingColumn(1, {3});
    show::renderScrollerEdges(rig.state);
    EXPECT_FALSE(rig.edgeBit(1, 3));
    EXPECT_TRUE(rig.edgeBit(2, 3));
    EXPECT_TRUE(rig.edgeBit(3, 3));
    EXPECT_FALSE(rig.edgeBit(4, 3));
}

TEST(Scroller, ViewStartsAtTheOldestColumnOfTheRing) {
    ScrollerRig rig;
    rig.state.RingWritePos = 8 * 200;  // the next column to write is 200: the oldest
    rig.setRingColumn(200, {7});
    rig.setRingColumn(199, {9});
    show::renderScrollerEdges(rig.state);
    EXPECT_TRUE(rig.edgeBit(0, 7));
    // Column 199, the newest, would come 511 pixel columns on: off the screen.
    for (int x = 0; x < show::kScrollerWidth; ++x) EXPECT_FALSE(rig.edgeBit(x, 9)) << x;
}

TEST(Scroller, ColumnBasesAddTwoWaveEntriesModulo256) {
    ScrollerRig rig;
    for (int i = 0; i < 1024; ++i) rig.wave[i] = static_cast<uint8_t>(i);
    rig.state.ScrollerWavePhases.B = 10;
    rig.state.ScrollerWavePhases.S = 1000;
    show::computeColumnBases(rig.state);
    // x = 0: wave[10 - 2] + wave[(1000 + 4) mod 1024] = 8 + 1004 -> (8 + 236) mod 256
    EXPECT_EQ(rig.state.ColumnBases[0], static_cast<uint8_t>(8 + (1004 & 0xFF)));
    // x = 5: wave[(10 - 12) mod 1024] = 1022, wave[1000 + 24 - 1024] = 0
    EXPECT_EQ(rig.state.ColumnBases[5], static_cast<uint8_t>(1022 & 0xFF));
}

TEST(ScrollerText, IsTheGivenTextWithItsEndByte) {
    ASSERT_EQ(show::ScrollerText.size(), 206u);
    const std::string text(show::ScrollerText.begin(), show::ScrollerText.end() - 1);
    EXPECT_EQ(text.substr(0, 36), "hey... what a cute little scroller. ");
    EXPECT_EQ(text.substr(89, 8), std::string(8, ' '));
    EXPECT_EQ(text.substr(97, 46), "well let us get on with demo shall we.........");
    EXPECT_EQ(text.substr(156, 17), "love and peace...");
    EXPECT_EQ(text.substr(173), std::string(32, ' '));
    EXPECT_EQ(show::ScrollerText.back(), 0xFF);
}

TEST(ScrollerText, CharactersFindTheirGlyphs) {
    const std::vector<std::pair<char, int>> cases{
        {'a', 0},  {'z', 25}, {'A', 0},  {'Z', 25}, {'.', 26}, {',', 27}, {'/', 28}, {'-', 29}, {'?', 30},
        {'!', 31}, {'\'', 32}, {'=', 33}, {' ', 39}, {'0', 39}, {'9', 39}, {'@', 39}, {'[', 39}, {'`', 39},
    };
    for (const auto& [c, glyph] : cases) EXPECT_EQ(show::glyphOfCharacter(static_cast<uint8_t>(c)), glyph) << c;
}

// The ring columns fed, one per call, written as '.' for an empty column and '#' for ink.
std::string feedColumns(ScrollerRig& rig, int count) {
    std::string fed;
    for (int i = 0; i < count; ++i) {
        show::feedGlyphColumn(rig.state);
        const uint16_t slot = static_cast<uint16_t>((rig.state.RingWritePos - 1) & 0x0FF8);
        fed += rig.ring[slot] == show::kNoEdge ? '.' : '#';
    }
    return fed;
}

TEST(ScrollerFeed, GapsBetweenGlyphsAndBeforeSpaces) {
    ScrollerRig rig;
    // Every glyph but the blank one: two columns of ink, then empty.
    for (int g = 0; g < 39; ++g)
        for (int c = 0; c < 2; ++c) rig.font[256 * g + 8 * c] = 4;
    // "hey... what": 31 blank columns before the first glyph, four between glyphs, and before a
    // space the glyph's end column with 20 copies, then the space glyph with its own gap.
    const std::string expected = std::string(31, '.') + "##" + "...." + "##" + "...." + "##" + "...." + "##" +
                                 "...." + "##" + "...." + "##" + std::string(21, '.') + std::string(4, '.') + "##";
    EXPECT_EQ(feedColumns(rig, static_cast<int>(expected.size())), expected);
    EXPECT_EQ(rig.state.TextPos, 8) << "the 'w' is taken, the 'h' comes next";
}

TEST(ScrollerFeed, EndByteEndsTheScrollerAndRewindsTheText) {
    ScrollerRig rig;
    rig.state.TextPos = show::kScrollerTextLength - 1;  // the last space
    rig.state.GapCountdown = 1;
    show::feedGlyphColumn(rig.state);
    EXPECT_TRUE(rig.state.ScrollerEnd);
    EXPECT_EQ(rig.state.TextPos, 0);
    EXPECT_EQ(rig.state.GlyphColumnPtr, 39 * 256);
}

TEST(ScrollerFeed, AFrameOfThreeScrollStepsMovesEverythingThreeTimes) {
    ScrollerRig rig;
    const ScrollerState before = rig.state;
    for (int i = 0; i < 3; ++i) show::scrollStep(rig.state);
    EXPECT_EQ(rig.state.RingWritePos, before.RingWritePos + 12 * 8);
    EXPECT_EQ(rig.state.ProfilePhase, static_cast<uint16_t>(before.ProfilePhase - 288));
    EXPECT_EQ(rig.state.ScrollerWavePhases.B, 12);
    EXPECT_EQ(rig.state.ScrollerWavePhases.S, 21);
}

// The part on its own: the picture until order 18, the scroller from row 24.
TEST(ScrollerPart, ShowsThePictureThenScrollsItsTextAtItsCue) {
    const std::string part = "09_scroller";
    later_parts::CueHarness harness({{0, 17, 0}, {60, 18, 0}, {90, 18, 72}}, later_parts::referenceFrameNumbers(part));
    ASSERT_TRUE(harness.runPart(show::runScroller, 3000)) << "the scroller never ran out of text";
    EXPECT_GT(harness.returnFrame, 1000u);
    EXPECT_EQ(harness.machine().dos().largestFreeBlock(), harness.largestFreeBefore) << "every block freed";
    later_parts::checkReferenceFrames(part, harness);
}

// The frame at which the part returned, run on its own with `cues`.
uint64_t scrollerReturnFrame(std::vector<later_parts::MusicCue> cues) {
    later_parts::CueHarness harness(std::move(cues));
    EXPECT_TRUE(harness.runPart(show::runScroller, 4000));
    return harness.returnFrame;
}

TEST(ScrollerPart, WaitsForRow24OnlyWhileTheMusicIsStillAtOrder18) {
    // The scroller's length in frames does not depend on when it starts.
    const uint64_t atRow24 = scrollerReturnFrame({{0, 17, 0}, {40, 18, 0}, {300, 18, 72}});
    const uint64_t pastOrder18 = scrollerReturnFrame({{0, 17, 0}, {40, 19, 0}});
    EXPECT_NEAR(static_cast<double>(atRow24 - pastOrder18), 260.0, 2.0);
}

}  // namespace
