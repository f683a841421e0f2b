// A graph is mostly background with a few lines, dots and letters; packing
// its rows is most of the work of its PNG. The rows are made whole, packed as
// one zlib stream, and framed as a PNG here (encode). The screenshot is packed
// by igzip's level 1, a fifth of the work of libdeflate's fastest level for a
// stream a quarter larger; the terminal's images stay with libdeflate's level
// 1, whose bytes they are. bench/screenshot_png.md holds the measurements.
#include "platform/graphics/planes_png.h"

#include "platform/graphics/gvram.h"
#include "platform/graphics/png_chunks.h"
#include "platform/program/machine.h"

#include <isa-l/igzip_lib.h>
#include <libdeflate.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

namespace {

// A way of packing the rows into a zlib stream.
struct Packer {
    // The most bytes the stream of `rows_bytes` bytes of rows can take; 0 when
    // the packer cannot take so many.
    std::size_t (*bound)(std::size_t rows_bytes);
    // Packs the rows into the `room` bytes at `out`: the stream's length, or
    // 0 with the reason in `why`.
    std::size_t (*pack)(const std::uint8_t* rows, std::size_t rows_bytes, std::uint8_t* out,
                        std::size_t room, std::string* why);
};

std::size_t libdeflate_bound(std::size_t rows_bytes) {
    return libdeflate_zlib_compress_bound(nullptr, rows_bytes);
}

std::size_t libdeflate_pack(const std::uint8_t* rows, std::size_t rows_bytes, std::uint8_t* out,
                            std::size_t room, std::string* why) {
    PngCompressor compressor(libdeflate_alloc_compressor(1));
    if (!compressor) {
        *why = "out of memory";
        return 0;
    }
    std::size_t packed = libdeflate_zlib_compress(compressor.get(), rows, rows_bytes, out, room);
    if (packed == 0)
        *why = "the picture is too large";
    return packed;
}

// igzip packs in one call what it is given whole, with the hash table and
// the tokens of its level 1 in a buffer of the caller's. Where the stream
// would outgrow the rows it stores them instead: 5 bytes a 65535 bytes, and
// the zlib header and checksum.
struct IgzipWork {
    isal_zstream stream;
    std::uint8_t level_buffer[ISAL_DEF_LVL1_DEFAULT];
};
struct FreeWork {
    void operator()(IgzipWork* work) const { std::free(work); }
};

std::size_t igzip_bound(std::size_t rows_bytes) {
    std::size_t bound = rows_bytes + 5 * (rows_bytes / 65535 + 1) + 2 + 4;
    return bound <= std::numeric_limits<std::uint32_t>::max() ? bound : 0;
}

std::size_t igzip_pack(const std::uint8_t* rows, std::size_t rows_bytes, std::uint8_t* out,
                       std::size_t room, std::string* why) {
    // Zeroed, for the fields of the stream that its set-up leaves alone (the
    // window's size among them); a block this large comes from the system
    // cleared already, so that costs nothing.
    std::unique_ptr<IgzipWork, FreeWork> work(
        static_cast<IgzipWork*>(std::calloc(1, sizeof(IgzipWork))));
    if (!work) {
        *why = "out of memory";
        return 0;
    }
    isal_zstream& stream = work->stream;
    isal_deflate_stateless_init(&stream);
    stream.level = 1;
    stream.level_buf = work->level_buffer;
    stream.level_buf_size = sizeof work->level_buffer;
    stream.gzip_flag = IGZIP_ZLIB;
    stream.next_in = const_cast<std::uint8_t*>(rows); // only read
    stream.avail_in = static_cast<std::uint32_t>(rows_bytes);
    stream.next_out = out;
    stream.avail_out = static_cast<std::uint32_t>(room);
    if (isal_deflate_stateless(&stream) != COMP_OK || stream.avail_in != 0) {
        *why = "the picture is too large";
        return 0;
    }
    return stream.total_out;
}

// The screenshot's, and the terminal's images'.
constexpr Packer igzip_fastest = {igzip_bound, igzip_pack};
constexpr Packer libdeflate_fastest = {libdeflate_bound, libdeflate_pack};

struct Encoding {
    const GraphicsMemory* memory; // its planes, for a picture of them, and its palette
    PngSink sink;
    void* user;
    std::string* why;
    int width, height;
    // Row y of the picture, two pixels a byte, the left one in the high half.
    void (*make_row)(const Encoding* encoding, int y, std::uint8_t* row);
    const std::uint8_t* indices; // for pictures given as indices
    const Packer* packer;
};

// A plane byte spread over a 4-bit row: pixel k (bit 7 - k) becomes bit 4 of
// byte k / 2 when k is even, bit 0 when it is odd.
constexpr auto nibbles = spread_table<std::uint32_t, 256>([](unsigned b) {
    unsigned k = 7 - b;
    return std::uint32_t{1} << (8 * (k / 2) + (k % 2 ? 0 : 4));
});

// Rows made straight from the planes, eight plane bytes (32 row bytes) at a
// time: most of a graph is background, where all four planes are zero and so
// is the row. A group is cleared whole, then its plane bytes that are not all
// zero, known from the OR of the four planes' words, are spread one by one.
constexpr int GROUP_BYTES = 8;
static_assert(GVRAM_ROW_BYTES % GROUP_BYTES == 0);

// Byte k in memory as bits 8 k and up of a word (a group's plane bytes, the
// bytes of the row that one plane byte gives).
constexpr bool LOW_BYTE_FIRST = std::endian::native == std::endian::little;
constexpr int byte_shift(int k) {
    return 8 * (LOW_BYTE_FIRST ? k : GROUP_BYTES - 1 - k);
}

void planes_row(const Encoding* encoding, int y, std::uint8_t* out) {
    const auto& plane = encoding->memory->plane;
    for (int offset = y * GVRAM_ROW_BYTES; offset < (y + 1) * GVRAM_ROW_BYTES;
         offset += GROUP_BYTES, out += 4 * GROUP_BYTES) {
        std::uint64_t any = 0;
        for (int p = 0; p < GVRAM_PLANES; ++p) {
            std::uint64_t eight;
            std::memcpy(&eight, &plane[p][offset], sizeof eight);
            any |= eight;
        }
        std::memset(out, 0, 4 * GROUP_BYTES);
        while (any != 0) {
            int k = (LOW_BYTE_FIRST ? std::countr_zero(any) : std::countl_zero(any)) / 8;
            any &= ~(std::uint64_t{0xFF} << byte_shift(k));
            int at = offset + k;
            std::uint32_t four = nibbles[plane[0][at]] | nibbles[plane[1][at]] << 1 |
                                 nibbles[plane[2][at]] << 2 | nibbles[plane[3][at]] << 3;
            if constexpr (!LOW_BYTE_FIRST)
                four = __builtin_bswap32(four);
            std::memcpy(out + 4 * k, &four, sizeof four);
        }
    }
}

void indices_row(const Encoding* encoding, int y, std::uint8_t* out) {
    const std::uint8_t* in = encoding->indices + static_cast<std::size_t>(y) * encoding->width;
    for (int x = 0; x < encoding->width; x += 2) {
        int right = x + 1 < encoding->width ? in[x + 1] & 15 : 0;
        out[x / 2] = static_cast<std::uint8_t>((in[x] & 15) << 4 | right);
    }
}

// The PNG is put together in one buffer and handed to the sink whole: the
// signature, then four chunks:
//   IHDR  width and height, bit depth 4, colour type 3 (palette)
//   PLTE  the 16 colours, red, green and blue a byte each: 48 bytes
//   IDAT  the zlib stream of the rows, each led by its filter type 0 (none)
//   IEND  no data
constexpr std::size_t PLTE_BYTES = 16 * 3;
constexpr std::size_t BEFORE_IDAT_DATA = png_header_bytes + png_chunk_frame + PLTE_BYTES + 8;

bool encode(Encoding* encoding, const std::uint8_t (*rgb)[3]) {
    if (encoding->width <= 0 || encoding->height <= 0) {
        *encoding->why = "the picture has no pixels";
        return false;
    }
    // Rows of two pixels a byte, the left one in the high half, each after
    // its filter type, made whole before they are compressed.
    const std::size_t row_bytes = static_cast<std::size_t>(encoding->width + 1) / 2;
    const std::size_t stride = 1 + row_bytes;
    const std::size_t rows_bytes = stride * static_cast<std::size_t>(encoding->height);
    auto rows = std::make_unique_for_overwrite<std::uint8_t[]>(rows_bytes);
    for (int y = 0; y < encoding->height; ++y) {
        std::uint8_t* row = &rows[static_cast<std::size_t>(y) * stride];
        row[0] = 0;
        encoding->make_row(encoding, y, row + 1);
    }

    const std::size_t bound = encoding->packer->bound(rows_bytes);
    if (bound == 0) {
        *encoding->why = "the picture is too large";
        return false;
    }
    const std::size_t capacity = BEFORE_IDAT_DATA + bound + 4 + png_chunk_frame;
    auto png = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
    const std::size_t packed = encoding->packer->pack(rows.get(), rows_bytes,
                                                      &png[BEFORE_IDAT_DATA], bound, encoding->why);
    if (packed == 0)
        return false;
    if (packed > png_longest_chunk) {
        *encoding->why = "the picture is too large";
        return false;
    }

    std::uint8_t* at = png_put_header(png.get(), encoding->width, encoding->height, 4, 3);
    std::memcpy(at + 8, rgb, PLTE_BYTES);
    at = png_frame_chunk(at, "PLTE", PLTE_BYTES);
    at = png_frame_chunk(at, "IDAT", packed);
    at = png_frame_chunk(at, "IEND", 0);

    if (!encoding->sink(encoding->user, png.get(), static_cast<std::size_t>(at - png.get()))) {
        *encoding->why = "the picture could not be written";
        return false;
    }
    return true;
}

bool encode_with_palette(Encoding* encoding) {
    std::uint8_t rgb[16][3];
    gvram_palette_rgb(*encoding->memory, rgb);
    encoding->why->clear();
    return encode(encoding, rgb);
}

} // namespace

bool planes_to_png(const GraphicsMemory& memory, PngSink sink, void* user, std::string& why) {
    Encoding encoding = {&memory,      sink,       user,    &why,          GVRAM_WIDTH,
                         GVRAM_HEIGHT, planes_row, nullptr, &igzip_fastest};
    return encode_with_palette(&encoding);
}

bool indices_to_png(const GraphicsMemory& memory, const std::uint8_t* indices, int width,
                    int height, PngSink sink, void* user, std::string& why) {
    Encoding encoding = {
        &memory, sink, user, &why, width, height, indices_row, indices, &libdeflate_fastest};
    return encode_with_palette(&encoding);
}

bool planes_to_png(PngSink sink, void* user, std::string& why) {
    return planes_to_png(machine.gvram, sink, user, why);
}

bool indices_to_png(const std::uint8_t* indices, int width, int height, PngSink sink, void* user,
                    std::string& why) {
    return indices_to_png(machine.gvram, indices, width, height, sink, user, why);
}
