// The monitor log reader: one scanner for the formatted read
// "%d %8s %3d %3d %3d %4f %d %5f %5f %f", working straight on the block
// buffer of the log.
//
// Every byte the formatted read takes from the stream is taken here too, and
// no other: the next record starts where the stream's next read would. A
// field that fails part-way keeps what it took (the stream pushes back only
// the one byte that ended the scan), so "1e" or "0x" or "-" or "infin" are
// gone from the log whether or not they converted.
//
// The block has a NUL byte after its bytes. The scanning loops stop on it as
// on any byte that ends a field, and only there ask whether the block has
// run out: a field inside the block costs no check per byte.
//
// Each conversion first reads its field in the usual form, in place: a sign
// perhaps, digits, for a real a point, decimals and an exponent perhaps. A
// field in any other form (white space before it, "nan", "0x", a sign with
// no digit, a field at the block's end) has had nothing taken from it then,
// and the general steps read it from its first byte; they follow the rules
// of the formatted read step by step, and give the same result for a field
// in the usual form.
//
// Reals are converted by fast_float from the digits gathered on the way
// (the integer they make and the place of the point), or from their text by
// std::from_chars where those do not settle the rounding.
#include "monitor_log.h"

#include "platform/files/dosfile.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <fast_float/fast_float.h>
#include <initializer_list>
#include <limits>

// The scanner's steps share the cursor, which stays in registers only when
// every step is inlined.
#define HOT [[gnu::always_inline]] inline

namespace {

// White space of the C locale.
struct BlankTable {
    bool of[256];
};

constexpr BlankTable make_blanks() {
    BlankTable t{};
    for (int c : {' ', '\t', '\n', '\v', '\f', '\r'})
        t.of[c] = true;
    return t;
}

constexpr BlankTable blanks = make_blanks();

HOT bool is_blank(int c) {
    return blanks.of[static_cast<unsigned char>(c)];
}

HOT unsigned digit_value(int c) {
    return static_cast<unsigned>(c - '0');
}

HOT bool is_hex_digit(int c) {
    return digit_value(c) < 10 || static_cast<unsigned>((c | 0x20) - 'a') < 6;
}

// A real too long to be converted from the registers: its digits as the
// conversion needs them, gathered from the text of the field. A float's
// rounding is settled by its first 113 significant digits and whether any
// non-zero digit follows them.
constexpr int kept_digits = 120;

struct LongReal {
    bool hex;
    bool started; // the rest is set when the first text comes
    bool in_fraction;
    bool in_exponent;
    bool exponent_negative;
    bool more;  // a non-zero digit after the kept ones
    int count;  // digits kept
    long point; // digits before the point, from the first kept one
    long exponent;
    char digits[kept_digits];
};

// Adds text of a real after its sign and "0x": digits, point, exponent
// letter, exponent sign and digits, already checked by the scanner.
[[gnu::noinline]] void add_real_text(LongReal* r, const unsigned char* from,
                                     const unsigned char* to) {
    if (!r->started) {
        bool hex = r->hex;
        std::memset(r, 0, sizeof *r);
        r->hex = hex;
        r->started = true;
    }
    for (; from != to; ++from) {
        int c = *from;
        if (r->in_exponent) {
            if (c == '-' || c == '+')
                r->exponent_negative = c == '-';
            else if (r->exponent < 100000000) // beyond any float, even with the point's place
                r->exponent = r->exponent * 10 + digit_value(c);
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
[[gnu::noinline]] float long_real_value(const LongReal* r) {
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

// The exact decimal m x 10^q (m of at most 19 digits), converted by
// fast_float in the steps its from_chars takes once it has read a text:
// Clinger's exact case, where one IEEE operation rounds, then Eisel and
// Lemire's. False in the rare case that the leading digits leave the
// rounding open; the whole text settles it then.
[[gnu::noinline]] bool eisel_lemire(std::uint64_t m, long q, bool negative, float* out) {
    using format = fast_float::binary_format<float>;
    fast_float::adjusted_mantissa am = fast_float::compute_float<format>(q, m);
    if (am.power2 < 0)
        return false;
    fast_float::to_float(negative, am, *out);
    return true;
}

HOT bool exact_decimal(std::uint64_t m, long q, bool negative, float* out) {
    using format = fast_float::binary_format<float>;
    if (m > format::max_mantissa_fast_path())
        return eisel_lemire(m, q, negative, out);
    float v = static_cast<float>(m);
    // Mostly q is minus the number of decimals.
    if (q <= 0 && q >= format::min_exponent_fast_path())
        v /= format::exact_power_of_ten(-q);
    else if (q > 0 && q <= format::max_exponent_fast_path())
        v *= format::exact_power_of_ten(q);
    else
        return eisel_lemire(m, q, negative, out);
    *out = negative ? -v : v;
    return true;
}

// ---- the byte source ----

struct Span {
    unsigned char* p;
    unsigned char* end;
};

// Reads on: the bytes from keep to the end of the block's bytes move to its
// start and the rest of the block is filled.
[[gnu::noinline]] Span next_block(MonitorLog* log, const unsigned char* keep) {
    std::size_t kept = log->len - static_cast<std::size_t>(keep - log->block);
    std::memmove(log->block, keep, kept);
    std::size_t n = 0;
    log->ended = true;
    if (log->file) {
        std::size_t room = monitor_log_block_size - kept;
        n = dos_read(log->file, log->block + kept, room);
        // Fewer bytes than asked for only at the end of the file.
        log->ended = n < room;
    }
    log->len = kept + n;
    log->block[log->len] = 0;
    return {log->block, log->block + log->len};
}

// Where the scanner stands. limit is where the width of the field being
// read ends (null: no width). While a real of no width is read, real points
// at its LongReal, and its text from keep on goes there before the block
// is read over.
struct Cursor {
    unsigned char* p;
    unsigned char* end;
    MonitorLog* log;
    unsigned char* limit;
    LongReal* real;
    const unsigned char* keep;
};

// At the end of the block's bytes, the next block; true when more came.
HOT bool more(Cursor& c) {
    if (c.p != c.end || c.log->ended)
        return false;
    if (c.real)
        add_real_text(c.real, c.keep, c.end);
    Span s = next_block(c.log, c.end);
    c.p = s.p;
    c.keep = s.p;
    c.end = s.end;
    return c.p != c.end;
}

constexpr std::uint64_t powers_of_ten[] = {1,      10,      100,      1000,     10000,
                                           100000, 1000000, 10000000, 100000000};

// ---- the general steps ----

// Each conversion takes at most width bytes after the white space before
// it, a sign included (none: no limit). A field with a width is first
// brought whole into the block, so only a field of no width meets the
// block's end, where more() reads on; limit is where the width ends.
//
// The white space after a field that converted is mostly one blank; that
// blank is taken with the field, as the next field would skip it anyway.
constexpr long none = -1;

enum Outcome { CONVERTED, FAILED, LOG_ENDED };

template <long width> HOT void keep_in_block(Cursor& c) {
    if (width != none && c.end - c.p <= width && !c.log->ended) {
        Span s = next_block(c.log, c.p);
        c.p = s.p;
        c.end = s.end;
    }
    c.limit = width == none ? nullptr : c.p + width;
}

// The next byte of the field, not taken; -1 where its width or the log
// ends.
HOT int peek(Cursor& c) {
    if (c.p == c.limit || (c.p == c.end && !more(c)))
        return -1;
    return *c.p;
}

// Skips white space; false at the end of the log.
HOT bool skip_blanks(Cursor& c) {
    for (;;) {
        while (is_blank(*c.p))
            ++c.p;
        if (c.p != c.end)
            return true;
        if (!more(c))
            return false;
    }
}

HOT void take_blank(Cursor& c) {
    if (is_blank(*c.p))
        ++c.p;
}

// Up to max decimal digits at p, added to *m as further digits (it wraps
// beyond 19 of them); their count.
template <int max> HOT long take_digits(const unsigned char* p, std::uint64_t* m) {
    std::uint64_t v = *m;
    int i = 0;
#pragma GCC unroll 8
    for (; i < max; ++i) {
        std::uint64_t d = p[i] - std::uint64_t{'0'};
        if (d > 9)
            break;
        v = v * 10 + d;
    }
    *m = v;
    return i;
}

// The decimal digits at the cursor within the field's width, added to *m;
// their count.
template <long width> HOT long decimal_digits(Cursor& c, std::uint64_t* m) {
    if constexpr (width != none) {
        long n = take_digits<width>(c.p, m);
        // Digits beyond the width drop out of m again.
        if (n > c.limit - c.p) {
            *m /= powers_of_ten[n - (c.limit - c.p)];
            n = c.limit - c.p;
        }
        c.p += n;
        return n;
    } else {
        long count = 0;
        for (;;) {
            long n = take_digits<8>(c.p, m);
            c.p += n;
            count += n;
            if (n < 8 && !more(c))
                return count;
        }
    }
}

// "%d": an optional sign, then decimal digits. The value is limited to the
// 64-bit range, as the stream's conversion to a long does, and stored as its
// low 16 bits. A sign without digits is taken and the field fails.
template <long width> HOT Outcome general_integer(Cursor& c, std::int16_t* out) {
    if (!skip_blanks(c))
        return LOG_ENDED;
    keep_in_block<width>(c);
    bool negative = *c.p == '-';
    if (negative || *c.p == '+')
        ++c.p;
    std::uint64_t magnitude = 0;
    if constexpr (width != none) {
        // The sign counts toward the width.
        long n = c.limit - c.p == width ? take_digits<width>(c.p, &magnitude)
                                        : take_digits<width - 1>(c.p, &magnitude);
        if (n == 0)
            return FAILED;
        c.p += n;
    } else {
        // Eight digits at a time, so that the value can be held at its limit.
        bool any = false;
        for (;;) {
            std::uint64_t eight = 0;
            long n = take_digits<8>(c.p, &eight);
            c.p += n;
            any |= n != 0;
            if (__builtin_mul_overflow(magnitude, powers_of_ten[n], &magnitude) ||
                __builtin_add_overflow(magnitude, eight, &magnitude))
                magnitude = std::numeric_limits<std::uint64_t>::max();
            if (n < 8 && !more(c))
                break;
        }
        if (!any)
            return FAILED;
        constexpr std::uint64_t long_max = std::numeric_limits<long>::max();
        magnitude = std::min(magnitude, negative ? long_max + 1 : long_max);
    }
    *out = static_cast<std::int16_t>(negative ? 0 - magnitude : magnitude);
    take_blank(c);
    return CONVERTED;
}

// "%8s": up to eight bytes that are not white space.
HOT Outcome scan_text(Cursor& c, char* out) {
    // The usual time of day: eight bytes none of which is at or below the
    // blank are the whole text.
    std::uint64_t x = 0;
    if (c.end - c.p >= 8)
        std::memcpy(&x, c.p, 8);
    constexpr std::uint64_t ones = 0x0101010101010101u;
    if (((x - ones * 0x21) & ~x & ones * 0x80) == 0) {
        std::memcpy(out, c.p, 8);
        out[8] = '\0';
        c.p += 8;
    } else {
        if (!skip_blanks(c))
            return LOG_ENDED;
        keep_in_block<8>(c);
        int n = 0;
        for (; n < 8 && c.p != c.end && !is_blank(*c.p); ++c.p)
            out[n++] = static_cast<char>(*c.p);
        out[n] = '\0';
    }
    take_blank(c);
    return CONVERTED;
}

// Hexadecimal digits at the cursor within the field's width; their count.
HOT long hex_digits(Cursor& c) {
    long count = 0;
    do {
        unsigned char* first = c.p;
        while (c.p != c.limit && is_hex_digit(*c.p))
            ++c.p;
        count += c.p - first;
    } while (more(c));
    return count;
}

// One byte of "nan" or "infinity", taken whether or not it is the one
// expected (the stream cannot push back what a failed word took).
HOT bool expect(Cursor& c, char lower) {
    int b = peek(c);
    if (b < 0)
        return false;
    ++c.p;
    return (b | 0x20) == lower;
}

// "nan", "inf" or "infinity" in any case, its first letter at the cursor.
HOT bool word_field(Cursor& c, bool negative, float* out) {
    bool nan = (*c.p | 0x20) == 'n';
    const char* word = nan ? "nan" : "infinity";
    ++c.p;
    for (int i = 1; i < 3; ++i)
        if (!expect(c, word[i]))
            return false;
    // "inf" may go on to "infinity"; once its i is taken, all of it must follow.
    if (!nan && (peek(c) | 0x20) == 'i') {
        ++c.p;
        for (int i = 4; i < 8; ++i)
            if (!expect(c, word[i]))
                return false;
    }
    float v =
        nan ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
    *out = negative ? -v : v;
    return true;
}

// An exponent, its letter at the cursor: an optional sign and decimal
// digits, limited to a billion, beyond which the value is zero or infinite
// whatever the mantissa.
HOT long exponent_field(Cursor& c) {
    ++c.p;
    int sign = peek(c);
    if (sign == '-' || sign == '+')
        ++c.p;
    long exponent = 0;
    do {
        unsigned d;
        while (c.p != c.limit && (d = digit_value(*c.p)) < 10) {
            if (exponent < 1000000000)
                exponent = exponent * 10 + d;
            ++c.p;
        }
    } while (more(c));
    return sign == '-' ? -exponent : exponent;
}

// A hexadecimal real after its "0x": hexadecimal digits with an optional
// point, and an exponent (p, an optional sign, decimal digits) once a digit
// has come. Only "0x" with nothing after it fails.
HOT bool hex_field(Cursor& c, bool negative, float* out) {
    LongReal long_real;
    long_real.hex = true;
    long_real.started = false;
    c.real = &long_real;
    c.keep = c.p;
    long digits = hex_digits(c);
    bool point = c.p != c.limit && *c.p == '.';
    if (point) {
        ++c.p;
        digits += hex_digits(c);
    }
    if (digits > 0 && c.p != c.limit && (*c.p | 0x20) == 'p')
        exponent_field(c);
    c.real = nullptr;
    if (digits == 0 && !point)
        return false;
    add_real_text(&long_real, c.keep, c.p);
    float v = long_real_value(&long_real);
    *out = negative ? -v : v;
    return true;
}

// "%f": an optional sign, then "nan", "inf", "infinity", or a decimal or
// hexadecimal ("0x") number: digits with an optional point, and an exponent
// (e, or p for hexadecimal, an optional sign, decimal digits) once a digit
// has come. What was taken converts as the longest number it begins with
// ("1e+" as 1, "0x." as 0); with no digit, or only "0x", the field fails.
template <long width> HOT bool real_field(Cursor& c, float* out) {
    bool negative = false;
    long digits = 0;
    {
        int b = *c.p;
        if (b == '-' || b == '+') {
            negative = b == '-';
            ++c.p;
            if ((b = peek(c)) < 0)
                return false;
        }
        if ((b | 0x20) == 'n' || (b | 0x20) == 'i')
            return word_field(c, negative, out);
        // "0x" makes the number hexadecimal when the width leaves room for
        // a byte after it; otherwise the 0 is the first digit.
        if (b == '0') {
            ++c.p;
            if ((peek(c) | 0x20) == 'x' && (!c.limit || c.p + 1 < c.limit)) {
                ++c.p;
                return hex_field(c, negative, out);
            }
            digits = 1;
        }
    }
    // The text from here on stays in the block, or goes to long_real before
    // the block is read over.
    LongReal long_real;
    long_real.hex = false;
    long_real.started = false;
    c.real = &long_real;
    c.keep = c.p;
    std::uint64_t m = 0;
    digits += decimal_digits<width>(c, &m);
    long fraction = 0;
    if (c.p != c.limit && *c.p == '.') {
        ++c.p;
        fraction = decimal_digits<width>(c, &m);
        digits += fraction;
    }
    long exponent = 0;
    if ((*c.p | 0x20) == 'e' && c.p != c.limit && digits > 0)
        exponent = exponent_field(c);
    c.real = nullptr;
    if (digits == 0)
        return false;
    if (digits <= 19 && exact_decimal(m, exponent - fraction, negative, out))
        return true;
    add_real_text(&long_real, c.keep, c.p);
    float v = long_real_value(&long_real);
    *out = negative ? -v : v;
    return true;
}

template <long width> HOT Outcome general_real(Cursor& c, float* out) {
    if (!skip_blanks(c))
        return LOG_ENDED;
    keep_in_block<width>(c);
    if (!real_field<width>(c, out))
        return FAILED;
    take_blank(c);
    return CONVERTED;
}

// ---- the usual forms ----

// The usual form of a field: an optional sign, then decimal digits (for a
// real perhaps a point and decimals, and an exponent: e, an optional sign,
// digits), all inside the block, and with no width each run of digits
// under eight and the field ended before the block's end. Nothing is taken
// before the form is known.

// A run of up to max digits at p, no more of them than left (a width): their
// count and, in *m, their value after what it held.
template <int max> HOT long run_within(const unsigned char* p, long left, std::uint64_t* m) {
    long n = take_digits<max>(p, m);
    if (n > left) {
        *m /= powers_of_ten[n - left];
        n = left;
    }
    return n;
}

// The usual integer at p, its sign (if any) before it: the bytes it takes,
// or 0 when it is not in the usual form.
template <long width, bool sign>
HOT long usual_integer(const Cursor& c, const unsigned char* p, std::int16_t* out) {
    const unsigned char* digits = p + sign;
    std::uint64_t v = 0;
    long n;
    if constexpr (width != none) {
        if (digit_value(*digits) > 9 || c.end - p <= width)
            return 0;
        n = sign ? run_within<width - 1>(digits, width - 1, &v) : take_digits<width>(digits, &v);
    } else {
        n = take_digits<8>(digits, &v);
        if (n == 0 || n == 8 || digits + n == c.end)
            return 0;
    }
    *out = static_cast<std::int16_t>(sign && *p == '-' ? 0 - v : v);
    return sign + n;
}

// The exponent of a usual real at p + *length, its e there: an optional
// sign and digits within the width (wide). Their count, the exponent in *e.
template <long run>
HOT long usual_exponent(const unsigned char* p, long* length, long wide, long* e) {
    long at = *length + 1;
    bool minus = false;
    if (at < wide && (p[at] == '-' || p[at] == '+'))
        minus = p[at++] == '-';
    std::uint64_t value = 0;
    long n = run_within<run>(p + at, wide - at, &value);
    *length = at + n;
    *e = minus ? -static_cast<long>(value) : static_cast<long>(value);
    return n;
}

// The usual real at p, its sign (if any) before it: the bytes it takes, or
// 0 when it is not in the usual form.
template <long width, bool sign>
HOT long usual_real(const Cursor& c, const unsigned char* p, float* out) {
    constexpr long run = width == none ? 8 : width;
    constexpr long wide = width == none ? LONG_MAX / 2 : width;
    // A digit first, and not the 0 of "0x".
    unsigned first = digit_value(p[sign]);
    if (first > 9 || (first == 0 && (p[sign + 1] | 0x20) == 'x'))
        return 0;
    std::uint64_t m = 0;
    long whole = sign ? run_within<run>(p + 1, wide - 1, &m) : take_digits<run>(p, &m);
    long length = sign + whole;
    long fraction = 0;
    if (p[length] == '.' && length < wide) {
        fraction = run_within<run>(p + length + 1, wide - length - 1, &m);
        length += 1 + fraction;
    }
    long exponent = 0, exponent_digits = 0;
    if ((p[length] | 0x20) == 'e' && length < wide) [[unlikely]]
        exponent_digits = usual_exponent<run>(p, &length, wide, &exponent);
    // With a width the block holds the field; with none, each run of digits
    // ended within eight, and before the block's end.
    bool usual = width != none ? c.end - p > width
                               : whole < run && fraction < run && exponent_digits < run &&
                                     p + length != c.end;
    if (!usual)
        return 0;
    using format = fast_float::binary_format<float>;
    static_assert(width == none || (width <= 7 && width <= format::max_exponent_fast_path()));
    if (width != none && exponent_digits == 0 && exponent == 0) {
        // At most seven digits below a power of ten of at most seven: both
        // exact in single precision, the division rounds correctly.
        float v = static_cast<float>(m) / format::exact_power_of_ten(fraction);
        *out = sign && *p == '-' ? -v : v;
        return length;
    }
    if (!exact_decimal(m, exponent - fraction, sign && *p == '-', out))
        return 0;
    return length;
}

HOT bool is_sign(int b) {
    return b == '-' || b == '+';
}

// The conversions: the usual form first (white space before it skipped
// where the field does not begin with a digit or sign), the general steps
// for any other.
template <long width> HOT Outcome scan_integer(Cursor& c, std::int16_t* out) {
    for (;;) {
        long n = 0;
        if (digit_value(*c.p) < 10) [[likely]]
            n = usual_integer<width, false>(c, c.p, out);
        else if (is_sign(*c.p))
            n = usual_integer<width, true>(c, c.p, out);
        else if (is_blank(*c.p) || c.p == c.end) {
            if (!skip_blanks(c))
                return LOG_ENDED;
            continue;
        }
        if (n == 0) [[unlikely]]
            return general_integer<width>(c, out);
        c.p += n;
        take_blank(c);
        return CONVERTED;
    }
}

template <long width> HOT Outcome scan_real(Cursor& c, float* out) {
    for (;;) {
        long n = 0;
        if (digit_value(*c.p) < 10) [[likely]]
            n = usual_real<width, false>(c, c.p, out);
        else if (is_sign(*c.p))
            n = usual_real<width, true>(c, c.p, out);
        else if (is_blank(*c.p) || c.p == c.end) {
            if (!skip_blanks(c))
                return LOG_ENDED;
            continue;
        }
        if (n == 0) [[unlikely]]
            return general_real<width>(c, out);
        c.p += n;
        take_blank(c);
        return CONVERTED;
    }
}

// The ten fields, each after the white space before it. The end of the log
// before a field ends the read (-1 before the first), and so does a field
// that does not convert.
HOT std::int16_t read_fields(Cursor& c, MonitorRecord* record) {
    std::int16_t done = 0;
#define FIELD(scan)                                                                                \
    do {                                                                                           \
        Outcome outcome = (scan);                                                                  \
        if (outcome != CONVERTED)                                                                  \
            return outcome == LOG_ENDED && done == 0 ? std::int16_t(-1) : done;                    \
        ++done;                                                                                    \
    } while (0)
    FIELD(scan_integer<none>(c, &record->field_1));
    FIELD(scan_text(c, record->time_text));
    FIELD(scan_integer<3>(c, &record->pos_x));
    FIELD(scan_integer<3>(c, &record->pos_y));
    FIELD(scan_integer<3>(c, &record->field_5));
    FIELD(scan_real<4>(c, &record->field_6));
    FIELD(scan_integer<none>(c, &record->flare_area));
    FIELD(scan_real<5>(c, &record->field_8));
    FIELD(scan_real<5>(c, &record->field_9));
    FIELD(scan_real<none>(c, &record->brightness_ratio));
#undef FIELD
    return done;
}

// A group of up to two characters at a fixed place, converted as the
// string-to-integer conversion does.
int hms_group(const char* text, std::size_t length, std::size_t place) {
    char group[3] = {0, 0, 0};
    for (std::size_t i = 0; i < 2 && place + i < length; ++i)
        group[i] = text[place + i];
    const char* p = group;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = *p++ == '-';
    int value = 0;
    while (*p >= '0' && *p <= '9')
        value = value * 10 + (*p++ - '0');
    return negative ? -value : value;
}

} // namespace

void monitor_log_name(const char* date_text, char* name) {
    std::size_t length = std::strlen(date_text);
    char* p = name;
    for (const char* s = "a:mf"; *s; ++s)
        *p++ = *s;
    for (std::size_t place : {6, 7, 0, 1, 3, 4})
        if (place < length)
            *p++ = date_text[place];
    for (const char* s = ".lst"; *s; ++s)
        *p++ = *s;
    *p = '\0';
}

bool open_monitor_log(MonitorLog* log, const char* name) {
    log->file = dos_open(name, "r");
    log->pos = log->len = 0;
    log->ended = false;
    // The slack after the bytes too: the scanner looks at eight bytes at a
    // time.
    std::memset(log->block, 0, sizeof log->block);
    return log->file != nullptr;
}

void close_monitor_log(MonitorLog* log) {
    if (log->file)
        dos_close(log->file);
    log->file = nullptr;
}

std::int16_t read_monitor_record(MonitorLog* log, MonitorRecord* record) {
    Cursor c{log->block + log->pos, log->block + log->len, log, nullptr, nullptr, nullptr};
    std::int16_t result = read_fields(c, record);
    log->pos = static_cast<std::size_t>(c.p - log->block);
    return result;
}

void parse_hms(const char* text, TimeOfDay* result) {
    auto digit = [](char c) { return static_cast<unsigned>(c - '0') < 10u; };
    auto two = [](const char* p) { return (p[0] - '0') * 10 + (p[1] - '0'); };
    if (digit(text[0]) && digit(text[1]) && text[2] && digit(text[3]) && digit(text[4]) &&
        text[5] && digit(text[6]) && digit(text[7])) {
        *result = two(text) * 3600 + two(text + 3) * 60 + two(text + 6);
        return;
    }
    std::size_t length = std::strlen(text);
    TimeOfDay hours = hms_group(text, length, 0);
    TimeOfDay minutes = hms_group(text, length, 3);
    TimeOfDay seconds = hms_group(text, length, 6);
    *result = hours * 3600 + minutes * 60 + seconds;
}
