// Lines, filled rectangles and characters of the graphics library against a
// pixel-by-pixel model of their rules, over a screen of random colours: lines
// in every direction and style, clipped or not, in the 16- and 8-colour modes.
#include "gfx_fixture.h"
#include "platform/program/machine.h"

#include "platform/cgrom/cgrom.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>

namespace {

using Planes = std::uint8_t[GVRAM_PLANES][GVRAM_PLANE_BYTES];

void random_planes(std::mt19937& random) {
    for (auto& plane : machine.gvram.plane)
        for (std::uint8_t& b : plane)
            b = static_cast<std::uint8_t>(random() >> 24);
}

// The model's pen over a copy of the planes: a pixel takes the colour's bits
// in the planes drawn.
struct Pen {
    Planes& planes;
    int colour;
    int drawn;
    bool wrote = false;
    void put(int x, int y) {
        if (x < 0 || x >= GVRAM_WIDTH || y < 0 || y >= GVRAM_HEIGHT)
            return;
        int offset = y * GVRAM_ROW_BYTES + x / 8, bit = 0x80 >> x % 8;
        for (int p = 0; p < drawn; ++p)
            planes[p][offset] = static_cast<std::uint8_t>(
                colour >> p & 1 ? planes[p][offset] | bit : planes[p][offset] & ~bit);
        wrote = true;
    }
};

bool planes_are(const Planes& expected) {
    return std::memcmp(machine.gvram.plane, expected, sizeof expected) == 0;
}

// i * d / n rounded to the nearest integer, halves away from zero.
int rounded(int i, int d, int n) {
    return static_cast<int>(std::lround(static_cast<double>(i) * d / n));
}

// A line longer in x has a pixel a column, its style bit that of the column
// (bits 7..0 for columns 0..7 of sixteen, 15..8 for columns 8..15); any other
// line has a pixel a row from the left end (from the first point when
// vertical), its style bits from 15 down.
void model_line(Pen& pen, int x0, int y0, int x1, int y1, unsigned style) {
    int dx = x1 - x0, dy = y1 - y0;
    if (std::abs(dx) > std::abs(dy)) {
        int lx = dx > 0 ? x0 : x1, ly = dx > 0 ? y0 : y1, rise = dx > 0 ? dy : -dy;
        for (int i = 0; i <= std::abs(dx); ++i) {
            int x = lx + i, column = ((x % 16) + 16) % 16;
            int bit = column < 8 ? 7 - column : 23 - column;
            if (style >> bit & 1u)
                pen.put(x, ly + rounded(i, rise, std::abs(dx)));
        }
        return;
    }
    int sx = dx < 0 ? x1 : x0, sy = dx < 0 ? y1 : y0, run = dx < 0 ? -dx : dx;
    int fall = dx < 0 ? -dy : dy, n = std::abs(dy);
    for (int k = 0; k <= n; ++k)
        if (style >> (15 - k % 16) & 1u)
            pen.put(n == 0 ? sx : sx + rounded(k, run, n), sy + (fall < 0 ? -k : k));
}

class GfxModelTest : public GfxTest, public ::testing::WithParamInterface<std::int16_t> {
  protected:
    void SetUp() override {
        GfxTest::SetUp();
        ASSERT_NE(gfx_set_video_mode(GetParam()), 0);
        drawn = GetParam() == 0x55 ? 4 : 3;
        random_planes(random);
        std::memcpy(expected, machine.gvram.plane, sizeof expected);
    }
    // Draws the line in a random colour and in the given or a random style,
    // and in the model.
    void check_line(int x0, int y0, int x1, int y1, int style_index = -1);
    std::mt19937 random{1989};
    int drawn = 4;
    Planes expected;
};

std::string mode_name(const ::testing::TestParamInfo<std::int16_t>& info) {
    return info.param == 0x55 ? "SixteenColours" : "EightColours";
}

INSTANTIATE_TEST_SUITE_P(Modes, GfxModelTest,
                         ::testing::Values(std::int16_t{0x55}, std::int16_t{0x51}), mode_name);

const std::uint16_t styles[] = {0xFFFF, 0xCCCC, 0x0001, 0xF6F6, 0x8001, 0x01F1, 0x0000, 0x7FFE};

} // namespace

void GfxModelTest::check_line(int x0, int y0, int x1, int y1, int style_index) {
    auto style = styles[style_index >= 0 ? static_cast<std::size_t>(style_index)
                                         : random() % std::size(styles)];
    int colour = static_cast<int>(random() % 16);
    Pen pen{expected, colour, drawn};
    model_line(pen, x0, y0, x1, y1, style);
    gfx_set_color(static_cast<std::int16_t>(colour));
    gfx_set_line_style(style);
    gfx_move_to(static_cast<std::int16_t>(x0), static_cast<std::int16_t>(y0));
    unsigned generation = machine.gvram.generation;
    gfx_line_to(static_cast<std::int16_t>(x1), static_cast<std::int16_t>(y1));
    ASSERT_TRUE(planes_are(expected)) << "line (" << x0 << "," << y0 << ")-(" << x1 << "," << y1
                                      << ") style " << style << " colour " << colour;
    EXPECT_EQ(machine.gvram.generation != generation, pen.wrote)
        << x0 << "," << y0 << " " << x1 << "," << y1;
}

TEST_P(GfxModelTest, LinesInEveryDirectionAndStyle) {
    // The eight octants and their borders from one point, short and long.
    for (int length : {1, 7, 16, 33, 250})
        for (int dx = -2; dx <= 2; ++dx)
            for (int dy = -2; dy <= 2; ++dy) {
                int ex = 320 + dx * length / 2, ey = 200 + dy * length / 2;
                check_line(320, 200, ex, ey);
                check_line(317, 203, ex + dy, ey - dx);
            }
    // Anywhere on the screen, and ends far off it on every side.
    for (int i = 0; i < 300; ++i) {
        int span = i % 3 == 0 ? 65535 : i % 3 == 1 ? 1400 : 640;
        auto end = [&](int size) { return static_cast<int>(random() % span) - (span - size) / 2; };
        int x0 = end(GVRAM_WIDTH), y0 = end(GVRAM_HEIGHT), x1 = end(GVRAM_WIDTH),
            y1 = end(GVRAM_HEIGHT);
        auto clamp = [](int v) { return v < -32768 ? -32768 : v > 32767 ? 32767 : v; };
        check_line(clamp(x0), clamp(y0), clamp(x1), clamp(y1));
    }
    // Lines that leave one pixel on the screen, at an edge or a corner.
    const int one_pixel[][4] = {{-5, 100, 0, 100},    {639, 100, 700, 100}, {100, -5, 100, 0},
                                {100, 399, 100, 450}, {-3, -3, 0, 0},       {639, 399, 642, 402},
                                {-20, 5, 0, 4},       {639, 7, 660, 9},     {3, -40, 4, 0}};
    for (const auto& l : one_pixel)
        for (int style = 0; style < static_cast<int>(std::size(styles)); ++style) {
            check_line(l[0], l[1], l[2], l[3], style);
            check_line(l[2], l[3], l[0], l[1], style);
        }
    // Horizontal and vertical lines that begin and end at every bit of a byte.
    for (int from = 0; from < 16; ++from)
        for (int to = from; to < from + 20; ++to) {
            check_line(100 + from, 50 + to % 3, 100 + to, 50 + to % 3);
            check_line(100 + to, 60, 100 + from, 60);
            check_line(7 + from % 8, from, 7 + from % 8, to);
        }
}

TEST_P(GfxModelTest, FilledRectanglesOverRandomColours) {
    for (int i = 0; i < 60; ++i) {
        int x1 = static_cast<int>(random() % 700) - 30, x2 = static_cast<int>(random() % 700) - 30;
        int y1 = static_cast<int>(random() % 460) - 30, y2 = static_cast<int>(random() % 460) - 30;
        if (i % 2 == 0) // narrow: within a byte or two
            x2 = x1 + static_cast<int>(random() % 12);
        int colour = static_cast<int>(random() % 16);
        Pen pen{expected, colour, drawn};
        for (int y = std::min(y1, y2); y <= std::max(y1, y2); ++y)
            for (int x = std::min(x1, x2); x <= std::max(x1, x2); ++x)
                pen.put(x, y);
        gfx_set_color(static_cast<std::int16_t>(colour));
        gfx_set_line_style(styles[i % std::size(styles)]); // not used by a fill
        gfx_rectangle(3, static_cast<std::int16_t>(x1), static_cast<std::int16_t>(y1),
                      static_cast<std::int16_t>(x2), static_cast<std::int16_t>(y2));
        ASSERT_TRUE(planes_are(expected)) << x1 << "," << y1 << " " << x2 << "," << y2;
    }
}

// Each pixel of the cell, plane by plane, with c the colour's bit and s the
// screen's: OR s | c on glyph pixels; AND s & c on glyph pixels, 0 elsewhere
// in the cell; PRESET 0 on glyph pixels, c elsewhere; PSET c on glyph pixels,
// 0 elsewhere; XOR s ^ c on glyph pixels. Planes not drawn keep their bits.
TEST_P(GfxModelTest, CharactersByEveryActionAtEveryBitOfAByte) {
    const std::int16_t codes[] = {'A', 'g', '8', static_cast<std::int16_t>(0xB1), 0x3021, 0x2422};
    for (int i = 0; i < 160; ++i) {
        std::int16_t code = codes[i % std::size(codes)];
        int action = i % 5, colour = static_cast<int>(random() % 16);
        int x = (i / 5) % 8 + 8 * static_cast<int>(random() % 70);
        int y = static_cast<int>(random() % 380);
        Glyph glyph;
        ASSERT_TRUE(cgrom_glyph(static_cast<std::uint16_t>(code), &glyph));
        for (int row = 0; row < 16; ++row)
            for (int column = 0; column < glyph.width; ++column) {
                int byte = glyph.width == 8 ? glyph.rows[row] : glyph.rows[2 * row + column / 8];
                bool on = byte >> (7 - column % 8) & 1;
                int offset = (y + row) * GVRAM_ROW_BYTES + (x + column) / 8;
                int bit = 0x80 >> (x + column) % 8;
                for (int p = 0; p < drawn; ++p) {
                    bool s = expected[p][offset] & bit, c = colour >> p & 1, v = s;
                    switch (action) {
                    case 0:
                        v = on ? s || c : s;
                        break;
                    case 1:
                        v = on && s && c;
                        break;
                    case 2:
                        v = !on && c;
                        break;
                    case 3:
                        v = on && c;
                        break;
                    default:
                        v = on ? s != c : s;
                        break;
                    }
                    expected[p][offset] = static_cast<std::uint8_t>(v ? expected[p][offset] | bit
                                                                      : expected[p][offset] & ~bit);
                }
            }
        gfx_set_color(static_cast<std::int16_t>(colour));
        ASSERT_NE(gfx_put_char(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), code,
                               static_cast<std::int16_t>(action)),
                  0);
        ASSERT_TRUE(planes_are(expected)) << "code " << code << " action " << action << " colour "
                                          << colour << " at " << x << "," << y;
    }
}
