// prnview: small printer streams rendered to PNG pages by the real program,
// and the pixels of those pages checked where characters, ruled lines and
// bit-image dots must land; the pages of obslog's sheet and flareplot's hard
// copy against reference crops; PDF pages read back as text, fonts and
// images; the output written whole or not at all, page by page as the stream
// comes.
#include "platform/cgrom/cgrom.h"
#include "platform/printer/cups_queue.h"
#include "prnview/layout.h"
#include "support/cupsd_fixture.h"
#include "support/run_program.h"
#include "support/sample_streams.h"

#include <cairo.h>
#include <cerrno>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

// Declared by hand because POSIX names this variable without giving it a header; PipedPrnview
// hands it to posix_spawn so that the child gets the test's own environment.
extern char** environ;

namespace {

// Escape sequences are built by joining this string to the letters after it. Written in one
// literal, a hexadecimal escape takes in each hexadecimal digit that follows, so "\x1bA" or
// "\x1bD" would be read as one oversized number and not as ESC and a letter.
const std::string esc = "\x1b";
const std::string crlf = "\r\n";
const std::string horizontal = "\x86\xa2", vertical = "\x86\xa4";
const std::string top_left = "\x86\xae", top_right = "\x86\xb2";
const std::string bottom_left = "\x86\xb6", bottom_right = "\x86\xba";
const std::string left_tee = "\x86\xbe", right_tee = "\x86\xc6";

// A count of zero or less gives an empty string.
std::string repeat(const std::string& piece, int count) {
    std::string out;
    for (int k = 0; k < count; ++k)
        out += piece;
    return out;
}

// One rendered page as the tests see it: the pixels row by row without padding, so pixel (x, y) is
// at y * width + x, and the resolution that turns inches into pixels. The resolution comes from
// the caller of load_png, which does not look for one in the PNG.
struct Page {
    int width = 0;
    int height = 0;
    double dpi = 0;
    std::vector<std::uint32_t> pixels;

    // A point off the paper counts as blank, so probes and flood fills may step over the edge
    // without a check of their own. The price is that a blank result says nothing unless the point
    // lies on the page.
    bool ink_at_pixel(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return false;
        // The mask drops the top byte, which is alpha or unused in cairo's 32-bit formats. Ink
        // means pure black: a grey pixel, such as antialiasing would leave, counts as blank.
        return (pixels[static_cast<std::size_t>(y) * width + x] & 0xFFFFFF) == 0;
    }
    // The pixel under a point given in inches from the paper's top-left corner.
    bool ink(double x_in, double y_in) const {
        // floor and not a bare cast, because a cast rounds towards zero: a point just left of the
        // paper, at pixel -0.4, would become pixel 0 and read the page's first column, where floor
        // gives -1 and so blank.
        return ink_at_pixel(static_cast<int>(std::floor(x_in * dpi)),
                            static_cast<int>(std::floor(y_in * dpi)));
    }
    int ink_count() const {
        int count = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                count += ink_at_pixel(x, y);
        return count;
    }
};

bool load_png(const std::string& path, double dpi, Page& page) {
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
    // Cairo reports a missing or unreadable file through the surface's status and still returns an
    // object, which has to be destroyed on this path too. render() relies on the false result to
    // find the end of the numbered pages.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return false;
    }
    cairo_surface_flush(surface);
    page.width = cairo_image_surface_get_width(surface);
    page.height = cairo_image_surface_get_height(surface);
    page.dpi = dpi;
    // Cairo may pad its rows, so the stride in bytes can be more than 4 * width. The copy finds
    // each source row by the stride and stores the rows close together, as Page indexes them.
    int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    page.pixels.resize(static_cast<std::size_t>(page.width) * page.height);
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x)
            page.pixels[static_cast<std::size_t>(y) * page.width + x] =
                reinterpret_cast<const std::uint32_t*>(data + y * stride)[x];
    cairo_surface_destroy(surface);
    return true;
}

// What one run of prnview left behind. When the run fails, pages is empty or short, so tests look
// at run.status and at the number of pages before they index into pages.
struct Rendered {
    ProgramRun run;
    std::vector<Page> pages;
};

// Runs prnview on the stream with PNG output at the given resolution.
Rendered render(const std::string& stream, double dpi, std::vector<std::string> options) {
    // The folder goes with everything in it when render() returns. That is why the PNG pages are
    // loaded into memory here and no paths are handed out.
    TempDir dir;
    write_file(dir.file("in.prn"), stream);
    ProgramOptions run;
    // The resolution is passed on as a whole number while the pages keep it as a double, so
    // callers give whole values; 320.5 would render at 320 and be probed at 320.5.
    run.args = {dir.file("in.prn"), "-o", dir.file("page-%d.png"), "--dpi",
                std::to_string(static_cast<int>(dpi))};
    // The caller's options go last, after the names, which also makes each rendering test depend
    // on options being accepted behind the input's name.
    run.args.insert(run.args.end(), options.begin(), options.end());
    Rendered out;
    out.run = run_program("prnview", run);
    // Pages are numbered from 1 and loading stops at the first number without a readable file, so
    // the length of the list is the page count that tests compare. A gap in the numbering would
    // hide the pages after it.
    for (int number = 1;; ++number) {
        Page page;
        if (!load_png(dir.file("page-" + std::to_string(number) + ".png"), dpi, page))
            break;
        out.pages.push_back(std::move(page));
    }
    return out;
}

// ---------------------------------------------------------------------------
// Ruled lines: 0.15 inch cells (1.5 characters at 10 an inch), 1/6 inch lines.

constexpr double cell = 0.15, line = 1.0 / 6, thin = 1.0 / 80;

// The fixture renders one small box before each test and leaves it in rendered; the tests then
// measure different things on the same drawing: arms, joins, thickness and closure.
class PrnviewRuledLines : public ::testing::Test {
  protected:
    // At 320 pixels an inch a cell of 0.15 inch is 48 pixels and a stroke of 1/80 inch is 4, both
    // whole numbers, so strokes can be measured exactly. A line of 1/6 inch is 53 1/3 pixels,
    // which is why places are given in inches.
    static constexpr double dpi = 320;
    // Corner pieces around one blank cell, one line each:
    //   TL H H TR / V (3 spaces) V / BL H H BR
    void SetUp() override {
        // All three lines are equally wide, or the right side would not join: four pieces make 4 x
        // 0.15 = 0.6 inch, and a vertical, three blanks and a vertical make 0.15 + 0.3 + 0.15 =
        // 0.6 inch.
        std::string box = top_left + repeat(horizontal, 2) + top_right + crlf + vertical + "   " +
                          vertical + crlf + bottom_left + repeat(horizontal, 2) + bottom_right +
                          crlf;
        // Without a margin the first cell starts at the paper's corner, so the centre of column n
        // is (n + 0.5) * cell with nothing to add. The small paper keeps the page at 640 by 320
        // pixels.
        rendered = render(box, dpi, {"--margin", "0", "--paper", "2x1"});
        // A fatal failure in SetUp makes the framework pass over the test body, so page() is not
        // reached with an empty list of pages.
        ASSERT_EQ(rendered.run.status, 0) << rendered.run.err;
        ASSERT_EQ(rendered.pages.size(), 1u);
    }
    const Page& page() const { return rendered.pages[0]; }
    Rendered rendered;
};

TEST_F(PrnviewRuledLines, TopLeftCornerHasArmsRightAndDownOnly) {
    // Pieces are drawn through the centre of their cell, here (0.075, 0.0833) inch. A stroke
    // reaches 1/160 inch to either side of it, so a point one whole stroke away, 1/80 inch, lies
    // clear of the corner's outer edge while still close to it.
    double cx = cell / 2, cy = line / 2;
    EXPECT_TRUE(page().ink(cx, cy));
    EXPECT_TRUE(page().ink(cx + 0.05, cy)) << "right arm";
    EXPECT_TRUE(page().ink(cx, cy + 0.05)) << "down arm";
    EXPECT_FALSE(page().ink(cx - 0.03, cy)) << "no left arm";
    EXPECT_FALSE(page().ink(cx, cy - 0.03)) << "no up arm";
    // The corner is square: its outer edge reaches no further than the strokes.
    EXPECT_FALSE(page().ink(cx - thin, cy));
    EXPECT_FALSE(page().ink(cx, cy - thin));
}

TEST_F(PrnviewRuledLines, CornerJoinsTheLineToItsRightAndTheLineBelow) {
    // Both walks go in steps of one pixel, so a gap of a single pixel at a cell or line boundary
    // is met. The first ends at x = 0.375, the centre of the second horizontal piece; the second
    // ends at y = 2.5 lines, the centre of the bottom-left corner.
    double cy = line / 2, cx = cell / 2;
    // Across the boundary to the horizontal piece, and through it.
    for (double x = cx; x < 2 * cell + cx; x += 1 / dpi)
        ASSERT_TRUE(page().ink(x, cy)) << "gap at x=" << x;
    // Down the boundary into the vertical piece of the next line and on into
    // the bottom-left corner.
    for (double y = cy; y < 2 * line + line / 2; y += 1 / dpi)
        ASSERT_TRUE(page().ink(cx, y)) << "gap at y=" << y;
}

TEST_F(PrnviewRuledLines, StrokesAreAnEightiethOfAnInchThick) {
    // Gives the longest unbroken run of ink along one pixel row (across) or one pixel column. A
    // run is reset at each blank pixel, so two separate strokes on the same row are measured one
    // by one and not added up.
    auto run_length = [&](bool across, double fixed) {
        int best = 0, run = 0;
        int limit = across ? page().width : page().height;
        for (int k = 0; k < limit; ++k) {
            int f = static_cast<int>(std::floor(fixed * dpi));
            bool ink = across ? page().ink_at_pixel(k, f) : page().ink_at_pixel(f, k);
            run = ink ? run + 1 : 0;
            best = std::max(best, run);
        }
        return best;
    };
    // Across the middle line: the two vertical lines, each 1/80 inch.
    EXPECT_EQ(run_length(true, line * 1.5), static_cast<int>(thin * dpi));
    // Down through the middle of the horizontal pieces: the top and bottom lines.
    EXPECT_EQ(run_length(false, cell * 1.5), static_cast<int>(thin * dpi));
}

// A flood fill over ink shows that the whole outline is joined, which probes at single points
// cannot. Neighbours are taken in four directions only, so strokes that touch just at a diagonal
// do not count as joined.
TEST_F(PrnviewRuledLines, BoxIsClosedAndItsInsideEmpty) {
    // Flood the ink from the top-left corner: every corner is reached.
    const Page& p = page();
    // One flag for each pixel, set when the pixel is put on the list, not when it is taken off.
    // Each pixel is therefore queued at most once and the loop ends.
    std::vector<char> seen(p.pixels.size(), 0);
    std::vector<std::pair<int, int>> todo;
    auto push = [&](int x, int y) {
        // The ink test comes first because it is false outside the page; the index into seen is
        // computed only for coordinates that exist.
        if (p.ink_at_pixel(x, y) && !seen[static_cast<std::size_t>(y) * p.width + x]) {
            seen[static_cast<std::size_t>(y) * p.width + x] = 1;
            todo.emplace_back(x, y);
        }
    };
    auto pixel = [&](double in) { return static_cast<int>(std::floor(in * dpi)); };
    push(pixel(cell / 2), pixel(line / 2));
    while (!todo.empty()) {
        auto [x, y] = todo.back();
        todo.pop_back();
        push(x + 1, y);
        push(x - 1, y);
        push(x, y + 1);
        push(x, y - 1);
    }
    auto reached = [&](double x, double y) {
        // The four cells have their centres at 0.5, 1.5, 2.5 and 3.5 cells, the three lines at
        // 0.5, 1.5 and 2.5 lines, so 3.5 and 2.5 name the corner opposite to where the flood
        // began.
        return seen[static_cast<std::size_t>(pixel(y)) * p.width + pixel(x)] != 0;
    };
    EXPECT_TRUE(reached(3.5 * cell, line / 2)) << "top-right corner";
    EXPECT_TRUE(reached(cell / 2, 2.5 * line)) << "bottom-left corner";
    EXPECT_TRUE(reached(3.5 * cell, 2.5 * line)) << "bottom-right corner";
    EXPECT_FALSE(p.ink(2 * cell, 1.5 * line)) << "inside of the box";
    EXPECT_FALSE(p.ink(3.5 * cell + 0.03, line / 2)) << "right of the top-right corner";
    EXPECT_FALSE(p.ink(3.5 * cell, 2.5 * line + 0.03)) << "below the bottom-right corner";
}

// The observation sheet's kinds of line: 46 ruled-line codes, or 2 codes and
// 66 characters, or 6 codes and 60 characters, all 69 characters long, so the
// right edge of every line lies on one vertical.
TEST(PrnviewRuledSheet, BordersHeadingAndRowsCloseOnTheRight) {
    // The left indent of five one-byte characters is 0.5 inch, the offset in the positions probed
    // below.
    std::string five = "     ";
    // A row holds six verticals and 35 + 7 + 6 + 6 + 6 = 60 blanks, that is 6 x 1.5 + 60 = 69
    // characters. The rules above and below hold 46 pieces, 46 x 1.5 = 69, and the heading 2 x 1.5
    // + 66 = 69. Changing one of these strings means keeping that sum.
    std::string row = crlf + five + vertical + std::string(35, ' ') + vertical +
                      std::string(7, ' ') + vertical + std::string(6, ' ') + vertical +
                      std::string(6, ' ') + vertical + std::string(6, ' ') + vertical;
    std::string sheet = five + top_left + repeat(horizontal, 44) + top_right + crlf + five +
                        vertical + "  no.     time      wave     exp.     wedge" +
                        std::string(23, ' ') + vertical + crlf + five + left_tee +
                        repeat(horizontal, 44) + right_tee + row + row + crlf + five + bottom_left +
                        repeat(horizontal, 44) + bottom_right + crlf;
    // The sheet is 5 + 69 = 74 characters or 7.4 inches wide, so it fits on 8.5 inches without
    // wrapping, and its six lines take one inch of the two.
    Rendered r = render(sheet, 160, {"--margin", "0", "--paper", "8.5x2"});
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    ASSERT_EQ(r.pages.size(), 1u);
    const Page& p = r.pages[0];
    // Five characters in, then a vertical line and 66 characters.
    double left = 0.5 + cell / 2, right = 0.5 + cell + 6.6 + cell / 2;
    // The sheet has six lines, numbered 0 to 5. The walk goes from the centre of the top rule to
    // the centre of the bottom one in steps of one pixel, so both edges must be unbroken over each
    // line boundary.
    for (double y = line / 2; y <= 5 * line + line / 2; y += 1 / 160.0) {
        ASSERT_TRUE(p.ink(left, y)) << "left edge, y=" << y;
        ASSERT_TRUE(p.ink(right, y)) << "right edge, y=" << y;
    }
    EXPECT_FALSE(p.ink(right + 0.05, line / 2));
    EXPECT_FALSE(p.ink(right + 0.05, 5 * line + line / 2));
    // Inner verticals of a row stop short of the separator: no crossing pieces.
    double inner = 0.5 + cell + 3.5 + cell / 2;
    EXPECT_TRUE(p.ink(inner, 3 * line + line / 2));
    EXPECT_FALSE(p.ink(inner, 2 * line + line / 2 + 0.03));
}

// ---------------------------------------------------------------------------
// PrnviewCharacters: one-byte glyphs in 1/10 inch cells, two-byte ones in 0.15 inch
// cells, glyph dots 0.15/16 inch, the glyph 1/120 inch below the line's top.

constexpr double glyph_dot = 0.15 / 16;

// Compares the page with the glyph of code drawn in the cell at (cell_x, line_y).
void expect_glyph(const Page& page, std::uint16_t code, double cell_x, double cell_width,
                  double line_y) {
    // The glyph is fetched from the same character source by code, so the check compares where and
    // how prnview draws the dots, not what the character looks like.
    Glyph glyph{};
    ASSERT_TRUE(cgrom_glyph(code, &glyph));
    // A glyph is centred in its cell. One 8 dots wide takes 0.075 inch and leaves 0.0125 inch on
    // each side of a 0.1 inch cell; one 16 dots wide takes 0.15 inch and fills its cell exactly.
    double left = cell_x + (cell_width - glyph.width * glyph_dot) / 2;
    double top = line_y + 1.0 / 120;
    int dots = 0;
    for (int row = 0; row < 16; ++row) {
        for (int column = 0; column < glyph.width; ++column) {
            // Narrow glyphs hold one byte a row, wide ones two, with the leftmost dot in the
            // highest bit. For a wide glyph, row 3 and column 9 are found in rows[7], bit 6.
            bool set = glyph.width == 8
                           ? (glyph.rows[row] >> (7 - column)) & 1
                           : (glyph.rows[2 * row + column / 8] >> (7 - column % 8)) & 1;
            dots += set;
            // Each dot is sampled at its centre, away from rounding at its edges; at 320 pixels an
            // inch a dot is 3 pixels wide. Blank dots are compared as well, so stray ink within
            // the glyph fails too.
            EXPECT_EQ(page.ink(left + (column + 0.5) * glyph_dot, top + (row + 0.5) * glyph_dot),
                      set)
                << "code " << code << " row " << row << " column " << column;
        }
    }
    // A blank glyph would match a blank page at all its dots, so this line keeps the comparison
    // from passing on nothing.
    EXPECT_GT(dots, 0) << "the font has no glyph for code " << code;
}

// Ink inside [x0, x1) x [y0, y1), inches.
int ink_in(const Page& page, double x0, double y0, double x1, double y1) {
    // The lower bounds are rounded up and the upper ones are exclusive, so a pixel on a shared
    // edge belongs to one of two neighbouring boxes and counts from adjoining boxes can be added
    // or compared with ink_count().
    int count = 0;
    for (int y = static_cast<int>(std::ceil(y0 * page.dpi)); y < y1 * page.dpi; ++y)
        for (int x = static_cast<int>(std::ceil(x0 * page.dpi)); x < x1 * page.dpi; ++x)
            count += page.ink_at_pixel(x, y);
    return count;
}

TEST(PrnviewCharacters, OneByteGlyphSitsInItsCellAtTheDefaultMargin) {
    Rendered r = render("   A", 320, {"--paper", "2x1"});
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    ASSERT_EQ(r.pages.size(), 1u);
    double cell_x = 0.25 + 0.3; // the margin, three characters
    expect_glyph(r.pages[0], 'A', cell_x, 0.1, 0);
    // The ink of the cell must equal the ink of the whole page. This catches marks that
    // expect_glyph cannot see, since that looks at the dots of one glyph only.
    EXPECT_EQ(ink_in(r.pages[0], cell_x, 0, cell_x + 0.1, line), r.pages[0].ink_count())
        << "ink outside the cell";
}

// Cells run 0 to 0.1, 0.1 to 0.25 and 0.25 to 0.35 inch, so a wrong width for the middle character
// shows in the place of "B". The stream is written as two literals because "B" is a hexadecimal
// digit and would otherwise be taken into the escape before it.
TEST(PrnviewCharacters, TwoByteGlyphIsOneAndAHalfCharactersWide) {
    // "A", then a two-byte character, then "B" after it.
    Rendered r = render("A\x88\x9f"
                        "B",
                        320, {"--margin", "0", "--paper", "2x1"});
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    ASSERT_EQ(r.pages.size(), 1u);
    expect_glyph(r.pages[0], cgrom_sjis_to_jis(0x88, 0x9f), 0.1, 0.15, 0);
    expect_glyph(r.pages[0], 'B', 0.25, 0.1, 0);
}

// One setting of the line pitch and the place where the next line must then begin.
struct LinePitchCase {
    const char* name;
    std::string before; // sent before the line feed that precedes "A"
    double line_top;    // inches
};

// GoogleTest finds this overload by the type's namespace and uses it to name the case in its
// messages, instead of dumping the bytes of the struct.
void PrintTo(const LinePitchCase& c, std::ostream* os) {
    *os << c.name;
}

class PrnviewLinePitch : public ::testing::TestWithParam<LinePitchCase> {};

TEST_P(PrnviewLinePitch, NextLineStartsWhereTheLineFeedSays) {
    // The line feed under test is sent after the codes in before, so the pitch in force at that
    // moment decides where "A" stands. The paper is two inches high to leave room for the larger
    // pitches.
    Rendered r = render(GetParam().before + "\r\nA", 320, {"--margin", "0", "--paper", "2x2"});
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    ASSERT_EQ(r.pages.size(), 1u);
    expect_glyph(r.pages[0], 'A', 0, 0.1, GetParam().line_top);
}

// ESC T takes its two digits in 1/120 inch. In the last case the first line feed still moves by
// the default 20/120 and the second by 10/120, so "A" starts at 30/120 inch: a new pitch holds for
// later feeds and does not move what came before. Case names may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrnviewLinePitch,
    ::testing::Values(LinePitchCase{"sixth_by_default", "", 1.0 / 6},
                      LinePitchCase{"esc_t30", esc + "T30", 30.0 / 120},
                      LinePitchCase{"esc_t16", esc + "T16", 16.0 / 120},
                      LinePitchCase{"esc_a_restores", esc + "T99" + esc + "A", 1.0 / 6},
                      LinePitchCase{"esc_d_and_m_change_nothing", esc + "D" + esc + "M", 1.0 / 6},
                      LinePitchCase{"two_line_feeds", "\r\n" + esc + "T10",
                                    20.0 / 120 + 10.0 / 120}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PrnviewCharacters, LongLineWrapsOntoTheNextLine) {
    // 20 characters fill a 2-inch line; the 21st starts the next one.
    Rendered r = render(std::string(20, ' ') + "A", 320, {"--margin", "0", "--paper", "2x1"});
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    ASSERT_EQ(r.pages.size(), 1u);
    // The offset in the note below counts bytes from 0, so the 21st character is byte 20. With no
    // margin there is no room beyond the line's end, and the character has to go to the next line.
    expect_glyph(r.pages[0], 'A', 0, 0.1, line);
    EXPECT_NE(r.run.err.find("byte offset 20 runs past the right margin: wrapped"),
              std::string::npos)
        << r.run.err;
}

// ---------------------------------------------------------------------------
// Bit images: columns 1/160 inch apart, dots 1/60 inch apart, bit 0 on top.

TEST(PrnviewBitImage, EachColumnHasItsBitsTopDown) {
    // The values pick out the order of the bits: 0x01 must give the top dot alone, 0x80 the
    // eighth, 0x55 the first, third, fifth and seventh, 0xFF all and 0x00 none. A reversed byte
    // would show in the first two.
    const std::uint8_t columns[] = {0x01, 0x80, 0x55, 0xFF, 0x00};
    std::string stream = esc + "S0005" + std::string(columns, columns + 5);
    // At 480 pixels an inch a column is 3 pixels and a dot 8, both whole, so the exact count at
    // the end is possible.
    Rendered r = render(stream, 480, {"--margin", "0", "--paper", "1x1"});
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    ASSERT_EQ(r.pages.size(), 1u);
    // The loops go one column and one dot past the image; those places must be blank, which shows
    // that the image ends where its count and its eight bits say.
    for (int column = 0; column < 6; ++column)
        for (int dot = 0; dot < 9; ++dot) {
            bool set = column < 5 && dot < 8 && ((columns[column] >> dot) & 1);
            EXPECT_EQ(r.pages[0].ink((column + 0.5) / 160, (dot + 0.5) / 60), set)
                << "column " << column << " dot " << dot;
        }
    // Each dot is exactly one column wide and the band 8/60 inch tall: 0xFF
    // is 3 pixels by 64 at 480 an inch.
    EXPECT_EQ(ink_in(r.pages[0], 3.0 / 160, 0, 4.0 / 160, 1), 3 * 64);
}

TEST(PrnviewBitImage, BandDotSpacingIsAnOption) {
    std::string stream = esc + "S0001" + "\x80";
    // The highest bit alone is set, so its dot lies between 7/80 and 8/80 inch and the probes half
    // a dot pitch further on either side must be blank. With the default spacing that dot would
    // begin at 7/60 inch, lower than all three probes' dot.
    Rendered r = render(stream, 480, {"--margin", "0", "--paper", "1x1", "--band-dots", "80"});
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    ASSERT_EQ(r.pages.size(), 1u);
    EXPECT_TRUE(r.pages[0].ink(0.5 / 160, 7.5 / 80));
    EXPECT_FALSE(r.pages[0].ink(0.5 / 160, 6.5 / 80));
    EXPECT_FALSE(r.pages[0].ink(0.5 / 160, 8.5 / 80));
}

// The stream a hard copy of the screen sends: planes ORed, byte column 79
// first, rows top to bottom, bit 7 the leftmost pixel of its byte.
std::string hard_copy_stream(const std::vector<std::pair<int, int>>& pixels) {
    // The screen is 640 by 400 pixels, eight to a byte, 80 bytes a row. It is built in full first
    // because the stream walks it by byte columns while the pixels come in any order.
    std::vector<std::uint8_t> screen(80 * 400, 0);
    // Pixels are ORed in, so a pixel named twice does no harm. Pixel (639, 0) sets bit 0 of byte
    // 79: the first band, first column, top dot, so it lands at dot (0, 0). In general (x, y)
    // lands at dot column y and dot row 639 - x.
    for (auto [x, y] : pixels)
        screen[static_cast<std::size_t>(y) * 80 + x / 8] |=
            static_cast<std::uint8_t>(0x80 >> (x % 8));
    // The pitch of 16/120 inch equals the height of a band, 8 dots of 1/60 inch, so a line feed
    // after each band brings the next one up against it.
    std::string stream = esc + "T16" + esc + "D";
    // Each band is 6 bytes of escape and count, 400 columns and 2 bytes of line end, 408 in all.
    // Eighty of them with 6 bytes before and 4 after make 32650, the size the tests expect.
    for (int c = 79; c >= 0; --c) {
        stream += esc + "S0400";
        for (int y = 0; y < 400; ++y)
            stream += static_cast<char>(screen[static_cast<std::size_t>(y) * 80 + c]);
        stream += crlf;
    }
    // The default line pitch is set again at the end. Text or another copy that follows the
    // picture starts from 1/6 inch lines and not from the band's pitch.
    return stream + esc + "A" + esc + "M";
}

// A corner pixel alone cannot tell a turn from a flip, so the third mark lies off both axes: (5,
// 2) belongs at column 2, row 639 - 5 = 634. The picture is 400/160 = 2.5 inches wide and 640/60 =
// 10 2/3 high and so fits on the 3 by 11 inch paper.
TEST(PrnviewHardCopy, ScreenIsTurnedAQuarterTurnCounterClockwise) {
    // Three pixels: the top-right corner, the bottom-left corner and one near
    // the top-left corner that tells a turn from a mirror image.
    std::vector<std::pair<int, int>> marked = {{639, 0}, {0, 399}, {5, 2}};
    std::string stream = hard_copy_stream(marked);
    ASSERT_EQ(stream.size(), 32650u);
    Rendered r = render(stream, 480, {"--margin", "0", "--paper", "3x11"});
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    ASSERT_EQ(r.pages.size(), 1u);
    const Page& p = r.pages[0];
    // Screen pixel (x, y) lands at dot column y, dot row 639 - x.
    auto at = [&](int column, int row) { return p.ink((column + 0.5) / 160, (row + 0.5) / 60); };
    EXPECT_TRUE(at(0, 0)) << "(639, 0) at the page's top-left";
    EXPECT_TRUE(at(399, 639)) << "(0, 399) at the picture's bottom-right";
    EXPECT_TRUE(at(2, 634)) << "(5, 2) near the bottom-left";
    EXPECT_FALSE(at(2, 5)) << "mirrored top to bottom";
    EXPECT_FALSE(at(397, 634)) << "mirrored left to right";
    EXPECT_FALSE(at(634, 2)) << "turned clockwise";
    // Each screen pixel is one dot of 1/160 by 1/60 inch: 3 by 8 pixels at 480 an inch.
    EXPECT_EQ(p.ink_count(), 3 * 3 * 8);
}

TEST(PrnviewHardCopy, BandsTouchWithoutGapsOrOverlap) {
    // A full screen row becomes a full dot column down the whole picture.
    std::vector<std::pair<int, int>> row;
    for (int x = 0; x < 640; ++x)
        row.emplace_back(x, 200);
    // At 120 pixels an inch a dot is 2 pixels high, so the rows add up without rounding: a gap
    // between two bands lowers the sum and an overlap makes the column end early.
    Rendered r = render(hard_copy_stream(row), 120, {"--margin", "0", "--paper", "3x11"});
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    ASSERT_EQ(r.pages.size(), 1u);
    const Page& p = r.pages[0];
    // Screen row 200 is dot column 200, which covers pixels 150 to 150.75 across; its centre at
    // 150.375 gives pixel column 150.
    int column = static_cast<int>(200.5 / 160 * 120);
    int rows = 0;
    for (int y = 0; y < p.height; ++y)
        rows += p.ink_at_pixel(column, y);
    // 640 dots of 1/60 inch: 10 2/3 inches, 1280 pixels at 120 an inch.
    EXPECT_EQ(rows, 1280);
    EXPECT_TRUE(p.ink_at_pixel(column, 0));
    EXPECT_TRUE(p.ink_at_pixel(column, 1279));
    EXPECT_FALSE(p.ink_at_pixel(column, 1280));
}

// ---------------------------------------------------------------------------
// PrnviewPages.

TEST(PrnviewPages, FormFeedStartsANewPageAtItsTopLeft) {
    // The carriage return before the form feed has already put the position back to the left, so
    // "B" belongs at the very corner of the second page.
    Rendered r = render("   A\r\n\fB", 320, {"--margin", "0", "--paper", "2x2"});
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    ASSERT_EQ(r.pages.size(), 2u);
    expect_glyph(r.pages[0], 'A', 0.3, 0.1, 0);
    expect_glyph(r.pages[1], 'B', 0, 0.1, 0);
}

// A stream and the number of pages it must give; only the count matters here, not what is on the
// pages.
struct PageCountCase {
    const char* name;
    std::string stream;
    std::size_t pages;
};

void PrintTo(const PageCountCase& c, std::ostream* os) {
    *os << c.name;
}

// Each line carries a visible character, so a page reached by these lines has something on it.
std::string lines(int count) {
    return repeat("x\r\n", count);
}

class PrnviewPageCount : public ::testing::TestWithParam<PageCountCase> {};

TEST_P(PrnviewPageCount, Counts) {
    // Ten pixels an inch keeps the images tiny, since they are only counted. Eleven inches of
    // paper hold 66 lines of 1/6 inch, the number the cases turn on.
    Rendered r = render(GetParam().stream, 10, {"--paper", "2x11"});
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    EXPECT_EQ(r.pages.size(), GetParam().pages);
}

// A position past the page's end makes no page by itself; the next thing printed there does. So 66
// lines and a form feed are one page and 67 lines are two. A form feed on an untouched page does
// give a blank page, except at the end of the stream. In the case of lost blanks, 15 characters
// fill the 1.5 inches between the margins, and bare line feeds keep the position there.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrnviewPageCount,
    ::testing::Values(PageCountCase{"empty_stream_one_blank_page", "", 1},
                      PageCountCase{"text", "A", 1}, PageCountCase{"text_then_form_feed", "A\f", 1},
                      PageCountCase{"blank_page_between", "A\f\f", 2},
                      PageCountCase{"sixty_six_lines_fill_a_page", lines(66) + "\f", 1},
                      PageCountCase{"sixty_six_lines_and_more", lines(66) + "\fA", 2},
                      PageCountCase{"sixty_seven_lines", lines(67) + "\f", 2},
                      PageCountCase{"line_feeds_past_the_end_alone", "A" + repeat("\r\n", 70), 1},
                      // Blanks past the margin, lost, print nothing on the next page.
                      PageCountCase{"lost_blanks_past_the_end_alone",
                                    std::string(15, 'A') + repeat("\n", 70) + "  ", 1},
                      PageCountCase{"three_pages", "A\fB\fC", 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PrnviewPages, PdfHasOnePagePerFormFeedOfPaperSize) {
    TempDir dir;
    write_file(dir.file("in.prn"), "A\fB\fC");
    ProgramOptions options;
    options.args = {dir.file("in.prn"), "-o", dir.file("out.pdf")};
    ProgramRun run = run_program("prnview", options);
    ASSERT_EQ(run.status, 0) << run.err;
    std::string pdf = read_file(dir.file("out.pdf"));
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // file begins with the text and does not scan the rest. The same idiom is used for the other
    // prefixes in these tests.
    ASSERT_EQ(pdf.rfind("%PDF-", 0), 0u);
    std::string command = "pdfinfo '" + dir.file("out.pdf") + "' 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string info;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe))
        info += buffer;
    // A shell that finds no pdfinfo ends with a failing status and its message is in info. The
    // checks on the exit status and the PDF header have been made by then, so only the reading
    // back is skipped.
    if (pclose(pipe) != 0)
        GTEST_SKIP() << "pdfinfo is not at hand: " << info;
    EXPECT_NE(info.find("Pages:           3"), std::string::npos) << info;
    // PDF sizes are in points of 1/72 inch: 8.5 x 72 = 612 and 11 x 72 = 792, the paper used when
    // none is named.
    EXPECT_NE(info.find("612 x 792 pts"), std::string::npos) << info;
}

// The number goes before the extension and is added only when there is more than one page; then
// the name as given is not used at all, and standard error tells how many pages there are.
TEST(PrnviewPages, PngNameWithoutNumberTakesTheOnlyPageOrNumbersSeveral) {
    TempDir dir;
    write_file(dir.file("one.prn"), "A");
    write_file(dir.file("two.prn"), "A\fB");
    ProgramOptions options;
    options.args = {dir.file("one.prn"), "-o", dir.file("one.png"), "--dpi", "10"};
    ASSERT_EQ(run_program("prnview", options).status, 0);
    EXPECT_TRUE(file_exists(dir.file("one.png")));
    options.args = {dir.file("two.prn"), "-o", dir.file("two.png"), "--dpi", "10"};
    ProgramRun run = run_program("prnview", options);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(file_exists(dir.file("two-1.png")));
    EXPECT_TRUE(file_exists(dir.file("two-2.png")));
    EXPECT_FALSE(file_exists(dir.file("two.png")));
    EXPECT_NE(run.err.find("2 pages"), std::string::npos) << run.err;
}

// ---------------------------------------------------------------------------
// PrnviewMalformed streams: a clear line on standard error, once for each kind of
// problem, the rest of the stream still printed, status 0.

struct MalformedCase {
    // A damaged stream and the beginning, or the whole, of the note it must bring on standard
    // error.
    const char* name;
    std::string stream;
    std::string message;
};

void PrintTo(const MalformedCase& c, std::ostream* os) {
    *os << c.name;
}

class PrnviewMalformed : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(PrnviewMalformed, IsReportedOnceAndSkipped) {
    // "Z" after the bad part shows the rest still prints.
    Rendered r = render(GetParam().stream, 20, {"--paper", "3x2"});
    // Damage in the stream does not make the run fail: what can be printed is printed and the
    // status stays 0.
    EXPECT_EQ(r.run.status, 0) << r.run.err;
    ASSERT_GE(r.pages.size(), 1u);
    EXPECT_NE(r.run.err.find("prnview: " + GetParam().message), std::string::npos) << r.run.err;
    // Each note is one line, so counting line ends checks two things at once: that repeated
    // problems of one kind are gathered in one note and that a bad part does not set off a second
    // kind.
    std::size_t lines_out = 0;
    for (char c : r.run.err)
        lines_out += c == '\n';
    EXPECT_EQ(lines_out, 1u) << r.run.err;
}

// On 3 inch paper with the default margins of a quarter inch, 2.5 inches are left, or 400 columns
// of 1/160 inch. One column more is the least that has to be clipped.
const std::string full_image = std::string(401, '\x01');

// Offsets count from 0 and point at the first byte of the bad sequence, not at the byte where it
// breaks off: in "AB" and a lone escape that is byte 2. The line that is too long holds 40
// characters where 25 fit, so the note names byte 25, the first one past the margin.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrnviewMalformed,
    ::testing::Values(
        MalformedCase{"escape_at_the_end", "AB" + esc,
                      "escape sequence at byte offset 2 is cut off by the end of the stream"},
        MalformedCase{"line_pitch_cut_off", "A" + esc + "T1",
                      "escape sequence ESC \"T\" at byte offset 1 is cut off"},
        MalformedCase{"line_pitch_not_digits", esc + "Tx5Z",
                      "escape sequence ESC \"T\" at byte offset 0 wants 2 decimal digits: skipped"},
        MalformedCase{"bit_image_count_cut_off", esc + "S04",
                      "escape sequence ESC \"S\" at byte offset 0 is cut off"},
        MalformedCase{"bit_image_count_not_digits", esc + "S04a0Z",
                      "escape sequence ESC \"S\" at byte offset 0 wants 4 decimal digits"},
        MalformedCase{"bit_image_short", "Z" + esc + "S0400" + std::string(10, '\x01'),
                      "bit image at byte offset 1 announces 400 bytes but 10 follow: printed what "
                      "there is"},
        MalformedCase{"bit_image_huge_and_empty", esc + "S9999",
                      "bit image at byte offset 0 announces 9999 bytes but 0 follow"},
        MalformedCase{"unknown_escape_twice", "Z" + esc + "Q" + esc + "QZ",
                      "unknown escape sequence ESC \"Q\" at byte offset 1: skipped (and 1 more "
                      "like it)"},
        MalformedCase{"unknown_escape_unprintable", esc + "\x01Z",
                      "unknown escape sequence ESC 0x01 at byte offset 0: skipped"},
        MalformedCase{"lone_lead_byte_at_the_end", "Z\x88",
                      "first byte 0x88 of a two-byte character at byte offset 1 ends the stream"},
        MalformedCase{"lead_byte_without_trail", "\x88\rZ",
                      "first byte 0x88 of a two-byte character at byte offset 0 is followed by "
                      "0x0D: skipped"},
        MalformedCase{"no_character", "Z\xff", "byte 0xFF at byte offset 1 is no character"},
        MalformedCase{"control_byte", "\x07Z", "control byte 0x07 at byte offset 0 ignored"},
        MalformedCase{"line_too_long", std::string(40, 'Z'),
                      "text at byte offset 25 runs past the right margin: wrapped onto the next "
                      "line"},
        MalformedCase{"bit_image_past_the_margin", esc + "S0401" + full_image,
                      "bit image at byte offset 0 runs past the right margin: clipped"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The command line.

struct CommandCase {
    // One command line with the status and the standard error it must give.
    const char* name;
    std::vector<std::string> args; // IN is in.prn, OUT names are in the temp directory
    int status;
    std::string err;    // a piece of standard error
    bool whole = false; // or all of it
};

const std::string try_help = "Try 'prnview --help' for more information.\n";

void PrintTo(const CommandCase& c, std::ostream* os) {
    *os << c.name;
}

class PrnviewCommandLine : public ::testing::TestWithParam<CommandCase> {};

// The program runs inside the temporary folder, so the cases can use plain relative names and
// their messages hold no path that changes from run to run.
TEST_P(PrnviewCommandLine, AnswersWithItsStatus) {
    TempDir dir;
    write_file(dir.file("in.prn"), "A");
    ProgramOptions options;
    options.directory = dir.path();
    options.args = GetParam().args;
    ProgramRun run = run_program("prnview", options);
    EXPECT_EQ(run.status, GetParam().status) << run.err;
    // Without whole, err is only searched for, and an empty err is found in any text. Such a case
    // checks the status alone; "abbreviations" sets whole with an empty err to demand silence.
    if (GetParam().whole)
        EXPECT_EQ(run.err, GetParam().err);
    else
        EXPECT_NE(run.err.find(GetParam().err), std::string::npos) << run.err;
    // Status 2 is kept for a command line that is refused, and each of those must point to the
    // help. A run that starts and then fails, as on a missing input, ends with 1 and has no such
    // line.
    if (GetParam().status == 2) {
        EXPECT_NE(run.err.find("Try 'prnview --help' for more information.\n"), std::string::npos)
            << run.err;
    }
}

// Long options may be shortened to any beginning that fits one option alone, and take their value
// as the next word or after an equals sign. The messages on options follow the wording of GNU
// getopt.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrnviewCommandLine,
    ::testing::Values(
        CommandCase{"pdf", {"in.prn", "-o", "out.pdf"}, 0, ""},
        CommandCase{"options_after_the_names", {"in.prn", "-o", "out.png", "--dpi=20"}, 0, ""},
        CommandCase{"no_output", {"in.prn"}, 2, "no output named"},
        CommandCase{"no_input", {"-o", "out.pdf"}, 2, "prnview: no input named\n" + try_help, true},
        CommandCase{"two_inputs", {"in.prn", "in.prn", "-o", "out.pdf"}, 2, "one input only"},
        CommandCase{"unknown_kind", {"in.prn", "-o", "out.txt"}, 2, "must end in .pdf or .png"},
        CommandCase{"unknown_option",
                    {"--frobnicate", "in.prn", "-o", "out.pdf"},
                    2,
                    "prnview: unrecognized option '--frobnicate'\n" + try_help,
                    true},
        CommandCase{"option_without_value",
                    {"in.prn", "-o", "out.pdf", "--cpi"},
                    2,
                    "prnview: option '--cpi' requires an argument\n" + try_help,
                    true},
        CommandCase{"short_option_without_value",
                    {"in.prn", "-o"},
                    2,
                    "prnview: option requires an argument -- 'o'\n" + try_help,
                    true},
        CommandCase{"invalid_short_option",
                    {"-x", "in.prn"},
                    2,
                    "prnview: invalid option -- 'x'\n" + try_help,
                    true},
        CommandCase{"abbreviations",
                    {"in.prn", "--out", "a.pdf", "--form", "pdf", "--pap", "a4"},
                    0,
                    "",
                    true},
        CommandCase{"abbreviation_with_equals", {"in.prn", "--out=a.png", "--dp=20"}, 0, "", true},
        CommandCase{"bad_number",
                    {"in.prn", "-o", "out.pdf", "--cpi", "ten"},
                    2,
                    "--cpi wants a number, not \"ten\""},
        CommandCase{"bad_paper",
                    {"in.prn", "-o", "out.pdf", "--paper", "11"},
                    2,
                    "--paper wants WIDTHxHEIGHT"},
        CommandCase{"paper_out_of_range",
                    {"in.prn", "-o", "out.pdf", "--paper", "0x11"},
                    2,
                    "the paper must be 1 to 100 inches"},
        CommandCase{"margin_too_wide",
                    {"in.prn", "-o", "out.pdf", "--margin", "5"},
                    2,
                    "the margin must be"},
        CommandCase{"band_dots_zero",
                    {"in.prn", "-o", "out.pdf", "--band-dots", "0"},
                    2,
                    "band dot spacing"},
        CommandCase{"png_too_large",
                    {"in.prn", "-o", "out.png", "--dpi", "2400"},
                    2,
                    "PNG pages that large cannot be made"},
        CommandCase{"input_missing",
                    {"missing.prn", "-o", "out.pdf"},
                    1,
                    "prnview: cannot read missing.prn: No such file or directory"},
        CommandCase{"output_unwritable",
                    {"in.prn", "-o", "no/such/dir/out.pdf"},
                    1,
                    "prnview: cannot write in no/such/dir/: No such file or directory"},
        CommandCase{"png_unwritable",
                    {"in.prn", "-o", "no/such/dir/out-%d.png"},
                    1,
                    "prnview: cannot write in no/such/dir/: No such file or directory"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PrnviewCommandLine, ReadsStandardInput) {
    TempDir dir;
    ProgramOptions options;
    options.args = {"-", "-o", dir.file("out.pdf")};
    options.input = "A\fB";
    // A "-" in the place of the input's name stands for standard input, and options may follow it.
    ProgramRun run = run_program("prnview", options);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(file_exists(dir.file("out.pdf")));
}

TEST(PrnviewCommandLine, HelpAndVersion) {
    ProgramOptions options;
    options.args = {"--help"};
    ProgramRun help = run_program("prnview", options);
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--band-dots N"), std::string::npos);
    options.args = {"--version"};
    ProgramRun version = run_program("prnview", options);
    EXPECT_EQ(version.status, 0);
    // The version text is compared as a whole, since its first line holds the program's name and
    // version in the form that GNU programs use. STATION_VERSION is a string literal, joined to
    // its neighbours at compile time.
    EXPECT_EQ(version.out, "prnview " STATION_VERSION "\n"
                           "Copyright (C) 2026 The station programs authors.\n"
                           "License MIT: <https://opensource.org/licenses/MIT>.\n"
                           "This is free software: you are free to change and redistribute it.\n"
                           "There is NO WARRANTY, to the extent permitted by law.\n");
}

// ---------------------------------------------------------------------------
// Streams the station's programs print, and tools that read PDF files back.

// Standard output of a shell command; false when it cannot be run or fails.
bool command_output(const std::string& command, std::string& out) {
    // Standard error is joined to standard output, so a failing command leaves its message in out
    // for the test to show. A warning from a command that succeeds ends up in out as well.
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return false;
    out.clear();
    char buffer[4096];
    std::size_t got;
    // Read in blocks with their length and not line by line, so zero bytes and a missing last line
    // end come through unchanged.
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, got);
    return pclose(pipe) == 0;
}

// Tells whether the PDF tools can be run at all, by asking two of them for their version. Tests
// call it first and skip, so that a machine without them does not count as a failure of prnview.
bool poppler_at_hand() {
    std::string out;
    return command_output("pdftotext -v", out) && command_output("pdfinfo -v", out);
}

// obslog's sheet of a day: the sample day (samples/b) or a frame file that
// make_frames writes with that many frames.
std::string obslog_sheet(int frames = -1) {
    TempDir dir;
    ProgramOptions o;
    // The printer is directed to a file in the temporary folder, and the sheet is read back from
    // it after the program has ended, before the folder is removed on return.
    o.env = {{"PC98_CONSOLE", "sjis"}, {"PC98_PRINTER", "file:" + dir.file("sheet.prn")}};
    // A negative count, the default, takes the sample folder as drive B and answers the first
    // question with an empty line. Otherwise a frame file of the wanted length is made and its
    // folder is drive A, named in the first answer. The day 890715 is the one in both files'
    // names.
    if (frames < 0) {
        o.env.emplace_back("PC98_DRIVE_B", source_path("samples/b"));
        o.input = "\n890715\ny\n";
    } else {
        ProgramOptions make;
        make.args = {dir.file("ip890715.dat"), std::to_string(frames)};
        EXPECT_EQ(run_program("make_frames", make).status, 0);
        o.env.emplace_back("PC98_DRIVE_A", dir.path());
        o.input = "a:\n890715\ny\n";
    }
    ProgramRun run = run_program("obslog", o);
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot stand in
    // a function that returns a string. After a failure the caller still goes on with whatever the
    // printer file held.
    EXPECT_EQ(run.status, 0) << run.err;
    return read_file(dir.file("sheet.prn"));
}

const std::string& sample_sheet() {
    // The sheet is made at the first call and kept for the rest of the process, since many tests
    // want it and each making of it runs a program.
    static const std::string sheet = obslog_sheet();
    return sheet;
}

// A hard copy of a screen with a textured pattern and a diagonal.
std::string pattern_hard_copy() {
    std::vector<std::pair<int, int>> pixels;
    // The pattern is dense and has no symmetry to hide a shift. On the diagonal, screen pixel (639
    // - y, y) lands at dot column y and dot row y, so on paper it runs down from the picture's
    // top-left corner.
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 640; ++x)
            if ((x * 7 + y * 3) % 13 < 4 || x == 639 - y)
                pixels.emplace_back(x, y);
    return hard_copy_stream(pixels);
}

// The stream renders to PDF; the PDF's path in dir.
std::string render_pdf(const TempDir& dir, const std::string& stream,
                       std::vector<std::string> options = {}) {
    // The folder belongs to the caller and must outlive the use of the path that is returned. A
    // second call with the same folder replaces both files.
    write_file(dir.file("in.prn"), stream);
    ProgramOptions run;
    run.args = {dir.file("in.prn"), "-o", dir.file("out.pdf")};
    run.args.insert(run.args.end(), options.begin(), options.end());
    ProgramRun done = run_program("prnview", run);
    EXPECT_EQ(done.status, 0) << done.err;
    return dir.file("out.pdf");
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    // getline drops the line end, and a text that ends with one gives no empty element after it;
    // empty text gives no lines at all. The counts of lines in the tests rest on this.
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// Runs of blanks as one space, none at either end.
std::string squeezed(const std::string& text) {
    std::string out;
    for (char c : text) {
        // A form feed counts as a blank because pdftotext puts one at the end of each page, where
        // it would otherwise stick to the first line of the next. The blank written is a space
        // whichever kind was read, so " a \t b " becomes "a b".
        bool blank = c == ' ' || c == '\t' || c == '\f';
        if (blank && (out.empty() || out.back() == ' '))
            continue;
        out += blank ? ' ' : c;
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// The rows of the sample day's frames as the sheet prints them, blanks
// squeezed: number, time, wave, exposure.
std::vector<std::string> sample_frame_rows() {
    // The expected rows are worked out from the data file itself, independently of obslog, so they
    // check the sheet's text as well as prnview's rendering of it.
    std::string file = read_file(source_path("samples/b/IPD/IP890715.DAT"));
    std::vector<std::string> rows;
    // A text field has a fixed width and ends early at a zero byte. When there is none, find gives
    // npos and the whole width is kept.
    auto text = [&](std::size_t at, std::size_t width) {
        std::string t = file.substr(at, width);
        return t.substr(0, t.find('\0'));
    };
    // A record is 24 bytes: the number in 2, the time in 9, the wave in 6 and the exposure in 7.
    // The condition leaves out an incomplete record at the end of the file.
    for (std::size_t at = 0; at + 24 <= file.size(); at += 24) {
        // The number is stored low byte first: bytes 0x01 0x00 give 1, and 0x00 0x01 give 256. The
        // casts to unsigned char keep a byte of 0x80 or more from turning negative and spoiling
        // the sum of the two.
        int number = static_cast<unsigned char>(file[at]) | static_cast<unsigned char>(file[at + 1])
                                                                << 8;
        rows.push_back(squeezed(std::to_string(number) + " " + text(at + 2, 9) + " " +
                                text(at + 11, 6) + " " + text(at + 17, 7)));
    }
    return rows;
}

// ---------------------------------------------------------------------------
// PrnviewText: the characters of a PDF are text that tools read back.

struct TextReading {
    const char* name;
    const char* option; // of pdftotext
};

void PrintTo(const TextReading& c, std::ostream* os) {
    *os << c.name;
}

class PrnviewText : public ::testing::TestWithParam<TextReading> {};

// pdftotext -layout reads the page as it stands and -raw in the order the
// text is written, line by line; each gives every frame's row as one line.
TEST_P(PrnviewText, SheetRowsReadBackInOrder) {
    if (!poppler_at_hand())
        GTEST_SKIP() << "pdftotext is not at hand";
    TempDir dir;
    std::string pdf = render_pdf(dir, sample_sheet());
    std::string text;
    ASSERT_TRUE(
        command_output(std::string("pdftotext ") + GetParam().option + " '" + pdf + "' -", text))
        << text;
    // Blank lines are left out and runs of blanks squeezed, because the -layout reading pads with
    // spaces and empty lines to keep the look of the page. After that both readings must give the
    // same list.
    std::vector<std::string> lines;
    for (const std::string& line : split_lines(text))
        if (!squeezed(line).empty())
            lines.push_back(squeezed(line));
    // The ruled lines do not appear in the list: they are drawn as lines and leave no characters.
    // The heading comes again after 40 rows because a page holds 40 frames, and the 50 frames of
    // the sample day run onto a second page.
    std::vector<std::string> expected = {"890715 observer:", "disk no.: F2: 60.0 F3: 1.5",
                                         "film : kodak-2415", "no. time wave exp. wedge"};
    std::vector<std::string> rows = sample_frame_rows();
    // The size is checked before rows.begin() + 40 is formed below, which needs at least 40 rows.
    // The first row, spelled out, shows that the records were taken apart rightly.
    ASSERT_EQ(rows.size(), 50u);
    ASSERT_EQ(rows[0], "1 09:02:14 Ha 1/125");
    expected.insert(expected.end(), rows.begin(), rows.begin() + 40);
    for (const char* line : {"890715 observer:", "disk no.: F2: 60.0 F3: 1.5", "film : kodak-2415",
                             "no. time wave exp. wedge"})
        expected.push_back(line);
    expected.insert(expected.end(), rows.begin() + 40, rows.end());
    expected.push_back("Ha: 13 5303A: 13 D3: 11 6374A: 12 total: 49");
    EXPECT_EQ(lines, expected) << text;
}

INSTANTIATE_TEST_SUITE_P(Readings, PrnviewText,
                         ::testing::Values(TextReading{"layout", "-layout"},
                                           TextReading{"raw", "-raw"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A short stream and the UTF-8 text that a reader of the PDF must get from it.
struct CharacterCase {
    const char* name;
    std::string stream;
    std::string text; // UTF-8
};

void PrintTo(const CharacterCase& c, std::ostream* os) {
    *os << c.name;
}

class PrnviewCharacterText : public ::testing::TestWithParam<CharacterCase> {};

TEST_P(PrnviewCharacterText, IsTheConsolesText) {
    if (!poppler_at_hand())
        GTEST_SKIP() << "pdftotext is not at hand";
    TempDir dir;
    std::string pdf = render_pdf(dir, GetParam().stream);
    std::string text;
    ASSERT_TRUE(command_output("pdftotext -raw '" + pdf + "' -", text)) << text;
    // Only the first line is compared. When nothing was read back, at(0) throws and the case fails
    // with that, instead of reading past an empty list.
    EXPECT_EQ(squeezed(split_lines(text).at(0)), GetParam().text) << text;
}

// Two-byte codes are given as Shift JIS and expected as UTF-8: 0x88 0x9F comes back as the three
// bytes of U+4E9C, and the one byte 0xB1 as U+FF71, the half-width form. In the case of ruled
// pieces the stream is cut into two literals so that "B" is not read as part of the hexadecimal
// escape.
INSTANTIATE_TEST_SUITE_P(
    Codes, PrnviewCharacterText,
    ::testing::Values(CharacterCase{"ascii", "Ha: 13 total", "Ha: 13 total"},
                      CharacterCase{"kanji", "\x88\x9f\x88\xa0", "\xe4\xba\x9c\xe5\x94\x96"},
                      CharacterCase{"half_width_katakana", "\xb1\xb2", "\xef\xbd\xb1\xef\xbd\xb2"},
                      CharacterCase{"row_13_roman_two", "\x87\x55", "\xe2\x85\xa1"},
                      // Code page 932 reads 0x5C as the backslash, which Japanese fonts draw
                      // as the yen sign that the glyph shows.
                      CharacterCase{"yen_sign_byte", "A\\B", "A\\B"},
                      // Characters printed back over a line after a carriage return are
                      // read in their order along it.
                      CharacterCase{"printed_back_after_a_return", "  B\rA", "A B"},
                      // Ruled-line pieces are lines, not text: only the characters remain.
                      CharacterCase{"ruled_pieces_are_lines",
                                    "A\x86\xa4"
                                    "B",
                                    "A B"},
                      // The machine's ruled-line row beyond the pieces drawn as lines is
                      // printed with its glyphs and read as box-drawing characters.
                      CharacterCase{"ruled_row_glyph", "\x86\xd0", "\xe2\x94\xae"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// PrnviewPdf: what the PDF file holds.

TEST(PrnviewPdf, SheetHasOneEmbeddedFontWithAUnicodeMap) {
    if (!poppler_at_hand())
        GTEST_SKIP() << "poppler's tools are not at hand";
    TempDir dir;
    std::string pdf = render_pdf(dir, sample_sheet());
    std::string fonts;
    ASSERT_TRUE(command_output("pdffonts '" + pdf + "'", fonts)) << fonts;
    std::vector<std::string> lines = split_lines(fonts);
    // A heading, a rule, one font: Type 3, embedded, with its Unicode map.
    ASSERT_EQ(lines.size(), 3u) << fonts;
    // The columns are taken apart at blanks, so "Type 3" arrives in two variables and the ones
    // after it keep their order. encoding and subset are read only to step over them.
    std::istringstream font(lines[2]);
    std::string name, type, number, encoding, embedded, subset, unicode;
    font >> name >> type >> number >> encoding >> embedded >> subset >> unicode;
    EXPECT_EQ(type + " " + number, "Type 3") << fonts;
    EXPECT_EQ(embedded, "yes") << fonts;
    EXPECT_EQ(unicode, "yes") << fonts;
}

// A font holds 256 glyphs: those used after go into the next one, and a
// line that goes from one font to the other and back reads back whole.
TEST(PrnviewPdf, GlyphsPastAFontsLastGoIntoTheNext) {
    if (!poppler_at_hand())
        GTEST_SKIP() << "poppler's tools are not at hand";
    // "A", the 376 kanji of lead bytes 0x89 and 0x8A, 50 a line, then "A", a
    // kanji not used before, "A".
    std::string stream = "A" + crlf;
    // Trail bytes 0x40 to 0xFC without 0x7F are 188, so two lead bytes give 376 characters. With
    // "A" that is 377 different glyphs, more than the 256 of one font and less than two fonts
    // hold.
    int count = 0;
    for (int lead : {0x89, 0x8A})
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F)
                continue;
            // Fifty characters of 0.15 inch take 7.5 of the 8 inches between the margins, so no
            // line wraps and the number of lines can be foretold.
            stream += static_cast<char>(lead);
            stream += static_cast<char>(trail);
            if (++count % 50 == 0)
                stream += crlf;
        }
    stream += crlf + "A\x88\x9f" + "A";
    TempDir dir;
    std::string pdf = render_pdf(dir, stream);
    std::string fonts, text;
    ASSERT_TRUE(command_output("pdffonts '" + pdf + "'", fonts)) << fonts;
    EXPECT_EQ(split_lines(fonts).size(), 4u) << fonts; // a heading, a rule, two fonts
    ASSERT_TRUE(command_output("pdftotext -raw '" + pdf + "' -", text)) << text;
    std::vector<std::string> lines;
    for (const std::string& line : split_lines(text))
        if (!squeezed(line).empty())
            lines.push_back(squeezed(line));
    // One line of "A", eight lines for 376 characters at 50 a line, and the last line make ten. In
    // the last line "A" is in the first font and the kanji in the second, so the line changes
    // fonts twice and must still read as one piece.
    ASSERT_EQ(lines.size(), 10u) << text;
    EXPECT_EQ(lines.front(), "A") << text;
    EXPECT_EQ(lines.back(), "A\xe4\xba\x9c"
                            "A")
        << text;
}

TEST(PrnviewPdf, HardCopyIsOneImageMask) {
    if (!poppler_at_hand())
        GTEST_SKIP() << "poppler's tools are not at hand";
    // A copy printed by flareplot has the same length as one built by hard_copy_stream, which
    // shows that both have the same number of bands and columns.
    const std::string& copy = flareplot_hard_copy();
    ASSERT_EQ(copy.size(), 32650u);
    TempDir dir;
    std::string pdf = render_pdf(dir, copy);
    std::string images;
    ASSERT_TRUE(command_output("pdfimages -list '" + pdf + "'", images)) << images;
    std::vector<std::string> lines = split_lines(images);
    // A heading, a rule and one image: the 80 bands have been joined into a single picture and not
    // stored as 80 strips. "stencil" is the word of pdfimages for an image mask, which paints its
    // set dots and leaves the rest of the paper untouched.
    ASSERT_EQ(lines.size(), 3u) << images;
    std::istringstream image(lines[2]);
    std::string page, number, type, width, height, color, components, bits;
    image >> page >> number >> type >> width >> height >> color >> components >> bits;
    EXPECT_EQ(type, "stencil") << images;
    EXPECT_EQ(height, "640") << images; // 80 bands of 8 dots
    EXPECT_EQ(bits, "1") << images;
    // Nothing else is drawn: no text.
    std::string text;
    // Reading the text back and finding none shows that the control codes around the bands leave
    // no characters behind.
    ASSERT_TRUE(command_output("pdftotext '" + pdf + "' -", text));
    EXPECT_EQ(squeezed(text), "");
}

std::string pdf_info(const std::string& pdf,
                     const std::vector<std::pair<std::string, std::string>>& env = {}) {
    std::string command;
    // The variables are written before the command as shell assignments in single quotes, so a
    // value must not hold a single quote. They apply to pdfinfo alone and leave the test's own
    // environment as it is.
    for (const auto& [name, value] : env)
        command += name + "='" + value + "' ";
    std::string info;
    EXPECT_TRUE(command_output(command + "pdfinfo '" + pdf + "'", info)) << info;
    return info;
}

TEST(PrnviewPdf, InformationNamesTitleCreatorAndDate) {
    if (!poppler_at_hand())
        GTEST_SKIP() << "pdfinfo is not at hand";
    TempDir dir;
    write_file(dir.file("day.prn"), "A\fB");
    // The three cases are the ways a title comes about: from the input's file name without its
    // folder, from --title, and none at all when the stream comes from standard input.
    struct Case {
        std::vector<std::string> args;
        std::string input;
        std::string title; // empty: none
    };
    const Case cases[] = {
        {{dir.file("day.prn"), "-o", dir.file("a.pdf")}, "", "day.prn"},
        {{dir.file("day.prn"), "--title", "Sheet of 89/07/15", "-o", dir.file("a.pdf")},
         "",
         "Sheet of 89/07/15"},
        {{"-", "-o", dir.file("a.pdf")}, "A\fB", ""},
    };
    for (const Case& c : cases) {
        ProgramOptions o;
        o.args = c.args;
        o.input = c.input;
        // SOURCE_DATE_EPOCH fixes the creation date, in seconds since 1970: 618192000 is 7155
        // whole days, which leads to 4 August 1989 at midnight. pdfinfo is run with TZ set to UTC
        // because it prints dates in the local zone.
        o.env = {{"SOURCE_DATE_EPOCH", "618192000"}};
        ProgramRun run = run_program("prnview", o);
        ASSERT_EQ(run.status, 0) << run.err;
        std::string info = pdf_info(dir.file("a.pdf"), {{"TZ", "UTC"}});
        if (c.title.empty()) {
            EXPECT_EQ(info.find("Title:"), std::string::npos) << info;
        } else {
            EXPECT_NE(info.find("Title:           " + c.title + "\n"), std::string::npos) << info;
        }
        EXPECT_NE(info.find("Creator:         prnview " STATION_VERSION "\n"), std::string::npos)
            << info;
        EXPECT_NE(info.find("CreationDate:    Fri Aug  4 00:00:00 1989 UTC\n"), std::string::npos)
            << info;
        EXPECT_NE(info.find("Pages:           2\n"), std::string::npos) << info;
    }
}

// A paper name as the user types it and the size in points that must come out.
struct PaperCase {
    const char* name;
    const char* paper;
    const char* size; // as pdfinfo says it
};

void PrintTo(const PaperCase& c, std::ostream* os) {
    *os << c.name;
}

class PrnviewPaper : public ::testing::TestWithParam<PaperCase> {};

TEST_P(PrnviewPaper, NamesGiveTheirSizes) {
    if (!poppler_at_hand())
        GTEST_SKIP() << "pdfinfo is not at hand";
    TempDir dir;
    std::string pdf = render_pdf(dir, "A", {"--paper", GetParam().paper});
    std::string info = pdf_info(pdf);
    EXPECT_NE(info.find(std::string("Page size:       ") + GetParam().size), std::string::npos)
        << info;
}

// Metric sizes are converted without rounding to whole points: A4 is 210 mm wide, and 210 / 25.4 x
// 72 = 595.276. The b5 here is the Japanese one of 182 by 257 mm, giving 515.906 by 728.504. Names
// are taken in small or capital letters.
INSTANTIATE_TEST_SUITE_P(Names, PrnviewPaper,
                         ::testing::Values(PaperCase{"fanfold", "fanfold", "612 x 792 pts"},
                                           PaperCase{"letter", "letter", "612 x 792 pts"},
                                           PaperCase{"legal", "legal", "612 x 1008 pts"},
                                           PaperCase{"a4", "a4", "595.276 x 841.89 pts"},
                                           PaperCase{"a4_capitals", "A4", "595.276 x 841.89 pts"},
                                           PaperCase{"b5", "b5", "515.906 x 728.504 pts"},
                                           PaperCase{"inches", "10x11", "720 x 792 pts"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PrnviewPaper, UnknownNameIsRefused) {
    ProgramOptions o;
    // A name that is not known is treated as a bad size, so the message gives both accepted forms
    // and the list of names. A name added to the program has to be added to this text too.
    o.args = {"-", "-o", "x.pdf", "--paper", "quarto"};
    ProgramRun run = run_program("prnview", o);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("prnview: --paper wants WIDTHxHEIGHT in inches, such as 8.5x11, or a "
                           "paper's name (fanfold, letter, legal, a4, a3, b4, b5), not \"quarto\""),
              std::string::npos)
        << run.err;
}

// ---------------------------------------------------------------------------
// PrnviewReference: PNG pages keep today's pixels.

struct ReferenceCase {
    // The stream is kept as a function and not as a string, because the cases are listed before
    // any test runs; obslog is started only when a test asks for its sheet.
    const char* file; // under tests/prnview_reference
    std::function<std::string()> stream;
    std::size_t page; // from 1
};

void PrintTo(const ReferenceCase& c, std::ostream* os) {
    *os << c.file;
}

class PrnviewReference : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(PrnviewReference, CropIsUnchanged) {
    std::ifstream in(source_path(std::string("tests/prnview_reference/") + GetParam().file));
    ASSERT_TRUE(in) << GetParam().file;
    std::string line;
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<std::string> rows;
    // The reference file is plain text: empty lines and lines starting with "# " are skipped, a
    // "crop" line gives left, top, width and height in pixels, and each other line is one row of
    // pixels, "#" for ink and any other character for blank.
    while (std::getline(in, line)) {
        if (line.empty() || line.rfind("# ", 0) == 0)
            continue;
        if (line.rfind("crop ", 0) == 0)
            std::sscanf(line.c_str(), "crop %d %d %d %d", &left, &top, &width, &height);
        else
            rows.push_back(line);
    }
    // The rows must match the announced height. This also catches a file without its crop line,
    // where the height stays 0 while rows have been read.
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(height));
    // The crops were taken at 320 pixels an inch on the default paper with the default margins;
    // another resolution or paper moves all their coordinates.
    Rendered r = render(GetParam().stream(), 320, {});
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    ASSERT_GE(r.pages.size(), GetParam().page);
    const Page& page = r.pages[GetParam().page - 1];
    int differing = 0;
    std::string first;
    for (int y = 0; y < height; ++y) {
        ASSERT_EQ(rows[static_cast<std::size_t>(y)].size(), static_cast<std::size_t>(width));
        for (int x = 0; x < width; ++x) {
            bool expected = rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '#';
            // The counter is raised only for a pixel that differs, as the right side of && is not
            // evaluated otherwise. Its old value is 0 just once, so first keeps the first
            // difference in reading order and the message stays short.
            if (page.ink_at_pixel(left + x, top + y) != expected && differing++ == 0)
                first = "pixel " + std::to_string(left + x) + "," + std::to_string(top + y);
        }
    }
    EXPECT_EQ(differing, 0) << "first at " << first;
}

INSTANTIATE_TEST_SUITE_P(
    Crops, PrnviewReference,
    ::testing::Values(ReferenceCase{"sheet_top_left_corner.txt", sample_sheet, 1},
                      ReferenceCase{"sheet_left_tee.txt", sample_sheet, 1},
                      ReferenceCase{"sheet_bottom_right_corner.txt", sample_sheet, 2},
                      ReferenceCase{"sheet_glyphs.txt", sample_sheet, 1},
                      ReferenceCase{"hard_copy_columns.txt", pattern_hard_copy, 1}),
    [](const auto& info) {
        // The part of the file's name before the dot becomes the case's name, since a dot is not
        // allowed in one.
        std::string name = info.param.file;
        return name.substr(0, name.find('.'));
    });

TEST(PrnviewPng, PagesAreOneBitGrey) {
    TempDir dir;
    ProgramOptions o;
    o.args = {"-", "-o", dir.file("a.png"), "--dpi", "20"};
    o.input = "A";
    ASSERT_EQ(run_program("prnview", o).status, 0);
    std::string png = read_file(dir.file("a.png"));
    ASSERT_GT(png.size(), 26u);
    // A PNG file starts with 8 bytes of signature and a 4 byte length, so the first chunk's type
    // is at byte 12. Width and height take bytes 16 to 23, and the bit depth and colour type
    // follow at 24 and 25.
    ASSERT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(static_cast<int>(png[24]), 1) << "bit depth";
    EXPECT_EQ(static_cast<int>(png[25]), 0) << "colour type: grey";
}

// ---------------------------------------------------------------------------
// The fullest day: 32767 frames, 820 pages, and a totals line of five-digit
// numbers that is 80.5 characters long with its four trailing blanks, half a
// character more than the 8 inches between the margins hold.

const std::string& fullest_day() {
    // Kept after the first call like the sample sheet, as making 32767 frames and printing them is
    // a long job that two tests share.
    static const std::string sheet = obslog_sheet(32767);
    return sheet;
}

std::size_t count_of_form_feeds(const std::string& stream) {
    return static_cast<std::size_t>(std::count(stream.begin(), stream.end(), '\f'));
}

std::string last_page(const std::string& stream) {
    // Takes the text after the last form feed but one, up to and with the last. With a single form
    // feed the second search gives npos; npos + 1 wraps to 0 and end - npos to end + 1, so the
    // whole of that one page is returned. The stream must hold at least one form feed.
    std::size_t end = stream.rfind('\f');
    std::size_t start = stream.rfind('\f', end - 1);
    return stream.substr(start + 1, end - start);
}

TEST(PrnviewFullestDay, TotalsBoxClosesUnderItsLine) {
    const std::string& sheet = fullest_day();
    // At 40 frames a page, 32767 frames fill 819 pages and leave 7 for the last one: 819 x 40 =
    // 32760.
    ASSERT_EQ(count_of_form_feeds(sheet), 820u);
    Rendered r = render(last_page(sheet), 320, {});
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    EXPECT_EQ(r.run.err, "") << "the blanks past the margin are lost without a note";
    ASSERT_EQ(r.pages.size(), 1u);
    const Page& p = r.pages[0];
    // The page's lines: 10 above the table, the table on lines 10 to 23 with
    // its 7 frames, the totals box on lines 24 to 26.
    double left = 0.25 + 0.5 + cell / 2;
    // The left edge is followed from the box's top line to its bottom line in steps of a pixel. If
    // the trailing blanks had wrapped, a line would have slipped in between and the box would be
    // torn open.
    for (double y = 24.5 * line; y <= 26.5 * line; y += 1 / 320.0)
        ASSERT_TRUE(p.ink(left, y)) << "the totals box's left edge is open at y=" << y;
    EXPECT_TRUE(p.ink(left + 0.2, 26.5 * line)) << "its bottom line";
    EXPECT_EQ(ink_in(p, 0, 27 * line, 8.5, 11), 0) << "nothing below the box";
    EXPECT_EQ(ink_in(p, 8.25, 0, 8.5, 11), 0) << "nothing past the right margin";
}

TEST(PrnviewFullestDay, WholeSheetRendersWithoutANote) {
    const std::string& sheet = fullest_day();
    TempDir dir;
    write_file(dir.file("day.prn"), sheet);
    ProgramOptions o;
    // The default resolution and paper are used on the whole day. Empty standard error is the
    // point of the test: over 820 pages not a single note may come up.
    o.args = {dir.file("day.prn"), "-o", dir.file("day.pdf")};
    ProgramRun run = run_program("prnview", o);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    if (poppler_at_hand()) {
        EXPECT_NE(pdf_info(dir.file("day.pdf")).find("Pages:           820\n"), std::string::npos);
    }
}

TEST(PrnviewCharacters, BlanksPastTheMarginAreLostWithoutANewLine) {
    // 25 blanks on a 2-inch line, then the line's end: "A" is on the next line.
    Rendered r = render(std::string(25, ' ') + "\r\nA", 320, {"--margin", "0", "--paper", "2x1"});
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    EXPECT_EQ(r.run.err, "");
    ASSERT_EQ(r.pages.size(), 1u);
    expect_glyph(r.pages[0], 'A', 0, 0.1, line);
    // A character after them, on the same line, still starts the next one.
    r = render(std::string(25, ' ') + "B\r\nA", 320, {"--margin", "0", "--paper", "2x1"});
    // The blanks take bytes 0 to 24 and "B" is byte 25. It wraps to the second line, and the line
    // end after it puts "A" on the third: blanks may be dropped, printed characters may not.
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    expect_glyph(r.pages[0], 'B', 0, 0.1, line);
    expect_glyph(r.pages[0], 'A', 0, 0.1, 2 * line);
    EXPECT_NE(r.run.err.find("text at byte offset 25 runs past the right margin"),
              std::string::npos)
        << r.run.err;
}

// ---------------------------------------------------------------------------
// PrnviewReader: the stream fed in pieces of any size reads as it does whole.

struct ReadOutcome {
    // Each page is turned into text, so two readings can be compared with == and a difference
    // shows up readable in the failure message.
    std::vector<std::string> pages; // each page's marks and bands, spelled out
    std::vector<std::string> problems;
    bool overflowed = false;
};

ReadOutcome read_in_pieces(const std::string& stream, std::size_t piece) {
    ReadOutcome out;
    VprinterOptions options;
    // The reader calls this once for each finished page. Returning true asks for more; the page is
    // written out as text here so that nothing of it has to be kept after the call.
    StreamReader reader(options, [&](LaidOutPage& page) {
        std::ostringstream spelled;
        spelled << page.number << ':';
        for (const Mark& m : page.marks)
            spelled << ' ' << m.x << ',' << m.y << ',' << m.code << ',' << int(m.kind);
        // A band does not hold its dots itself: first and count point into the page's common list
        // of columns. Its spelling names the place of the first column, the height on the page and
        // then each column's byte.
        for (const Band& b : page.bands) {
            spelled << " band " << b.column_x(0) << ',' << b.y << ':';
            for (std::uint32_t k = 0; k < b.count; ++k)
                spelled << int(page.columns[b.first + k]) << '.';
        }
        out.pages.push_back(spelled.str());
        return true;
    });
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(stream.data());
    // The last piece is cut to what is left, so the reader gets each byte once. When feed()
    // returns false the remaining bytes are not offered.
    for (std::size_t at = 0; at < stream.size(); at += piece)
        if (!reader.feed(bytes + at, std::min(piece, stream.size() - at)))
            break;
    // Only finish() brings out the page still being laid out and the notes on a sequence cut off
    // by the end, so the problems are collected after it.
    reader.finish();
    out.problems = reader.problems();
    out.overflowed = reader.overflowed();
    return out;
}

TEST(PrnviewReader, PiecesOfAnySizeReadAsTheWholeStream) {
    // The streams hold what can be split: real pages and, in the short ones, escapes, counts,
    // image bytes and two-byte characters that are damaged or broken off by the end. A piece
    // boundary in any of them must not be taken for the end of the stream.
    const std::string streams[] = {
        sample_sheet(),
        flareplot_hard_copy(),
        "AB" + esc + "T1",
        "Z" + esc + "S0400" + std::string(10, '\x01'),
        "\x88\x9f\x88" + std::string("\r") + esc + "Tx5" + esc + "Q" + esc,
        "Z\x88",
    };
    for (const std::string& stream : streams) {
        // A piece larger than the stream gives it in one call, which is the reading that the
        // others are measured against. At size 1 a boundary falls after each byte, and at 4096
        // within a long sheet or image.
        ReadOutcome whole = read_in_pieces(stream, stream.size() + 1);
        for (std::size_t piece : {1, 2, 3, 5, 7, 4096}) {
            ReadOutcome pieces = read_in_pieces(stream, piece);
            EXPECT_EQ(pieces.pages, whole.pages) << "pieces of " << piece;
            EXPECT_EQ(pieces.problems, whole.problems) << "pieces of " << piece;
        }
    }
}

// Page numbers in the reader start at 0, unlike those in the names of PNG files. The page comes
// out during the feed() call that holds its form feed, while "B", which no form feed follows,
// waits for finish().
TEST(PrnviewReader, PageIsHandedOutAtItsFormFeed) {
    VprinterOptions options;
    std::vector<std::size_t> handed;
    StreamReader reader(options, [&](LaidOutPage& page) {
        handed.push_back(page.number);
        return true;
    });
    const std::string first = "A\r\n\f";
    reader.feed(reinterpret_cast<const std::uint8_t*>(first.data()), first.size());
    EXPECT_EQ(handed, std::vector<std::size_t>{0});
    const std::string second = "B";
    reader.feed(reinterpret_cast<const std::uint8_t*>(second.data()), second.size());
    EXPECT_EQ(handed, std::vector<std::size_t>{0});
    reader.finish();
    EXPECT_EQ(handed, (std::vector<std::size_t>{0, 1}));
}

TEST(PrnviewReader, StreamPastTheLastPageIsRenderedUpToItAndFails) {
    if (!poppler_at_hand())
        GTEST_SKIP() << "pdfinfo is not at hand";
    TempDir dir;
    // The form feeds take bytes 0 to 9999 and make 10000 pages, the limit. "Z" at byte 10000 would
    // need one page more; the PDF up to the limit is still written whole, and only the status
    // tells that something is missing.
    write_file(dir.file("in.prn"), std::string(layout_max_pages, '\f') + "Z");
    ProgramOptions o;
    o.args = {dir.file("in.prn"), "-o", dir.file("out.pdf")};
    ProgramRun run = run_program("prnview", o);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "prnview: the stream runs past 10000 pages at byte offset 10000: the rest "
                       "is not rendered\n");
    EXPECT_NE(pdf_info(dir.file("out.pdf")).find("Pages:           10000\n"), std::string::npos);
}

// ---------------------------------------------------------------------------
// prnview run with its standard input a pipe that the test writes to.

class PipedPrnview {
  public:
    explicit PipedPrnview(const std::vector<std::string>& args, const std::string& shell = "") {
        // Ignored for the whole test process, so that writing to a prnview that has already ended
        // gives an error from write(), which send() reports, and does not kill the test program.
        std::signal(SIGPIPE, SIG_IGN);
        int in[2], err[2];
        if (pipe(in) != 0 || pipe(err) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        // The child closes its copies of the test's ends. If it kept the writing end of its own
        // input open, close_input() would not bring it the end of the stream and it would wait for
        // ever.
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, err[0]);
        std::string program = program_path("prnview");
        std::vector<std::string> argv;
        if (shell.empty()) {
            argv.push_back(program);
        } else {
            // The shell's words before "exec prnview ARGS".
            argv = {"/bin/sh", "-c", shell + "; exec \"$0\" \"$@\"", program};
        }
        argv.insert(argv.end(), args.begin(), args.end());
        // The pointers lead into the strings of argv, so they are taken after the last insertion;
        // a later one could move the strings. posix_spawn wants the list ended by a null pointer.
        std::vector<char*> pointers;
        for (std::string& a : argv)
            pointers.push_back(a.data());
        pointers.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0].c_str(), &actions, nullptr, pointers.data(), environ) != 0)
            throw std::runtime_error("spawn");
        posix_spawn_file_actions_destroy(&actions);
        // The test gives up the child's ends. With err[1] still open here, error_output() would
        // wait for an end of file that cannot come.
        close(in[0]);
        close(err[1]);
        input_ = in[1];
        err_ = err[0];
    }
    ~PipedPrnview() {
        // A test that stops early leaves the child running, so it is killed and waited for here.
        // After wait() pid_ is -1 and this step is passed over, which keeps the signal from going
        // to a process that has since taken the number.
        close_input();
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            wait();
        }
        if (err_ >= 0)
            close(err_);
    }

    void send(const std::string& bytes) {
        // A pipe may take less than it is given, which is treated as a failure here and not tried
        // again; the streams sent this way are a few bytes long.
        ASSERT_EQ(write(input_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void close_input() {
        if (input_ >= 0)
            close(input_);
        // The mark makes a second call harmless. Tests close the input to end the stream, and the
        // destructor calls this again.
        input_ = -1;
    }
    void signal(int number) { kill(pid_, number); }
    // The exit status, or 128 + the signal that ended it.
    int wait() {
        int raw = 0;
        // The call is repeated when a signal to the test interrupts it. Adding 128 to the signal's
        // number follows the shell's way, so a death by a signal cannot be mistaken for a small
        // exit status.
        while (waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    }
    // Reads until the child's end is closed, so it blocks while prnview runs; tests call it after
    // wait(). The few lines of standard error fit in the pipe in the meantime.
    std::string error_output() {
        std::string out;
        char buffer[4096];
        ssize_t got;
        while ((got = read(err_, buffer, sizeof buffer)) > 0)
            out.append(buffer, static_cast<std::size_t>(got));
        return out;
    }

  private:
    pid_t pid_ = -1;
    int input_ = -1;
    int err_ = -1;
};

// Waits up to ten seconds for a file in dir whose name passes the test.
bool wait_for_file(const std::string& dir, const std::function<bool(const std::string&)>& wanted) {
    // A thousand tries with 10 milliseconds between them make the ten seconds. The folder is
    // listed anew each time, as a listing already begun need not show files made later.
    for (int k = 0; k < 1000; ++k) {
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            if (wanted(entry.path().filename().string()))
                return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    // The order of a directory listing is not defined, so the names are sorted to be comparable
    // with a fixed list. Hidden names are included, which is how a forgotten temporary would be
    // noticed.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PrnviewStreaming, EachPngPageIsWrittenWhenItsFormFeedIsRead) {
    TempDir dir;
    PipedPrnview prnview({"-", "-o", dir.file("page-%d.png"), "--dpi", "20"});
    prnview.send("A\r\n\f");
    // The input is still open at this moment, so a page that is there now was written on its form
    // feed and not at the end of the stream.
    EXPECT_TRUE(wait_for_file(dir.path(), [](const std::string& n) { return n == "page-1.png"; }));
    EXPECT_FALSE(file_exists(dir.file("page-2.png")));
    prnview.send("B");
    prnview.close_input();
    EXPECT_EQ(prnview.wait(), 0) << prnview.error_output();
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"page-1.png", "page-2.png"}));
}

TEST(PrnviewStreaming, PdfGrowsPageByPage) {
    TempDir dir;
    PipedPrnview prnview({"-", "-o", dir.file("out.pdf")});
    // The temporary file is there from the start; the page's stream goes into
    // it at the form feed, while the input is still open.
    auto temporary = [](const std::string& n) { return n.rfind(".out.pdf.", 0) == 0; };
    ASSERT_TRUE(wait_for_file(dir.path(), temporary));
    // The temporary is the one file in the folder, so its exact name, which ends in something that
    // is not known beforehand, can be taken from the listing.
    std::string path = dir.file(names_in(dir.path()).at(0));
    EXPECT_EQ(read_file(path).find("stream"), std::string::npos);
    prnview.send("A\r\n\f");
    bool grew = false;
    // The word "stream" opens each content stream of a PDF and was absent before the page was
    // sent, so its appearance shows that the page has gone to the file while more input could
    // still come.
    for (int k = 0; k < 1000 && !grew; ++k) {
        grew = read_file(path).find("stream") != std::string::npos;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(grew) << "no page in the file yet";
    prnview.close_input();
    EXPECT_EQ(prnview.wait(), 0) << prnview.error_output();
    // Once the run has succeeded only the final name is left: the temporary in the same folder has
    // taken it and nothing else remains.
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.pdf"});
}

// ---------------------------------------------------------------------------
// PrnviewOutput: written whole or not at all; a device or FIFO written
// directly and never removed; a failure is status 1 with one line.

bool is_character_device(const std::string& path) {
    struct stat st;
    // stat follows links, so a link to a device counts as the device.
    return stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

// A device that takes nothing: a node of its own in dir when the test may
// make one (so that a prnview that removes what is at its output path
// destroys nothing of the machine's), else /dev/full itself.
std::string full_device(const TempDir& dir) {
    std::string node = dir.file("full");
    if (mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0) {
        // Being able to make the node does not mean it can be opened, as on a file system mounted
        // without devices. It is therefore opened once as a trial and removed when that fails,
        // before falling back on the machine's own device.
        int fd = open(node.c_str(), O_WRONLY);
        if (fd >= 0) {
            close(fd);
            return node;
        }
        unlink(node.c_str());
    }
    return "/dev/full";
}

struct OutputCase {
    const char* name;
    // "@NAME" is NAME in the test's folder, "@FULL" a device that is full.
    std::vector<std::string> args;
    std::string shell; // run under these shell words first
    std::string err;   // all of standard error; DIR/ the folder, FULL the device
};

void PrintTo(const OutputCase& c, std::ostream* os) {
    *os << c.name;
}

class PrnviewOutput : public ::testing::TestWithParam<OutputCase> {};

void replace_all(std::string& text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a replacement that contains the pattern is
    // not replaced again. The pattern must not be empty, since an empty one is found everywhere.
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
}

TEST_P(PrnviewOutput, FailureIsOneLineAndLeavesWhatWasThere) {
    TempDir dir;
    std::string device = full_device(dir);
    write_file(dir.file("in.prn"), sample_sheet());
    // Files with the names of the outputs are put there beforehand. Each case then shows that a
    // failing run neither empties nor removes nor replaces what an earlier one left.
    write_file(dir.file("out.pdf"), "the PDF of yesterday");
    write_file(dir.file("out-1.png"), "the PNG of yesterday");
    // Listed after the device and the old files have been made, so that the later comparison fails
    // on any name added or gone, a left-over temporary included.
    std::vector<std::string> before = names_in(dir.path());
    std::vector<std::string> args;
    for (const std::string& a : GetParam().args)
        args.push_back(a == "@FULL" ? device : a[0] == '@' ? dir.file(a.substr(1)) : a);
    PipedPrnview prnview(args, GetParam().shell);
    // Standard input is closed at once, as these runs read a named file; a prnview that turned to
    // standard input would meet its end and not hang.
    prnview.close_input();
    EXPECT_EQ(prnview.wait(), 1);
    std::string expected = GetParam().err;
    replace_all(expected, "DIR/", dir.path() + "/");
    replace_all(expected, "FULL", device);
    // The whole of standard error must be this one line, with the name that the user gave and not
    // that of the temporary.
    EXPECT_EQ(prnview.error_output(), expected);
    EXPECT_EQ(names_in(dir.path()), before);
    EXPECT_EQ(read_file(dir.file("out.pdf")), "the PDF of yesterday");
    EXPECT_EQ(read_file(dir.file("out-1.png")), "the PNG of yesterday");
    EXPECT_TRUE(is_character_device(device));
}

// The shell lets no file grow past 4 kilobytes, and a write past that fails
// rather than ending the program.
const std::string small_files = "trap '' XFSZ; ulimit -f 8";

// A full device takes PDF and PNG alike through a direct write, while the two cases with a size
// limit go through a temporary next to the output. The 600 pixels an inch make the first PNG page
// larger than the limit.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrnviewOutput,
    ::testing::Values(OutputCase{"pdf_to_a_full_device",
                                 {"@in.prn", "--format", "pdf", "-o", "@FULL"},
                                 "",
                                 "prnview: cannot write to FULL: No space left on device\n"},
                      OutputCase{"png_to_a_full_device",
                                 {"@in.prn", "--format", "png", "-o", "@FULL"},
                                 "",
                                 "prnview: cannot write to FULL: No space left on device\n"},
                      OutputCase{"pdf_too_large_for_the_disk",
                                 {"@in.prn", "-o", "@out.pdf"},
                                 small_files,
                                 "prnview: cannot write to DIR/out.pdf: File too large\n"},
                      OutputCase{"png_too_large_for_the_disk",
                                 {"@in.prn", "-o", "@out-%d.png", "--dpi", "600"},
                                 small_files,
                                 "prnview: cannot write to DIR/out-1.png: File too large\n"},
                      OutputCase{"input_unreadable",
                                 {"/", "-o", "@out.pdf"},
                                 "",
                                 "prnview: cannot read /: Is a directory\n"},
                      OutputCase{"output_a_folder",
                                 {"@in.prn", "--format", "pdf", "-o", "/"},
                                 "",
                                 "prnview: / is a directory\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Reads a FIFO while prnview writes to it; a prnview that never opens it
// does not leave the reader waiting.
// The reader of a FIFO, there before prnview opens it (prnview refuses a
// FIFO that no process reads): its end is opened at once, and what comes is
// read in a thread until the writers are gone.
class FifoReader {
  public:
    explicit FifoReader(const std::string& path)
        : path_(path), fd_(open(path.c_str(), O_RDONLY | O_NONBLOCK)), thread_([this] {
              // A FIFO that no writer has opened yet polls as nothing to
              // read (not as ended), so the first writer is waited for.
              char buffer[4096];
              // poll waits without a time limit until bytes or the end arrive. A read of 0 then
              // means that all writers have gone, while EAGAIN only means that nothing is there
              // yet, so the loop goes on.
              for (;;) {
                  pollfd p{fd_, POLLIN, 0};
                  if (poll(&p, 1, -1) < 0 && errno != EINTR)
                      break;
                  ssize_t got = read(fd_, buffer, sizeof buffer);
                  if (got > 0)
                      received_.append(buffer, static_cast<std::size_t>(got));
                  else if (got == 0 || errno != EAGAIN)
                      break;
              }
              done_ = true;
          }) {}
    ~FifoReader() {
        // A test that stops before received() leaves the thread running, and destroying a joinable
        // thread ends the program. Calling received() here ends and joins it first; the descriptor
        // is closed afterwards because the thread reads from it.
        if (thread_.joinable())
            received();
        close(fd_);
    }
    std::string received() {
        while (!done_) {
            // Opening and closing the writing end makes the FIFO one that has had a writer, so a
            // reader still waiting for the first one sees the end. The call is repeated until the
            // thread is done, and O_NONBLOCK keeps it from blocking here.
            int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // After the join the thread no longer touches received_, so it can be returned without a
        // lock. The thread can be joined once, so received() is called at most once.
        thread_.join();
        return received_;
    }

  private:
    std::string path_;
    int fd_;
    std::string received_;
    std::atomic<bool> done_{false};
    // Declared last because members are built in the order of declaration: the thread starts at
    // once and uses fd_, received_ and done_, which must exist by then.
    std::thread thread_;
};

TEST(PrnviewOutput, FifoIsWrittenDirectlyAndStays) {
    TempDir dir;
    std::string fifo = dir.file("pages.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The reader stands ready before prnview is started, since both sides are needed for the FIFO
    // to be opened for writing.
    FifoReader reader(fifo);
    write_file(dir.file("in.prn"), "A\fB");
    ProgramOptions o;
    o.args = {dir.file("in.prn"), "--format", "pdf", "-o", fifo};
    ProgramRun run = run_program("prnview", o);
    // Taken before the checks, so the thread is ended and all bytes are in hand whatever the
    // status was.
    std::string received = reader.received();
    EXPECT_EQ(run.status, 0) << run.err;
    // The beginning and the end marker of a PDF show that the whole file went through the pipe,
    // and the listing below that no temporary was made beside it.
    EXPECT_EQ(received.rfind("%PDF-", 0), 0u);
    EXPECT_NE(received.find("%%EOF"), std::string::npos);
    struct stat st;
    ASSERT_EQ(stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"in.prn", "pages.fifo"}));
}

TEST(PrnviewOutput, DeviceTakesEveryPngPageInTurn) {
    TempDir dir;
    std::string fifo = dir.file("pages.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    FifoReader reader(fifo);
    write_file(dir.file("in.prn"), "A\fB");
    ProgramOptions o;
    o.args = {dir.file("in.prn"), "--format", "png", "--dpi", "20", "-o", fifo};
    ProgramRun run = run_program("prnview", o);
    std::string received = reader.received();
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string signature = "\x89PNG\r\n\x1a\n";
    EXPECT_EQ(received.rfind(signature, 0), 0u);
    // The search starts at byte 1 so that it passes over the signature at the start and finds only
    // that of a second image. A FIFO has one name, so the pages follow each other in it and no
    // number is added.
    EXPECT_NE(received.find(signature, 1), std::string::npos) << "a second PNG";
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"in.prn", "pages.fifo"}));
}

class PrnviewSignal : public ::testing::TestWithParam<int> {};

// A signal while the stream still comes: the temporary goes, the file that
// was there stays, and prnview ends by the signal.
TEST_P(PrnviewSignal, RemovesTheTemporaryAndEndsByIt) {
    TempDir dir;
    write_file(dir.file("out.pdf"), "the PDF of yesterday");
    PipedPrnview prnview({"-", "-o", dir.file("out.pdf")});
    prnview.send("A\r\n\f");
    // The signal is sent only when the temporary is seen, since a signal before that would leave
    // nothing to clean up and prove nothing. The input stays open, so prnview cannot have finished
    // by itself.
    ASSERT_TRUE(wait_for_file(dir.path(),
                              [](const std::string& n) { return n.rfind(".out.pdf.", 0) == 0; }));
    prnview.signal(GetParam());
    // The result must be a death by the signal and not an exit with a status, so that a calling
    // shell learns the true cause. That means the clean-up has to be followed by the signal's
    // default action.
    EXPECT_EQ(prnview.wait(), 128 + GetParam());
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.pdf"});
    EXPECT_EQ(read_file(dir.file("out.pdf")), "the PDF of yesterday");
}

// sigabbrev_np gives the name without its first three letters, such as "INT", which makes the case
// names readable.
INSTANTIATE_TEST_SUITE_P(Signals, PrnviewSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// ---------------------------------------------------------------------------
// GNU conventions on the command line.

TEST(PrnviewGnu, HelpBeginsWithUsage) {
    ProgramOptions o;
    o.args = {"--help"};
    ProgramRun run = run_program("prnview", o);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.rfind("Usage: prnview [OPTION]... IN -o OUT.pdf\n", 0), 0u) << run.out;
}

// The printer device runs "prnview --format KIND -o PATH -" with the stream
// on standard input.
TEST(PrnviewGnu, PrinterDevicesCommandLine) {
    TempDir dir;
    for (const char* kind : {"pdf", "png"}) {
        ProgramOptions o;
        std::string out = dir.file(std::string("printed.") + kind);
        // The kind is given by --format, and "-" stands last, after all options. The sheet has two
        // pages, so the PNG run puts numbers into the name it was given while the PDF keeps it.
        o.args = {"--format", kind, "-o", out, "-"};
        o.input = sample_sheet();
        ProgramRun run = run_program("prnview", o);
        EXPECT_EQ(run.status, 0) << run.err;
        if (std::string(kind) == "pdf") {
            EXPECT_TRUE(file_exists(out));
        } else {
            EXPECT_TRUE(file_exists(dir.file("printed-1.png")));
            EXPECT_TRUE(file_exists(dir.file("printed-2.png")));
        }
    }
}

// ---------------------------------------------------------------------------
// Hard copies one after another: each on a page of its own, whole.

// Three copies, with nothing between them, as flareplot prints them.
std::string three_hard_copies() {
    // No form feed stands between the copies. One copy is 10 2/3 inches high, and the third of an
    // inch left on an 11 inch page cannot hold the next, so prnview itself has to start a new page
    // for it.
    std::string copy = pattern_hard_copy();
    return copy + copy + copy;
}

TEST(PrnviewHardCopies, EachStandsWholeOnAPageOfItsOwn) {
    Rendered r = render(three_hard_copies(), 20, {});
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    ASSERT_EQ(r.pages.size(), 3u);
    Rendered one = render(pattern_hard_copy(), 20, {});
    ASSERT_EQ(one.pages.size(), 1u);
    // Each page must equal, pixel for pixel, that of a copy printed alone. A band left behind on
    // the page before, or a shift by part of a line, would show at once.
    for (const Page& page : r.pages)
        EXPECT_TRUE(page.pixels == one.pages[0].pixels) << "a copy split or moved on its page";
}

// Expects the PDF to have three pages, each with one image width x 640.
void expect_three_whole_copies(const std::string& pdf, int width) {
    std::string list;
    ASSERT_TRUE(command_output("pdfimages -list '" + pdf + "'", list)) << list;
    std::vector<std::string> rows = split_lines(list);
    // A heading, a rule and three images make five rows, so the image of page n stands in row n +
    // 1, counted from 0. More rows would mean that a copy was split into several images.
    ASSERT_EQ(rows.size(), 5u) << list;
    for (int page = 1; page <= 3; ++page) {
        std::istringstream row(rows[static_cast<std::size_t>(page) + 1]);
        int on_page = 0, number = 0, columns = 0, height = 0;
        std::string type;
        row >> on_page >> number >> type >> columns >> height;
        EXPECT_EQ(on_page, page) << list;
        EXPECT_EQ(columns, width) << list;
        EXPECT_EQ(height, 640) << "the copy on page " << page << " is not whole\n" << list;
    }
}

TEST(PrnviewHardCopies, PdfHasAPageAndOneWholeImageForEachCopy) {
    if (!poppler_at_hand())
        GTEST_SKIP() << "poppler's tools are not at hand";
    TempDir dir;
    expect_three_whole_copies(render_pdf(dir, three_hard_copies(), {"--paper", "letter"}), 400);
}

// Three runs of flareplot's graph, each copied, printed to pdf:.
TEST(PrnviewHardCopies, ThreeFlareplotCopiesMakeThreeWholePages) {
    if (!poppler_at_hand())
        GTEST_SKIP() << "poppler's tools are not at hand";
    TempDir dir;
    ProgramOptions o = sample_day_options(dir, "pdf:" + dir.file("copies.pdf"));
    // The answers of one run are used three times. The "Y" after the first two leads into another
    // run and the "N" after the third ends the program.
    std::string run = "09:30:00\n12:30:00\n180\n1NY";
    o.input = "07/15/89\n" + run + "Y" + run + "Y" + run + "N";
    ProgramRun done = run_program("flareplot", o);
    ASSERT_EQ(done.status, 0) << done.err;
    expect_three_whole_copies(dir.file("copies.pdf"), 382);
}

TEST(PrnviewHardCopies, TextAboveACopyStaysOnItsPage) {
    // A line of text, then a copy that still fits below it: one page.
    Rendered r = render("A\r\n" + pattern_hard_copy(), 20, {});
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    EXPECT_EQ(r.pages.size(), 1u);
    // Three lines (1/2 inch) and 10 2/3 inches of copy do not fit on 11
    // inches: the copy starts the next page, the text stays.
    r = render("A\r\n\r\n\r\n" + pattern_hard_copy(), 20, {});
    ASSERT_EQ(r.pages.size(), 2u);
    // The first page keeps its letter within the first line and has no ink from 0.35 inch down, so
    // not even the first band of the copy was printed there before the page was changed.
    EXPECT_GT(ink_in(r.pages[0], 0, 0, 8.5, 0.3), 0);
    EXPECT_EQ(ink_in(r.pages[0], 0, 0.35, 8.5, 11), 0);
    Rendered one = render(pattern_hard_copy(), 20, {});
    EXPECT_TRUE(r.pages[1].pixels == one.pages[0].pixels);
}

// ---------------------------------------------------------------------------
// A sheet whose totals line runs half a character past the right margin on
// the page's last lines (200,000 frames): the rest of it prints in the
// margin, and the box closes on that page.

std::string sheet_with_big_totals() {
    // Forty frames fill exactly one page, which puts the totals on its last lines. The counts are
    // then replaced in the finished stream, as a day with 200000 frames cannot be made by
    // obslog_sheet: the fullest one holds 32767.
    std::string sheet = obslog_sheet(40);
    std::size_t from = sheet.find("Ha: ");
    // The search for the four blanks before the line end starts at the totals, so the box and
    // those blanks are kept and only the text between is exchanged.
    std::size_t to = sheet.find("    \r\n", from);
    EXPECT_NE(to, std::string::npos);
    return sheet.substr(0, from) +
           "Ha: 50000     5303A: 50000     D3: 50000     6374A: 50000   total: 200000" +
           sheet.substr(to);
}

TEST(PrnviewSheet, TotalsPastTheMarginOnTheLastLinesKeepTheirPage) {
    std::string sheet = sheet_with_big_totals();
    ASSERT_EQ(count_of_form_feeds(sheet), 1u);
    Rendered r = render(sheet, 320, {});
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    // One page is the heart of this test: wrapping the last digits would add a line and push the
    // bottom of the box onto a page of its own.
    ASSERT_EQ(r.pages.size(), 1u) << r.run.err;
    EXPECT_NE(r.run.err.find("runs past the right margin: printed in the margin"),
              std::string::npos)
        << r.run.err;
    const Page& p = r.pages[0];
    // The totals on line 64, its last two digits between 8.25 and 8.45 inches.
    EXPECT_GT(ink_in(p, 8.25, 64 * line, 8.45, 65 * line), 0);
    EXPECT_EQ(ink_in(p, 8.45, 0, 8.5, 11), 0);
    // The box's bottom line on line 65, the page's last.
    EXPECT_TRUE(p.ink(4, 65.5 * line));
}

TEST(PrnviewCharacters, TextThatFitsInTheRightMarginStaysOnItsLine) {
    // 25 characters fill the 2.5 inches of a 3-inch line; the 26th fits in
    // the quarter inch of margin, and the blanks after it are lost.
    Rendered r =
        render(std::string(26, 'Z') + std::string(1000, ' ') + "\r\nA", 320, {"--paper", "3x2"});
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    ASSERT_EQ(r.pages.size(), 1u);
    // The note is compared as a whole: the 26th character, byte 25, is reported once, and the
    // thousand blanks after it bring neither a second note nor a new line.
    EXPECT_EQ(r.run.err, "prnview: text at byte offset 25 runs past the right margin: printed in "
                         "the margin\n");
    EXPECT_GT(ink_in(r.pages[0], 2.75, 0, 2.85, line), 0);
    EXPECT_EQ(ink_in(r.pages[0], 2.85, 0, 3, 2), 0);
    // "A" stands on the second line at the left margin, so the character in the margin and the
    // lost blanks did not use up a line.
    expect_glyph(r.pages[0], 'A', 0.25, 0.1, line);
}

// ---------------------------------------------------------------------------
// Streams that print nothing are bounded.

struct NothingCase {
    const char* name;
    std::string input; // a path, or empty for a stream of form feeds
    std::string err;
};

void PrintTo(const NothingCase& c, std::ostream* os) {
    *os << c.name;
}

class PrnviewNothing : public ::testing::TestWithParam<NothingCase> {};

TEST_P(PrnviewNothing, EndsWithANoteAndStatusOne) {
    TempDir dir;
    std::string in = GetParam().input;
    // An empty input stands for a file that can be made only now, in the test's folder. It holds
    // five form feeds more than there may be pages.
    if (in.empty()) {
        in = dir.file("in.prn");
        write_file(in, std::string(layout_max_pages + 5, '\f'));
    }
    ProgramOptions o;
    o.args = {in, "-o", dir.file("out.pdf")};
    o.timeout_ms = 120000; // a guard: a stream of zeros is endless
    ProgramRun run = run_program("prnview", o);
    // Status 1 tells that the stream was not rendered to its end, yet the output file is kept, as
    // it is complete as far as it goes.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(GetParam().err), std::string::npos) << run.err;
    EXPECT_TRUE(file_exists(dir.file("out.pdf")));
}

// 16 MiB are 16777216 bytes, so the range named in the note ends one byte later, at the first one
// past the bound.
INSTANTIATE_TEST_SUITE_P(
    Streams, PrnviewNothing,
    ::testing::Values(NothingCase{"zeros", "/dev/zero",
                                  "prnview: the stream prints nothing from byte offset 0 to "
                                  "16777217 (16 MiB): the rest is not rendered\n"},
                      NothingCase{"form_feeds_past_the_last_page", "",
                                  "prnview: the stream runs past 10000 pages at byte offset "
                                  "10000: the rest is not rendered\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// "-o -": the output on standard output, byte for byte what a file gets.

struct StdoutCase {
    const char* name;
    std::vector<std::string> options;
    std::vector<std::string> files; // what the same run writes to -o FILE, in order
    const char* file_name;
};

void PrintTo(const StdoutCase& c, std::ostream* os) {
    *os << c.name;
}

class PrnviewStdout : public ::testing::TestWithParam<StdoutCase> {};

TEST_P(PrnviewStdout, TakesWhatAFileWouldTake) {
    const StdoutCase& c = GetParam();
    TempDir dir;
    write_file(dir.file("in.prn"), "A\fB");
    ProgramOptions o;
    // Both runs get the same fixed date, because the PDF holds its creation time and two runs a
    // second apart would otherwise differ.
    o.env = {{"SOURCE_DATE_EPOCH", "0"}};
    o.directory = dir.path();
    o.args = {"in.prn", "-o", "-"};
    o.args.insert(o.args.end(), c.options.begin(), c.options.end());
    ProgramRun to_stdout = run_program("prnview", o);
    ASSERT_EQ(to_stdout.status, 0) << to_stdout.err;
    // The single dash must be taken as standard output and not as the name of a file.
    EXPECT_FALSE(file_exists(dir.file("-")));
    // The arguments are the input, "-o" and the output, so index 2 is the output's name. The
    // options were added behind these three and do not shift it.
    o.args[2] = c.file_name;
    ProgramRun to_file = run_program("prnview", o);
    ASSERT_EQ(to_file.status, 0) << to_file.err;
    std::string expected;
    // Several PNG pages on standard output are the files' bytes one after another, so the expected
    // text is built by joining them in page order.
    for (const std::string& file : c.files)
        expected += read_file(dir.file(file));
    EXPECT_TRUE(to_stdout.out == expected)
        << to_stdout.out.size() << " bytes, not " << expected.size();
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, PrnviewStdout,
    ::testing::Values(StdoutCase{"pdf", {}, {"out.pdf"}, "out.pdf"},
                      StdoutCase{"pdf_named", {"--format", "pdf"}, {"out.pdf"}, "out.pdf"},
                      StdoutCase{"png_pages_in_turn",
                                 {"--format", "png", "--dpi", "10"},
                                 {"out-1.png", "out-2.png"},
                                 "out.png"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// --print: the PDF submitted to a print server of the test's own.

class PrnviewPrint : public ::testing::Test {
  protected:
    void SetUp() override {
        // A skip in SetUp also passes over the test body, so the tests themselves need not ask
        // whether a print server can be started.
        if (std::string why = CupsServer::missing(); !why.empty())
            GTEST_SKIP() << "no print server to test against: " << why;
        // The user's own default queue is not this server's.
        unsetenv("LPDEST");
        unsetenv("PRINTER");
        std::string error;
        ASSERT_TRUE(server.start(error)) << error;
        // Two queues, and neither made the default here, so a test can tell a queue picked by name
        // from one picked as default, and the list in the refusals has more than one entry.
        ASSERT_TRUE(server.add_capture_queue("station", error)) << error;
        ASSERT_TRUE(server.add_capture_queue("other", error)) << error;
        write_file(dir.file("day.prn"), sample_sheet());
    }

    // prnview run on day.prn with the server's socket, a home of its own and
    // the temporary folder tmp.
    ProgramRun prnview(std::vector<std::string> args) {
        // The call does nothing when the folder is there already, so prnview() can be run several
        // times in a test. With TMPDIR inside dir, a temporary that stays behind can be found by
        // its listing.
        std::filesystem::create_directories(dir.file("tmp"));
        ProgramOptions o;
        o.args = {dir.file("day.prn")};
        o.args.insert(o.args.end(), args.begin(), args.end());
        o.env = {{"CUPS_SERVER", server.socket()},
                 {"HOME", dir.path()},
                 {"TMPDIR", dir.file("tmp")},
                 {"SOURCE_DATE_EPOCH", "0"}};
        return run_program("prnview", o);
    }

    // The job id in "prnview: job N on QUEUE", or 0.
    static int job_id(const std::string& err, const std::string& queue) {
        std::size_t at = err.find("prnview: job ");
        if (at == std::string::npos || err.find(" on " + queue + "\n", at) == std::string::npos)
            return 0;
        // The text "prnview: job " is 13 characters long, so the number starts there, and atoi
        // stops at the blank after it. A result of 0 stands for no such line or another queue, and
        // the tests therefore ask for more than 0.
        return std::atoi(err.c_str() + at + 13);
    }

    std::string expected_pdf() {
        // The same input is rendered again without printing. The two files can be equal byte for
        // byte because prnview() fixes the date for each run. It needs day.prn to be in place
        // still.
        ProgramRun run = prnview({"-o", dir.file("expected.pdf")});
        EXPECT_EQ(run.status, 0) << run.err;
        return read_file(dir.file("expected.pdf"));
    }

    void expect_printed(int job, const std::string& pdf) {
        // The job is followed from within the test process and not through a child, so
        // cups_use_server() must have been pointed at this server first. The wait ends after ten
        // seconds.
        CupsJobStatus status = cups_wait_job(job, 10000);
        EXPECT_EQ(cups_job_state_name(status.state), std::string("completed")) << server.log();
        EXPECT_TRUE(read_file(server.captured(job)) == pdf);
        EXPECT_EQ(read_file(server.captured(job) + ".title"), "prnview day.prn");
    }

    // Takes back the choice of server made by a test, so that later tests in this process do not
    // ask a server that is gone.
    void TearDown() override { cups_use_server(""); }

    TempDir dir;
    CupsServer server;
};

TEST_F(PrnviewPrint, NamedQueueGetsThePdfAndTheTemporaryGoes) {
    ProgramRun run = prnview({"--print=station"});
    ASSERT_EQ(run.status, 0) << run.err;
    int job = job_id(run.err, "station");
    ASSERT_GT(job, 0) << run.err;
    cups_use_server(server.socket());
    expect_printed(job, expected_pdf());
    // Without -o the PDF is made in the temporary folder, and after a successful submission
    // nothing may be left there.
    EXPECT_TRUE(names_in(dir.file("tmp")).empty());
}

TEST_F(PrnviewPrint, DefaultQueueIsUsedAndTheOutputNamedIsKept) {
    // The default is set on the server, so prnview has to ask for it; "other" is chosen because it
    // is not the queue the rest of the tests print to.
    ASSERT_EQ(server.client({"lpadmin", "-d", "other"}).status, 0);
    ProgramRun run = prnview({"--print", "-o", dir.file("kept.pdf")});
    ASSERT_EQ(run.status, 0) << run.err;
    int job = job_id(run.err, "other");
    ASSERT_GT(job, 0) << run.err;
    cups_use_server(server.socket());
    std::string pdf = expected_pdf();
    expect_printed(job, pdf);
    // A file named with -o belongs to the user and stays after printing, with the same bytes that
    // the queue received.
    EXPECT_TRUE(read_file(dir.file("kept.pdf")) == pdf);
}

struct PrintRefusal {
    const char* name;
    std::vector<std::string> args;
    std::string err;
};

void PrintTo(const PrintRefusal& c, std::ostream* os) {
    *os << c.name;
}

// The parameter comes in through WithParamInterface because PrnviewPrint is already a test
// fixture; TestWithParam would bring in a second copy of the base class.
class PrnviewPrintRefused : public PrnviewPrint,
                            public ::testing::WithParamInterface<PrintRefusal> {};

// Refused before the stream is read: an input that is not there is not named.
TEST_P(PrnviewPrintRefused, BeforeRenderingWithStatusTwo) {
    // The server is stopped only after SetUp has started it and made its queues, so the socket's
    // path is known but nobody answers there.
    if (std::string(GetParam().name) == "no_server")
        server.stop();
    std::vector<std::string> args = GetParam().args;
    // The output is put in front of the print options, which leaves "--print" without a value as
    // the last word in the case that asks for the default queue.
    args.insert(args.begin(), "-o");
    args.insert(args.begin() + 1, dir.file("never.pdf"));
    // With the input gone, a prnview that read it before asking the server would complain about
    // that file. The absence of "cannot read" below is what shows the order.
    std::filesystem::remove(dir.file("day.prn"));
    ProgramRun run = prnview(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(GetParam().err), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("cannot read"), std::string::npos) << run.err;
    EXPECT_FALSE(file_exists(dir.file("never.pdf")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrnviewPrintRefused,
    ::testing::Values(
        PrintRefusal{"unknown_queue",
                     {"--print=missing"},
                     "prnview: the print server has no queue \"missing\"; its queues: other, "
                     "station\n"},
        PrintRefusal{"no_default_queue",
                     {"--print"},
                     "prnview: the print server has no default queue; its queues: other, "
                     "station\n"},
        PrintRefusal{"no_server", {"--print=station"}, "prnview: no print server answers at "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrnviewPrint, RefusedJobKeepsThePdfAndSaysWhere) {
    ASSERT_EQ(server.client({"cupsreject", "-r", "out of paper", "station"}).status, 0);
    ProgramRun run = prnview({"--print=station"});
    EXPECT_EQ(run.status, 1);
    // prnview() has made the folder, so it can be listed even if nothing was kept; the one name in
    // it is the PDF that could not be handed over.
    std::vector<std::string> kept = names_in(dir.file("tmp"));
    ASSERT_EQ(kept.size(), 1u) << run.err;
    std::string path = dir.file("tmp/" + kept[0]);
    EXPECT_NE(run.err.find("prnview: the queue station refused the job: "), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("; the pages are kept in " + path + "\n"), std::string::npos) << run.err;
    // The kept file must be the complete PDF, so that the user can print it later from the path in
    // the message without rendering again.
    EXPECT_TRUE(read_file(path) == expected_pdf());
}

} // namespace
