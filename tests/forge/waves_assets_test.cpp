/*
 * Checks the waves part's generated tables, palettes, strips and grey picture for size and range.
 * Row tables hold 16-bit offsets that must stay within 920 and join smoothly at their wrap point;
 * palettes keep entry 0 black, and strips never use it.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "forge/parts/waves/waves_assets.h"

namespace {

// Reads a little-endian 16-bit entry from a byte position; the position must leave room for the
// following byte.
int offsetAt(const forge::Bytes& table, int position) { return table[position] | (table[position + 1] << 8); }

TEST(WavesAssets, RowTablesStayInTheStripAndWrapSmoothly) {
    struct Case {
        int number, bytes, wrap;
    };
    // Each case gives the table number, its size in bytes and the byte position where lines wrap;
    // table 1 holds 3600 entries.
    for (const Case c : {Case{1, 7200, 3600}, Case{2, 7600, 3800}}) {
        const forge::Bytes table = forge::waveRowTable(c.number);
        ASSERT_EQ(static_cast<int>(table.size()), c.bytes);
        for (int p = 0; p < c.bytes; p += 2) ASSERT_LE(offsetAt(table, p), 920) << p;
        // Lines use positions up to the wrap; the step across it is as small as any other.
        EXPECT_LE(std::abs(offsetAt(table, c.wrap - 2) - offsetAt(table, 0)), 3) << "table " << c.number;
    }
}

TEST(WavesAssets, PalettesKeepEntryZeroBlackAndStripsAvoidIt) {
    for (int n = 1; n <= 3; ++n) {
        const forge::Bytes palette = forge::wavePalette(n);
        ASSERT_EQ(palette.size(), 768u);
        // All three components of entry 0 summing to zero means the entry is black.
        EXPECT_EQ(palette[0] + palette[1] + palette[2], 0);
        for (uint8_t v : palette) ASSERT_LE(v, 63);
    }
    for (int n = 1; n <= 2; ++n) {
        const forge::Bytes strip = forge::waveStrip(n);
        ASSERT_EQ(strip.size(), 1000u);
        for (uint8_t v : strip) ASSERT_GE(v, 1);
    }
}

TEST(WavesAssets, GreyPictureIsFourPlanesOfTheWholeScreen) {
    const forge::Bytes picture = forge::greyPicture();
    ASSERT_EQ(picture.size(), 128000u);
    for (int plane = 0; plane < 4; ++plane) {
        int set = 0;
        // The picture is four planes of 32000 bytes, and each needs more than 1000 nonzero bytes.
        for (int i = 0; i < 32000; ++i) set += picture[plane * 32000 + i] != 0;
        EXPECT_GT(set, 1000) << "plane " << plane << " carries part of the picture";
    }
}

}  // namespace
