// Screenshots: the PNG read back with libpng matches the planes and palette.
#include "gfx_fixture.h"

#include "platform/graphics/screenshot.h"
#include "support/png_file.h"
#include "support/run_program.h"

namespace {

// Writes the screenshot and reads it back (not ok when either failed).
IndexedPng screenshot_read_back() {
    TempDir dir;
    std::string path = dir.file("shot.png");
    char message[200] = "";
    if (!screenshot_write_png(path.c_str(), message, sizeof message)) {
        ADD_FAILURE() << message;
        return {};
    }
    return read_indexed_png(path);
}

// Every pixel of the screenshot against the planes.
void expect_pixels_of_planes(const IndexedPng& png) {
    ASSERT_EQ(png.width, 640u);
    ASSERT_EQ(png.height, 400u);
    for (int y = 0; y < GVRAM_HEIGHT; ++y)
        for (int x = 0; x < GVRAM_WIDTH; ++x)
            ASSERT_EQ(png.at(x, y), pixel(x, y)) << x << "," << y;
}

} // namespace

TEST_F(GfxTest, ScreenshotHoldsThePlanesAndThePalette) {
    for (int c = 0; c < 16; ++c) {
        gfx_set_color(static_cast<std::int16_t>(c));
        gfx_rectangle(3, static_cast<std::int16_t>(c * 40), 0,
                      static_cast<std::int16_t>(c * 40 + 39), 399);
    }
    gfx_set_color(9);
    gfx_put_char(101, 203, 0x3021, 4);
    gfx_set_pixel(0, 0);
    gfx_set_pixel(639, 399);

    IndexedPng png = screenshot_read_back();
    ASSERT_TRUE(png.ok) << "not an indexed PNG";
    EXPECT_EQ(png.bit_depth, 4);

    std::uint8_t rgb[16][3];
    gvram_palette_rgb(rgb);
    ASSERT_EQ(png.palette.size(), 16u);
    for (int c = 0; c < 16; ++c) {
        EXPECT_EQ(png.palette[c].red, rgb[c][0]) << c;
        EXPECT_EQ(png.palette[c].green, rgb[c][1]) << c;
        EXPECT_EQ(png.palette[c].blue, rgb[c][2]) << c;
    }
    // Spot checks of the colours the graphics library set.
    EXPECT_EQ(png.palette[2].green, 255);
    EXPECT_EQ(png.palette[2].red, 0);
    EXPECT_EQ(png.palette[8].red, 119);
    EXPECT_EQ(png.palette[15].blue, 204);
    expect_pixels_of_planes(png);
}

// Lone pixels on a blank screen, each colour alone, at the first and last
// pixels of plane bytes and of runs of eight plane bytes (64 pixels), in
// rows of their own and sharing rows: the blank parts of a row are made
// apart from the rest.
TEST_F(GfxTest, ScreenshotOfLonePixelsOnABlankScreen) {
    const int columns[] = {0, 1, 7, 8, 63, 64, 65, 127, 128, 319, 320, 575, 576, 632, 638, 639};
    int n = 0;
    for (int y : {0, 1, 199, 200, 398, 399})
        for (int x : columns) {
            if ((n + y) % 3 == 0) { // leave some places blank
                ++n;
                continue;
            }
            gfx_set_color(static_cast<std::int16_t>(1 + n++ % 15));
            gfx_set_pixel(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y));
        }
    // One plane alone in a byte of its own, each plane once.
    for (int p = 0; p < GVRAM_PLANES; ++p)
        gvram.plane[p][100 * GVRAM_ROW_BYTES + 8 * p + 7] = 0x01;
    ASSERT_GT(lit_pixels(), 60);
    IndexedPng png = screenshot_read_back();
    ASSERT_TRUE(png.ok) << "not an indexed PNG";
    expect_pixels_of_planes(png);
}

TEST_F(GfxTest, ScreenshotIntoAMissingDirectoryFails) {
    TempDir dir;
    std::string path = dir.file("no/such/dir/shot.png");
    char message[200] = "";
    EXPECT_FALSE(screenshot_write_png(path.c_str(), message, sizeof message));
    EXPECT_STRNE(message, "");
    EXPECT_FALSE(file_exists(path));
}
