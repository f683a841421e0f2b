// The conversions of reals that take their text: a long or hexadecimal one
// through its LongReal, a decimal one that its digits do not settle.
#include "real_conversion.h"

#include <charconv>
#include <fast_float/fast_float.h>
#include <limits>
#include <system_error>

namespace log_reader {

// Adds text of a real after its sign and "0x": digits, point, exponent
// letter, exponent sign and digits, already checked by the scanner.
void add_real_text(LongReal* r, const Byte* from, const Byte* to) {
    if (!r->started) {
        bool hex = r->hex;
        std::memset(r, 0, sizeof *r);
        r->hex = hex;
        r->started = true;
    }
    for (; from != to; ++from) {
        int c = *from;
        if (r->in_exponent) {
            if (c == '-' || c == '+') {
                r->exponent_sign = true;
                r->exponent_negative = c == '-';
            } else {
                r->exponent_digit = true;
                if (r->exponent < 100000000) // beyond any float, even with the point's place
                    r->exponent = r->exponent * 10 + digit_value(static_cast<Byte>(c));
            }
        } else if (c == '.') {
            r->in_fraction = true;
        } else if ((c | 0x20) == (r->hex ? 'p' : 'e')) {
            r->in_exponent = true;
        } else if (r->count == 0 && c == '0') {
            if (r->in_fraction) // a zero before the first significant digit
                --r->point;
        } else {
            if (r->count < kept_digits)
                r->digits[r->count++] = static_cast<char>(c);
            else if (c != '0')
                r->more = true;
            if (!r->in_fraction)
                ++r->point;
        }
    }
}

// The value, correctly rounded by the library: the kept digits written as
// "0.ddd...e(point + exponent)" (p and powers of two for hexadecimal).
float long_real_value(const LongReal* r) {
    if (r->count == 0)
        return 0.0f;
    char text[kept_digits + 32];
    char* p = text;
    *p++ = '0';
    *p++ = '.';
    std::memcpy(p, r->digits, static_cast<std::size_t>(r->count));
    p += r->count;
    if (r->more)
        *p++ = '1';
    *p++ = r->hex ? 'p' : 'e';
    long exponent = r->exponent_negative ? -r->exponent : r->exponent;
    exponent += r->hex ? r->point * 4 : r->point;
    p = std::to_chars(p, text + sizeof text, exponent).ptr;
    float value = 0.0f;
    auto format = r->hex ? std::chars_format::hex : std::chars_format::general;
    if (std::from_chars(text, p, value, format).ec == std::errc::result_out_of_range)
        // Rounded to zero or beyond the largest float: "0.d..." with d not
        // zero is below one for exponents up to zero.
        value = exponent > 0 ? std::numeric_limits<float>::infinity() : 0.0f;
    return value;
}

float decimal_text_value(const Byte* from, const Byte* to) {
    float value = 0.0f;
    fast_float::from_chars(reinterpret_cast<const char*>(from), reinterpret_cast<const char*>(to),
                           value);
    return value;
}

float hex_value(const Byte* from, const Byte* to) {
    LongReal r;
    r.hex = true;
    r.started = false;
    add_real_text(&r, from, to);
    return long_real_value(&r);
}

} // namespace log_reader
