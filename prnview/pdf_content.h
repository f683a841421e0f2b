// The pieces of PDF content the page writer and the fonts share: ruled
// lines' rectangles joined, numbers and operators written, text strings and
// dates of the document's information.
#pragma once

#include "geometry.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

// How near two edges must lie to be one.
constexpr double join_slack_in = 1e-9;

// Joins rectangles that continue one another along a row, then along a
// column; what is inked stays the same.
void join_rects(std::vector<Rect>& rects);

// The numbers are written for every glyph and path: inline.
// Numbers as the page content gives them: rounded to `decimals` places,
// without trailing zeros.
inline void put_number(std::string& out, double value, int decimals) {
    static constexpr double scales[] = {1, 10, 100, 1000, 1e4, 1e5, 1e6};
    static constexpr std::int64_t units[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
    auto scaled = static_cast<std::int64_t>(std::nearbyint(value * scales[decimals]));
    if (scaled < 0) {
        out += '-';
        scaled = -scaled;
    }
    std::int64_t whole = scaled / units[decimals], part = scaled % units[decimals];
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole > 0);
    while (n > 0)
        out += digits[--n];
    if (part == 0)
        return;
    out += '.';
    char fraction[8];
    for (int k = decimals - 1; k >= 0; --k) {
        fraction[k] = static_cast<char>('0' + part % 10);
        part /= 10;
    }
    int end = decimals;
    while (fraction[end - 1] == '0')
        --end;
    out.append(fraction, static_cast<std::size_t>(end));
}

// Lengths, positions and scales to six places; path coordinates to three.
inline void put_real(std::string& out, double value) {
    put_number(out, value, 6);
}
inline void put_coordinate(std::string& out, double value) {
    put_number(out, value, 3);
}

inline void put_integer(std::string& out, std::uint64_t value) {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (n > 0)
        out += digits[--n];
}

inline void put_hex_byte(std::string& out, unsigned byte) {
    static constexpr char hex[] = "0123456789abcdef";
    out += hex[(byte >> 4) & 15];
    out += hex[byte & 15];
}

inline void put_integer_signed(std::string& out, long value) {
    if (value < 0) {
        out += '-';
        value = -value;
    }
    put_integer(out, static_cast<std::uint64_t>(value));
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
void put_fill(std::string& out, const std::vector<Rect>& rects, const PathGrid& grid);

// The UTF-8 text as UTF-16BE code units; false when it is not UTF-8.
bool utf16_of(const std::string& utf8, std::vector<std::uint16_t>& units);

// A text string of the document's information: plain ASCII as a literal
// string, anything else as UTF-16BE.
void put_text_string(std::string& out, const std::string& text);

// An ISO 8601 date and time (2026-12-31T05:14:01Z, or with +hh:mm) as a PDF
// date; empty when it is not one.
std::string pdf_date(const std::string& iso);
