/*
 * Checks host::writePng and host::Screenshots against libpng's reader. A written frame must read
 * back as the same RGB pixels at the frame's size, and its pHYs chunk must give a 6 to 5 aspect. A
 * path in a missing folder must throw std::runtime_error and leave no file. Screenshots must write
 * only the frames it was asked for and report both a failed write and a frame that never arrived.
 * smallFrame builds a 5 by 3 frame whose pixels depend on the frame number, and readPng decodes a
 * file into 0xRRGGBB values.
 */
#include <gtest/gtest.h>

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "host/png_writer.h"
#include "support/test_show.h"

namespace {

using testing_support::ScratchFolder;

machine::MonitorFrame smallFrame(uint64_t number) {
    machine::MonitorFrame frame;
    frame.number = number;
    frame.width = 5;
    frame.height = 3;
    // Pixel i is 0x010203 × i plus the frame number in the red byte, so frames with different
    // numbers differ. The largest product, 14 × 0x010203 = 0x0E1C2A, stays within 24 bits.
    for (int i = 0; i < 15; ++i) frame.pixels.push_back(static_cast<uint32_t>(0x010203 * i + (number << 16)));
    return frame;
}

std::vector<uint32_t> readPng(const std::filesystem::path& path, int& width, int& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // Any libpng failure returns an empty vector, which then fails the comparison with the frame's
    // pixels.
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    // Asking for PNG_FORMAT_RGB makes libpng deliver three bytes a pixel with no alpha, whatever
    // the file stores.
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    std::vector<uint32_t> pixels;
    // Packs each byte triple into 0xRRGGBB, the layout the tests compare against frame.pixels.
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        pixels.push_back((uint32_t{rgb[i]} << 16) | (uint32_t{rgb[i + 1]} << 8) | rgb[i + 2]);
    return pixels;
}

TEST(PngWriter, WritesTheFramesPixelsAsRgb) {
    ScratchFolder folder;
    const auto frame = smallFrame(0);
    host::writePng(folder.path() / "frame.png", frame);
    int width = 0, height = 0;
    EXPECT_EQ(readPng(folder.path() / "frame.png", width, height), frame.pixels);
    EXPECT_EQ(width, 5);
    EXPECT_EQ(height, 3);
}

TEST(PngWriter, CarriesTheDotShapeSoViewersShowFourToThree) {
    ScratchFolder folder;
    host::writePng(folder.path() / "frame.png", smallFrame(0));
    FILE* file = std::fopen((folder.path() / "frame.png").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_read_info(png, info);
    png_uint_32 acrossPerUnit = 0, downPerUnit = 0;
    int unit = -1;
    // png_get_pHYs returns PNG_INFO_pHYs only when the file has a pHYs chunk.
    EXPECT_EQ(png_get_pHYs(png, info, &acrossPerUnit, &downPerUnit, &unit), PNG_INFO_pHYs);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    // A dot is 5/6 as wide as a line is tall: 6 dots across per 5 lines down.
    EXPECT_EQ(acrossPerUnit, 6u);
    EXPECT_EQ(downPerUnit, 5u);
    // An unknown unit makes the two numbers a pixel aspect ratio rather than a physical density.
    EXPECT_EQ(unit, PNG_RESOLUTION_UNKNOWN);
}

TEST(PngWriter, AnUnwritablePathThrowsAndLeavesNothing) {
    ScratchFolder folder;
    const auto target = folder.path() / "missing-folder" / "frame.png";
    EXPECT_THROW(host::writePng(target, smallFrame(0)), std::runtime_error);
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST(Screenshots, WriteOnlyTheRequestedFramesAndNameTheOnesNotWritten) {
    ScratchFolder folder;
    // One that cannot be written (its folder went away) is reported; the others are still taken.
    host::Screenshots shots({{1, folder.path() / "gone" / "one.png"},
                             {2, folder.path() / "two.png"},
                             {2, folder.path() / "again.png"},
                             {9, folder.path() / "nine.png"}});
    // Frames 0 to 4 arrive, so frame 9 is never reached and frame 2 is written under both of its
    // names.
    for (uint64_t n = 0; n < 5; ++n) shots.onFrame(smallFrame(n));
    int width = 0, height = 0;
    EXPECT_EQ(readPng(folder.path() / "two.png", width, height), smallFrame(2).pixels);
    EXPECT_EQ(readPng(folder.path() / "again.png", width, height), smallFrame(2).pixels);
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "nine.png"));
    const auto problems = shots.problems();
    // Two problems are expected, the failed write first, then the frame that never came.
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_NE(problems[0].find("cannot write " + (folder.path() / "gone" / "one.png").string()), std::string::npos)
        << problems[0];
    EXPECT_NE(problems[1].find("frame 9"), std::string::npos);
    // Nothing else was left in the folder (no temporary files).
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), std::filesystem::directory_iterator()), 2);
}

}  // namespace
