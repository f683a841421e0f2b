#include "layout.h"

#include "platform/util/sjis.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <deque>

namespace {

constexpr std::uint8_t esc = 0x1B;
constexpr int default_pitch = 20; // 1/6 inch in 1/120 inch
constexpr double dot_column_in = 1.0 / 160;
constexpr double slack_in = 1e-9;
// The longest sequence that must be whole before it can be read: ESC "S" nnnn.
constexpr std::size_t longest_sequence = 6;
// A stream that prints nothing for this long is not a printer stream (a
// device of zeros, a file of blanks): no real page has 16 MiB without a dot.
constexpr std::size_t max_bytes_without_ink = std::size_t{16} << 20;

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
    INTO_MARGIN,
    CLIPPED,
    TOO_MANY_PAGES,
    PAGE_FULL,
    NO_INK,
    PROBLEM_KINDS
};

// A character read past the right margin, held until the line shows whether
// the rest of it fits in the margin.
struct HeldCharacter {
    MarkKind kind;
    std::uint16_t code;
    int halves;
    std::size_t offset;
    std::size_t count = 1; // blanks in a row are one entry
};

// A bit-image band of a block not yet placed: y from the top of the first page.
struct HeldBand {
    double text_x;
    std::int64_t first_dot;
    std::int64_t y;
    std::size_t offset;
    std::vector<std::uint8_t> columns;
};

struct Tally {
    bool seen = false;
    std::size_t offset = 0;
    std::size_t more = 0;
    std::string text;
};

} // namespace

double Band::column_x(std::uint32_t k) const {
    return text_x + static_cast<double>(first_dot + k) * dot_column_in;
}

struct StreamReader::State {
    VprinterOptions options;
    PageHandler handler;
    Tally tallies[PROBLEM_KINDS];

    std::int32_t page_length; // 1/120 inch
    double half_column_in;    // half a one-byte character
    double printable_in;
    std::int64_t y_limit;

    // Carriage position: half columns of characters plus bit-image columns,
    // kept as counts so that the same position always gives the same x.
    std::int64_t half_columns = 0;
    std::int64_t dot_columns = 0;
    std::int64_t y = 0; // 1/120 inch from the top of the first page
    int pitch = default_pitch;
    bool fresh_form = false; // line feeds have just reached the top of a form
    std::int64_t last_used_page = -1;

    std::size_t consumed = 0;          // offset of the next byte to read
    std::size_t last_ink = 0;          // offset after the last thing printed
    std::vector<std::uint8_t> pending; // a sequence cut by the end of a piece

    // The bit image being read.
    std::size_t image_left = 0;
    std::size_t image_offset = 0;
    std::size_t image_count = 0;
    bool image_clipped = false;
    double image_text_x = 0;
    std::int64_t image_first_dot = 0;
    std::int64_t image_y = 0;
    std::vector<std::uint8_t> image_columns;

    // The characters past the right margin on this line, from the first that
    // did not fit; held_from is the carriage position it would have had.
    std::vector<HeldCharacter> held;
    std::int64_t held_from = 0;

    // A block of bit-image bands (those between line-pitch changes, text and
    // form feeds), held until it ends so that one that would not fit on the
    // rest of its page starts the next page instead.
    std::vector<HeldBand> block;
    std::size_t block_columns = 0;
    bool block_in_place = false; // longer than a page: its bands stay where they fall

    // Pages not yet handed out that hold something, in order.
    std::deque<LaidOutPage> open;
    LaidOutPage spare;          // empty, its storage kept from a page handed out
    std::int64_t next_page = 0; // the first page not yet handed out
    bool refused = false;       // the handler wants no more pages
    bool overflow = false;      // the stream runs past what can be rendered

    State(const VprinterOptions& o, PageHandler h) : options(o), handler(std::move(h)) {
        page_length = static_cast<std::int32_t>(std::lround(o.paper_height_in * 120));
        if (page_length < 1)
            page_length = 1;
        half_column_in = 0.5 / o.chars_per_inch;
        printable_in = o.paper_width_in - 2 * o.left_margin_in;
        y_limit = static_cast<std::int64_t>(layout_max_pages) * page_length;
    }

    bool running() const { return !refused && !overflow; }

    double x() const {
        return static_cast<double>(half_columns) * half_column_in +
               static_cast<double>(dot_columns) * dot_column_in;
    }
    std::int64_t page_of(std::int64_t at) const { return at / page_length; }

    void problem(Problem kind, std::size_t offset, const char* format, ...)
        __attribute__((format(printf, 4, 5)));

    // Hands out the pages before end that have not been handed out yet.
    void hand_out_until(std::int64_t end) {
        while (!refused && next_page < end) {
            LaidOutPage page;
            if (!open.empty() && static_cast<std::int64_t>(open.front().number) == next_page) {
                page = std::move(open.front());
                open.pop_front();
            } else {
                page.number = static_cast<std::size_t>(next_page);
            }
            ++next_page;
            if (!handler(page))
                refused = true;
            keep_storage(page);
        }
    }

    // Pages above the carriage take nothing more; those that are printed on,
    // or lie before one that is, are finished.
    void hand_out_finished() {
        std::int64_t end = std::min(page_of(y), last_used_page + 1);
        if (!block.empty())
            end = std::min(end, page_of(block.front().y));
        hand_out_until(end);
    }

    void use_page(std::int64_t page) {
        if (page < static_cast<std::int64_t>(layout_max_pages) && page > last_used_page) {
            last_used_page = page;
            hand_out_finished();
        }
    }

    // A handed-out page's storage, emptied, for the next page to fill
    // without growing its vectors from nothing again.
    void keep_storage(LaidOutPage& page) {
        if (page.marks.capacity() <= spare.marks.capacity())
            return;
        page.marks.clear();
        page.bands.clear();
        page.columns.clear();
        spare = std::move(page);
    }

    LaidOutPage& page_at(std::int64_t number) {
        // Mostly the page being printed on, the last one open.
        if (!open.empty() && static_cast<std::int64_t>(open.back().number) == number)
            return open.back();
        auto at = std::find_if(open.begin(), open.end(), [&](const LaidOutPage& page) {
            return static_cast<std::int64_t>(page.number) >= number;
        });
        if (at == open.end() || static_cast<std::int64_t>(at->number) != number) {
            at = open.insert(at, std::move(spare));
            spare = LaidOutPage{};
            at->number = static_cast<std::size_t>(number);
        }
        return *at;
    }

    void too_many_pages(std::size_t offset) {
        problem(TOO_MANY_PAGES, offset,
                "the stream runs past %zu pages at byte offset %zu: the rest is not rendered",
                layout_max_pages, offset);
        overflow = true;
    }

    void page_full(std::int64_t page, std::size_t offset) {
        problem(PAGE_FULL, offset,
                "page %lld holds more than a page can take at byte offset %zu (%zu marks or %zu "
                "bit-image columns): the rest is not rendered",
                static_cast<long long>(page + 1), offset, layout_max_page_marks,
                layout_max_page_columns);
        overflow = true;
    }

    // The pages that something from top down to bottom (1/120 inch) lies on;
    // false past the last page.
    bool pages_reached(std::int64_t top, double bottom, std::size_t offset, std::int64_t& first,
                       std::int64_t& last) {
        first = page_of(top);
        last = static_cast<std::int64_t>(std::floor((bottom - 1e-6) / page_length));
        last = std::max(last, first);
        if (first >= static_cast<std::int64_t>(layout_max_pages)) {
            too_many_pages(offset);
            return false;
        }
        last = std::min(last, static_cast<std::int64_t>(layout_max_pages) - 1);
        return true;
    }

    void add_mark(Mark mark, std::size_t offset) {
        fresh_form = false;
        last_ink = offset + 1;
        std::int64_t first, last;
        if (!pages_reached(y, static_cast<double>(y) + mark_extent(mark), offset, first, last))
            return;
        for (std::int64_t p = first; p <= last; ++p) {
            LaidOutPage& page = page_at(p);
            if (page.marks.size() >= layout_max_page_marks) {
                page_full(p, offset);
                return;
            }
            mark.y = static_cast<std::int32_t>(y - p * page_length);
            page.marks.push_back(mark);
        }
        use_page(last);
    }

    // A blank leaves no ink: it is kept for the text of the page only.
    void add_blank(std::size_t offset) {
        std::int64_t page = page_of(y);
        if (page >= static_cast<std::int64_t>(layout_max_pages))
            return;
        LaidOutPage& on = page_at(page);
        if (on.marks.size() >= layout_max_page_marks) {
            page_full(page, offset);
            return;
        }
        on.marks.push_back(Mark{x(), static_cast<std::int32_t>(y - page * page_length), ' ',
                                static_cast<std::uint8_t>(pitch), MARK_NARROW});
    }

    void carriage_return() { half_columns = dot_columns = 0; }

    void line_feed() {
        if (pitch == 0)
            return;
        y = std::min(y + pitch, y_limit);
        fresh_form = y % page_length == 0;
        hand_out_finished();
    }

    void form_feed(std::size_t offset) {
        end_block();
        if (!fresh_form && page_of(y) >= static_cast<std::int64_t>(layout_max_pages)) {
            too_many_pages(offset);
            return;
        }
        if (fresh_form) {
            use_page(page_of(y) - 1);
        } else {
            use_page(page_of(y));
            y = std::min((page_of(y) + 1) * page_length, y_limit);
        }
        fresh_form = false;
        carriage_return();
        hand_out_finished();
    }

    // Whether a character of the given number of half columns ends within
    // `room` inches of the first print column.
    bool ends_within(int halves, double room) const {
        return x() + halves * half_column_in <= room + slack_in;
    }

    void wrap(std::size_t offset) {
        problem(WRAPPED, offset,
                "text at byte offset %zu runs past the right margin: "
                "wrapped onto the next line",
                offset);
        carriage_return();
        line_feed();
    }

    void place_character(MarkKind kind, std::uint16_t code, int halves, std::size_t offset) {
        use_page(page_of(y));
        if (kind == MARK_NARROW && code == ' ')
            add_blank(offset);
        else
            add_mark(Mark{x(), 0, code, static_cast<std::uint8_t>(pitch), kind}, offset);
        half_columns += halves;
    }

    // A character that does not fit before the right margin starts the next
    // line, unless it and the rest of its line fit in the right margin: those
    // are held until the line shows which. A blank past the margin is lost
    // (the head stops there) and never makes a line wrap.
    void character(MarkKind kind, std::uint16_t code, int halves, std::size_t offset) {
        end_block();
        bool blank = kind == MARK_NARROW && code == ' ';
        bool line_start = half_columns == 0 && dot_columns == 0;
        if (held.empty() && (line_start || ends_within(halves, printable_in))) {
            place_character(kind, code, halves, offset);
            return;
        }
        if (held.empty() && blank) {
            half_columns += halves;
            return;
        }
        if (!blank && !ends_within(halves, printable_in + options.left_margin_in)) {
            std::vector<HeldCharacter> rest = std::move(held);
            held.clear();
            if (!rest.empty())
                half_columns = held_from;
            wrap(rest.empty() ? offset : rest.front().offset);
            for (const HeldCharacter& h : rest)
                for (std::size_t k = 0; k < h.count; ++k)
                    character(h.kind, h.code, h.halves, h.offset + k);
            character(kind, code, halves, offset);
            return;
        }
        if (held.empty())
            held_from = half_columns;
        HeldCharacter* last = held.empty() ? nullptr : &held.back();
        if (blank && last && last->kind == MARK_NARROW && last->code == ' ')
            ++last->count;
        else
            held.push_back(HeldCharacter{kind, code, halves, offset});
        half_columns += halves;
    }

    // The line ends with the held characters fitting in the right margin:
    // they print there, the blanks among them lost as past the margin.
    void settle_held() {
        if (held.empty())
            return;
        std::vector<HeldCharacter> rest = std::move(held);
        held.clear();
        problem(INTO_MARGIN, rest.front().offset,
                "text at byte offset %zu runs past the right margin: printed in the margin",
                rest.front().offset);
        std::int64_t end = half_columns;
        half_columns = held_from;
        for (const HeldCharacter& h : rest) {
            if (h.kind == MARK_NARROW && h.code == ' ')
                half_columns += h.halves * static_cast<std::int64_t>(h.count);
            else
                place_character(h.kind, h.code, h.halves, h.offset);
        }
        half_columns = end;
    }

    void start_image(std::size_t offset, int count) {
        image_offset = offset;
        image_count = static_cast<std::size_t>(count);
        image_left = image_count;
        image_clipped = false;
        image_text_x = static_cast<double>(half_columns) * half_column_in;
        image_first_dot = dot_columns;
        image_y = y;
        image_columns.clear();
        use_page(page_of(y));
        if (image_left == 0)
            end_image();
    }

    std::size_t image_data(const std::uint8_t* bytes, std::size_t count) {
        std::size_t taken = std::min(count, image_left);
        for (std::size_t k = 0; k < taken; ++k) {
            if (x() + dot_column_in > printable_in + slack_in)
                image_clipped = true;
            else
                image_columns.push_back(bytes[k]);
            ++dot_columns;
        }
        image_left -= taken;
        if (image_left == 0)
            end_image();
        return taken;
    }

    void end_image() {
        std::size_t present = image_count - image_left;
        if (present < image_count)
            problem(SHORT_IMAGE, image_offset,
                    "bit image at byte offset %zu announces %zu bytes but %zu "
                    "follow: printed what there is",
                    image_offset, image_count, present);
        image_left = 0;
        add_band();
        if (image_clipped)
            problem(CLIPPED, image_offset,
                    "bit image at byte offset %zu runs past the right margin: "
                    "clipped",
                    image_offset);
    }

    // The columns of the image, without the blank ones at either end, join
    // the block being read.
    void add_band() {
        auto inked = [](std::uint8_t column) { return column != 0; };
        auto from = std::find_if(image_columns.begin(), image_columns.end(), inked);
        if (from == image_columns.end())
            return;
        auto to = std::find_if(image_columns.rbegin(), image_columns.rend(), inked).base();
        fresh_form = false;
        last_ink = image_offset + 1;
        HeldBand band{image_text_x, image_first_dot + (from - image_columns.begin()), image_y,
                      image_offset, std::vector<std::uint8_t>(from, to)};
        if (block_in_place) {
            place_band(band);
            return;
        }
        block_columns += band.columns.size();
        block.push_back(std::move(band));
        double bottom = static_cast<double>(image_y) + band_extent(options);
        if (bottom - static_cast<double>(block.front().y) > page_length + 1e-6 ||
            block_columns > layout_max_page_columns) {
            // Longer than a page: it runs across pages wherever it starts.
            block_in_place = true;
            place_block(0);
        }
    }

    void place_band(const HeldBand& band) {
        std::int64_t first, last;
        if (!pages_reached(band.y, static_cast<double>(band.y) + band_extent(options), band.offset,
                           first, last))
            return;
        auto count = static_cast<std::uint32_t>(band.columns.size());
        for (std::int64_t p = first; p <= last; ++p) {
            LaidOutPage& page = page_at(p);
            if (page.bands.size() >= layout_max_page_marks ||
                page.columns.size() + count > layout_max_page_columns) {
                page_full(p, band.offset);
                return;
            }
            page.bands.push_back(Band{band.text_x, band.first_dot,
                                      static_cast<std::int32_t>(band.y - p * page_length),
                                      static_cast<std::uint32_t>(page.columns.size()), count});
            page.columns.insert(page.columns.end(), band.columns.begin(), band.columns.end());
        }
        use_page(last);
    }

    // The held block's bands, lowered by shift (1/120 inch).
    void place_block(std::int64_t shift) {
        std::vector<HeldBand> bands = std::move(block);
        block.clear();
        block_columns = 0;
        for (HeldBand& band : bands) {
            band.y += shift;
            if (running())
                place_band(band);
        }
    }

    // The block ends: one that would run from its page onto the next starts
    // the next page instead, and the carriage moves down with it.
    void end_block() {
        block_in_place = false;
        if (block.empty())
            return;
        std::int64_t top = block.front().y;
        double bottom = 0;
        for (const HeldBand& band : block)
            bottom = std::max(bottom, static_cast<double>(band.y) + band_extent(options));
        auto last = static_cast<std::int64_t>(std::floor((bottom - 1e-6) / page_length));
        std::int64_t shift = 0;
        if (last > page_of(top) && top % page_length != 0) {
            shift = (page_of(top) + 1) * page_length - top;
            y = std::min(y + shift, y_limit);
        }
        place_block(shift);
        hand_out_finished();
    }

    // Two decimal digits or four; -1 when they are not all digits.
    static int digits(const std::uint8_t* bytes, int count) {
        int value = 0;
        for (int k = 0; k < count; ++k) {
            if (bytes[k] < '0' || bytes[k] > '9')
                return -1;
            value = value * 10 + (bytes[k] - '0');
        }
        return value;
    }

    std::size_t escape(const std::uint8_t* bytes, std::size_t count, bool at_end) {
        std::size_t at = consumed;
        if (count < 2) {
            if (!at_end)
                return 0;
            problem(CUT_ESCAPE, at,
                    "escape sequence at byte offset %zu is cut off by the end "
                    "of the stream",
                    at);
            return count;
        }
        std::uint8_t command = bytes[1];
        int wanted = command == 'T' ? 2 : command == 'S' ? 4 : 0;
        if (wanted > 0) {
            std::size_t whole = 2 + static_cast<std::size_t>(wanted);
            if (count < whole) {
                if (!at_end)
                    return 0;
                problem(CUT_ESCAPE, at,
                        "escape sequence ESC \"%c\" at byte offset %zu is cut "
                        "off by the end of the stream",
                        command, at);
                return count;
            }
            int value = digits(bytes + 2, wanted);
            if (value < 0) {
                problem(BAD_DIGITS, at,
                        "escape sequence ESC \"%c\" at byte offset %zu wants %d "
                        "decimal digits: skipped",
                        command, at, wanted);
                return 2;
            }
            if (command == 'S') {
                start_image(at, value);
            } else {
                end_block();
                pitch = value;
            }
            return whole;
        }
        switch (command) {
        case 'A':
            end_block();
            pitch = default_pitch;
            return 2;
        case 'D':
        case 'M':
            return 2;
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
            return 2;
        }
    }

    static bool plain_narrow(std::uint8_t c) {
        return (c >= 0x20 && c < 0x7F) || (c >= 0xA1 && c <= 0xDF);
    }

    // A run of characters that all print before the right margin on a line
    // lying on one page, read in one go: the page found once, the marks
    // pushed straight onto it. Returns the bytes taken; 0 leaves the first
    // of them to step (a held or wrapped character, a block to end, a page
    // that is full or past the last, the line crossing a page's end).
    std::size_t character_run(const std::uint8_t* bytes, std::size_t count) {
        if (!held.empty() || !block.empty())
            return 0;
        std::int64_t page = page_of(y);
        auto on_one_page = [&](double extent) {
            return static_cast<std::int64_t>(
                       std::floor((static_cast<double>(y) + extent - 1e-6) / page_length)) == page;
        };
        if (page >= static_cast<std::int64_t>(layout_max_pages) || !on_one_page(19))
            return 0;
        bool rules_fit = on_one_page(pitch);
        block_in_place = false;
        // The page is taken into use with the first mark placed on it.
        LaidOutPage* on_page = nullptr;
        auto page_for_mark = [&]() -> LaidOutPage* {
            if (!on_page) {
                use_page(page);
                if (running())
                    on_page = &page_at(page);
            }
            return on_page;
        };
        auto top = static_cast<std::int32_t>(y - page * page_length);
        auto line_pitch = static_cast<std::uint8_t>(pitch);
        std::size_t k = 0;
        while (k < count) {
            std::uint8_t c = bytes[k];
            std::size_t offset = consumed + k;
            bool line_start = half_columns == 0 && dot_columns == 0;
            if (plain_narrow(c)) {
                if (!line_start && !ends_within(2, printable_in)) {
                    if (c != ' ')
                        break; // held or wrapped
                    if (offset + 1 - last_ink > max_bytes_without_ink)
                        break;
                    half_columns += 2;
                    ++k;
                    continue;
                }
                LaidOutPage* on = page_for_mark();
                if (!on || on->marks.size() >= layout_max_page_marks)
                    break;
                if (c == ' ') {
                    if (offset + 1 - last_ink > max_bytes_without_ink)
                        break;
                } else {
                    fresh_form = false;
                    last_ink = offset + 1;
                }
                on->marks.push_back(Mark{x(), top, c, line_pitch, MARK_NARROW});
                half_columns += 2;
                ++k;
                continue;
            }
            if (!sjis_lead_byte(c) || k + 1 >= count || !sjis_trail_byte(bytes[k + 1]))
                break;
            std::uint8_t trail = bytes[k + 1];
            bool rule = c == 0x86 && trail >= 0xA2 && trail <= 0xC6;
            if ((rule && !rules_fit) || (!line_start && !ends_within(3, printable_in)))
                break;
            LaidOutPage* on = page_for_mark();
            if (!on || on->marks.size() >= layout_max_page_marks)
                break;
            fresh_form = false;
            last_ink = offset + 1;
            if (rule)
                on->marks.push_back(Mark{x(), top, trail, line_pitch, MARK_RULE});
            else
                on->marks.push_back(Mark{x(), top, static_cast<std::uint16_t>(c << 8 | trail),
                                         line_pitch, MARK_WIDE});
            half_columns += 3;
            k += 2;
        }
        return k;
    }

    // Reads what begins at bytes[0] (count > 0): returns the bytes taken, or
    // 0 when the sequence needs more than count and the stream goes on.
    std::size_t step(const std::uint8_t* bytes, std::size_t count, bool at_end) {
        if (image_left > 0)
            return image_data(bytes, count);
        std::size_t at = consumed;
        std::uint8_t c = bytes[0];
        if (plain_narrow(c) || sjis_lead_byte(c))
            if (std::size_t taken = character_run(bytes, count))
                return taken;
        if (c == esc || c == '\r' || c == '\n' || c == 0x0C)
            settle_held();
        if (c == esc)
            return escape(bytes, count, at_end);
        if (c == '\r') {
            carriage_return();
        } else if (c == '\n') {
            line_feed();
        } else if (c == 0x0C) {
            form_feed(at);
        } else if (c < 0x20 || c == 0x7F) {
            problem(CONTROL_BYTE, at, "control byte 0x%02X at byte offset %zu ignored", c, at);
        } else if (c < 0x7F || (c >= 0xA1 && c <= 0xDF)) {
            character(MARK_NARROW, c, 2, at);
        } else if (sjis_lead_byte(c)) {
            if (count < 2) {
                if (!at_end)
                    return 0;
                problem(LONE_LEAD, at,
                        "first byte 0x%02X of a two-byte character at byte "
                        "offset %zu ends the stream: skipped",
                        c, at);
                return 1;
            }
            std::uint8_t trail = bytes[1];
            if (!sjis_trail_byte(trail)) {
                problem(BAD_TRAIL, at,
                        "first byte 0x%02X of a two-byte character at byte "
                        "offset %zu is followed by 0x%02X: skipped",
                        c, at, trail);
                return 1;
            }
            if (c == 0x86 && trail >= 0xA2 && trail <= 0xC6)
                character(MARK_RULE, trail, 3, at);
            else
                character(MARK_WIDE, static_cast<std::uint16_t>(c << 8 | trail), 3, at);
            return 2;
        } else {
            problem(NOT_A_CHARACTER, at,
                    "byte 0x%02X at byte offset %zu is no character: "
                    "skipped",
                    c, at);
        }
        return 1;
    }

    // Past bytes read; a stream that has long printed nothing ends.
    void advance(std::size_t used) {
        consumed += used;
        if (consumed - last_ink > max_bytes_without_ink && running()) {
            problem(NO_INK, last_ink,
                    "the stream prints nothing from byte offset %zu to %zu (%zu MiB): the rest "
                    "is not rendered",
                    last_ink, consumed, max_bytes_without_ink >> 20);
            overflow = true;
        }
    }

    // Reads what the pending bytes hold.
    void drain(bool at_end) {
        std::size_t start = 0;
        while (start < pending.size() && running()) {
            std::size_t used = step(pending.data() + start, pending.size() - start, at_end);
            if (used == 0)
                break;
            advance(used);
            start += used;
        }
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(start));
        if (!running())
            pending.clear();
    }
};

void StreamReader::State::problem(Problem kind, std::size_t offset, const char* format, ...) {
    Tally& tally = tallies[kind];
    if (tally.seen) {
        ++tally.more;
        return;
    }
    char text[240];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    tally.seen = true;
    tally.offset = offset;
    tally.text = text;
}

StreamReader::StreamReader(const VprinterOptions& options, PageHandler handler)
    : state_(std::make_unique<State>(options, std::move(handler))) {}

StreamReader::~StreamReader() = default;

bool StreamReader::feed(const std::uint8_t* bytes, std::size_t count) {
    State& s = *state_;
    std::size_t at = 0;
    while (at < count && s.running()) {
        if (!s.pending.empty()) {
            s.pending.push_back(bytes[at++]);
            s.drain(false);
            continue;
        }
        std::size_t used = s.step(bytes + at, count - at, false);
        if (used == 0) {
            // Only the start of a sequence is left: fewer bytes than the longest.
            s.pending.assign(bytes + at, bytes + count);
            break;
        }
        s.advance(used);
        at += used;
    }
    static_assert(longest_sequence < 8);
    return s.running();
}

bool StreamReader::finish() {
    State& s = *state_;
    if (s.running()) {
        s.drain(true);
        if (s.image_left > 0 && s.running())
            s.end_image();
        if (s.running()) {
            s.settle_held();
            s.end_block();
        }
    }
    s.hand_out_until(std::max<std::int64_t>(s.last_used_page, 0) + 1);
    return s.running();
}

std::vector<std::string> StreamReader::problems() const {
    std::vector<const Tally*> seen;
    for (const Tally& tally : state_->tallies)
        if (tally.seen)
            seen.push_back(&tally);
    std::stable_sort(seen.begin(), seen.end(),
                     [](const Tally* a, const Tally* b) { return a->offset < b->offset; });
    std::vector<std::string> lines;
    for (const Tally* tally : seen) {
        std::string line = tally->text;
        if (tally->more > 0)
            line += " (and " + std::to_string(tally->more) + " more like it)";
        lines.push_back(line);
    }
    return lines;
}

bool StreamReader::overflowed() const {
    return state_->overflow;
}

std::size_t StreamReader::pages_handed_out() const {
    return static_cast<std::size_t>(state_->next_page);
}

double narrow_width(const VprinterOptions& options) {
    return 1.0 / options.chars_per_inch;
}
double wide_width(const VprinterOptions& options) {
    return 1.5 / options.chars_per_inch;
}

double mark_extent(const Mark& mark) {
    switch (mark.kind) {
    case MARK_RULE:
        return mark.pitch;
    default:
        return 19; // glyphs: 0.15 inch tall, 1/120 inch below the line's top
    }
}

double band_extent(const VprinterOptions& options) {
    return 8 * options.band_dot_spacing_in * 120;
}
