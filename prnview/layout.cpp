#include "layout.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace {

constexpr std::uint8_t esc = 0x1B;
constexpr int default_pitch = 20; // 1/6 inch in 1/120 inch
constexpr double dot_column_in = 1.0 / 160;
constexpr double slack_in = 1e-9;

enum Problem {
    UNKNOWN_ESCAPE,
    CUT_ESCAPE,
    BAD_DIGITS,
    SHORT_IMAGE,
    LONE_LEAD,
    BAD_TRAIL,
    NOT_A_CHARACTER,
    CONTROL_BYTE,
    WRAPPED,
    CLIPPED,
    TOO_MANY_PAGES,
    PROBLEM_KINDS
};

struct Tally {
    bool seen = false;
    std::size_t offset = 0;
    std::size_t more = 0;
    std::string text;
};

struct Reader {
    const VprinterOptions& options;
    const std::uint8_t* stream;
    std::size_t length;
    PrintedPages out;
    Tally tallies[PROBLEM_KINDS];

    double half_column_in; // half a one-byte character
    double printable_in;
    std::int32_t y_limit;

    // Carriage position: half columns of characters plus bit-image columns,
    // kept as counts so that the same position always gives the same x.
    std::int64_t half_columns = 0;
    std::int64_t dot_columns = 0;
    std::int32_t y = 0;
    int pitch = default_pitch;
    bool fresh_form = false; // line feeds have just reached the top of a form
    std::int64_t last_used_page = -1;

    Reader(const VprinterOptions& o, const std::uint8_t* s, std::size_t n)
        : options(o), stream(s), length(n) {
        out.page_length = static_cast<std::int32_t>(std::lround(o.paper_height_in * 120));
        if (out.page_length < 1)
            out.page_length = 1;
        half_column_in = 0.5 / o.chars_per_inch;
        printable_in = o.paper_width_in - 2 * o.left_margin_in;
        y_limit = static_cast<std::int32_t>(layout_max_pages) * out.page_length;
    }

    double x() const {
        return static_cast<double>(half_columns) * half_column_in +
               static_cast<double>(dot_columns) * dot_column_in;
    }
    std::int64_t page_of(std::int32_t at) const { return at / out.page_length; }

    void problem(Problem kind, std::size_t offset, const char* format, ...)
        __attribute__((format(printf, 4, 5)));

    void use_page(std::int64_t page) {
        if (page < static_cast<std::int64_t>(layout_max_pages))
            last_used_page = std::max(last_used_page, page);
    }

    void add_mark(const Mark& mark, std::size_t offset) {
        fresh_form = false;
        double bottom = mark.y + mark_extent(mark, options);
        std::int64_t first = page_of(mark.y);
        std::int64_t last =
            static_cast<std::int64_t>(std::floor((bottom - 1e-6) / out.page_length));
        last = std::max(last, first);
        if (first >= static_cast<std::int64_t>(layout_max_pages)) {
            problem(TOO_MANY_PAGES, offset,
                    "the stream runs past %zu pages at byte offset %zu: "
                    "the rest is dropped",
                    layout_max_pages, offset);
            return;
        }
        last = std::min(last, static_cast<std::int64_t>(layout_max_pages) - 1);
        if (out.pages.size() <= static_cast<std::size_t>(last))
            out.pages.resize(static_cast<std::size_t>(last) + 1);
        for (std::int64_t p = first; p <= last; ++p)
            out.pages[static_cast<std::size_t>(p)].push_back(mark);
        use_page(last);
    }

    void carriage_return() { half_columns = dot_columns = 0; }

    void line_feed() {
        if (pitch == 0)
            return;
        y = std::min(y + pitch, y_limit);
        fresh_form = y % out.page_length == 0;
    }

    void form_feed() {
        if (fresh_form) {
            use_page(page_of(y) - 1);
        } else {
            use_page(page_of(y));
            y = static_cast<std::int32_t>(
                std::min<std::int64_t>((page_of(y) + 1) * out.page_length, y_limit));
        }
        fresh_form = false;
        carriage_return();
    }

    // Makes room for a character of the given number of half columns.
    void make_room(int halves, std::size_t offset) {
        if (half_columns == 0 && dot_columns == 0)
            return;
        if (x() + halves * half_column_in <= printable_in + slack_in)
            return;
        problem(WRAPPED, offset,
                "text at byte offset %zu runs past the right margin: "
                "wrapped onto the next line",
                offset);
        carriage_return();
        line_feed();
    }

    void character(MarkKind kind, std::uint16_t code, int halves, std::size_t offset) {
        make_room(halves, offset);
        use_page(page_of(y));
        if (!(kind == MARK_NARROW && code == ' '))
            add_mark(Mark{x(), y, code, static_cast<std::uint8_t>(pitch), kind}, offset);
        half_columns += halves;
    }

    // Two decimal digits or four at stream[at]; -1 when they are not all digits.
    int digits(std::size_t at, int count) const {
        int value = 0;
        for (int k = 0; k < count; ++k) {
            std::uint8_t c = stream[at + static_cast<std::size_t>(k)];
            if (c < '0' || c > '9')
                return -1;
            value = value * 10 + (c - '0');
        }
        return value;
    }

    // The bit image whose data begins at stream[at]; returns the offset after it.
    std::size_t bit_image(std::size_t offset, std::size_t at, int count) {
        std::size_t present = std::min<std::size_t>(static_cast<std::size_t>(count), length - at);
        if (present < static_cast<std::size_t>(count))
            problem(SHORT_IMAGE, offset,
                    "bit image at byte offset %zu announces %d bytes but %zu "
                    "follow: printed what there is",
                    offset, count, present);
        use_page(page_of(y));
        bool clipped = false;
        for (std::size_t k = 0; k < present; ++k) {
            double column = x();
            if (column + dot_column_in > printable_in + slack_in) {
                clipped = true;
            } else if (stream[at + k] != 0) {
                add_mark(Mark{column, y, stream[at + k], 0, MARK_DOTS}, offset);
            }
            ++dot_columns;
        }
        if (clipped)
            problem(CLIPPED, offset,
                    "bit image at byte offset %zu runs past the right margin: "
                    "clipped",
                    offset);
        return at + present;
    }

    // The escape sequence at stream[at]; returns the offset after it.
    std::size_t escape(std::size_t at) {
        if (at + 1 >= length) {
            problem(CUT_ESCAPE, at,
                    "escape sequence at byte offset %zu is cut off by the end "
                    "of the stream",
                    at);
            return length;
        }
        std::uint8_t command = stream[at + 1];
        int wanted = command == 'T' ? 2 : command == 'S' ? 4 : 0;
        if (wanted > 0) {
            if (at + 2 + static_cast<std::size_t>(wanted) > length) {
                problem(CUT_ESCAPE, at,
                        "escape sequence ESC \"%c\" at byte offset %zu is cut "
                        "off by the end of the stream",
                        command, at);
                return length;
            }
            int value = digits(at + 2, wanted);
            if (value < 0) {
                problem(BAD_DIGITS, at,
                        "escape sequence ESC \"%c\" at byte offset %zu wants %d "
                        "decimal digits: skipped",
                        command, at, wanted);
                return at + 2;
            }
            std::size_t after = at + 2 + static_cast<std::size_t>(wanted);
            if (command == 'S')
                return bit_image(at, after, value);
            pitch = value;
            return after;
        }
        switch (command) {
        case 'A':
            pitch = default_pitch;
            return at + 2;
        case 'D':
        case 'M':
            return at + 2;
        default:
            if (command >= 0x20 && command < 0x7F)
                problem(UNKNOWN_ESCAPE, at,
                        "unknown escape sequence ESC \"%c\" at byte offset "
                        "%zu: skipped",
                        command, at);
            else
                problem(UNKNOWN_ESCAPE, at,
                        "unknown escape sequence ESC 0x%02X at byte offset "
                        "%zu: skipped",
                        command, at);
            return at + 2;
        }
    }

    static bool is_lead(std::uint8_t c) {
        return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    }
    static bool is_trail(std::uint8_t c) {
        return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC);
    }

    void read() {
        std::size_t at = 0;
        while (at < length) {
            std::uint8_t c = stream[at];
            if (c == esc) {
                at = escape(at);
            } else if (c == '\r') {
                carriage_return();
                ++at;
            } else if (c == '\n') {
                line_feed();
                ++at;
            } else if (c == 0x0C) {
                form_feed();
                ++at;
            } else if (c < 0x20 || c == 0x7F) {
                problem(CONTROL_BYTE, at, "control byte 0x%02X at byte offset %zu ignored", c, at);
                ++at;
            } else if (c < 0x7F || (c >= 0xA1 && c <= 0xDF)) {
                character(MARK_NARROW, c, 2, at);
                ++at;
            } else if (is_lead(c)) {
                if (at + 1 >= length) {
                    problem(LONE_LEAD, at,
                            "first byte 0x%02X of a two-byte character at byte "
                            "offset %zu ends the stream: skipped",
                            c, at);
                    ++at;
                } else if (!is_trail(stream[at + 1])) {
                    problem(BAD_TRAIL, at,
                            "first byte 0x%02X of a two-byte character at byte "
                            "offset %zu is followed by 0x%02X: skipped",
                            c, at, stream[at + 1]);
                    ++at;
                } else {
                    std::uint8_t trail = stream[at + 1];
                    if (c == 0x86 && trail >= 0xA2 && trail <= 0xC6)
                        character(MARK_RULE, trail, 3, at);
                    else
                        character(MARK_WIDE, static_cast<std::uint16_t>(c << 8 | trail), 3, at);
                    at += 2;
                }
            } else {
                problem(NOT_A_CHARACTER, at,
                        "byte 0x%02X at byte offset %zu is no character: "
                        "skipped",
                        c, at);
                ++at;
            }
        }
        std::size_t count = static_cast<std::size_t>(std::max<std::int64_t>(last_used_page, 0)) + 1;
        out.pages.resize(count);
        std::vector<const Tally*> seen;
        for (const Tally& tally : tallies)
            if (tally.seen)
                seen.push_back(&tally);
        std::sort(seen.begin(), seen.end(),
                  [](const Tally* a, const Tally* b) { return a->offset < b->offset; });
        for (const Tally* tally_ptr : seen) {
            const Tally& tally = *tally_ptr;
            std::string line = tally.text;
            if (tally.more > 0)
                line += " (and " + std::to_string(tally.more) + " more like it)";
            out.problems.push_back(line);
        }
    }
};

void Reader::problem(Problem kind, std::size_t offset, const char* format, ...) {
    Tally& tally = tallies[kind];
    if (tally.seen) {
        ++tally.more;
        return;
    }
    char text[200];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    tally.seen = true;
    tally.offset = offset;
    tally.text = text;
}

} // namespace

double narrow_width(const VprinterOptions& options) {
    return 1.0 / options.chars_per_inch;
}
double wide_width(const VprinterOptions& options) {
    return 1.5 / options.chars_per_inch;
}

double mark_extent(const Mark& mark, const VprinterOptions& options) {
    switch (mark.kind) {
    case MARK_RULE:
        return mark.pitch;
    case MARK_DOTS:
        return 8 * options.band_dot_spacing_in * 120;
    default:
        return 19; // glyphs: 0.15 inch tall, 1/120 inch below the line's top
    }
}

PrintedPages layout_stream(const std::uint8_t* stream, std::size_t length,
                           const VprinterOptions& options) {
    Reader reader(options, stream, length);
    reader.read();
    return std::move(reader.out);
}
