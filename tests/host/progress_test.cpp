/*
 * Checks the one-line progress display. Its 24-cell bar follows frames against a known total, or
 * else a part count, and the line carries the percent, show time, speed and picture height within
 * the width it is given.
 */
#include "host/progress.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(ProgressTest, TheBarFollowsFramesWhenTheRunLengthIsKnown) {
    // 7,009 frames are 100 s of show; done in 4 s.
    const std::string line = progressLine({7009, 14018, 3, 4.0}, 200);
    // 7,009 of 14,018 frames is exactly half, so 12 of the 24 cells between the brackets are
    // filled.
    EXPECT_EQ(line.substr(0, 26), "[############------------]");
    EXPECT_NE(line.find(" 50%"), std::string::npos) << line;
    EXPECT_NE(line.find("1:40 of show"), std::string::npos) << line;
    EXPECT_NE(line.find("25.0x"), std::string::npos) << line;
    EXPECT_NE(line.find("400-line picture"), std::string::npos) << line;
}

TEST(ProgressTest, TheBarFollowsThePartsOtherwise) {
    EXPECT_EQ(progressLine({100, std::nullopt, 6, 1.0}, 200).substr(0, 26), "[############------------]");
    EXPECT_EQ(progressLine({100, std::nullopt, 0, 1.0}, 200).substr(0, 26), "[------------------------]");
    // With no frame total, 6 parts fill half the bar, so a count of 13 lies past the whole and
    // still gives only a full bar.
    EXPECT_EQ(progressLine({100, std::nullopt, 13, 1.0}, 200).substr(0, 26), "[########################]");
}

TEST(ProgressTest, TheLineFitsTheWidth) {
    EXPECT_LE(progressLine({123456, 200000, 10, 12.5}, 40).size(), 40u);
}

}  // namespace
}  // namespace host
