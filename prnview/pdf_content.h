// The pieces of PDF content the page writer and the fonts share: ruled
// lines' rectangles joined, the content's buffer, numbers and operators
// written, text strings and dates of the document's information.
#pragma once

#include "geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// How near two edges must lie to be one.
constexpr double join_slack_in = 1e-9;

// Joins rectangles that continue one another along a row, then along a
// column; what is inked stays the same. Its scratch is kept from one page
// to the next.
class RectJoiner {
  public:
    void join(std::vector<Rect>& rects);

  private:
    using Lane = std::pair<double, double>; // left and right
    void order_by_column(std::vector<Rect>& rects);
    std::uint32_t lane_number(const Lane& lane);
    void rehash();

    std::vector<Rect> ordered_;
    std::vector<Lane> lanes_; // in the order first met
    std::vector<std::uint32_t> lane_of_, slots_, sorted_, rank_, starts_;
};

// Content written through a pointer into room made ahead, so that the
// loops that write a page's glyphs and paths store their bytes rather than
// grow a string a byte at a time. Its storage is kept when it is cleared.
class Content {
  public:
    // Room for n more bytes, where the next are written.
    char* room(std::size_t n) {
        if (capacity_ - size_ < n)
            grow(n);
        return data_.get() + size_;
    }
    // The bytes up to `to` (within the room) are written.
    void wrote(const char* to) { size_ = static_cast<std::size_t>(to - data_.get()); }
    template <std::size_t N> void put(const char (&text)[N]) {
        std::memcpy(room(N - 1), text, N - 1);
        size_ += N - 1;
    }
    const char* data() const { return data_.get(); }
    std::size_t size() const { return size_; }
    void clear() { size_ = 0; }

  private:
    // Out of line, so that room stays small enough to be inlined.
    [[gnu::noinline]] void grow(std::size_t n) {
        std::size_t capacity = std::max(2 * capacity_, size_ + n + 4096);
        std::unique_ptr<char[]> data(new char[capacity]);
        if (size_ > 0)
            std::memcpy(data.get(), data_.get(), size_);
        data_ = std::move(data);
        capacity_ = capacity;
    }

    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0, capacity_ = 0;
};

// The longest number the formatters write.
constexpr std::size_t number_chars = 32;

// The last `count` digits of value, written two at a time back from `end`.
// Inline, as the formatters below: written for every glyph and path.
inline void put_digits_back(char* end, std::uint64_t value, int count) {
    static constexpr char pairs[] = "00010203040506070809101112131415161718192021222324"
                                    "25262728293031323334353637383940414243444546474849"
                                    "50515253545556575859606162636465666768697071727374"
                                    "75767778798081828384858687888990919293949596979899";
    for (; count >= 2; count -= 2) {
        unsigned pair = static_cast<unsigned>(value % 100);
        value /= 100;
        end -= 2;
        end[0] = pairs[2 * pair];
        end[1] = pairs[2 * pair + 1];
    }
    if (count == 1)
        end[-1] = static_cast<char>('0' + value % 10);
}

// The digits of value at `to`; returns their end.
inline char* format_integer(char* to, std::uint64_t value) {
    int n = 1;
    std::uint64_t rest = value;
    for (; rest >= 100; rest /= 100)
        n += 2;
    if (rest >= 10)
        ++n;
    put_digits_back(to + n, value, n);
    return to + n;
}

inline char* format_integer_signed(char* to, long value) {
    if (value < 0) {
        *to++ = '-';
        return format_integer(to, 0 - static_cast<std::uint64_t>(value));
    }
    return format_integer(to, static_cast<std::uint64_t>(value));
}

// Numbers as the page content gives them: rounded to `decimals` places,
// without trailing zeros.
inline char* format_number(char* to, double value, int decimals) {
    static constexpr double scales[] = {1, 10, 100, 1000, 1e4, 1e5, 1e6};
    static constexpr std::int64_t units[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
    auto scaled = static_cast<std::int64_t>(std::nearbyint(value * scales[decimals]));
    if (scaled < 0) {
        *to++ = '-';
        scaled = -scaled;
    }
    auto whole = static_cast<std::uint64_t>(scaled / units[decimals]);
    auto part = static_cast<std::uint64_t>(scaled % units[decimals]);
    to = format_integer(to, whole);
    if (part == 0)
        return to;
    int places = decimals;
    while (part % 10 == 0) {
        part /= 10;
        --places;
    }
    *to = '.';
    put_digits_back(to + 1 + places, part, places);
    return to + 1 + places;
}

// Lengths, positions and scales to six places; path coordinates to three.
inline char* format_real(char* to, double value) {
    return format_number(to, value, 6);
}
inline char* format_coordinate(char* to, double value) {
    return format_number(to, value, 3);
}

template <std::size_t N> char* format_text(char* to, const char (&text)[N]) {
    std::memcpy(to, text, N - 1);
    return to + N - 1;
}

inline char* format_hex_byte(char* to, unsigned byte) {
    static constexpr char hex[] = "0123456789abcdef";
    to[0] = hex[(byte >> 4) & 15];
    to[1] = hex[byte & 15];
    return to + 2;
}

// The same, appended to a string.
inline void put_real(std::string& out, double value) {
    char text[number_chars];
    out.append(text, format_real(text, value));
}
inline void put_integer(std::string& out, std::uint64_t value) {
    char text[number_chars];
    out.append(text, format_integer(text, value));
}
inline void put_hex_byte(std::string& out, unsigned byte) {
    char text[2];
    out.append(text, format_hex_byte(text, byte));
}
inline void put_real(Content& out, double value) {
    out.wrote(format_real(out.room(number_chars), value));
}
inline void put_integer(Content& out, std::uint64_t value) {
    out.wrote(format_integer(out.room(number_chars), value));
}

// A reference to an object: "12 0 R".
inline void put_reference(std::string& out, std::uint32_t object) {
    put_integer(out, object);
    out += " 0 R";
}

// The grid of a path: the rectangles' units times scale_x and scale_y (plus
// shift_x across) are the grid's units; a coordinate is written as its grid
// position divided by unit_x or unit_y.
struct PathGrid {
    double scale_x, scale_y, shift_x, unit_x, unit_y;
};

// The rectangles filled: one as a rectangle, several as one path, each
// from its corner along the top, down, back and closed.
void put_fill(Content& out, const std::vector<Rect>& rects, const PathGrid& grid);

// The UTF-8 text as UTF-16BE code units; false when it is not UTF-8.
bool utf16_of(const std::string& utf8, std::vector<std::uint16_t>& units);

// A text string of the document's information: plain ASCII as a literal
// string, anything else as UTF-16BE.
void put_text_string(std::string& out, const std::string& text);

// An ISO 8601 date and time (2026-12-31T05:14:01Z, or with +hh:mm) as a PDF
// date; empty when it is not one.
std::string pdf_date(const std::string& iso);
