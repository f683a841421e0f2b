// The conversion of a real field to single precision, correctly rounded.
//
// Mostly a decimal number's digits settle the value in one floating-point
// operation (see decimal_value). Any other decimal number goes to fast_float
// with its text; a hexadecimal one, or one longer than the block, goes to
// std::from_chars with a text of its leading digits, gathered in a LongReal.
#pragma once

#include "scan_bytes.h"

#include <cstdint>
#include <cstring>

namespace log_reader {

// A real as the scanner found it, to be converted. LONG: a decimal or hexadecimal number longer
// than the block, its text gathered in the reader's LongReal.
enum RealForm { NO_NUMBER, DECIMAL, HEXADECIMAL, WORD, LONG };

struct RealScan {
    const Byte* q;
    RealForm form;
    bool negative;
    bool exponent_given; // DECIMAL: an exponent letter came
    // The number's text after its sign and "0x", up to q.
    const Byte* text;
    // DECIMAL: m x 10^(exponent - fraction), m of digits decimal digits
    // (of use up to 19), fraction of them after the point.
    std::uint64_t m;
    long digits;
    long fraction;
    long exponent;
    float word; // WORD: infinity or NaN
};

// A real too long for the block, or a hexadecimal one: its digits as the
// conversion needs them, gathered from the text of the field. A float's
// rounding is settled by its first 113 significant digits and whether any
// non-zero digit follows them.
inline constexpr int kept_digits = 120;

struct LongReal {
    bool hex;
    bool started; // the rest is set when the first text comes
    bool in_fraction;
    bool in_exponent;
    bool exponent_sign;
    bool exponent_negative;
    bool exponent_digit;
    bool more;  // a non-zero digit after the kept ones
    int count;  // digits kept
    long point; // digits before the point, from the first kept one
    long exponent;
    char digits[kept_digits];
};

// Adds text of a real after its sign and "0x": digits, point, exponent
// letter, exponent sign and digits, already checked by the scanner.
[[gnu::noinline]] void add_real_text(LongReal* r, const Byte* from, const Byte* to);

// The value, correctly rounded by the library: the kept digits written as
// "0.ddd...e(point + exponent)" (p and powers of two for hexadecimal).
[[gnu::noinline]] float long_real_value(const LongReal* r);

// A decimal number of which the digits do not settle the value in one
// float operation: fast_float on its text, which ends where the width or
// the form ended it.
[[gnu::noinline]] float decimal_text_value(const Byte* from, const Byte* to);

// A hexadecimal number, its text after its sign and "0x".
[[gnu::noinline]] float hex_value(const Byte* from, const Byte* to);

// Exactly floats: 10^n is 2^n 5^n, and 5^10 is below 2^24.
inline constexpr float float_powers_of_ten[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                                1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

inline constexpr double double_powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                  1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// m x 10^power in one double operation, the power of ten at most 10^22 (an
// exact double). For m up to 2^53 (an exact double too) the double is
// m x 10^power correctly rounded, and rounding it to single precision gives
// the correctly rounded float, unless the double is a midpoint between two
// floats (the x it stands for may lie on either side); false then, and the
// text settles it. (A float midpoint is a double; were x on the other side
// of one from the double, the rounding to double would have moved x past
// that double.) A larger m (below 2^63) is rounded on its way to a double
// as well: the double then lies within two of its units in the last place
// of x, and the float is the same for both unless a midpoint lies within
// four of them (false then).
HOT bool double_value(std::uint64_t m, long power, float* out) {
    if (m >> 63 || power < -22 || power > 22)
        return false;
    double d = static_cast<double>(static_cast<std::int64_t>(m));
    d = power < 0 ? d / double_powers_of_ten[-power] : d * double_powers_of_ten[power];
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    // Values from 1e-22 on: the float is a normal one, 29 bits shorter.
    std::uint64_t below = (bits & 0x1FFFFFFF) - 0x10000000;
    if (m <= 1ull << 53 ? below == 0 : below + 4 <= 8)
        return false;
    *out = static_cast<float>(d);
    return true;
}

// The value of a decimal number, without its sign. Mostly its digits settle
// it in one floating-point operation: in single precision for at most seven
// digits and a power of ten from 10^-10 to 10^10 (both are exactly floats,
// so the quotient or product rounds correctly; a field of a width without
// an exponent has no more digits than that), in double precision with the
// check above otherwise.
template <long width> HOT float decimal_value(const RealScan& s) {
    static_assert(width == none || width <= 7);
    long power = s.exponent - s.fraction;
    auto m = static_cast<float>(static_cast<std::int32_t>(s.m));
    float v;
    if (!s.exponent_given && (width != none || s.digits <= 7))
        v = m / float_powers_of_ten[s.fraction];
    else if ((width != none || s.digits <= 7) && power >= -10 && power <= 10)
        v = power < 0 ? m / float_powers_of_ten[-power] : m * float_powers_of_ten[power];
    else if (s.digits > 19 || !double_value(s.m, power, &v))
        v = decimal_text_value(s.text, s.q);
    return v;
}

} // namespace log_reader
