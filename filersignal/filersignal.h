// Signals the resident filer Korvane II: finds it through the handler of
// interrupt 2Eh, recognises it by the signature before the handler's entry,
// and sets its two flag bits.
#pragma once

#include <cstdint>

// The vector of interrupt 2Eh in the real-mode vector table (segment 0):
// offset, then segment, each little-endian.
constexpr std::uint16_t FILER_VECTOR_ADDRESS = 4 * 0x2E;

// "[KV]3", in the five bytes just below the handler's entry offset.
constexpr std::uint8_t FILER_SIGNATURE[5] = {0x5B, 0x4B, 0x56, 0x5D, 0x33};

// The flag bytes, at offsets of the handler's segment, and their bits.
constexpr std::uint16_t FILER_FLAG_A_OFFSET = 0x05CB;
constexpr std::uint8_t FILER_FLAG_A_MASK = 0x40;
constexpr std::uint16_t FILER_FLAG_B_OFFSET = 0x05CF;
constexpr std::uint8_t FILER_FLAG_B_MASK = 0x80;

// Exit statuses: 0 the flags were set; 36 the filer is not resident and the
// message was printed (what the print-string service leaves behind); 1 the
// filer is resident but its memory could not be changed.
constexpr int FILER_SIGNALLED = 0;
constexpr int FILER_MEMORY_FAILED = 1;

// The whole program; returns its exit status.
int signal_filer();
