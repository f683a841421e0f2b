#include "monitor_log.h"

#include "platform/files/dosfile.h"

#include <bit>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>

namespace {

// Character classes of the C locale.
enum : unsigned char { BLANK = 1, DIGIT = 2, HEX_DIGIT = 4 };

struct CharClasses {
    unsigned char of[256];
};

constexpr CharClasses make_classes() {
    CharClasses t{};
    for (int c : {' ', '\t', '\n', '\v', '\f', '\r'})
        t.of[c] = BLANK;
    for (int c = '0'; c <= '9'; ++c)
        t.of[c] = DIGIT | HEX_DIGIT;
    for (int c = 'a'; c <= 'f'; ++c) {
        t.of[c] = HEX_DIGIT;
        t.of[c - 'a' + 'A'] = HEX_DIGIT;
    }
    return t;
}

constexpr CharClasses classes = make_classes();

// The byte source. The cursor lives in registers while a record is read;
// every byte that the formatted read would take from the stream is taken, so
// the next record starts where the stream's read would.
struct Cursor {
    const unsigned char* p;
    const unsigned char* end;
    MonitorLog* log;
};

struct Span {
    const unsigned char* p;
    const unsigned char* end;
};

#define HOT [[gnu::always_inline]] inline

[[gnu::noinline]] Span next_block(MonitorLog* log) {
    if (log->ended || !log->file) {
        log->block[0] = 0;
        return {log->block, log->block};
    }
    std::size_t n = dos_read(log->file, log->block, monitor_log_block_size);
    if (n < monitor_log_block_size)
        log->ended = true;
    log->block[n] = 0;
    return {log->block, log->block + n};
}

// The next byte without taking it, -1 at the end of the log.
HOT int peek(Cursor& c) {
    if (c.p != c.end)
        return *c.p;
    Span s = next_block(c.log);
    c.p = s.p;
    c.end = s.end;
    return c.p != c.end ? *c.p : -1;
}

HOT void take(Cursor& c) {
    ++c.p;
}

HOT bool has_class(int c, unsigned char cls) {
    return c >= 0 && (classes.of[c] & cls) != 0;
}

// Skips white space; returns the next byte, -1 at the end.
HOT int skip_blanks(Cursor& c) {
    // The NUL after the block's bytes stops this first loop.
    while (classes.of[*c.p] & BLANK)
        ++c.p;
    if (c.p != c.end)
        return *c.p;
    for (;;) {
        int b = peek(c);
        if (!has_class(b, BLANK))
            return b;
        take(c);
    }
}

// "%d" with a width (negative: none): an optional sign, then digits. A sign
// without digits is taken and the field fails.
HOT bool read_integer(Cursor& log, long width, std::int16_t* out) {
    long left = width < 0 ? LONG_MAX : width;
    int c = peek(log);
    bool negative = false;
    if (c == '-' || c == '+') {
        negative = c == '-';
        take(log);
        --left;
        c = peek(log);
    }
    constexpr std::uint64_t saturated = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t magnitude = 0;
    bool any_digit = false;
    while (left != 0 && has_class(c, DIGIT)) {
        magnitude =
            magnitude <= (saturated - 9) / 10 ? magnitude * 10 + unsigned(c - '0') : saturated;
        any_digit = true;
        take(log);
        --left;
        c = peek(log);
    }
    if (!any_digit)
        return false;
    // As the conversion to a long does: limited to its range.
    constexpr std::uint64_t long_max = std::uint64_t(std::numeric_limits<long>::max());
    std::uint64_t bits;
    if (negative)
        bits = magnitude > long_max + 1 ? long_max + 1 : 0 - magnitude;
    else
        bits = magnitude > long_max ? long_max : magnitude;
    *out = static_cast<std::int16_t>(static_cast<std::uint16_t>(bits));
    return true;
}

// "%8s": up to eight non-blank bytes.
// Eight bytes none of which is a blank (nor below '!') are the text.
HOT bool fast_text(Cursor& log, char* out) {
    if (log.end - log.p <= 8)
        return false;
    std::uint64_t x;
    std::memcpy(&x, log.p, 8);
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    if (((x - ones * 0x21) & ~x & (ones * 0x80)) != 0)
        return false;
    std::memcpy(out, log.p, 8);
    out[8] = '\0';
    log.p += 8;
    return true;
}

HOT void read_text(Cursor& log, char* out) {
    if (log.end - log.p > 8) {
        int n = 0;
        while (n < 8 && !(classes.of[log.p[n]] & BLANK)) {
            out[n] = static_cast<char>(log.p[n]);
            ++n;
        }
        out[n] = '\0';
        log.p += n;
        return;
    }
    int n = 0;
    for (int c = peek(log); n < 8 && c >= 0 && !has_class(c, BLANK); c = peek(log)) {
        out[n++] = static_cast<char>(c);
        take(log);
    }
    out[n] = '\0';
}

// The characters of a real as the formatted read collects them, kept as
// 0.d1 d2 d3 ... x base^position with an explicit exponent beside.
constexpr int kept_digits = 128; // more than any single-precision midpoint needs

struct RealDigits {
    bool negative;
    bool hex;
    bool mantissa_digit; // at least one digit before the exponent
    int significant;     // digits kept
    bool more;           // a non-zero digit beyond those kept
    long position;
    std::uint32_t leading; // the first up to nine decimal digits
    bool exponent_negative;
    bool exponent_digit;
    long exponent;
    unsigned char digits[kept_digits];
};

HOT void add_mantissa_digit(RealDigits* r, unsigned d, bool before_point) {
    r->mantissa_digit = true;
    if (r->significant == 0 && d == 0) {
        if (!before_point)
            --r->position;
        return;
    }
    if (r->significant < kept_digits) {
        if (r->significant < 9)
            r->leading = r->leading * 10 + d;
        r->digits[r->significant++] = static_cast<unsigned char>(d);
    } else if (d != 0) {
        r->more = true;
    }
    if (before_point)
        ++r->position;
}

HOT unsigned hex_value(int c) {
    return c <= '9' ? unsigned(c - '0') : unsigned((c | 0x20) - 'a' + 10);
}

// One byte of "nan" or "infinity": taken whether or not it matches.
HOT bool expect(Cursor& log, long* left, int lower) {
    if (*left == 0)
        return false;
    int c = peek(log);
    if (c < 0)
        return false;
    take(log);
    if ((c | 0x20) != lower)
        return false;
    --*left;
    return true;
}

constexpr float powers_of_ten[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                   1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

char* put_long(char* p, long v) {
    if (v < 0) {
        *p++ = '-';
        v = -v;
    }
    char tmp[24];
    int n = 0;
    do {
        tmp[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (n > 0)
        *p++ = tmp[--n];
    return p;
}

// Through the C library's correctly rounded conversion, from a text of the
// kept digits (a further non-zero digit stands as a final 1).
[[gnu::noinline]] float slow_real_value(const RealDigits* r, long exponent) {
    char text[kept_digits + 40];
    char* p = text;
    *p++ = '0';
    if (r->hex)
        *p++ = 'x';
    *p++ = '0';
    *p++ = '.';
    for (int i = 0; i < r->significant; ++i)
        *p++ = "0123456789abcdef"[r->digits[i]];
    if (r->more)
        *p++ = '1';
    long scaled = r->hex ? r->position * 4 + exponent : r->position + exponent;
    if (scaled > 999999)
        scaled = 999999;
    if (scaled < -999999)
        scaled = -999999;
    *p++ = r->hex ? 'p' : 'e';
    p = put_long(p, scaled);
    *p = '\0';
    return std::strtof(text, nullptr);
}

HOT float real_value(const RealDigits* r) {
    float v;
    long exponent = r->exponent_digit ? (r->exponent_negative ? -r->exponent : r->exponent) : 0;
    long k = r->position + exponent - r->significant;
    if (r->significant == 0) {
        v = 0.0f;
    } else if (!r->hex && !r->more && r->significant <= 9 && r->leading <= (1u << 24) && k >= -10 &&
               k <= 10) {
        // Both operands are exact in single precision, so one operation
        // rounds correctly.
        float m = static_cast<float>(r->leading);
        v = k >= 0 ? m * powers_of_ten[k] : m / powers_of_ten[-k];
    } else {
        v = slow_real_value(r, exponent);
    }
    return r->negative ? -v : v;
}

// "%f" with a width (negative: none), taking exactly the bytes that the
// formatted read takes: an optional sign, "nan", "inf" or "infinity", or a
// decimal or hexadecimal number with an optional point and exponent. What it
// took converts as its longest valid beginning; with no digit the field fails.
HOT bool read_real(Cursor& log, long width, float* out) {
    long left = width < 0 ? LONG_MAX : width;
    RealDigits r;
    r.negative = r.hex = r.mantissa_digit = r.more = false;
    r.exponent_negative = r.exponent_digit = false;
    r.significant = 0;
    r.position = 0;
    r.leading = 0;
    r.exponent = 0;

    int c = peek(log);
    --left;
    if (c == '-' || c == '+') {
        r.negative = c == '-';
        take(log);
        if (left == 0)
            return false;
        c = peek(log);
        if (c < 0)
            return false;
        --left;
    }
    if ((c | 0x20) == 'n') {
        take(log);
        if (!expect(log, &left, 'a') || !expect(log, &left, 'n'))
            return false;
        float nan = std::numeric_limits<float>::quiet_NaN();
        *out = r.negative ? -nan : nan;
        return true;
    }
    if ((c | 0x20) == 'i') {
        take(log);
        if (!expect(log, &left, 'n') || !expect(log, &left, 'f'))
            return false;
        if (left != 0 && (peek(log) | 0x20) == 'i') {
            take(log);
            --left;
            if (!expect(log, &left, 'n') || !expect(log, &left, 'i') || !expect(log, &left, 't') ||
                !expect(log, &left, 'y'))
                return false;
        }
        float inf = std::numeric_limits<float>::infinity();
        *out = r.negative ? -inf : inf;
        return true;
    }

    bool got_digit = false, got_dot = false, got_exponent = false, after_exponent_letter = false;
    if (left != 0 && c == '0') {
        take(log);
        r.mantissa_digit = true;
        c = peek(log);
        --left;
        if (left != 0 && (c | 0x20) == 'x') {
            take(log);
            r.hex = true;
            c = peek(log);
            --left;
        } else {
            got_digit = true;
        }
    }
    const int exponent_letter = r.hex ? 'p' : 'e';
    bool took_more = false;
    while (c >= 0) {
        unsigned cls = classes.of[c];
        if (cls & DIGIT) {
            if (got_exponent) {
                r.exponent_digit = true;
                if (r.exponent < 100000000)
                    r.exponent = r.exponent * 10 + (c - '0');
            } else if (r.hex) {
                add_mantissa_digit(&r, hex_value(c), !got_dot);
            } else {
                add_mantissa_digit(&r, unsigned(c - '0'), !got_dot);
            }
            got_digit = true;
            after_exponent_letter = false;
        } else if (r.hex && !got_exponent && (cls & HEX_DIGIT)) {
            add_mantissa_digit(&r, hex_value(c), !got_dot);
            got_digit = true;
        } else if (after_exponent_letter && (c == '-' || c == '+')) {
            r.exponent_negative = c == '-';
            after_exponent_letter = false;
        } else if (got_digit && !got_exponent && (c | 0x20) == exponent_letter) {
            got_exponent = got_dot = true;
            after_exponent_letter = true;
        } else if (!got_dot && c == '.') {
            got_dot = true;
        } else {
            break;
        }
        take(log);
        took_more = true;
        if (left == 0)
            break;
        c = peek(log);
        --left;
    }
    // A bare "0x" prefix is no number, though its 0 alone would be.
    if (!r.mantissa_digit || (r.hex && !took_more))
        return false;
    *out = real_value(&r);
    return true;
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
    std::memset(log->block, 0, sizeof log->block);
    return log->file != nullptr;
}

void close_monitor_log(MonitorLog* log) {
    if (log->file)
        dos_close(log->file);
    log->file = nullptr;
}

namespace {

// Fast paths for the fields the monitor writes: plain digits, a point, ended
// by a blank within the width. Anything else (a sign, an exponent, a long or
// split field, a field at the block's end, where the NUL after the block's
// bytes stops the scan) goes the general way, which gives the same result for
// these fields.
HOT bool is_digit_byte(unsigned b) {
    return b - '0' < 10u;
}

// Up to limit digits at p into *value; their count.
HOT unsigned take_digits(const unsigned char* p, unsigned limit, std::uint32_t* value) {
    std::uint32_t v = *value;
    unsigned n = 0;
#pragma GCC unroll 9
    for (; n < limit; ++n) {
        unsigned d = unsigned(p[n]) - '0';
        if (d > 9)
            break;
        v = v * 10 + d;
    }
    *value = v;
    return n;
}

HOT bool fast_integer(Cursor& c, long width, std::int16_t* out) {
    const unsigned char* p = c.p;
    std::uint32_t value = 0;
    unsigned n = take_digits(p, width < 0 ? 9 : unsigned(width), &value);
    if (n == 0 || !(classes.of[p[n]] & BLANK))
        return false;
    *out = static_cast<std::int16_t>(value);
    c.p = p + n + 1; // the blank too, which the next field would skip
    return true;
}

HOT bool fast_real(Cursor& c, long width, float* out) {
    const unsigned char* p = c.p;
    unsigned limit = width < 0 ? 8 : unsigned(width);
    std::uint32_t mantissa = 0;
    unsigned n = take_digits(p, limit, &mantissa);
    unsigned length = n, fraction = 0;
    if (n < limit && p[n] == '.') {
        fraction = take_digits(p + n + 1, limit - n - 1, &mantissa);
        length = n + 1 + fraction;
    }
    unsigned digits = n + fraction;
    if (digits == 0 || digits > 7 || !(classes.of[p[length]] & BLANK))
        return false;
    // Both operands exact in single precision: one correctly rounded division.
    *out = static_cast<float>(mantissa) / powers_of_ten[fraction];
    c.p = p + length + 1;
    return true;
}

// The same fields with a leading sign, a byte at a time.
HOT bool byte_integer(Cursor& c, long width, std::int16_t* out) {
    const unsigned char* p = c.p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    const unsigned char* digits = p;
    std::uint64_t value = 0; // wraps past 18 digits, which go the general way
    while (is_digit_byte(*p))
        value = value * 10 + unsigned(*p++ - '0');
    long count = p - digits;
    if (count == 0 || count > 18 || (width >= 0 && p - c.p > width) || p == c.end ||
        !(classes.of[*p] & BLANK))
        return false;
    *out = static_cast<std::int16_t>(static_cast<std::uint16_t>(negative ? 0 - value : value));
    c.p = p;
    return true;
}

HOT bool byte_real(Cursor& c, long width, float* out) {
    const unsigned char* p = c.p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    const unsigned char* start = p;
    std::uint32_t mantissa = 0;
    while (is_digit_byte(*p))
        mantissa = mantissa * 10 + unsigned(*p++ - '0');
    long digits = p - start;
    long fraction = 0;
    if (*p == '.') {
        const unsigned char* point = ++p;
        while (is_digit_byte(*p))
            mantissa = mantissa * 10 + unsigned(*p++ - '0');
        fraction = p - point;
        digits += fraction;
    }
    if (digits == 0 || digits > 7 || (width >= 0 && p - c.p > width) || p == c.end ||
        !(classes.of[*p] & BLANK))
        return false;
    float v = static_cast<float>(mantissa) / powers_of_ten[fraction];
    *out = negative ? -v : v;
    c.p = p;
    return true;
}

// A real of plain digits with an optional point, ended by a blank within the
// width (negative: eight bytes at most), taken with its blank; null when the
// field is of another form.
template <long width> HOT const unsigned char* plain_real(const unsigned char* p, float* out) {
    constexpr unsigned limit = width < 0 ? 8 : unsigned(width);
    std::uint32_t mantissa = 0;
    unsigned n = take_digits(p, limit, &mantissa);
    unsigned length = n, fraction = 0;
    if (p[n] == '.') {
        // Digits past the width end the scan as well; such a field is refused.
        fraction = take_digits(p + n + 1, limit, &mantissa);
        length = n + 1 + fraction;
    }
    unsigned digits = n + fraction;
    if (digits - 1 >= 7u || length > limit || !(classes.of[p[length]] & BLANK))
        return nullptr;
    // Both operands exact in single precision: one correctly rounded division.
    *out = static_cast<float>(mantissa) / powers_of_ten[fraction];
    return p + length + 1;
}

// An integer of plain digits ended by a blank within the width (negative:
// nine digits at most), taken with its blank; null otherwise.
template <long width>
HOT const unsigned char* plain_integer(const unsigned char* p, std::int16_t* out) {
    std::uint32_t value = 0;
    unsigned n = take_digits(p, width < 0 ? 9 : unsigned(width), &value);
    if (n == 0 || !(classes.of[p[n]] & BLANK))
        return nullptr;
    *out = static_cast<std::int16_t>(value);
    return p + n + 1;
}

// Eight bytes "ddd ddd ": two integers of three digits, each with its
// space after it, converted at once. False for any other bytes.
HOT bool two_three_digit_fields(std::uint64_t x, unsigned* first, unsigned* second) {
    if constexpr (std::endian::native != std::endian::little)
        return false;
    // Digits less '0' and spaces less ' ': 0..9 and 0 where the bytes are
    // right. The lowest byte that is not gets its top bit set, by the
    // subtraction or by the addition after it; a borrow or carry only runs
    // from there upward.
    std::uint64_t v = x - 0x2030303020303030ull;
    if (((v | (v + 0x7F7676767F767676ull)) & 0x8080808080808080ull) != 0)
        return false;
    // Hundreds times ten plus tens, in the hundreds' byte.
    std::uint64_t pairs = v * 10 + (v >> 8);
    *first = unsigned(pairs & 0xFF) * 10 + unsigned((v >> 16) & 0xFF);
    *second = unsigned((pairs >> 32) & 0xFF) * 10 + unsigned((v >> 48) & 0xFF);
    return true;
}

// The record as the monitor writes it: every field at once after the blank
// that ends the one before, of plain digits (and a point), the time text
// eight bytes with no blank nor control byte among them. The NUL after the
// block's bytes stops every scan, so a record that runs to the block's end is
// refused. Fields are stored as they are converted; a refused record is then
// read again the general way, which gives the same values for those fields.
// The position after the record's last blank, or null.
HOT const unsigned char* plain_record(const unsigned char* p, MonitorRecord* record) {
    if (!(p = plain_integer<-1>(p, &record->field_1)))
        return nullptr;
    std::uint64_t x;
    std::memcpy(&x, p, 8);
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    if (((x - ones * 0x21) & ~x & (ones * 0x80)) != 0 || !(classes.of[p[8]] & BLANK))
        return nullptr;
    std::memcpy(record->time_text, p, 8);
    record->time_text[8] = '\0';
    p += 9;
    // The position and the two fields after it mostly have three digits each.
    std::uint64_t y, z;
    std::memcpy(&y, p, 8);
    std::memcpy(&z, p + 8, 8);
    unsigned pos_x, pos_y, field_5, field_6;
    if (two_three_digit_fields(y, &pos_x, &pos_y) &&
        two_three_digit_fields(z, &field_5, &field_6)) {
        record->pos_x = static_cast<std::int16_t>(pos_x);
        record->pos_y = static_cast<std::int16_t>(pos_y);
        record->field_5 = static_cast<std::int16_t>(field_5);
        record->field_6 = static_cast<float>(field_6);
        p += 16;
    } else if (!(p = plain_integer<3>(p, &record->pos_x)) ||
               !(p = plain_integer<3>(p, &record->pos_y)) ||
               !(p = plain_integer<3>(p, &record->field_5)) ||
               !(p = plain_real<4>(p, &record->field_6))) {
        return nullptr;
    }
    if (!(p = plain_integer<-1>(p, &record->flare_area)) ||
        !(p = plain_real<5>(p, &record->field_8)) || !(p = plain_real<5>(p, &record->field_9)))
        return nullptr;
    return plain_real<-1>(p, &record->brightness_ratio);
}

HOT std::int16_t read_fields(Cursor& log, MonitorRecord* record) {
    std::int16_t converted = 0;
    // Each field: white space skipped (the end of the log there ends the
    // read), then the conversion (a failure ends the read). The fast
    // conversions take no blank and no end of the block, so they are tried
    // first where the field starts at once.
#define FIELD(fast, general)                                                                       \
    do {                                                                                           \
        if (!(fast)) {                                                                             \
            if (skip_blanks(log) < 0)                                                              \
                return converted == 0 ? std::int16_t(-1) : converted;                              \
            if (!(fast) && !(general))                                                             \
                return converted;                                                                  \
        }                                                                                          \
        ++converted;                                                                               \
    } while (0)
#define INTEGER(width, out)                                                                        \
    FIELD(fast_integer(log, width, out),                                                           \
          byte_integer(log, width, out) || read_integer(log, width, out))
#define REAL(width, out)                                                                           \
    FIELD(fast_real(log, width, out), byte_real(log, width, out) || read_real(log, width, out))
    INTEGER(-1, &record->field_1);
    FIELD(fast_text(log, record->time_text), (read_text(log, record->time_text), true));
    INTEGER(3, &record->pos_x);
    INTEGER(3, &record->pos_y);
    INTEGER(3, &record->field_5);
    REAL(4, &record->field_6);
    INTEGER(-1, &record->flare_area);
    REAL(5, &record->field_8);
    REAL(5, &record->field_9);
    REAL(-1, &record->brightness_ratio);
#undef INTEGER
#undef REAL
#undef FIELD
    return converted;
}

} // namespace

namespace {

[[gnu::noinline]] std::int16_t read_record_fields(MonitorLog* log, MonitorRecord* record) {
    Cursor c{log->block + log->pos, log->block + log->len, log};
    std::int16_t result = read_fields(c, record);
    log->pos = static_cast<std::size_t>(c.p - log->block);
    log->len = static_cast<std::size_t>(c.end - log->block);
    return result;
}

} // namespace

std::int16_t read_monitor_record(MonitorLog* log, MonitorRecord* record) {
    if (const unsigned char* p = plain_record(log->block + log->pos, record)) {
        log->pos = static_cast<std::size_t>(p - log->block);
        return 10;
    }
    return read_record_fields(log, record);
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
