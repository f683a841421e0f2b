// The log reader's view of bytes: white space as the formatted read knows
// it, and decimal digits added up one at a time or eight at once. Shared by
// the field scanner, the conversions and the record shapes.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>

// The scanner's steps share the cursor, which stays in registers only when
// every step is inlined (bench/log_reader.md has the figures).
#define HOT [[gnu::always_inline]] inline

namespace log_reader {

using Byte = unsigned char;

// What a byte is to the scanning loops: white space of the C locale, the
// NUL (which may stand at the window's end), or any other.
enum ByteClass : unsigned char { OTHER, BLANK, NUL };

struct ByteClasses {
    ByteClass of[256];
};

constexpr ByteClasses make_classes() {
    ByteClasses t{};
    for (int c : {' ', '\t', '\n', '\v', '\f', '\r'})
        t.of[c] = BLANK;
    t.of[0] = NUL;
    return t;
}

inline constexpr ByteClasses classes = make_classes();

HOT bool is_blank(Byte c) {
    return classes.of[c] == BLANK;
}

HOT unsigned digit_value(Byte c) {
    return static_cast<unsigned>(c - '0');
}

HOT bool is_hex_digit(Byte c) {
    return digit_value(c) < 10 || static_cast<unsigned>((c | 0x20) - 'a') < 6;
}

// Whether the eight bytes at p hold none at or below the blank (white
// space, a NUL, a control character): the top bit of each byte of x - 0x21
// once more, set only where the byte is below 0x21 (a borrow runs from such
// a byte upward alone), and bytes from 0x80 on left out.
HOT bool eight_above_blank(const Byte* p) {
    std::uint64_t x;
    std::memcpy(&x, p, 8);
    constexpr std::uint64_t ones = 0x0101010101010101u;
    return ((x - ones * 0x21) & ~x & ones * 0x80) == 0;
}

// Up to 10^19, the largest below 2^64.
inline constexpr std::uint64_t powers_of_ten[] = {1ull,
                                                  10ull,
                                                  100ull,
                                                  1000ull,
                                                  10000ull,
                                                  100000ull,
                                                  1000000ull,
                                                  10000000ull,
                                                  100000000ull,
                                                  1000000000ull,
                                                  10000000000ull,
                                                  100000000000ull,
                                                  1000000000000ull,
                                                  10000000000000ull,
                                                  100000000000000ull,
                                                  1000000000000000ull,
                                                  10000000000000000ull,
                                                  100000000000000000ull,
                                                  1000000000000000000ull,
                                                  10000000000000000000ull};

// Up to max decimal digits at p, added to *m as further digits (it wraps
// beyond 19 of them): where they end.
template <long max> HOT const Byte* take_digits(const Byte* p, std::uint64_t* m) {
    std::uint64_t v = *m;
    const Byte* q = p;
#pragma GCC unroll 8
    for (; q != p + max; ++q) {
        std::uint64_t d = digit_value(*q);
        if (d > 9)
            break;
        v = v * 10 + d;
    }
    *m = v;
    return q;
}

// A field's width: the bytes of a field, a sign included, that a
// conversion takes at most.
inline constexpr long none = -1;

// Where n decimal digits (1 to 8) are added up, and the shift that moves
// them to the top of that word: a 32-bit word for 4 digits and fewer; 64
// more for a 64-bit word (a shift takes its count modulo the word's bits).
constexpr unsigned digits_top(unsigned n) {
    return n <= 4 ? 32 - 8 * n : 128 - 8 * n;
}

// The value of the decimal digits (1 to 8, at most max) in the first bytes
// of x, in the order of the text (little-endian), top being digits_top of
// their count: the digits moved to the top of the word, then the digits of
// each pair, the pairs of each pair of pairs, and those added up.
template <long max> HOT std::uint64_t digits_value(std::uint64_t x, unsigned top) {
    if ((max != none && max <= 4) || top < 64) {
        auto y = static_cast<std::uint32_t>(x) << (top & 31) & 0x0F0F0F0Fu;
        y = y * (10 * 256 + 1) >> 8 & 0x00FF00FFu;
        return y * (100 * 65536 + 1) >> 16;
    }
    x = x << (top & 63) & 0x0F0F0F0F0F0F0F0Full;
    x = x * (10 * 256 + 1) >> 8 & 0x00FF00FF00FF00FFull;
    x = x * (100 * 65536 + 1) >> 16 & 0x0000FFFF0000FFFFull;
    return x * (10000ull << 32 | 1) >> 32;
}

// The value of n decimal digits at p (at most eight), known to be digits.
HOT std::uint64_t digits_at(const Byte* p, unsigned n) {
    std::uint64_t v = 0;
    if constexpr (std::endian::native == std::endian::little) {
        if (n > 0) {
            std::memcpy(&v, p, 8);
            v = digits_value<none>(v, digits_top(n));
        }
    } else {
        for (unsigned i = 0; i < n; ++i)
            v = v * 10 + digit_value(p[i]);
    }
    return v;
}

// The value of n decimal digits at p (at most 19, which fit in 64 bits),
// known to be digits: eight at a time.
HOT std::uint64_t long_digits_at(const Byte* p, unsigned n) {
    if (n <= 8) [[likely]]
        return digits_at(p, n);
    std::uint64_t v = 0;
    for (; n > 8; n -= 8, p += 8)
        v = v * 100000000u + digits_at(p, 8);
    return v * powers_of_ten[n] + digits_at(p, n);
}

} // namespace log_reader
