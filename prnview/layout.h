// Reading a printer stream into marks on pages: where each character,
// ruled-line piece and bit-image band lands. No drawing and no output here,
// so that the reader can be fuzzed alone.
//
// The reader is fed the stream in pieces of any size and hands out each page
// as soon as nothing more can land on it (a form feed, or line feeds past its
// end), so that it holds only the page being printed, whatever the length of
// the stream.
//
//   vertical positions   integer 1/120 inch from the top of the page (every
//                        line feed is a whole number of them)
//   horizontal positions inches from the first print column
//   page length          the paper height rounded to 1/120 inch
//   line too long        a character that would print past the right margin
//                        goes to the start of the next line, unless it and
//                        the rest of its line fit in the right margin; blanks
//                        past the margin are lost (the head cannot go
//                        further), and a bit image is clipped there
//   bit-image blocks     the bands between line-pitch changes, text and form
//                        feeds: a block that would run from its page onto the
//                        next starts the next page (unless it is longer than
//                        a page), so that hard copies are never split
//   pages                at most layout_max_pages, each holding at most
//                        layout_max_page_marks marks and
//                        layout_max_page_columns bit-image columns; past
//                        either the stream cannot be rendered whole, and
//                        neither can a stream that prints nothing for 16 MiB
#pragma once

#include "vprinter.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

enum MarkKind : std::uint8_t {
    MARK_NARROW, // one-byte character: code is the byte (a blank is 0x20)
    MARK_WIDE,   // two-byte character: code is lead << 8 | trail
    MARK_RULE,   // ruled-line piece: code is the trail byte after 0x86
};

struct Mark {
    double x; // inches from the first print column
    // Top of the line, 1/120 inch from the top of the page; below 0 for a mark
    // carried over from the page before.
    std::int32_t y;
    std::uint16_t code;
    std::uint8_t pitch; // MARK_RULE: the line feed in force, 1/120 inch
    MarkKind kind;
};

// One bit image: columns 1/160 inch apart from the carriage position at its
// start, each column one byte of 8 dots, bit 0 at the top.
struct Band {
    double text_x;          // the part of the carriage position made by characters
    std::int64_t first_dot; // bit-image columns already made on the line
    std::int32_t y;         // top of the band, as Mark::y
    std::uint32_t first;    // index of its first column in LaidOutPage::columns
    std::uint32_t count;    // columns
    double column_x(std::uint32_t k) const;
};

struct LaidOutPage {
    std::size_t number = 0; // from 0
    std::vector<Mark> marks;
    std::vector<Band> bands;
    std::vector<std::uint8_t> columns;
};

constexpr std::size_t layout_max_pages = 10000;
constexpr std::size_t layout_max_page_marks = std::size_t{1} << 16;
constexpr std::size_t layout_max_page_columns = std::size_t{1} << 21;

// Width of a one-byte character and of a two-byte one, inches.
double narrow_width(const VprinterOptions& options);
double wide_width(const VprinterOptions& options);
// Height reached by a mark below its y, 1/120 inch.
double mark_extent(const Mark& mark);
double band_extent(const VprinterOptions& options);

class StreamReader {
  public:
    // Receives each finished page, in order; false stops the reading.
    using PageHandler = std::function<bool(LaidOutPage&)>;

    StreamReader(const VprinterOptions& options, PageHandler handler);
    ~StreamReader();
    StreamReader(const StreamReader&) = delete;
    StreamReader& operator=(const StreamReader&) = delete;

    // Reads the next bytes of the stream. False once reading has stopped: the
    // handler refused a page, or the stream cannot be rendered whole.
    bool feed(const std::uint8_t* bytes, std::size_t count);
    // The end of the stream: what it left open is reported and the last pages
    // are handed out (at least one). False as for feed.
    bool finish();

    // One line per kind of problem, by the offset of its first case: that
    // offset and how many more there were.
    std::vector<std::string> problems() const;
    // The stream runs past what can be rendered (pages, or marks on a page).
    bool overflowed() const;
    std::size_t pages_handed_out() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};
