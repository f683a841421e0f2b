/*
 * Lays PNG bytes straight into a buffer the caller owns and has made large enough; each put
 * function returns the position after its chunk, so calls chain.
 */
#include "platform/graphics/png_chunks.h"

#include <libdeflate.h>

#include <cstring>

namespace {

constexpr std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

} // namespace

void png_put_u32(std::uint8_t* at, std::uint32_t value) {
    // Shifts of 24, 16, 8 and 0 make the result independent of the host's byte order: 640 becomes
    // 00 00 02 80.
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

std::uint8_t* png_frame_chunk(std::uint8_t* at, const char (&type)[5], std::size_t length) {
    png_put_u32(at, static_cast<std::uint32_t>(length));
    std::memcpy(at + 4, type, 4);
    // Runs last because it reads the type and data in place; the length field stays out of the
    // sum.
    png_put_u32(at + 8 + length, libdeflate_crc32(0, at + 4, 4 + length));
    return at + png_chunk_frame + length;
}

std::uint8_t* png_put_header(std::uint8_t* at, int width, int height, std::uint8_t bit_depth,
                             std::uint8_t colour_type) {
    std::memcpy(at, signature, sizeof signature);
    at += sizeof signature;
    // The first 8 bytes past the signature are left for the length and type that png_frame_chunk
    // fills in.
    png_put_u32(at + 8, static_cast<std::uint32_t>(width));
    png_put_u32(at + 12, static_cast<std::uint32_t>(height));
    const std::uint8_t depth_and_kind[5] = {bit_depth, colour_type, 0, 0, 0};
    std::memcpy(at + 16, depth_and_kind, sizeof depth_and_kind);
    return png_frame_chunk(at, "IHDR", png_ihdr_bytes);
}

void PngCompressorFree::operator()(libdeflate_compressor* compressor) const {
    libdeflate_free_compressor(compressor);
}
