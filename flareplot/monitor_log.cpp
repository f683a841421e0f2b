// The monitor log reader: one scanner for the formatted read
// "%d %8s %3d %3d %3d %4f %d %5f %5f %f", working straight on a window of
// the log.
//
// The log as text. The file is opened as binary and the reader applies the
// two rules of the text mode itself: a Ctrl-Z byte ends the log (each block
// read is searched for one), and a CR before a LF is dropped. The second
// needs no work: a CR is white space to the formatted read, and no field
// can hold white space, so a CR before a LF is only skipped before a field
// or ends one, as the LF after it would.
//
// The window. The block holds the bytes from the cursor on; a NUL byte
// stands after them. Every scanning loop stops at a NUL as at any byte that
// does not continue a field, so a field is scanned with no check of the
// window's end. A scan takes nothing: it says where the field ends, and the
// field's value. Only a field whose scan stopped at the window's end (on the
// NUL after the bytes, while the log goes on) makes the reader read on,
// keeping the field, and scan it again from its first byte. A field longer
// than the whole block is shortened in place first (see the end of the
// file).
//
// The scanner. Each conversion's rules are written once, as steps (digits,
// point, exponent, sign, word, hexadecimal) that each field's scan puts
// together. The usual field, which starts with a digit where the last one
// ended, is read by the same steps, only without asking first for white
// space, a sign or a word. The scanner takes from the log every byte that
// the formatted read takes from the stream, and white space after a field,
// which the next read would skip: the next record starts where the stream's
// next read would start its first field. A field that fails part-way keeps
// what it took (the stream pushes back only the one byte that ended the
// scan), so "1e" or "0x" or "-" or "infin" are gone from the log whether or
// not they converted.
//
// Reals are rounded correctly to single precision. Mostly their digits
// settle the value in one floating-point operation (see real_value); any
// other decimal number goes to fast_float with its text, a hexadecimal one
// or one longer than the block to std::from_chars with a text of its
// leading digits.
//
// Shapes. A log's records mostly differ from each other only in their
// digits. The scanner keeps, with each record it reads, where it found each
// field (a FieldPlace: where its digits, point and exponent lie) and the
// record's shape: each byte up to the next record's first, as a range that
// holds the byte itself, or any digit where a digit stood. The next record
// is compared with the last two shapes kept, many bytes at a time; when
// it lies in one, every decision the scanner would make on it is the same
// (none depends on which digit a digit is, once no x stands where it could
// follow a 0), so its fields are converted from their places, with the
// conversions the scanner uses, and nothing is scanned. A record that lies
// in neither is scanned from the first field that does not lie wholly in
// the last shape. A record read across a block read, or with a NUL, or one
// longer than a shape holds, keeps no shape.
#include "monitor_log.h"

#include "platform/files/dosfile.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <fast_float/fast_float.h>
#include <initializer_list>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The scanner's steps share the cursor, which stays in registers only when
// every step is inlined.
#define HOT [[gnu::always_inline]] inline

namespace {

using Byte = unsigned char;

// ---- bytes ----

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

constexpr ByteClasses classes = make_classes();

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

constexpr std::uint64_t powers_of_ten[] = {1,      10,      100,      1000,     10000,
                                           100000, 1000000, 10000000, 100000000};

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
constexpr long none = -1;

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

// The value of a kept number, its text at text (of at most max bytes, a
// point included): loaded at once where its digits and point fit in eight
// bytes (an integer's always do: a longer one has no place), the point
// taken out, or else its two parts.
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
    std::uint64_t m = digits_at(text, before);
    if (f.fraction)
        m = m * powers_of_ten[f.fraction] + digits_at(text + before + f.point, f.fraction);
    return m;
}

// Where a field that starts at p must end by its width (null: no width).
template <long width> HOT const Byte* width_end(const Byte* p) {
    return width == none ? nullptr : p + width;
}

// Beyond eight digits of a field of no width: the further ones at p, added
// to *m as take_digits does; where they end.
[[gnu::noinline]] const Byte* more_run_digits(const Byte* p, std::uint64_t* m) {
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

// ---- long reals ----

// A real too long for the block, or a hexadecimal one: its digits as the
// conversion needs them, gathered from the text of the field. A float's
// rounding is settled by its first 113 significant digits and whether any
// non-zero digit follows them.
constexpr int kept_digits = 120;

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
[[gnu::noinline]] void add_real_text(LongReal* r, const Byte* from, const Byte* to) {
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

// ---- the window ----

enum Outcome { CONVERTED, FAILED, LOG_ENDED };

// What the steps that read on share over a record's read: the log, and a
// real longer than the block while one is read (long_from is where its text
// not yet in long_real begins). The cursor and the window's end (where the
// NUL stands) are the scanner's own, in registers: the steps that read on
// take them and give them back as a Window.
struct Reader {
    MonitorLog* log;
    const Byte* record;    // the record's first byte
    bool unkept;           // a field of the record that its place cannot stand for
    const Byte* long_from; // null: no such real
    LongReal long_real;
};

struct Window {
    const Byte* p;
    const Byte* end;
};

// Reads on: the bytes from keep to the window's end move to the block's
// start, the rest of the block is filled, and the cursor p moves with its
// bytes. The bytes read stop at a Ctrl-Z, which ends the log.
[[gnu::noinline]] Window read_on(Reader& rd, const Byte* p, const Byte* end, const Byte* keep) {
    MonitorLog* log = rd.log;
    std::size_t kept = static_cast<std::size_t>(end - keep);
    std::memmove(log->block, keep, kept);
    if (rd.long_from)
        rd.long_from = log->block + (rd.long_from - keep);
    std::size_t n = 0;
    if (!log->file)
        log->ended = true;
    if (!log->ended) {
        std::size_t room = monitor_log_block_size - kept;
        unsigned char* to = log->block + kept;
        n = dos_read(log->file, to, room);
        ++log->reads;
        // Fewer bytes than asked for only at the end of the file.
        log->ended = n < room;
        if (const void* z = std::memchr(to, 0x1A, n)) {
            n = static_cast<std::size_t>(static_cast<const unsigned char*>(z) - to);
            log->ended = true;
        }
    }
    log->len = kept + n;
    log->block[log->len] = 0;
    return {log->block + (p - keep), log->block + log->len};
}

// White space up to the window's end: the window read on past it, and the
// white space after that skipped. The cursor stays at the window's end only
// at the end of the log.
[[gnu::noinline]] Window blanks_to_the_end(Reader& rd, const Byte* end) {
    Window w{end, end};
    while (w.p == w.end && !rd.log->ended) {
        w = read_on(rd, w.end, w.end, w.end);
        while (is_blank(*w.p))
            ++w.p;
    }
    return w;
}

// Skips the white space before a field; false at the end of the log.
HOT bool skip_blanks(Reader& rd, const Byte*& p, const Byte*& end) {
    while (is_blank(*p))
        ++p;
    if (p != end) [[likely]]
        return true;
    Window w = blanks_to_the_end(rd, end);
    p = w.p;
    end = w.end;
    return p != end;
}

template <class Field>
[[gnu::noinline]] typename Field::Scan scan_again(Reader& rd, const Byte* p, const Byte* end,
                                                  typename Field::Scan s, typename Field::Out out);

// A field scanned at the cursor, which says where it ends (s.q), then
// stored. When the field ends at the window's end and the log goes on, it is
// scanned again with more of the log behind it. A blank after the field is
// taken with it: the next field would skip it anyway, and mostly there is no
// other. With keeping, where the field lies is kept in its place.
template <class Field, bool keeping>
HOT Outcome finish(Reader& rd, const Byte*& p, const Byte*& end, const typename Field::Scan& s,
                   typename Field::Out out, FieldPlace* place) {
    const Byte* start = p;
    if (is_blank(*s.q)) [[likely]] {
        p = s.q + 1;
    } else if (s.q == end && !rd.log->ended) [[unlikely]] {
        // (The record keeps no shape then: the block has been read on.)
        typename Field::Scan again = scan_again<Field>(rd, p, end, s, out);
        end = rd.log->block + rd.log->len;
        p = again.q;
        return Field::store(rd, again, out);
    } else {
        p = s.q;
    }
    if (keeping) {
        rd.unkept |= !Field::keep(place, rd.record, start, s);
        place->last = static_cast<unsigned char>(s.q - rd.record);
        place->next = static_cast<unsigned char>(p - rd.record);
    }
    return Field::store(rd, s, out);
}

// A field, after the white space before it (LOG_ENDED where the log ends
// first). The usual field starts at the cursor with a digit (for the text:
// eight bytes none of which is white space), the one blank after the last
// field having been taken with it: the scan's first steps then read it,
// knowing that no sign or word is there.
template <class Field, bool keeping>
HOT Outcome field(Reader& rd, const Byte*& p, const Byte*& end, typename Field::Out out,
                  FieldPlace* place) {
    if (Field::usual(p)) [[likely]]
        return finish<Field, keeping>(rd, p, end, Field::scan_usual(p, end, out), out, place);
    if (!skip_blanks(rd, p, end))
        return LOG_ENDED;
    return finish<Field, keeping>(rd, p, end, Field::scan(p, end, out), out, place);
}

template <class Field>
[[gnu::noinline]] typename Field::Scan scan_again(Reader& rd, const Byte* p, const Byte* end,
                                                  typename Field::Scan s, typename Field::Out out) {
    do {
        // A field that fills the block is shortened to make room.
        if (p == rd.log->block)
            end = Field::shorten(rd, p, end, s);
        Window w = read_on(rd, p, end, p);
        p = w.p;
        end = w.end;
        s = Field::scan(p, end, out);
    } while (s.q == end && !rd.log->ended);
    Field::scanned_again(rd, &s);
    return s;
}

// ---- integers ----

const Byte* shorten_integer(const Byte* p, const Byte* end);

// Beyond eight digits: the further ones at p, added to *magnitude, which is
// held at the largest 64-bit value once it reaches it.
[[gnu::noinline]] const Byte* more_digits(const Byte* p, std::uint64_t* magnitude) {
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

// LONG: a decimal or hexadecimal number longer than the block, its text
// gathered in the reader's LongReal.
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

// Beyond eight exponent digits: the further ones at p, the exponent held at
// a billion, beyond any float even with the point's place in a field of the
// block's length.
[[gnu::noinline]] const Byte* more_exponent_digits(const Byte* p, std::uint64_t* e) {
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

const Byte* shorten_real(Reader& rd, const Byte* end, const RealScan& s);

template <long width> float decimal_value(const RealScan& s);
template <long width> float real_value(Reader& rd, const RealScan& s);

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

    // A decimal number's place: its digits before the point, the point if
    // it was taken, the digits after it, and the exponent's sign and digits
    // if a letter came; false for any other form, or more digits in a part
    // than a place stands for.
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
        return before <= 8 && s.fraction <= 8 && exponent_digits <= 8;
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

// ---- conversions to single precision ----

// A decimal number of which the digits do not settle the value in one
// float operation: fast_float on its text, which ends where the width or
// the form ended it.
[[gnu::noinline]] float decimal_text_value(const Byte* from, const Byte* to) {
    float value = 0.0f;
    fast_float::from_chars(reinterpret_cast<const char*>(from), reinterpret_cast<const char*>(to),
                           value);
    return value;
}

[[gnu::noinline]] float hex_value(const Byte* from, const Byte* to) {
    LongReal r;
    r.hex = true;
    r.started = false;
    add_real_text(&r, from, to);
    return long_real_value(&r);
}

// Exactly floats: 10^n is 2^n 5^n, and 5^10 is below 2^24.
constexpr float float_powers_of_ten[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                         1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

constexpr double double_powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                           1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                           1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// m x 10^power in one double operation, m at most 2^53 and the power of ten
// at most 10^22: both exact doubles, so the double is m x 10^power correctly
// rounded. Rounding it to single precision gives the correctly rounded float
// too, unless the double is a midpoint between two floats (the x it stands
// for may lie on either side); false then, and the text settles it. (A float
// midpoint is a double; were x on the other side of one from the double, the
// rounding to double would have moved x past that double.)
HOT bool double_value(std::uint64_t m, long power, float* out) {
    if (m > (1ull << 53) || power < -22 || power > 22)
        return false;
    double d = static_cast<double>(static_cast<std::int64_t>(m));
    d = power < 0 ? d / double_powers_of_ten[-power] : d * double_powers_of_ten[power];
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    // Values from 1e-22 on: the float is a normal one, 29 bits shorter.
    if ((bits & 0x1FFFFFFF) == 0x10000000)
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

// ---- the shapes of records ----

#if defined(__SSE2__)
using Bytes16 = __m128i;

HOT Bytes16 load16(const Byte* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

HOT void store16(Byte* p, Bytes16 b) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), b);
}

HOT unsigned mask_of(Bytes16 b) {
    return static_cast<unsigned>(_mm_movemask_epi8(b));
}
#endif

// How many bytes of the record at p read as the shape's did, up to its
// length: each in its range. The count stops at the window's end, since the
// NUL there is in no range; so bytes are loaded sixteen at a time only from
// places up to that NUL, as the block's slack allows.
HOT std::size_t bytes_of_the_shape(const RecordShape& shape, const Byte* p) {
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i < shape.length; i += 16) {
        Bytes16 above = _mm_sub_epi8(load16(p + i), load16(shape.low + i));
        Bytes16 in_range = _mm_cmpeq_epi8(_mm_min_epu8(above, load16(shape.span + i)), above);
        if (unsigned in = mask_of(in_range); in != 0xFFFF)
            return std::min<std::size_t>(i + static_cast<std::size_t>(std::countr_one(in)),
                                         shape.length);
    }
    return shape.length;
#else
    while (i < shape.length && static_cast<Byte>(p[i] - shape.low[i]) <= shape.span[i])
        ++i;
    return i;
#endif
}

// Whether the record at p has the shape: each of its bytes up to the
// length in its range (the NUL at the window's end is in none, so the
// window holds them all then; the block's slack allows loading them from
// any place up to that NUL). How far each is beyond its range is gathered,
// sixteen bytes at a time, and the shape is the record's when none is.
HOT bool has_the_shape(const RecordShape& shape, const Byte* p) {
    if (shape.length == 0)
        return false;
#if defined(__SSE2__)
    Bytes16 beyond = _mm_setzero_si128();
    for (std::size_t i = 0; i < shape.length; i += 32) {
        Bytes16 above = _mm_sub_epi8(load16(p + i), load16(shape.low + i));
        beyond = _mm_or_si128(beyond, _mm_subs_epu8(above, load16(shape.span + i)));
        above = _mm_sub_epi8(load16(p + i + 16), load16(shape.low + i + 16));
        beyond = _mm_or_si128(beyond, _mm_subs_epu8(above, load16(shape.span + i + 16)));
    }
    return mask_of(_mm_cmpeq_epi8(beyond, _mm_setzero_si128())) == 0xFFFF;
#else
    return bytes_of_the_shape(shape, p) == shape.length;
#endif
}

// Keeps the record's first length bytes as the shape's, and any byte after
// them up to the end of the last thirty-two compared (the window holds the
// record, and the block's slack lets sixteen bytes be loaded from each of
// its places and the next sixteen). False when one of them could make a
// record of the same bytes read otherwise: a NUL (the window's end may
// stand there) or an x (after a 0 it starts a hexadecimal real).
bool keep_bytes(RecordShape& shape, const Byte* record, std::size_t length) {
#if defined(__SSE2__)
    // Sixteen ones, then sixteen zeros: from the place 16 - n on, ones in the
    // first n bytes of sixteen.
    alignas(16) static constexpr Byte first[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                   0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    for (std::size_t i = 0; i < (length + 31) / 32 * 32; i += 16) {
        Bytes16 b = load16(record + i);
        Bytes16 in = load16(first + 16 - (i < length ? std::min<std::size_t>(length - i, 16) : 0));
        Bytes16 x = _mm_cmpeq_epi8(_mm_or_si128(b, _mm_set1_epi8(0x20)), _mm_set1_epi8('x'));
        Bytes16 odd = _mm_or_si128(x, _mm_cmpeq_epi8(b, _mm_setzero_si128()));
        if (mask_of(_mm_and_si128(odd, in)) != 0)
            return false;
        Bytes16 d = _mm_sub_epi8(b, _mm_set1_epi8('0'));
        Bytes16 digit = _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d);
        // The byte, or '0' to '9' where a digit is; beyond the length, any.
        Bytes16 low =
            _mm_or_si128(_mm_andnot_si128(digit, b), _mm_and_si128(digit, _mm_set1_epi8('0')));
        Bytes16 span = _mm_and_si128(digit, _mm_set1_epi8(9));
        store16(shape.low + i, _mm_and_si128(low, in));
        store16(shape.span + i, _mm_or_si128(span, _mm_andnot_si128(in, _mm_set1_epi8(-1))));
    }
    return true;
#else
    for (std::size_t i = 0; i < length; ++i) {
        Byte b = record[i];
        if (b == 0 || (b | 0x20) == 'x')
            return false;
        bool digit = digit_value(b) < 10;
        shape.low[i] = digit ? '0' : b;
        shape.span[i] = digit ? 9 : 0;
    }
    return true;
#endif
}

// ---- the record ----

// The record's fields in their order: each field's number, conversion and
// place in the MonitorRecord.
#define RECORD_FIELDS(FIELD)                                                                       \
    FIELD(0, IntegerField<none>, &record->field_1)                                                 \
    FIELD(1, TextField, record->time_text)                                                         \
    FIELD(2, IntegerField<3>, &record->pos_x)                                                      \
    FIELD(3, IntegerField<3>, &record->pos_y)                                                      \
    FIELD(4, IntegerField<3>, &record->field_5)                                                    \
    FIELD(5, RealField<4>, &record->field_6)                                                       \
    FIELD(6, IntegerField<none>, &record->flare_area)                                              \
    FIELD(7, RealField<5>, &record->field_8)                                                       \
    FIELD(8, RealField<5>, &record->field_9)                                                       \
    FIELD(9, RealField<none>, &record->brightness_ratio)

// The shape a record at p has, of the last two kept: its fields lie where
// that record's lay. Null when it has neither.
HOT const RecordShape* shape_of(MonitorLog* log, const Byte* p) {
    const RecordShape* shape = &log->shapes[log->last_shape];
    if (has_the_shape(*shape, p)) [[likely]]
        return shape;
    shape = &log->shapes[log->last_shape ^ 1];
    if (has_the_shape(*shape, p)) {
        log->last_shape ^= 1;
        return shape;
    }
    return nullptr;
}

// The ten fields of a record at start of a shape, from their places: made
// for shapes with and without minus signs and exponents, so that most need
// not ask each field for them.
template <bool signs, bool exponents>
HOT void fields_from_places(const RecordShape& shape, const Byte* start, MonitorRecord* record) {
#define REPLAY(i, Field, out) Field::template replay<signs, exponents>(start, shape.fields[i], out);
    RECORD_FIELDS(REPLAY)
#undef REPLAY
}

HOT void fields_from_places(const RecordShape& shape, const Byte* start, MonitorRecord* record) {
    if (shape.signs)
        shape.exponents ? fields_from_places<true, true>(shape, start, record)
                        : fields_from_places<true, false>(shape, start, record);
    else
        shape.exponents ? fields_from_places<false, true>(shape, start, record)
                        : fields_from_places<false, false>(shape, start, record);
}

// The ten fields, each after the white space before it, of a record that
// has no kept shape. The end of the log before a field ends the read (-1
// before the first), and so does a field that does not convert.
//
// With keeping, the fields that lie wholly in bytes of the last record's
// shape are taken from their places; the rest are scanned from where the
// last of those ended. When the whole record and the white space after it
// were read within the window, and every field has a place, the places and
// the bytes up to the next record's first replace the shape before the
// last.
template <bool keeping>
[[gnu::noinline]] std::int16_t scan_fields(Reader& rd, const Byte*& p, const Byte*& end,
                                           MonitorRecord* record) {
    MonitorLog* log = rd.log;
    const Byte* start = p;
    const RecordShape& last = log->shapes[log->last_shape];
    const FieldPlace* places = last.fields;
    int same = 0;
    if (keeping) {
        std::size_t same_bytes = bytes_of_the_shape(last, start);
        while (same < 10 && same_bytes > places[same].last)
            ++same;
    }
#define REPLAY(i, Field, out)                                                                      \
    if (same > i)                                                                                  \
        Field::template replay<true, true>(start, places[i], out);
    RECORD_FIELDS(REPLAY)
#undef REPLAY
    if (same > 0)
        p = start + places[same - 1].next;
    RecordShape* next = &log->shapes[log->last_shape ^ 1];
    if (keeping) {
        next->length = 0;
        std::copy(places, places + same, next->fields);
    }
    rd.record = start;
    rd.unkept = false;
    unsigned reads = log->reads;
    std::int16_t done = static_cast<std::int16_t>(same);
#define SCAN(i, Field, out)                                                                        \
    case i:                                                                                        \
        if (Outcome outcome = field<Field, keeping>(rd, p, end, out, &next->fields[i]);            \
            outcome != CONVERTED)                                                                  \
            return outcome == LOG_ENDED && done == 0 ? std::int16_t(-1) : done;                    \
        ++done;                                                                                    \
        [[fallthrough]];
    switch (same) {
        RECORD_FIELDS(SCAN)
    default:
        break;
    }
#undef SCAN
    // And the white space after the record (up to the window's end), which
    // the next read would skip: that read then starts on its first field.
    while (is_blank(*p))
        ++p;
    if (keeping && !rd.unkept && reads == log->reads &&
        static_cast<std::size_t>(p - start) < monitor_log_shape_size) {
        std::size_t length = static_cast<std::size_t>(p - start) + 1;
        if (keep_bytes(*next, start, length)) {
            next->length = static_cast<unsigned char>(length);
            next->next_record = static_cast<unsigned char>(length - 1);
            bool signs = false, exponents = false;
            for (const FieldPlace& f : next->fields) {
                signs |= f.negative;
                exponents |= f.exponent;
            }
            next->signs = signs;
            next->exponents = exponents;
            log->last_shape ^= 1;
        }
    }
    return done;
}

// Whether shapes are kept and tried after so many records in a row that had
// no kept shape. That is of no use in a log whose records seldom have the
// shape of one before: after sixteen, only every 128th record's shape is
// kept, and the record after it tried against it, in case the log becomes
// regular again.
bool shapes_in_use(unsigned records_unshaped) {
    return records_unshaped <= 16 || records_unshaped % 128 == 0;
}

// A record read by the scanner, its shape kept while shapes are in use.
[[gnu::noinline]] std::int16_t scan_record(MonitorLog* log, MonitorRecord* record) {
    Reader rd;
    rd.log = log;
    rd.long_from = nullptr;
    const Byte* p = log->block + log->pos;
    const Byte* end = log->block + log->len;
    std::int16_t result = shapes_in_use(++log->records_unshaped)
                              ? scan_fields<true>(rd, p, end, record)
                              : scan_fields<false>(rd, p, end, record);
    log->pos = static_cast<std::size_t>(p - log->block);
    return result;
}

// ---- fields longer than the block ----
//
// Only a field of no width can be: an integer or a real, which the block
// holds from its start to its end then. It is shortened in place to a text
// that the scan goes on from as it would have gone on from the whole.

// An integer: the sign, then its digits without the leading zeros, or
// twenty nines for more than twenty (the 64-bit limit is reached either
// way). The new end of its text.
const Byte* shorten_integer(const Byte* p, const Byte* end) {
    Byte* digits = const_cast<Byte*>(p);
    if (*digits == '-' || *digits == '+')
        ++digits;
    const Byte* significant = digits;
    while (significant != end && *significant == '0')
        ++significant;
    auto count = static_cast<std::size_t>(end - significant);
    if (count == 0)
        *digits++ = '0';
    else if (count > 20)
        digits = static_cast<Byte*>(std::memset(digits, '9', 20)) + 20;
    else
        digits = static_cast<Byte*>(std::memmove(digits, significant, count)) + count;
    return digits;
}

// A real: its text goes to the reader's LongReal, and a stub in its place
// (after the sign and "0x") leaves the scan where the text left it: a digit,
// a point if one came, an exponent letter, sign and digit if they came. The
// value then comes from the LongReal with the text after the stub added.
// The new end of its text.
const Byte* shorten_real(Reader& rd, const Byte* end, const RealScan& s) {
    LongReal& r = rd.long_real;
    if (!rd.long_from) {
        r.hex = s.form == HEXADECIMAL;
        r.started = false;
        rd.long_from = s.text;
    }
    add_real_text(&r, rd.long_from, end);
    Byte* stub = const_cast<Byte*>(s.text);
    *stub++ = '1';
    if (r.in_fraction)
        *stub++ = '.';
    if (r.in_exponent)
        *stub++ = r.hex ? 'p' : 'e';
    if (r.exponent_sign)
        *stub++ = '+';
    if (r.exponent_digit)
        *stub++ = '0';
    rd.long_from = stub;
    return stub;
}

// A group of two characters (0 for a place past the end of the text),
// converted as the string-to-integer conversion converts them: white space,
// then a sign, then digits; no digit gives 0.
int hms_group(char first, char second) {
    auto digit = [](char c) { return static_cast<unsigned>(c - '0') < 10u; };
    if (first == ' ' || (first >= '\t' && first <= '\r'))
        return digit(second) ? second - '0' : 0;
    if (first == '-' || first == '+') {
        int value = digit(second) ? second - '0' : 0;
        return first == '-' ? -value : value;
    }
    if (!digit(first))
        return 0;
    return digit(second) ? (first - '0') * 10 + (second - '0') : first - '0';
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
    // Binary: the reader applies the text mode's rules itself.
    log->file = dos_open(name, "rb");
    log->pos = log->len = 0;
    log->ended = false;
    log->reads = 0;
    log->shapes[0].length = log->shapes[1].length = 0;
    log->last_shape = 0;
    log->records_unshaped = 0;
    // The slack after the bytes too: the scanner loads eight bytes at a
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
    const Byte* p = log->block + log->pos;
    const RecordShape* shape = shapes_in_use(log->records_unshaped) ? shape_of(log, p) : nullptr;
    if (shape) [[likely]] {
        log->records_unshaped = 0;
        fields_from_places(*shape, p, record);
        log->pos += shape->next_record;
        return 10;
    }
    return scan_record(log, record);
}

void parse_hms(const char* text, TimeOfDay* result) {
    // The first eight places, up to the end of the text.
    char c[8] = {};
    for (int i = 0; i < 8 && text[i]; ++i)
        c[i] = text[i];
    *result = hms_group(c[0], c[1]) * 3600 + hms_group(c[3], c[4]) * 60 + hms_group(c[6], c[7]);
}
