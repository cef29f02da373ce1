/*
 * Writes the icon into a scratch folder and reads it back as RGBA through libpng's simplified API.
 * It then checks three things: the icon is a square of the expected size, its four corners are
 * fully transparent while the middle of each edge is opaque, and a sky pixel is light while the
 * centre stone is clearly darker.
 */
#include "forge/icon.h"

#include <gtest/gtest.h>
#include <png.h>

#include <utility>
#include <vector>

#include "support/test_show.h"

namespace {

TEST(Icon, ARoundedSquareOfTheCairn) {
    testing_support::ScratchFolder folder;
    const auto file = folder.path() / "retrace.png";
    forge::writeIcon(file);

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, file.c_str()));
    ASSERT_EQ(image.width, static_cast<unsigned>(forge::kIconSizePx));
    ASSERT_EQ(image.height, static_cast<unsigned>(forge::kIconSizePx));
    // The format must be set between begin_read and finish_read so libpng converts to RGBA;
    // PNG_IMAGE_SIZE reads it, so the buffer is sized afterwards.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr));

    // Rows are stored top to bottom with 4 bytes per pixel, so (1, 0) starts at byte 4 and byte 3
    // of each pixel is alpha.
    const auto pixel = [&](int x, int y) { return &rgba[(static_cast<size_t>(y) * forge::kIconSizePx + x) * 4]; };
    const int last = forge::kIconSizePx - 1;
    for (const auto& [x, y] : {std::pair{0, 0}, {last, 0}, {0, last}, {last, last}}) EXPECT_EQ(pixel(x, y)[3], 0) << x << "," << y;
    EXPECT_EQ(pixel(last / 2, 0)[3], 255);
    EXPECT_EQ(pixel(0, last / 2)[3], 255);

    // The sky above the cairn is light; the stone at the centre is darker.
    const uint8_t* sky = pixel(6, 20);
    const uint8_t* stone = pixel(forge::kIconSizePx / 2, forge::kIconSizePx * 3 / 4);
    // A sum above 450 means the sky's channels average more than 150.
    EXPECT_GT(sky[0] + sky[1] + sky[2], 3 * 150);
    EXPECT_LT(stone[0] + stone[1] + stone[2], sky[0] + sky[1] + sky[2] - 150);
}

}  // namespace
