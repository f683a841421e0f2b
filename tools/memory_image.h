// Real-mode memory images for the tools: the layout of the interrupt 2Eh
// vector, the filer's signature and its flag bytes, as filersignal sees them.
//
//   0x000B8  vector of interrupt 2Eh: offset, then segment, little-endian
//   entry-5  "[KV]3", the filer's signature, offsets wrapping in the segment
//   0x05CB   flag byte, bit 0x40 (offset in the handler's segment)
//   0x05CF   flag byte, bit 0x80
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace memory_image {

constexpr std::uint32_t VECTOR_2EH = 4 * 0x2E;
constexpr std::uint8_t SIGNATURE[5] = {0x5B, 0x4B, 0x56, 0x5D, 0x33};
constexpr std::uint16_t FLAG_A_OFFSET = 0x05CB;
constexpr std::uint8_t FLAG_A_MASK = 0x40;
constexpr std::uint16_t FLAG_B_OFFSET = 0x05CF;
constexpr std::uint8_t FLAG_B_MASK = 0x80;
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

// A number in C notation (0x1F00, 255, 0377) no larger than limit.
inline bool parse_number(const char* text, unsigned long limit, unsigned long* value) {
    if (!text || !*text || *text == '-' || *text == '+')
        return false;
    char* end = nullptr;
    errno = 0;
    unsigned long number = std::strtoul(text, &end, 0);
    if (errno != 0 || *end != '\0' || number > limit)
        return false;
    *value = number;
    return true;
}

} // namespace memory_image
