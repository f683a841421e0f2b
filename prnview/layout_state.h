// The state of a printer stream being read into pages (layout.h): the
// carriage, the pages open and what is held back. layout_pages.cpp places
// characters, bit images and pages; layout.cpp reads the stream byte by
// byte, its escape sequences and its runs of characters.
#pragma once

#include "layout.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace stream_layout {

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

// The page that a run of characters goes on, and the top and line feed of
// their line.
struct RunPage {
    std::int64_t number;
    std::int32_t top;
    std::uint8_t pitch;
    LaidOutPage* on = nullptr; // once taken into use
};

} // namespace stream_layout

struct StreamReader::State {
    VprinterOptions options;
    PageHandler handler;
    stream_layout::Tally tallies[stream_layout::PROBLEM_KINDS];

    std::int32_t page_length; // 1/120 inch
    double half_column_in;    // half a one-byte character
    double printable_in;
    std::int64_t y_limit;

    // Carriage position: half columns of characters plus bit-image columns,
    // kept as counts so that the same position always gives the same x.
    std::int64_t half_columns = 0;
    std::int64_t dot_columns = 0;
    std::int64_t y = 0; // 1/120 inch from the top of the first page
    int pitch = stream_layout::default_pitch;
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
    std::vector<stream_layout::HeldCharacter> held;
    std::int64_t held_from = 0;

    // A block of bit-image bands (those between line-pitch changes, text and
    // form feeds), held until it ends so that one that would not fit on the
    // rest of its page starts the next page instead.
    std::vector<stream_layout::HeldBand> block;
    std::size_t block_columns = 0;
    bool block_in_place = false; // longer than a page: its bands stay where they fall

    // Pages not yet handed out that hold something, in order.
    std::deque<LaidOutPage> open;
    LaidOutPage spare;          // empty, its storage kept from a page handed out
    std::int64_t next_page = 0; // the first page not yet handed out
    bool refused = false;       // the handler wants no more pages
    bool overflow = false;      // the stream runs past what can be rendered

    State(const VprinterOptions& o, PageHandler h);

    bool running() const { return !refused && !overflow; }

    double x() const {
        return static_cast<double>(half_columns) * half_column_in +
               static_cast<double>(dot_columns) * stream_layout::dot_column_in;
    }
    std::int64_t page_of(std::int64_t at) const { return at / page_length; }

    void problem(stream_layout::Problem kind, std::size_t offset, const char* format, ...)
        __attribute__((format(printf, 4, 5)));

    // Whether a character of the given number of half columns ends within
    // `room` inches of the first print column.
    bool ends_within(int halves, double room) const {
        return x() + halves * half_column_in <= room + stream_layout::slack_in;
    }
    void carriage_return() { half_columns = dot_columns = 0; }

    // Pages (layout_pages.cpp).
    void hand_out_until(std::int64_t end);
    void hand_out_finished();
    void use_page(std::int64_t page);
    void keep_storage(LaidOutPage& page);
    LaidOutPage& page_at(std::int64_t number);
    void too_many_pages(std::size_t offset);
    void page_full(std::int64_t page, std::size_t offset);
    bool pages_reached(std::int64_t top, double bottom, std::size_t offset, std::int64_t& first,
                       std::int64_t& last);
    void line_feed();
    void form_feed(std::size_t offset);

    // Characters and the right margin (layout_pages.cpp).
    void add_mark(Mark mark, std::size_t offset);
    void add_blank(std::size_t offset);
    void wrap(std::size_t offset);
    void place_character(MarkKind kind, std::uint16_t code, int halves, std::size_t offset);
    void character(MarkKind kind, std::uint16_t code, int halves, std::size_t offset);
    void settle_held();

    // Bit images and their blocks (layout_pages.cpp).
    void start_image(std::size_t offset, int count);
    std::size_t image_data(const std::uint8_t* bytes, std::size_t count);
    void end_image();
    void add_band();
    void place_band(const stream_layout::HeldBand& band);
    void place_block(std::int64_t shift);
    void end_block();

    // The stream's bytes (layout.cpp).
    std::size_t escape(const std::uint8_t* bytes, std::size_t count, bool at_end);
    LaidOutPage* run_page(stream_layout::RunPage& run);
    inline bool run_narrow(std::uint8_t c, std::size_t offset, stream_layout::RunPage& run);
    std::size_t character_run(const std::uint8_t* bytes, std::size_t count);
    std::size_t step(const std::uint8_t* bytes, std::size_t count, bool at_end);
    void advance(std::size_t used);
    void drain(bool at_end);
};
