// Placing what a printer stream prints: characters up to and into the right
// margin, bit-image bands and their blocks, and pages opened, filled and
// handed out.
#include "layout_state.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

using namespace stream_layout;

double Band::column_x(std::uint32_t k) const {
    return text_x + static_cast<double>(first_dot + k) * dot_column_in;
}

StreamReader::State::State(const VprinterOptions& o, PageHandler h)
    : options(o), handler(std::move(h)) {
    page_length = static_cast<std::int32_t>(std::lround(o.paper_height_in * 120));
    if (page_length < 1)
        page_length = 1;
    half_column_in = 0.5 / o.chars_per_inch;
    printable_in = o.paper_width_in - 2 * o.left_margin_in;
    y_limit = static_cast<std::int64_t>(layout_max_pages) * page_length;
}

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

// Hands out the pages before end that have not been handed out yet.
void StreamReader::State::hand_out_until(std::int64_t end) {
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
void StreamReader::State::hand_out_finished() {
    std::int64_t end = std::min(page_of(y), last_used_page + 1);
    if (!block.empty())
        end = std::min(end, page_of(block.front().y));
    hand_out_until(end);
}

void StreamReader::State::use_page(std::int64_t page) {
    if (page < static_cast<std::int64_t>(layout_max_pages) && page > last_used_page) {
        last_used_page = page;
        hand_out_finished();
    }
}

// A handed-out page's storage, emptied, for the next page to fill
// without growing its vectors from nothing again.
void StreamReader::State::keep_storage(LaidOutPage& page) {
    if (page.marks.capacity() <= spare.marks.capacity())
        return;
    page.marks.clear();
    page.bands.clear();
    page.columns.clear();
    spare = std::move(page);
}

LaidOutPage& StreamReader::State::page_at(std::int64_t number) {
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

void StreamReader::State::too_many_pages(std::size_t offset) {
    problem(TOO_MANY_PAGES, offset,
            "the stream runs past %zu pages at byte offset %zu: the rest is not rendered",
            layout_max_pages, offset);
    overflow = true;
}

void StreamReader::State::page_full(std::int64_t page, std::size_t offset) {
    problem(PAGE_FULL, offset,
            "page %lld holds more than a page can take at byte offset %zu (%zu marks or %zu "
            "bit-image columns): the rest is not rendered",
            static_cast<long long>(page + 1), offset, layout_max_page_marks,
            layout_max_page_columns);
    overflow = true;
}

// The pages that something from top down to bottom (1/120 inch) lies on;
// false past the last page.
bool StreamReader::State::pages_reached(std::int64_t top, double bottom, std::size_t offset,
                                        std::int64_t& first, std::int64_t& last) {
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

void StreamReader::State::add_mark(Mark mark, std::size_t offset) {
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
void StreamReader::State::add_blank(std::size_t offset) {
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

void StreamReader::State::line_feed() {
    if (pitch == 0)
        return;
    y = std::min(y + pitch, y_limit);
    fresh_form = y % page_length == 0;
    hand_out_finished();
}

void StreamReader::State::form_feed(std::size_t offset) {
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

void StreamReader::State::wrap(std::size_t offset) {
    problem(WRAPPED, offset,
            "text at byte offset %zu runs past the right margin: "
            "wrapped onto the next line",
            offset);
    carriage_return();
    line_feed();
}

void StreamReader::State::place_character(MarkKind kind, std::uint16_t code, int halves,
                                          std::size_t offset) {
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
void StreamReader::State::character(MarkKind kind, std::uint16_t code, int halves,
                                    std::size_t offset) {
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
void StreamReader::State::settle_held() {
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

void StreamReader::State::start_image(std::size_t offset, int count) {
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

std::size_t StreamReader::State::image_data(const std::uint8_t* bytes, std::size_t count) {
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

void StreamReader::State::end_image() {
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
void StreamReader::State::add_band() {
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

void StreamReader::State::place_band(const HeldBand& band) {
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
void StreamReader::State::place_block(std::int64_t shift) {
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
void StreamReader::State::end_block() {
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
