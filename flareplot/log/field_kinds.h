// The kinds of field of a record, each one's rules written once: how it is
// scanned (its steps: digits, point, exponent, sign, word, hexadecimal),
// stored, kept as a place, and taken back from its place. The usual field,
// which starts with a digit where the last one ended, is read by the same
// steps, only without asking first for white space, a sign or a word. A scan
// takes nothing: it says where the field ends (q), and the field's value.
#pragma once

#include "log_window.h"
#include "monitor_log.h"
#include "real_conversion.h"
#include "scan_bytes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <tuple>
#include <type_traits>

namespace log_reader {

// ---- digits ----

// The value of a kept number, its text at text (of at most max bytes, a
// point included): loaded at once where its digits and point fit in eight
// bytes (an integer's always do: a longer one has no place), the point
// taken out, or else its two parts (of at most 19 digits in all).
template <long max, bool may_have_point>
HOT std::uint64_t number_value(const Byte* text, const FieldPlace& f) {
    if constexpr (std::endian::native == std::endian::little) {
        if ((max != none && max <= 8) || !may_have_point || f.in_eight) [[likely]] {
            std::uint64_t x;
            std::memcpy(&x, text, 8);
            if (may_have_point && f.point)
                x = (x & f.before_point) | (x >> 8 & ~f.before_point);
            return digits_value<max>(x, f.top);
        }
    }
    unsigned before = f.digits - f.fraction;
    std::uint64_t m = long_digits_at(text, before);
    if (f.fraction)
        m = m * powers_of_ten[f.fraction] + long_digits_at(text + before + f.point, f.fraction);
    return m;
}

// Where a field that starts at p must end by its width (null: no width).
template <long width> HOT const Byte* width_end(const Byte* p) {
    return width == none ? nullptr : p + width;
}

// Beyond eight digits of a field of no width: the further ones at p, added
// to *m as take_digits does; where they end.
[[gnu::noinline]] inline const Byte* more_run_digits(const Byte* p, std::uint64_t* m) {
    const Byte* q;
    while ((q = take_digits<8>(p, m)) == p + 8)
        p = q;
    return q;
}

// The decimal digits at p, no further than stop where the field has a
// width: where they end, and in *m the number they continue (m times ten to
// their count, plus their value; beyond 19 digits m is of no use).
template <long width, bool at_the_start = false>
HOT const Byte* digit_run(const Byte* p, const Byte* stop, std::uint64_t* m) {
    if constexpr (width != none) {
        const Byte* q = take_digits<width>(p, m);
        // Digits beyond the width drop out of m again (none at the field's
        // start, where the width is the run's limit).
        if (!at_the_start && q > stop) [[unlikely]] {
            *m /= powers_of_ten[q - stop];
            q = stop;
        }
        return q;
    } else {
        const Byte* q = take_digits<8>(p, m);
        if (q == p + 8) [[unlikely]] {
            // A copy goes out, so that m need not live in memory.
            std::uint64_t more = *m;
            q = more_run_digits(q, &more);
            *m = more;
        }
        return q;
    }
}

// ---- integers ----

// Beyond eight digits: the further ones at p, added to *magnitude, which is
// held at the largest 64-bit value once it reaches it.
[[gnu::noinline]] inline const Byte* more_digits(const Byte* p, std::uint64_t* magnitude) {
    for (;;) {
        std::uint64_t eight = 0;
        long n = take_digits<8>(p, &eight) - p;
        if (__builtin_mul_overflow(*magnitude, powers_of_ten[n], magnitude) ||
            __builtin_add_overflow(*magnitude, eight, magnitude))
            *magnitude = std::numeric_limits<std::uint64_t>::max();
        p += n;
        if (n < 8)
            return p;
    }
}

struct IntegerScan {
    const Byte* q;
    long converted; // 0 or 1
    std::uint64_t value;
};

// "%d": an optional sign, then decimal digits. The value is limited to the
// 64-bit range, as the stream's conversion to a long does, and kept as its
// low 16 bits. A sign without digits is taken and the field fails.
template <long width> struct IntegerField {
    using Scan = IntegerScan;
    using Out = std::int16_t*;

    // At most max digits at p (none: no limit), after a sign if any.
    template <long max> HOT static Scan digits(const Byte* p, bool negative) {
        std::uint64_t magnitude = 0;
        long n;
        if constexpr (max != none) {
            n = take_digits<max>(p, &magnitude) - p;
        } else {
            n = take_digits<8>(p, &magnitude) - p;
            if (n == 8) [[unlikely]] {
                n = more_digits(p + 8, &magnitude) - p;
                constexpr std::uint64_t long_max = std::numeric_limits<long>::max();
                magnitude = std::min(magnitude, negative ? long_max + 1 : long_max);
            }
        }
        return {p + n, n > 0, negative ? 0 - magnitude : magnitude};
    }

    HOT static bool usual(const Byte* p) { return digit_value(*p) < 10; }

    HOT static Scan scan_usual(const Byte* p, const Byte*, Out) { return digits<width>(p, false); }

    HOT static Scan scan(const Byte* p, const Byte*, Out) {
        if (usual(p))
            return digits<width>(p, false);
        bool negative = *p == '-';
        if (negative || *p == '+')
            // The sign counts toward the width.
            return digits < width == none ? none : width - 1 > (p + 1, negative);
        return {p, false, 0};
    }

    HOT static Outcome store(Reader&, const Scan& s, Out out) {
        if (!s.converted)
            return FAILED;
        *out = static_cast<std::int16_t>(s.value);
        return CONVERTED;
    }

    // What store gives, for a field that is not wanted.
    HOT static Outcome count(Reader&, const Scan& s) { return s.converted ? CONVERTED : FAILED; }

    // The field's place, from its first byte: false when it did not
    // convert, or has more digits than a place stands for.
    HOT static bool keep(FieldPlace* f, const Byte* record, const Byte* start, const Scan& s) {
        bool sign = *start == '-' || *start == '+';
        f->negative = *start == '-';
        f->text = static_cast<unsigned char>(start + sign - record);
        f->digits = static_cast<unsigned char>(s.q - (start + sign));
        f->fraction = 0;
        f->point = false;
        f->exponent = false;
        f->in_eight = f->digits <= 8;
        f->top = static_cast<unsigned char>(digits_top(f->digits));
        return s.converted && s.q - (start + sign) <= 8;
    }

    // The field of a record of its shape, from its place (signs: the shape
    // has a field with a minus sign).
    template <bool signs, bool>
    HOT static void replay(const Byte* record, const FieldPlace& f, Out out) {
        std::uint64_t magnitude = number_value<width, false>(record + f.text, f);
        *out = static_cast<std::int16_t>(signs && f.negative ? 0 - magnitude : magnitude);
    }

    static const Byte* shorten(Reader&, const Byte* p, const Byte* end, const Scan&) {
        return shorten_integer(p, end);
    }

    static void scanned_again(Reader&, Scan*) {}
};

// ---- text ----

struct TextScan {
    const Byte* q;
};

// "%8s": up to eight bytes that are not white space (a NUL among them).
struct TextField {
    using Scan = TextScan;
    using Out = char*;

    // The usual time of day: eight bytes none of which is white space are
    // the whole text.
    HOT static bool usual(const Byte* p) { return eight_above_blank(p); }

    HOT static Scan scan_usual(const Byte* p, const Byte*, Out out) {
        std::memcpy(out, p, 8);
        out[8] = '\0';
        return {p + 8};
    }

    HOT static Scan scan(const Byte* p, const Byte* end, Out out) {
        if (usual(p)) [[likely]]
            return scan_usual(p, end, out);
        int n = 0;
        for (; n < 8 && p != end && !is_blank(*p); ++p)
            out[n++] = static_cast<char>(*p);
        out[n] = '\0';
        return {p};
    }

    HOT static Outcome store(Reader&, const Scan&, Out) { return CONVERTED; }

    HOT static Outcome count(Reader&, const Scan&) { return CONVERTED; }

    HOT static bool keep(FieldPlace* f, const Byte* record, const Byte* start, const Scan& s) {
        f->text = static_cast<unsigned char>(start - record);
        f->digits = static_cast<unsigned char>(s.q - start);
        f->negative = f->exponent = false;
        return true;
    }

    template <bool, bool> HOT static void replay(const Byte* record, const FieldPlace& f, Out out) {
        const Byte* text = record + f.text;
        if (f.digits == 8) [[likely]] {
            std::memcpy(out, text, 8);
            out[8] = '\0';
        } else {
            for (int i = 0; i < f.digits; ++i)
                out[i] = static_cast<char>(text[i]);
            out[f.digits] = '\0';
        }
    }

    // Never longer than the block.
    static const Byte* shorten(Reader&, const Byte*, const Byte* end, const Scan&) { return end; }

    static void scanned_again(Reader&, Scan*) {}
};

// ---- reals ----

// Beyond eight exponent digits: the further ones at p, the exponent held at
// a billion, beyond any float even with the point's place in a field of the
// block's length.
[[gnu::noinline]] inline const Byte* more_exponent_digits(const Byte* p, std::uint64_t* e) {
    for (unsigned d; (d = digit_value(*p)) < 10; ++p)
        *e = std::min<std::uint64_t>(*e * 10 + d, 1000000000);
    return p;
}

// An exponent, its letter at p: an optional sign and decimal digits, no
// further than stop (null: no limit). Where it ends; its value in *e.
template <long width> HOT const Byte* exponent_part(const Byte* p, const Byte* stop, long* e) {
    ++p;
    bool negative = false;
    if (p != stop && (*p == '-' || *p == '+'))
        negative = *p++ == '-';
    std::uint64_t value = 0;
    const Byte* q;
    if constexpr (width != none) {
        q = digit_run<width>(p, stop, &value);
    } else {
        q = take_digits<8>(p, &value);
        if (q == p + 8) [[unlikely]]
            q = more_exponent_digits(q, &value);
    }
    *e = negative ? -static_cast<long>(value) : static_cast<long>(value);
    return q;
}

// "nan", "inf" or "infinity" in any case, its first letter at p. Each
// further byte is taken whether or not it is the one expected (the stream
// cannot push back what a failed word took); the width or the window's end
// stops the word before it.
HOT RealScan word_part(const Byte* p, const Byte* stop, const Byte* end, bool negative) {
    RealScan r{};
    r.negative = negative;
    bool nan = (*p | 0x20) == 'n';
    const char* word = nan ? "nan" : "infinity";
    ++p;
    auto expect = [&](int i) { return p != stop && p != end && (*p++ | 0x20) == word[i]; };
    for (int i = 1; i < 3; ++i)
        if (!expect(i))
            return r.q = p, r;
    // "inf" may go on to "infinity"; once its i is taken, all of it must.
    if (!nan && p != stop && (*p | 0x20) == 'i') {
        ++p;
        for (int i = 4; i < 8; ++i)
            if (!expect(i))
                return r.q = p, r;
    }
    r.q = p;
    r.form = WORD;
    r.word = nan ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
    return r;
}

// A hexadecimal number after its "0x": hexadecimal digits with an optional
// point, and an exponent (p, an optional sign, decimal digits) once a digit
// has come. Only "0x" with nothing after it fails. Its value comes from its
// text.
template <long width> HOT RealScan hex_part(const Byte* p, const Byte* stop, bool negative) {
    RealScan r{};
    r.negative = negative;
    r.text = p;
    auto hex_run = [&] {
        const Byte* first = p;
        while (p != stop && is_hex_digit(*p))
            ++p;
        return p - first;
    };
    long digits = hex_run();
    bool point = p != stop && *p == '.';
    if (point) {
        ++p;
        digits += hex_run();
    }
    long exponent;
    if (digits > 0 && p != stop && (*p | 0x20) == 'p')
        p = exponent_part<width>(p, stop, &exponent);
    r.q = p;
    if (digits > 0 || point)
        r.form = HEXADECIMAL;
    return r;
}

// A decimal number at p, after its sign if any, no further than stop (the
// end of the width; null: none): digits with an optional point, and an
// exponent once a digit has come. usual: p is the field's start, a digit.
template <long width, bool usual = false>
HOT RealScan decimal_part(const Byte* p, const Byte* stop, bool negative) {
    RealScan r;
    r.negative = negative;
    r.text = p;
    std::uint64_t m = 0;
    const Byte* q = digit_run<width, usual>(p, stop, &m);
    long digits = q - p;
    long fraction = 0;
    if (*q == '.' && q != stop) {
        const Byte* first = q + 1;
        q = digit_run<width>(first, stop, &m);
        fraction = q - first;
        digits += fraction;
    }
    r.q = q;
    if (!usual && digits == 0) {
        r.form = NO_NUMBER;
        return r;
    }
    long exponent = 0;
    // A blank is no exponent letter: asked first, since a blank mostly ends
    // the number, and the same question ends the field after it.
    r.exponent_given = !is_blank(*q) && (*q | 0x20) == 'e' && q != stop;
    if (r.exponent_given) [[unlikely]]
        r.q = exponent_part<width>(q, stop, &exponent);
    r.form = DECIMAL;
    r.m = m;
    r.digits = digits;
    r.fraction = fraction;
    r.exponent = exponent;
    return r;
}

// The value of a field that converted.
template <long width> HOT float real_value(Reader& rd, const RealScan& s) {
    float v;
    if (s.form == DECIMAL) [[likely]] {
        v = decimal_value<width>(s);
    } else if (s.form == HEXADECIMAL) {
        v = hex_value(s.text, s.q);
    } else if (s.form == LONG) {
        add_real_text(&rd.long_real, rd.long_from, s.q);
        v = long_real_value(&rd.long_real);
        rd.long_from = nullptr;
    } else {
        v = s.word;
    }
    return s.negative ? -v : v;
}

// "%f": an optional sign, then "nan", "inf", "infinity", or a decimal or
// hexadecimal ("0x") number: digits with an optional point, and an exponent
// (e, or p for hexadecimal, an optional sign, decimal digits) once a digit
// has come. What was taken converts as the longest number it begins with
// ("1e+" as 1, "0x." as 0); with no digit, or only "0x", the field fails.
template <long width> struct RealField {
    using Scan = RealScan;
    using Out = float*;

    // A digit first, and not the 0 of "0x".
    HOT static bool usual(const Byte* p) {
        return digit_value(*p) < 10 && (*p != '0' || (p[1] | 0x20) != 'x');
    }

    HOT static Scan scan_usual(const Byte* p, const Byte*, Out) {
        return decimal_part<width, true>(p, width_end<width>(p), false);
    }

    HOT static Scan scan(const Byte* p, const Byte* end, Out out) {
        if (usual(p))
            return scan_usual(p, end, out);
        const Byte* stop = width_end<width>(p);
        bool negative = *p == '-';
        bool sign = negative || *p == '+';
        p += sign;
        if (sign && usual(p)) // the usual number after a sign
            return decimal_part<width>(p, stop, negative);
        if (sign && p == stop) {
            RealScan r{};
            r.q = p;
            return r;
        }
        Byte b = *p;
        if ((b | 0x20) == 'n' || (b | 0x20) == 'i')
            return word_part(p, stop, end, negative);
        // "0x" makes the number hexadecimal when the width leaves room for
        // a byte after it; otherwise the 0 is the first digit.
        if (b == '0' && p + 1 != stop && (p[1] | 0x20) == 'x' && (!stop || p + 2 < stop))
            return hex_part<width>(p + 2, stop, negative);
        return decimal_part<width>(p, stop, negative);
    }

    HOT static Outcome store(Reader& rd, const Scan& s, Out out) {
        if (s.form == NO_NUMBER)
            return FAILED;
        *out = real_value<width>(rd, s);
        return CONVERTED;
    }

    // (A real longer than the block is done with all the same.)
    HOT static Outcome count(Reader& rd, const Scan& s) {
        rd.long_from = nullptr;
        return s.form == NO_NUMBER ? FAILED : CONVERTED;
    }

    // A decimal number's place: its digits before the point, the point if
    // it was taken, the digits after it, and the exponent's sign and digits
    // if a letter came; false for any other form, or more digits than a
    // place stands for (19 in the number, which then fit in 64 bits; eight
    // in the exponent).
    HOT static bool keep(FieldPlace* f, const Byte* record, const Byte* start, const Scan& s) {
        if (s.form != DECIMAL)
            return false;
        const Byte* stop = width_end<width>(start);
        const long before = s.digits - s.fraction;
        const Byte* after = s.text + before;
        f->text = static_cast<unsigned char>(s.text - record);
        f->negative = s.negative;
        f->digits = static_cast<unsigned char>(s.digits);
        f->top = static_cast<unsigned char>(digits_top(f->digits));
        f->fraction = static_cast<unsigned char>(s.fraction);
        f->point = *after == '.' && after != stop;
        f->in_eight = f->digits + f->point <= 8;
        f->before_point = !f->point || before >= 8 ? ~0ull
                          : before == 0            ? 0
                                                   : ~0ull >> (64 - 8 * before);
        f->exponent = s.exponent_given;
        long exponent_digits = 0;
        if (s.exponent_given) {
            const Byte* letter = after + f->point + s.fraction;
            bool sign = letter + 1 != stop && (letter[1] == '-' || letter[1] == '+');
            f->exponent_negative = sign && letter[1] == '-';
            exponent_digits = s.q - (letter + 1 + sign);
            f->exponent_digits = static_cast<unsigned char>(exponent_digits);
        }
        return s.digits <= 19 && exponent_digits <= 8;
    }

    // (exponents: the shape has a field with an exponent.)
    template <bool signs, bool exponents>
    HOT static void replay(const Byte* record, const FieldPlace& f, Out out) {
        RealScan s;
        s.q = record + f.last;
        s.form = DECIMAL;
        s.negative = signs && f.negative;
        s.text = record + f.text;
        s.m = number_value<width, true>(s.text, f);
        s.digits = f.digits;
        s.fraction = f.fraction;
        s.exponent_given = exponents && f.exponent;
        s.exponent = 0;
        if (exponents && f.exponent) {
            // Mostly two digits.
            const Byte* digits = s.q - f.exponent_digits;
            long e = f.exponent_digits == 2
                         ? static_cast<long>(digit_value(digits[0]) * 10 + digit_value(digits[1]))
                         : static_cast<long>(digits_at(digits, f.exponent_digits));
            s.exponent = f.exponent_negative ? -e : e;
        }
        float v = decimal_value<width>(s);
        *out = s.negative ? -v : v;
    }

    static const Byte* shorten(Reader& rd, const Byte*, const Byte* end, const Scan& s) {
        return shorten_real(rd, end, s);
    }

    // After shortening, the text so far is in the LongReal.
    static void scanned_again(Reader& rd, Scan* s) {
        if (rd.long_from && s->form != NO_NUMBER)
            s->form = LONG;
    }
};

// ---- the record ----

// One field of the record: its kind, and where it is stored.
template <class Kind, auto member> struct RecordField {
    using Field = Kind;
    HOT static typename Kind::Out out(MonitorRecord* record) {
        if constexpr (std::is_array_v<std::remove_reference_t<decltype(record->*member)>>)
            return record->*member;
        else
            return &(record->*member);
    }
};

// The record's fields in their order.
using RecordFields = std::tuple<RecordField<IntegerField<none>, &MonitorRecord::field_1>,
                                RecordField<TextField, &MonitorRecord::time_text>,
                                RecordField<IntegerField<3>, &MonitorRecord::pos_x>,
                                RecordField<IntegerField<3>, &MonitorRecord::pos_y>,
                                RecordField<IntegerField<3>, &MonitorRecord::field_5>,
                                RecordField<RealField<4>, &MonitorRecord::field_6>,
                                RecordField<IntegerField<none>, &MonitorRecord::flare_area>,
                                RecordField<RealField<5>, &MonitorRecord::field_8>,
                                RecordField<RealField<5>, &MonitorRecord::field_9>,
                                RecordField<RealField<none>, &MonitorRecord::brightness_ratio>>;

inline constexpr std::size_t record_fields = std::tuple_size_v<RecordFields>;
static_assert(record_fields == sizeof(RecordShape::fields) / sizeof(FieldPlace));

template <std::size_t i> using RecordFieldAt = std::tuple_element_t<i, RecordFields>;

} // namespace log_reader
