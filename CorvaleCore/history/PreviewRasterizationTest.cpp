/*
 * Checks the reduction of bitmaps to previews with synthetic grey pictures whose expected results
 * can be worked out by hand. A helper builds each source from a function of column and row, the
 * code under test turns it into a preview, and the tests compare pixel sizes, display sizes and
 * grey levels. The last test feeds bitmaps that must give no preview.
 */
#include "CorvaleCore/history/PreviewRasterization.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace corvale {
namespace {

/// A bitmap of one opaque grey level per pixel, given column by column through `grey(x, y)`.
template <typename Grey>
PreviewBitmap greyBitmap(int width, int height, Grey grey) {
    // The cast comes first so that the whole product is computed in std::size_t and not in int.
    PreviewBitmap bitmap{width, height, Bytes(static_cast<std::size_t>(width) * height * 4)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* pixel = &bitmap.pixels[(static_cast<std::size_t>(y) * width + x) * 4];
            pixel[0] = pixel[1] = pixel[2] = grey(x, y);
            pixel[3] = 255;
        }
    }
    return bitmap;
}

// Reads the first channel alone, which is enough because greyBitmap gives the three colour
// channels the same value. The coordinates must lie inside the bitmap.
std::uint8_t greyAt(const PreviewBitmap& bitmap, int x, int y) {
    return bitmap.pixels[(static_cast<std::size_t>(y) * bitmap.width + x) * 4];
}

TEST(PreviewRasterizationTest, ReducesToTheLongestSideAndFitsTheDisplayBox) {
    struct Case {
        int width, height;
        int pixelWidth, pixelHeight;
        PreviewSize displaySize;
    };
    // For 321x320 the height is 320 * 160 / 321 = 159.5, truncated to 159, and 48 / 159 is then
    // the tighter display scale, giving a width of 48.3. For 1000x1 the height would be 0.16 and
    // is raised to 1. A 10x10 picture keeps its pixels but is shown 4.8 times larger.
    for (const Case& c : {
             Case{400, 100, 160, 40, {80, 20}},
             Case{10, 10, 10, 10, {48, 48}},
             Case{100, 400, 40, 160, {12, 48}},
             Case{160, 160, 160, 160, {48, 48}},
             Case{321, 320, 160, 159, {48.0 * 160 / 159, 48}},
             Case{1000, 1, 160, 1, {80, 0.5}},
             Case{1, 1, 1, 1, {48, 48}},
         }) {
        const auto preview = rasterizedPreview(greyBitmap(c.width, c.height, [](int, int) { return 7; }));
        ASSERT_TRUE(preview) << c.width << "x" << c.height;
        EXPECT_EQ(preview->bitmap.width, c.pixelWidth) << c.width << "x" << c.height;
        EXPECT_EQ(preview->bitmap.height, c.pixelHeight) << c.width << "x" << c.height;
        EXPECT_TRUE(preview->bitmap.isValid());
        EXPECT_DOUBLE_EQ(preview->displaySize.width, c.displaySize.width) << c.width << "x" << c.height;
        EXPECT_DOUBLE_EQ(preview->displaySize.height, c.displaySize.height) << c.width << "x" << c.height;
        // The margin absorbs floating-point rounding when a side is scaled to exactly the box
        // size.
        EXPECT_LE(preview->displaySize.width, 80.0 + 1e-9);
        EXPECT_LE(preview->displaySize.height, 48.0 + 1e-9);
    }
}

TEST(PreviewRasterizationTest, AveragesTheSourcePixelsEachTargetPixelCovers) {
    // Alternating white and black columns, three source columns per target column.
    const auto striped = greyBitmap(480, 3, [](int x, int) { return x % 2 == 0 ? 255 : 0; });
    const auto preview = rasterizedPreview(striped);
    ASSERT_TRUE(preview);
    ASSERT_EQ(preview->bitmap.width, 160);
    ASSERT_EQ(preview->bitmap.height, 1);
    // Columns 0 to 2 give (255 + 0 + 255) / 3 = 170, and columns 3 to 5 give (0 + 255 + 0) / 3 =
    // 85. The three rows are alike, so they do not change the average.
    EXPECT_EQ(greyAt(preview->bitmap, 0, 0), 170);  // white, black, white
    EXPECT_EQ(greyAt(preview->bitmap, 1, 0), 85);   // black, white, black
    EXPECT_EQ(preview->bitmap.pixels[3], 255);      // opaque stays opaque
}

TEST(PreviewRasterizationTest, KeepsTheBitmapOfASmallPictureUnchanged) {
    // The largest level is 11 * 20 + 4 = 224, so each value fits in a byte.
    const auto gradient = greyBitmap(12, 5, [](int x, int y) { return x * 20 + y; });
    const auto preview = rasterizedPreview(gradient);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->bitmap, gradient);
}

TEST(PreviewRasterizationTest, GivesNoPictureForABitmapWhoseSizesDoNotMatchItsPixels) {
    // A 2x2 bitmap needs 16 bytes, so 15 and 17 miss on either side. The zero-width bitmap is
    // refused although its empty pixel buffer matches 0 * 10 * 4.
    for (const PreviewBitmap& bitmap : {
             PreviewBitmap{0, 10, {}},
             PreviewBitmap{10, -1, {}},
             PreviewBitmap{2, 2, Bytes(15)},
             PreviewBitmap{2, 2, Bytes(17)},
         }) {
        EXPECT_FALSE(rasterizedPreview(bitmap)) << bitmap.width << "x" << bitmap.height;
    }
}

}  // namespace
}  // namespace corvale
