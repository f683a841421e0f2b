// Real-mode memory images for the tools: the layout of the interrupt 2Eh
// vector, the filer's signature and its flag bytes, as filersignal sees them
// (the filer's own constants, from filersignal.h).
//
//   0x000B8  vector of interrupt 2Eh: offset, then segment, little-endian
//   entry-5  "[KV]3", the filer's signature, offsets wrapping in the segment
//   0x05CB   flag byte, bit 0x40 (offset in the handler's segment)
//   0x05CF   flag byte, bit 0x80
#pragma once

#include "filersignal/filersignal.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace memory_image {

constexpr std::uint32_t VECTOR_2EH = FILER_VECTOR_ADDRESS;
constexpr const std::uint8_t (&SIGNATURE)[5] = FILER_SIGNATURE;
constexpr std::uint16_t FLAG_A_OFFSET = FILER_FLAG_A_OFFSET;
constexpr std::uint8_t FLAG_A_MASK = FILER_FLAG_A_MASK;
constexpr std::uint16_t FLAG_B_OFFSET = FILER_FLAG_B_OFFSET;
constexpr std::uint8_t FLAG_B_MASK = FILER_FLAG_B_MASK;
constexpr const char* DEFAULT_PATH = "/dev/shm/pc98-memory";

inline std::uint32_t linear(std::uint16_t segment, std::uint16_t offset) {
    return static_cast<std::uint32_t>(segment) * 16u + offset;
}

// The image's file: the argument, else PC98_MEMORY, else the default.
inline std::string image_path(const char* argument) {
    if (argument)
        return argument;
    const char* value = std::getenv("PC98_MEMORY");
    return value && *value ? value : DEFAULT_PATH;
}

} // namespace memory_image
