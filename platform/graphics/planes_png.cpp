// A graph is mostly background with a few lines, dots and letters, and zlib
// does most of the work of its PNG. Measured in instructions on a day's graph
// (128 KB of rows, about 4 KB packed; zlib took 2.7 M at level 1 and its
// default memory level 8, 2.4 M as set here):
// - Rows go without a filter: a filter costs libpng about 0.6 M more and
//   saves at most a tenth of the size.
// - Level 2: as much work as level 1, a tenth smaller. Level 3 is a fifth
//   smaller still at about the same work on a graph, but on a busy picture
//   it costs a quarter more than level 2; higher levels search longer yet. The
//   strategy changes nothing at levels 1 to 3; Z_RLE finds none of the
//   repeats one row up and works harder for a similar size; a stored stream
//   would be 30 times larger.
// - Memory level 6: each time zlib's 32 KB window slides along the 128 KB it
//   rewrites its hash table, which at level 6 is a quarter of the default
//   size; this saves about 0.3 M. Lower levels shorten the blocks zlib codes
//   at a time, and the extra code tables cost more than they save.
#include "platform/graphics/planes_png.h"

#include "platform/graphics/gvram.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct Encoding {
    PngSink sink;
    void* user;
    std::string* why;
    int width, height;
    // Row y of the picture, two pixels a byte, the left one in the high half.
    void (*make_row)(const Encoding* encoding, int y, png_bytep row);
    const std::uint8_t* indices; // for pictures given as indices
};

void png_failed(png_structp png, png_const_charp text) {
    auto* encoding = static_cast<Encoding*>(png_get_error_ptr(png));
    if (encoding->why->empty())
        *encoding->why = text;
    png_longjmp(png, 1);
}

void png_warned(png_structp, png_const_charp) {}

void png_wrote(png_structp png, png_bytep data, png_size_t length) {
    auto* encoding = static_cast<Encoding*>(png_get_io_ptr(png));
    if (!encoding->sink(encoding->user, data, length)) {
        if (encoding->why->empty())
            *encoding->why = "the picture could not be written";
        png_error(png, "write failed");
    }
}

void png_flushed(png_structp) {}

// A plane byte spread over a 4-bit row: pixel k (bit 7 - k) becomes bit 4 of
// byte k / 2 when k is even, bit 0 when it is odd.
constexpr auto nibbles = spread_table<std::uint32_t, 256>([](unsigned b) {
    unsigned k = 7 - b;
    return std::uint32_t{1} << (8 * (k / 2) + (k % 2 ? 0 : 4));
});

// The four bytes of the row that plane byte `offset` of each plane gives.
void spread_planes(int offset, png_bytep out) {
    if ((gvram.plane[0][offset] | gvram.plane[1][offset] | gvram.plane[2][offset] |
         gvram.plane[3][offset]) == 0) {
        std::memset(out, 0, 4);
        return;
    }
    std::uint32_t four = nibbles[gvram.plane[0][offset]] | nibbles[gvram.plane[1][offset]] << 1 |
                         nibbles[gvram.plane[2][offset]] << 2 |
                         nibbles[gvram.plane[3][offset]] << 3;
    for (int j = 0; j < 4; ++j)
        out[j] = static_cast<png_byte>(four >> (8 * j));
}

// Rows made straight from the planes, eight plane bytes (32 row bytes) at a
// time: most of a graph is background, where all four planes are zero and so
// is the row.
constexpr int GROUP_BYTES = 8;
static_assert(GVRAM_ROW_BYTES % GROUP_BYTES == 0);

void planes_row(const Encoding*, int y, png_bytep out) {
    for (int offset = y * GVRAM_ROW_BYTES; offset < (y + 1) * GVRAM_ROW_BYTES;
         offset += GROUP_BYTES, out += 4 * GROUP_BYTES) {
        std::uint64_t any = 0;
        for (int p = 0; p < GVRAM_PLANES; ++p) {
            std::uint64_t eight;
            std::memcpy(&eight, &gvram.plane[p][offset], sizeof eight);
            any |= eight;
        }
        if (any == 0)
            std::memset(out, 0, 4 * GROUP_BYTES);
        else
            for (int k = 0; k < GROUP_BYTES; ++k)
                spread_planes(offset + k, out + 4 * k);
    }
}

void indices_row(const Encoding* encoding, int y, png_bytep out) {
    const std::uint8_t* in = encoding->indices + static_cast<std::size_t>(y) * encoding->width;
    for (int x = 0; x < encoding->width; x += 2) {
        int right = x + 1 < encoding->width ? in[x + 1] & 15 : 0;
        out[x / 2] = static_cast<png_byte>((in[x] & 15) << 4 | right);
    }
}

// Kept free of objects with destructors because of the long jump.
bool encode(Encoding* encoding, const png_color* palette, png_bytep row) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, encoding, png_failed, png_warned);
    if (!png) {
        *encoding->why = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        *encoding->why = "out of memory";
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, encoding, png_wrote, png_flushed);
    png_set_IHDR(png, info, static_cast<png_uint_32>(encoding->width),
                 static_cast<png_uint_32>(encoding->height), 4, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, palette, 16);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 2);
    png_set_compression_strategy(png, Z_DEFAULT_STRATEGY);
    png_set_compression_mem_level(png, 6);
    png_write_info(png, info);
    // Rows of two pixels a byte, the left one in the high half, made one at
    // a time.
    for (int y = 0; y < encoding->height; ++y) {
        encoding->make_row(encoding, y, row);
        png_write_row(png, row);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool encode_with_palette(Encoding* encoding) {
    std::uint8_t rgb[16][3];
    gvram_palette_rgb(rgb);
    png_color palette[16];
    for (int c = 0; c < 16; ++c)
        palette[c] = {rgb[c][0], rgb[c][1], rgb[c][2]};
    encoding->why->clear();
    std::vector<png_byte> row(static_cast<std::size_t>(encoding->width + 1) / 2);
    return encode(encoding, palette, row.data());
}

} // namespace

bool planes_to_png(PngSink sink, void* user, std::string& why) {
    Encoding encoding = {sink, user, &why, GVRAM_WIDTH, GVRAM_HEIGHT, planes_row, nullptr};
    return encode_with_palette(&encoding);
}

bool indices_to_png(const std::uint8_t* indices, int width, int height, PngSink sink, void* user,
                    std::string& why) {
    Encoding encoding = {sink, user, &why, width, height, indices_row, indices};
    return encode_with_palette(&encoding);
}
