// Screenshots: the PNG read back with libpng matches the planes and palette.
#include "gfx_fixture.h"

#include "platform/screenshot.h"
#include "support/run_program.h"

#include <png.h>

#include <cstdio>
#include <vector>

namespace {

struct DecodedPng {
    bool ok = false;
    png_uint_32 width = 0, height = 0;
    int bit_depth = 0, colour_type = 0;
    std::vector<png_color> palette;
    std::vector<std::uint8_t> indices; // one byte a pixel
};

DecodedPng decode(const std::string& path) {
    DecodedPng out;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return out;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        out.ok = false;
        return out;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    png_get_IHDR(png, info, &out.width, &out.height, &out.bit_depth, &out.colour_type, nullptr,
                 nullptr, nullptr);
    png_colorp colours = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &colours, &count))
        out.palette.assign(colours, colours + count);
    png_set_packing(png);
    png_read_update_info(png, info);
    out.indices.resize(std::size_t{out.width} * out.height);
    for (png_uint_32 y = 0; y < out.height; ++y)
        png_read_row(png, out.indices.data() + std::size_t{y} * out.width, nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    out.ok = true;
    return out;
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

    TempDir dir;
    std::string path = dir.file("shot.png");
    char message[200] = "";
    ASSERT_TRUE(screenshot_write_png(path.c_str(), message, sizeof message)) << message;

    DecodedPng png = decode(path);
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.width, 640u);
    EXPECT_EQ(png.height, 400u);
    EXPECT_EQ(png.colour_type, PNG_COLOR_TYPE_PALETTE);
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

    for (int y = 0; y < GVRAM_HEIGHT; ++y)
        for (int x = 0; x < GVRAM_WIDTH; ++x)
            ASSERT_EQ(png.indices[static_cast<std::size_t>(y * GVRAM_WIDTH + x)], pixel(x, y))
                << x << "," << y;
}

TEST_F(GfxTest, ScreenshotIntoAMissingDirectoryFails) {
    TempDir dir;
    std::string path = dir.file("no/such/dir/shot.png");
    char message[200] = "";
    EXPECT_FALSE(screenshot_write_png(path.c_str(), message, sizeof message));
    EXPECT_STRNE(message, "");
    EXPECT_FALSE(file_exists(path));
}
