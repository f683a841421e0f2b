// Screenshots of the graphics planes as PNG files.
//
//   size     640 x 400
//   format   indexed colour, 4 bits a pixel, 16 palette entries (the palette
//            that the graphics library set, levels 0..15 spread over 0..255)
//   packing  no row filter, the fastest compression level
//
// Not implemented: the text screen over the graphics is not in the picture.
#include "screenshot.h"

#include "gvram.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace {

struct PngFailure {
    char* message;
    unsigned size;
};

void png_failed(png_structp png, png_const_charp text) {
    auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
    std::snprintf(failure->message, failure->size, "%s", text);
    png_longjmp(png, 1);
}

void png_warned(png_structp, png_const_charp) {}

// A plane byte spread over four bytes of a 4-bit row: bit 7 - k of the byte
// (pixel k) becomes bit 4 of byte k / 2 when k is even, bit 0 when it is odd.
struct Nibbles {
    std::uint32_t of[256];
};

constexpr Nibbles make_nibbles() {
    Nibbles t{};
    for (int b = 0; b < 256; ++b)
        for (int k = 0; k < 8; ++k)
            t.of[b] |= std::uint32_t((b >> (7 - k)) & 1) << (8 * (k / 2) + (k % 2 ? 0 : 4));
    return t;
}

constexpr Nibbles nibbles = make_nibbles();

// Writes the picture; false with the message filled in when libpng
// fails. Kept free of objects with destructors because of the long jump.
bool write_rows(std::FILE* file, const png_color* palette, PngFailure* failure) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, failure, png_failed, png_warned);
    if (!png) {
        std::snprintf(failure->message, failure->size, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        std::snprintf(failure->message, failure->size, "out of memory");
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, GVRAM_WIDTH, GVRAM_HEIGHT, 4, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, palette, 16);
    // A graph is mostly long runs of one colour, which the fastest level
    // packs nearly as well as the default one at a fraction of the work.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    // Rows of two pixels a byte, the left one in the high half, made one at
    // a time straight from the planes: each plane byte gives four bytes.
    png_byte row[GVRAM_WIDTH / 2];
    for (int y = 0; y < GVRAM_HEIGHT; ++y) {
        png_bytep out = row;
        for (int offset = y * GVRAM_ROW_BYTES; offset < (y + 1) * GVRAM_ROW_BYTES;
             ++offset, out += 4) {
            std::uint32_t four =
                nibbles.of[gvram.plane[0][offset]] | nibbles.of[gvram.plane[1][offset]] << 1 |
                nibbles.of[gvram.plane[2][offset]] << 2 | nibbles.of[gvram.plane[3][offset]] << 3;
            for (int j = 0; j < 4; ++j)
                out[j] = static_cast<png_byte>(four >> (8 * j));
        }
        png_write_row(png, row);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool screenshot_write_png(const char* path, char* message, unsigned size) {
    std::uint8_t rgb[16][3];
    gvram_palette_rgb(rgb);
    png_color palette[16];
    for (int c = 0; c < 16; ++c)
        palette[c] = {rgb[c][0], rgb[c][1], rgb[c][2]};

    std::FILE* file = std::fopen(path, "wb");
    if (!file) {
        std::snprintf(message, size, "%s", std::strerror(errno));
        return false;
    }
    PngFailure failure = {message, size};
    bool written = write_rows(file, palette, &failure);
    if (std::fflush(file) != 0 && written) {
        std::snprintf(message, size, "%s", std::strerror(errno));
        written = false;
    }
    if (std::fclose(file) != 0 && written) {
        std::snprintf(message, size, "%s", std::strerror(errno));
        written = false;
    }
    if (!written)
        std::remove(path);
    return written;
}
