// Reading a printer stream into marks on pages: where each character,
// ruled-line piece and bit-image column lands. No drawing and no output
// here, so that the reader can be fuzzed alone.
//
//   vertical positions   integer 1/120 inch from the top of the first page
//                        (every line feed is a whole number of them)
//   horizontal positions inches from the first print column
//   page length          the paper height rounded to 1/120 inch
//   line too long        wrapped onto the next line (a bit image is clipped)
//   pages                at most layout_max_pages; the rest is dropped
#pragma once

#include "vprinter.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum MarkKind : std::uint8_t {
    MARK_NARROW, // one-byte character: code is the byte
    MARK_WIDE,   // two-byte character: code is lead << 8 | trail
    MARK_RULE,   // ruled-line piece: code is the trail byte after 0x86
    MARK_DOTS,   // one bit-image column: code is the byte, bit 0 at the top
};

struct Mark {
    double x;       // inches from the first print column
    std::int32_t y; // top of the line or band, 1/120 inch from the top of page 1
    std::uint16_t code;
    std::uint8_t pitch; // MARK_RULE: the line feed in force, 1/120 inch
    MarkKind kind;
};

struct PrintedPages {
    std::int32_t page_length; // 1/120 inch
    // Marks of each page; a mark that reaches over a page's end is on both.
    std::vector<std::vector<Mark>> pages;
    // One line per kind of problem: the first one's byte offset and how many
    // more there were.
    std::vector<std::string> problems;
};

constexpr std::size_t layout_max_pages = 1000;

// Width of a one-byte character and of a two-byte one, inches.
double narrow_width(const VprinterOptions& options);
double wide_width(const VprinterOptions& options);
// Height reached by a mark below its y, 1/120 inch.
double mark_extent(const Mark& mark, const VprinterOptions& options);

PrintedPages layout_stream(const std::uint8_t* stream, std::size_t length,
                           const VprinterOptions& options);
