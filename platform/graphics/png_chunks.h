// The frame of a PNG put together in one buffer: the signature, then chunks,
// each the length of its data (4 bytes, big-endian), its type (4 letters),
// the data and the CRC-32 of type and data (big-endian). A writer leaves
// room for a chunk's frame around its data and frames it once the data
// stands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct libdeflate_compressor;

constexpr std::size_t png_chunk_frame = 12; // length, type and CRC
constexpr std::size_t png_ihdr_bytes = 13;
// The signature and the IHDR chunk.
constexpr std::size_t png_header_bytes = 8 + png_chunk_frame + png_ihdr_bytes;
constexpr std::uint32_t png_longest_chunk = 0x7FFFFFFF;

// Puts value at `at`, big-endian.
void png_put_u32(std::uint8_t* at, std::uint32_t value);

// Frames the `length` bytes of data that stand at `at` + 8 as a chunk of the
// given type; returns where the next chunk starts.
std::uint8_t* png_frame_chunk(std::uint8_t* at, const char (&type)[5], std::size_t length);

// Puts the signature and the IHDR chunk (the compression, filter and
// interlace methods 0) at `at`; returns where the next chunk starts.
std::uint8_t* png_put_header(std::uint8_t* at, int width, int height, std::uint8_t bit_depth,
                             std::uint8_t colour_type);

struct PngCompressorFree {
    void operator()(libdeflate_compressor* compressor) const;
};
using PngCompressor = std::unique_ptr<libdeflate_compressor, PngCompressorFree>;
