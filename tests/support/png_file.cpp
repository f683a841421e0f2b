/*
 * Decodes an indexed PNG through libpng into a palette and one byte of colour index a pixel. The
 * opened file goes to read_from, which fills the caller's image as it goes; after a failed or
 * non-palette read that image is reset, so ok is false and the rest is empty.
 */
#include "png_file.h"

#include <png.h>

#include <cstdio>

namespace {

// Reads the image from an open file; false when libpng gives up on it.
bool read_from(std::FILE* file, IndexedPng& out) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here, so this branch frees its structures for a
    // failure in the calls below.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int colour_type = 0;
    png_get_IHDR(png, info, &width, &height, &out.bit_depth, &colour_type, nullptr, nullptr,
                 nullptr);
    bool indexed = colour_type == PNG_COLOR_TYPE_PALETTE;
    if (indexed) {
        png_colorp colours = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &colours, &count))
            for (int i = 0; i < count; ++i)
                out.palette.push_back({colours[i].red, colours[i].green, colours[i].blue});
        // Spreads packed pixels, two to a byte at depth 4, to one byte each; the row offsets of
        // width bytes rely on it.
        png_set_packing(png);
        png_read_update_info(png, info);
        out.width = width;
        out.height = height;
        out.pixels.resize(std::size_t{width} * height);
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, out.pixels.data() + std::size_t{y} * width, nullptr);
        png_read_end(png, nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return indexed;
}

} // namespace

IndexedPng read_indexed_png(const std::string& path) {
    IndexedPng out;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return out;
    out.ok = read_from(file, out);
    std::fclose(file);
    if (!out.ok)
        out = IndexedPng{};
    return out;
}
