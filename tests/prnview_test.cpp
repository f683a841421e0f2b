// prnview: small printer streams rendered to PNG pages by the real program,
// and the pixels of those pages checked where characters, ruled lines and
// bit-image dots must land.
#include "platform/cgrom/cgrom.h"
#include "support/run_program.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

const std::string esc = "\x1b";
const std::string crlf = "\r\n";
const std::string horizontal = "\x86\xa2", vertical = "\x86\xa4";
const std::string top_left = "\x86\xae", top_right = "\x86\xb2";
const std::string bottom_left = "\x86\xb6", bottom_right = "\x86\xba";
const std::string left_tee = "\x86\xbe", right_tee = "\x86\xc6";

std::string repeat(const std::string& piece, int count) {
    std::string out;
    for (int k = 0; k < count; ++k)
        out += piece;
    return out;
}

struct Page {
    int width = 0;
    int height = 0;
    double dpi = 0;
    std::vector<std::uint32_t> pixels;

    bool ink_at_pixel(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return false;
        return (pixels[static_cast<std::size_t>(y) * width + x] & 0xFFFFFF) == 0;
    }
    // The pixel under a point given in inches from the paper's top-left corner.
    bool ink(double x_in, double y_in) const {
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
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return false;
    }
    cairo_surface_flush(surface);
    page.width = cairo_image_surface_get_width(surface);
    page.height = cairo_image_surface_get_height(surface);
    page.dpi = dpi;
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

struct Rendered {
    ProgramRun run;
    std::vector<Page> pages;
};

// Runs prnview on the stream with PNG output at the given resolution.
Rendered render(const std::string& stream, double dpi, std::vector<std::string> options) {
    TempDir dir;
    write_file(dir.file("in.prn"), stream);
    ProgramOptions run;
    run.args = {dir.file("in.prn"), "-o", dir.file("page-%d.png"), "--dpi",
                std::to_string(static_cast<int>(dpi))};
    run.args.insert(run.args.end(), options.begin(), options.end());
    Rendered out;
    out.run = run_program("prnview", run);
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

class PrnviewRuledLines : public ::testing::Test {
  protected:
    static constexpr double dpi = 320;
    // Corner pieces around one blank cell, one line each:
    //   TL H H TR / V (3 spaces) V / BL H H BR
    void SetUp() override {
        std::string box = top_left + repeat(horizontal, 2) + top_right + crlf + vertical + "   " +
                          vertical + crlf + bottom_left + repeat(horizontal, 2) + bottom_right +
                          crlf;
        rendered = render(box, dpi, {"--margin", "0", "--paper", "2x1"});
        ASSERT_EQ(rendered.run.status, 0) << rendered.run.err;
        ASSERT_EQ(rendered.pages.size(), 1u);
    }
    const Page& page() const { return rendered.pages[0]; }
    Rendered rendered;
};

TEST_F(PrnviewRuledLines, TopLeftCornerHasArmsRightAndDownOnly) {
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

TEST_F(PrnviewRuledLines, BoxIsClosedAndItsInsideEmpty) {
    // Flood the ink from the top-left corner: every corner is reached.
    const Page& p = page();
    std::vector<char> seen(p.pixels.size(), 0);
    std::vector<std::pair<int, int>> todo;
    auto push = [&](int x, int y) {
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
    std::string five = "     ";
    std::string row = crlf + five + vertical + std::string(35, ' ') + vertical +
                      std::string(7, ' ') + vertical + std::string(6, ' ') + vertical +
                      std::string(6, ' ') + vertical + std::string(6, ' ') + vertical;
    std::string sheet = five + top_left + repeat(horizontal, 44) + top_right + crlf + five +
                        vertical + "  no.     time      wave     exp.     wedge" +
                        std::string(23, ' ') + vertical + crlf + five + left_tee +
                        repeat(horizontal, 44) + right_tee + row + row + crlf + five + bottom_left +
                        repeat(horizontal, 44) + bottom_right + crlf;
    Rendered r = render(sheet, 160, {"--margin", "0", "--paper", "8.5x2"});
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    ASSERT_EQ(r.pages.size(), 1u);
    const Page& p = r.pages[0];
    // Five characters in, then a vertical line and 66 characters.
    double left = 0.5 + cell / 2, right = 0.5 + cell + 6.6 + cell / 2;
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
    Glyph glyph{};
    ASSERT_TRUE(cgrom_glyph(code, &glyph));
    double left = cell_x + (cell_width - glyph.width * glyph_dot) / 2;
    double top = line_y + 1.0 / 120;
    int dots = 0;
    for (int row = 0; row < 16; ++row) {
        for (int column = 0; column < glyph.width; ++column) {
            bool set = glyph.width == 8
                           ? (glyph.rows[row] >> (7 - column)) & 1
                           : (glyph.rows[2 * row + column / 8] >> (7 - column % 8)) & 1;
            dots += set;
            EXPECT_EQ(page.ink(left + (column + 0.5) * glyph_dot, top + (row + 0.5) * glyph_dot),
                      set)
                << "code " << code << " row " << row << " column " << column;
        }
    }
    EXPECT_GT(dots, 0) << "the font has no glyph for code " << code;
}

// Ink inside [x0, x1) x [y0, y1), inches.
int ink_in(const Page& page, double x0, double y0, double x1, double y1) {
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
    EXPECT_EQ(ink_in(r.pages[0], cell_x, 0, cell_x + 0.1, line), r.pages[0].ink_count())
        << "ink outside the cell";
}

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

struct LinePitchCase {
    const char* name;
    std::string before; // sent before the line feed that precedes "A"
    double line_top;    // inches
};

void PrintTo(const LinePitchCase& c, std::ostream* os) {
    *os << c.name;
}

class PrnviewLinePitch : public ::testing::TestWithParam<LinePitchCase> {};

TEST_P(PrnviewLinePitch, NextLineStartsWhereTheLineFeedSays) {
    Rendered r = render(GetParam().before + "\r\nA", 320, {"--margin", "0", "--paper", "2x2"});
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    ASSERT_EQ(r.pages.size(), 1u);
    expect_glyph(r.pages[0], 'A', 0, 0.1, GetParam().line_top);
}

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
    expect_glyph(r.pages[0], 'A', 0, 0.1, line);
    EXPECT_NE(r.run.err.find("byte offset 20 runs past the right margin: wrapped"),
              std::string::npos)
        << r.run.err;
}

// ---------------------------------------------------------------------------
// Bit images: columns 1/160 inch apart, dots 1/60 inch apart, bit 0 on top.

TEST(PrnviewBitImage, EachColumnHasItsBitsTopDown) {
    const std::uint8_t columns[] = {0x01, 0x80, 0x55, 0xFF, 0x00};
    std::string stream = esc + "S0005" + std::string(columns, columns + 5);
    Rendered r = render(stream, 480, {"--margin", "0", "--paper", "1x1"});
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    ASSERT_EQ(r.pages.size(), 1u);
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
    std::vector<std::uint8_t> screen(80 * 400, 0);
    for (auto [x, y] : pixels)
        screen[static_cast<std::size_t>(y) * 80 + x / 8] |=
            static_cast<std::uint8_t>(0x80 >> (x % 8));
    std::string stream = esc + "T16" + esc + "D";
    for (int c = 79; c >= 0; --c) {
        stream += esc + "S0400";
        for (int y = 0; y < 400; ++y)
            stream += static_cast<char>(screen[static_cast<std::size_t>(y) * 80 + c]);
        stream += crlf;
    }
    return stream + esc + "A" + esc + "M";
}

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
    Rendered r = render(hard_copy_stream(row), 120, {"--margin", "0", "--paper", "3x11"});
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    ASSERT_EQ(r.pages.size(), 1u);
    const Page& p = r.pages[0];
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
    Rendered r = render("   A\r\n\fB", 320, {"--margin", "0", "--paper", "2x2"});
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    ASSERT_EQ(r.pages.size(), 2u);
    expect_glyph(r.pages[0], 'A', 0.3, 0.1, 0);
    expect_glyph(r.pages[1], 'B', 0, 0.1, 0);
}

struct PageCountCase {
    const char* name;
    std::string stream;
    std::size_t pages;
};

void PrintTo(const PageCountCase& c, std::ostream* os) {
    *os << c.name;
}

std::string lines(int count) {
    return repeat("x\r\n", count);
}

class PrnviewPageCount : public ::testing::TestWithParam<PageCountCase> {};

TEST_P(PrnviewPageCount, Counts) {
    Rendered r = render(GetParam().stream, 10, {"--paper", "2x11"});
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    EXPECT_EQ(r.pages.size(), GetParam().pages);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrnviewPageCount,
    ::testing::Values(PageCountCase{"empty_stream_one_blank_page", "", 1},
                      PageCountCase{"text", "A", 1}, PageCountCase{"text_then_form_feed", "A\f", 1},
                      PageCountCase{"blank_page_between", "A\f\f", 2},
                      PageCountCase{"sixty_six_lines_fill_a_page", lines(66) + "\f", 1},
                      PageCountCase{"sixty_six_lines_and_more", lines(66) + "\fA", 2},
                      PageCountCase{"sixty_seven_lines", lines(67) + "\f", 2},
                      PageCountCase{"line_feeds_past_the_end_alone", "A" + repeat("\r\n", 70), 1},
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
    ASSERT_EQ(pdf.rfind("%PDF-", 0), 0u);
    std::string command = "pdfinfo '" + dir.file("out.pdf") + "' 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string info;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe))
        info += buffer;
    if (pclose(pipe) != 0)
        GTEST_SKIP() << "pdfinfo is not at hand: " << info;
    EXPECT_NE(info.find("Pages:           3"), std::string::npos) << info;
    EXPECT_NE(info.find("612 x 792 pts"), std::string::npos) << info;
}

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
    EXPECT_EQ(r.run.status, 0) << r.run.err;
    ASSERT_GE(r.pages.size(), 1u);
    EXPECT_NE(r.run.err.find("prnview: " + GetParam().message), std::string::npos) << r.run.err;
    std::size_t lines_out = 0;
    for (char c : r.run.err)
        lines_out += c == '\n';
    EXPECT_EQ(lines_out, 1u) << r.run.err;
}

const std::string full_image = std::string(401, '\x01');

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
        MalformedCase{"more_than_a_thousand_pages", std::string(1000, '\f') + "Z",
                      "the stream runs past 1000 pages at byte offset 1000: the rest is dropped"},
        MalformedCase{"bit_image_past_the_margin", esc + "S0401" + full_image,
                      "bit image at byte offset 0 runs past the right margin: clipped"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The command line.

struct CommandCase {
    const char* name;
    std::vector<std::string> args; // IN is in.prn, OUT names are in the temp directory
    int status;
    std::string err; // a piece of standard error
};

void PrintTo(const CommandCase& c, std::ostream* os) {
    *os << c.name;
}

class PrnviewCommandLine : public ::testing::TestWithParam<CommandCase> {};

TEST_P(PrnviewCommandLine, AnswersWithItsStatus) {
    TempDir dir;
    write_file(dir.file("in.prn"), "A");
    ProgramOptions options;
    options.directory = dir.path();
    options.args = GetParam().args;
    ProgramRun run = run_program("prnview", options);
    EXPECT_EQ(run.status, GetParam().status) << run.err;
    EXPECT_NE(run.err.find(GetParam().err), std::string::npos) << run.err;
    if (GetParam().status == 2) {
        EXPECT_NE(run.err.find("usage: prnview"), std::string::npos) << run.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrnviewCommandLine,
    ::testing::Values(
        CommandCase{"pdf", {"in.prn", "-o", "out.pdf"}, 0, ""},
        CommandCase{"options_after_the_names", {"in.prn", "-o", "out.png", "--dpi=20"}, 0, ""},
        CommandCase{"no_output", {"in.prn"}, 2, "no output named"},
        CommandCase{"no_input", {"-o", "out.pdf"}, 2, "no input named"},
        CommandCase{"two_inputs", {"in.prn", "in.prn", "-o", "out.pdf"}, 2, "one input only"},
        CommandCase{"unknown_kind", {"in.prn", "-o", "out.txt"}, 2, "must end in .pdf or .png"},
        CommandCase{"unknown_option",
                    {"--frobnicate", "in.prn", "-o", "out.pdf"},
                    2,
                    "unknown option --frobnicate"},
        CommandCase{
            "option_without_value", {"in.prn", "-o", "out.pdf", "--cpi"}, 2, "--cpi wants a value"},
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
                    "prnview: cannot write no/such/dir/out.pdf: No such file or directory"},
        CommandCase{"png_unwritable",
                    {"in.prn", "-o", "no/such/dir/out-%d.png"},
                    1,
                    "prnview: cannot write no/such/dir/out-1.png"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PrnviewCommandLine, ReadsStandardInput) {
    TempDir dir;
    ProgramOptions options;
    options.args = {"-", "-o", dir.file("out.pdf")};
    options.input = "A\fB";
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
    EXPECT_EQ(version.out.rfind("prnview ", 0), 0u);
}

} // namespace
