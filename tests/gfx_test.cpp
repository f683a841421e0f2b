// The graphics library, checked pixel by pixel in the planes.
#include "gfx_fixture.h"
#include "platform/program/machine.h"

#include "platform/cgrom/cgrom.h"

#include <cstdlib>
#include <vector>

namespace {

// Green, red and blue levels of each colour after mode 0x55.
constexpr std::uint8_t expected_palette[16][3] = {
    {0, 0, 0},    // 0 black
    {0, 0, 15},   // 1 blue
    {15, 0, 0},   // 2 green
    {15, 0, 15},  // 3 cyan
    {0, 15, 0},   // 4 red
    {0, 15, 15},  // 5 magenta
    {15, 15, 0},  // 6 yellow
    {15, 15, 15}, // 7 white
    {7, 7, 7},    // 8 grey
    {0, 0, 12},   // 9 blue
    {12, 0, 0},   // 10 green
    {12, 0, 12},  // 11 cyan
    {0, 12, 0},   // 12 red
    {0, 12, 12},  // 13 magenta
    {12, 12, 0},  // 14 yellow
    {12, 12, 12}, // 15 grey
};

// Draws with the library's own filled rectangle, both corners included, so 10 to 20 covers 11
// columns. The colour is put back afterwards, so that a test can paint a background without losing
// the drawing colour it has set.
void fill(int colour, int x1, int y1, int x2, int y2) {
    std::int16_t previous = gfx_set_color(static_cast<std::int16_t>(colour));
    gfx_rectangle(3, static_cast<std::int16_t>(x1), static_cast<std::int16_t>(y1),
                  static_cast<std::int16_t>(x2), static_cast<std::int16_t>(y2));
    gfx_set_color(previous);
}

// Two states match only when the generation matches too, so a refused call that rewrote the same
// bytes but advanced the counter would still count as a change. The fourth_plane flag is not
// compared.
bool same_memory(const GraphicsMemory& a, const GraphicsMemory& b) {
    return std::memcmp(a.plane, b.plane, sizeof a.plane) == 0 &&
           std::memcmp(a.palette, b.palette, sizeof a.palette) == 0 &&
           a.graphics_shown == b.graphics_shown && a.generation == b.generation;
}

// Uses the colour and style in force and leaves the position at the second point. The order of the
// points matters to tests of styled lines, whose pattern can depend on the starting end.
void line(int x1, int y1, int x2, int y2) {
    gfx_move_to(static_cast<std::int16_t>(x1), static_cast<std::int16_t>(y1));
    gfx_line_to(static_cast<std::int16_t>(x2), static_cast<std::int16_t>(y2));
}

} // namespace

// ---- video modes ----

TEST(GfxInitialState, ColourSevenAndSolidStyleBeforeAnyCall) {
    // A state of its own and no fixture, because the fixture's SetUp sets a video mode first. Each
    // setter returns the value it replaces, so the first call of each reveals the initial value.
    GfxState state;
    gfx_init(&state);
    EXPECT_EQ(gfx_set_color(1), 7);
    EXPECT_EQ(gfx_set_line_style(0x1111), 0xFFFF);
    EXPECT_EQ(gfx_move_to(5, 6).x, 0);
    EXPECT_EQ(state.colour, 1) << "the operations work on the state given";
    // The library works directly on the state handed to gfx_init, as the check above shows, so it
    // is given another argument before this local goes out of scope.
    gfx_init(nullptr);
}

// Planes, palette, position and the shown flag are all put in a wrong state first. Otherwise the
// checks could pass on what SetUp left behind.
TEST_F(GfxTest, Mode55ClearsShowsAndSetsPalette) {
    fill(15, 0, 0, 639, 399);
    std::memset(machine.gvram.palette, 9, sizeof machine.gvram.palette);
    gfx_move_to(100, 200);
    gfx_set_video_mode(-1);
    // Read after the switch to mode -1, so that the increase checked below can come only from mode
    // 0x55.
    unsigned before = machine.gvram.generation;

    EXPECT_NE(gfx_set_video_mode(0x55), 0);
    EXPECT_TRUE(machine.gvram.graphics_shown);
    EXPECT_GT(machine.gvram.generation, before);
    EXPECT_EQ(lit_pixels(), 0);
    // Looks at the raw bytes as well, so that the check of a cleared screen does not rest on
    // gvram_pixel alone.
    for (int p = 0; p < GVRAM_PLANES; ++p)
        for (int i = 0; i < GVRAM_PLANE_BYTES; ++i)
            ASSERT_EQ(machine.gvram.plane[p][i], 0) << "plane " << p << " byte " << i;
    for (int c = 0; c < 16; ++c)
        for (int level = 0; level < 3; ++level)
            EXPECT_EQ(machine.gvram.palette[c][level], expected_palette[c][level])
                << "colour " << c << " level " << level;
    // There is no getter for the position in use here: gfx_move_to returns the one it replaces.
    // The mode change must have taken it from (100, 200) back to the origin.
    GfxPoint position = gfx_move_to(0, 0);
    EXPECT_EQ(position.x, 0);
    EXPECT_EQ(position.y, 0);
}

// Counterpart of the test above: a text mode changes the shown flag and the generation, while
// pixels, palette and position stay.
TEST_F(GfxTest, TextModesHideGraphicsAndKeepPlanesAndPalette) {
    for (std::int16_t text_mode : {std::int16_t{-1}, std::int16_t{3}}) {
        // Each pass returns to mode 0x55 first, which clears the screen. The count of 11 * 11
        // would not tell whether the second mode kept the planes if graphics were still hidden
        // from the first.
        gfx_set_video_mode(0x55);
        fill(5, 10, 10, 20, 20);
        gfx_move_to(33, 44);
        unsigned before = machine.gvram.generation;
        EXPECT_NE(gfx_set_video_mode(text_mode), 0) << text_mode;
        EXPECT_FALSE(machine.gvram.graphics_shown) << text_mode;
        EXPECT_GT(machine.gvram.generation, before);
        EXPECT_EQ(pixel(15, 15), 5) << text_mode;
        EXPECT_EQ(lit_pixels(), 11 * 11) << text_mode;
        EXPECT_EQ(machine.gvram.palette[5][1], 15);
        EXPECT_EQ(machine.gvram.palette[5][2], 15);
        GfxPoint position = gfx_move_to(0, 0);
        EXPECT_EQ(position.x, 33);
        EXPECT_EQ(position.y, 44);
    }
}

// Mode 0x55 resets the position but not the colour or the style. The setters return what they
// replace, so the last two calls read the values that came through both mode changes.
TEST_F(GfxTest, ColourAndStyleSurviveModeChanges) {
    gfx_set_color(4);
    gfx_set_line_style(0x1234);
    gfx_set_video_mode(-1);
    gfx_set_video_mode(0x55);
    EXPECT_EQ(gfx_set_color(7), 4);
    EXPECT_EQ(gfx_set_line_style(0xFFFF), 0x1234);
}

// A refusal has to come before any side effect: planes, palette, shown flag, generation and
// position are all compared with their values before the two calls.
TEST_F(GfxTest, RefusedModeWithoutFourthPlaneChangesNothing) {
    fill(9, 0, 0, 7, 0);
    gfx_move_to(12, 34);
    machine.gvram.fourth_plane = false;
    GraphicsMemory before = machine.gvram;
    EXPECT_EQ(gfx_set_video_mode(0x55), 0);
    EXPECT_EQ(gfx_set_video_mode(0x65), 0);
    EXPECT_TRUE(same_memory(before, machine.gvram));
    GfxPoint position = gfx_move_to(0, 0);
    EXPECT_EQ(position.x, 12);
    EXPECT_EQ(position.y, 34);

    // Drawing goes on in the mode in force.
    gfx_set_color(9);
    // Colour 9 is 0b1001 and needs the fourth plane. Had the refused call left the library drawing
    // three planes, the pixel would read 1.
    gfx_set_pixel(1, 1);
    EXPECT_EQ(pixel(1, 1), 9);
}

TEST_F(GfxTest, UnknownModeCodesAreRefused) {
    fill(3, 0, 0, 3, 3);
    GraphicsMemory before = machine.gvram;
    // Includes codes next to accepted ones (0x50, 0x56, 0x66, -2) and both ends of the 16-bit
    // range. The fourth plane is present here, so its absence cannot be the reason for a refusal.
    for (std::int16_t code : {0, 1, 2, 0x50, 0x56, 0x66, -2, 0x7FFF, -32768})
        EXPECT_EQ(gfx_set_video_mode(code), 0) << code;
    EXPECT_TRUE(same_memory(before, machine.gvram));
}

TEST_F(GfxTest, EightColourModesDrawThreePlanesWithoutTheFourth) {
    machine.gvram.fourth_plane = false;
    for (std::int16_t code : {0x51, 0x54, 0x61, 0x64}) {
        // On the first pass the mode is still 0x55, so this fill sets bits in all four planes and
        // the mode change must clear the fourth one too.
        fill(15, 0, 0, 639, 399);
        ASSERT_NE(gfx_set_video_mode(code), 0) << code;
        EXPECT_TRUE(machine.gvram.graphics_shown);
        EXPECT_EQ(lit_pixels(), 0) << code;
        // The upper eight entries repeat the lower eight: entry 8 is black like entry 0, not the
        // grey of mode 0x55.
        for (int c = 0; c < 16; ++c)
            for (int level = 0; level < 3; ++level)
                EXPECT_EQ(machine.gvram.palette[c][level], expected_palette[c % 8][level]);
        // Colour 15 loses its top bit with three planes drawn, so the pixel reads 7. The second
        // call confirms that the old colour returned is the one on the screen, not the 15 that was
        // set.
        gfx_set_color(15);
        EXPECT_EQ(gfx_set_pixel(2, 2), 0);
        EXPECT_EQ(pixel(2, 2), 7) << code;
        EXPECT_EQ(gfx_set_pixel(2, 2), 7);
    }
}

// Grey at palette entry 8 and a pixel of colour 15 tell this mode from the three-plane ones, which
// would give 0 and 7.
TEST_F(GfxTest, Mode65IsMode55) {
    fill(2, 0, 0, 9, 9);
    EXPECT_NE(gfx_set_video_mode(0x65), 0);
    EXPECT_TRUE(machine.gvram.graphics_shown);
    EXPECT_EQ(lit_pixels(), 0);
    EXPECT_EQ(machine.gvram.palette[8][0], 7);
    gfx_set_color(15);
    gfx_set_pixel(0, 0);
    EXPECT_EQ(pixel(0, 0), 15);
}

// ---- colour, pixels ----

TEST_F(GfxTest, SetColourReturnsPreviousAndOnlyLowBitsReachTheScreen) {
    struct Case {
        std::int16_t colour;
        int drawn;
    };
    // The screen takes the low four bits: 0x13 gives 3, -16 gives 0 and 0x7FF8 gives 8. The value
    // returned by the next call is the whole number as set, not the masked one.
    const Case cases[] = {{0, 0}, {5, 5}, {15, 15}, {-1, 15}, {0x13, 3}, {-16, 0}, {0x7FF8, 8}};
    std::int16_t previous = 7;
    int x = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(gfx_set_color(c.colour), previous);
        previous = c.colour;
        gfx_set_pixel(static_cast<std::int16_t>(x), 3);
        EXPECT_EQ(pixel(x, 3), c.drawn) << "colour " << c.colour;
        ++x;
    }
}

// The last pixel of the screen is bit 0x01 of the last byte of each plane, the first pixel bit
// 0x80 of the first. Going from 11 (0b1011) to 6 (0b0110) must clear planes 0 and 3, set plane 2
// and leave plane 1 set.
TEST_F(GfxTest, SetPixelReturnsOldColour) {
    gfx_set_color(11);
    EXPECT_EQ(gfx_set_pixel(639, 399), 0);
    EXPECT_EQ(pixel(639, 399), 11);
    gfx_set_color(6);
    EXPECT_EQ(gfx_set_pixel(639, 399), 11);
    EXPECT_EQ(pixel(639, 399), 6);
    EXPECT_EQ(machine.gvram.plane[1][GVRAM_PLANE_BYTES - 1], 0x01);
    EXPECT_EQ(machine.gvram.plane[2][GVRAM_PLANE_BYTES - 1], 0x01);
    EXPECT_EQ(machine.gvram.plane[0][GVRAM_PLANE_BYTES - 1], 0x00);
    EXPECT_EQ(machine.gvram.plane[3][GVRAM_PLANE_BYTES - 1], 0x00);
    EXPECT_EQ(gfx_set_pixel(0, 0), 0);
    EXPECT_EQ(machine.gvram.plane[1][0], 0x80);
}

// Every old and new colour at every place in a plane byte, the neighbours
// each in a colour of their own: the pixel takes the new colour, the call
// returns the old one, nothing else changes.
TEST_F(GfxTest, SetPixelReplacesOneColourByAnotherAtEveryBit) {
    struct Mode {
        std::int16_t code;
        int colours;
    };
    for (Mode mode : {Mode{0x55, 16}, Mode{0x51, 8}}) {
        ASSERT_NE(gfx_set_video_mode(mode.code), 0);
        // The target column runs from 8 to 23, which covers the eight bits of two adjacent bytes,
        // with a whole byte on either side to show a stray write.
        for (int old = 0; old < 16; ++old)
            for (int now = 0; now < 16; ++now)
                for (int x = 8; x < 24; ++x) {
                    // Row 5 from x 0 to 31, and the same columns on rows 4 and 6.
                    for (int nx = 0; nx < 32; ++nx)
                        for (int ny = 4; ny <= 6; ++ny)
                            fill((nx * 7 + ny * 3 + old) % 16, nx, ny, nx, ny);
                    fill(old, x, 5, x, 5);
                    // Taken from the screen rather than from the formula, so the neighbours are
                    // compared with what the mode really stored.
                    int before[3][32];
                    for (int ny = 4; ny <= 6; ++ny)
                        for (int nx = 0; nx < 32; ++nx)
                            before[ny - 4][nx] = pixel(nx, ny);
                    unsigned generation = machine.gvram.generation;
                    gfx_set_color(static_cast<std::int16_t>(now));
                    std::string at = "mode " + std::to_string(mode.code) + " colour " +
                                     std::to_string(old) + " to " + std::to_string(now) + " at x " +
                                     std::to_string(x);
                    // With three planes the old colour comes back without its top bit: 13 was
                    // stored, and is returned, as 5.
                    ASSERT_EQ(gfx_set_pixel(static_cast<std::int16_t>(x), 5), old % mode.colours)
                        << at;
                    // Holds also when the old and new colours are equal: a pixel write on the
                    // screen counts as a change whatever it replaces.
                    EXPECT_GT(machine.gvram.generation, generation) << at;
                    for (int ny = 4; ny <= 6; ++ny)
                        for (int nx = 0; nx < 32; ++nx) {
                            int want = nx == x && ny == 5 ? now % mode.colours : before[ny - 4][nx];
                            ASSERT_EQ(pixel(nx, ny), want) << at << ": pixel " << nx << "," << ny;
                        }
                }
    }
}

// Covers one step past each edge, two corners and the extremes of the type. The result -1 stays
// distinct from 0, which is a valid old colour.
TEST_F(GfxTest, SetPixelOffScreenIsMinusOneAndDrawsNothing) {
    unsigned before = machine.gvram.generation;
    const GfxPoint off[] = {{-1, 0},  {640, 0},   {0, -1},     {0, 400},
                            {-1, -1}, {640, 400}, {-32768, 5}, {5, 32767}};
    for (GfxPoint p : off)
        EXPECT_EQ(gfx_set_pixel(p.x, p.y), -1) << p.x << "," << p.y;
    EXPECT_EQ(lit_pixels(), 0);
    EXPECT_EQ(machine.gvram.generation, before);
}

// ---- lines and line styles ----

TEST_F(GfxTest, MoveToReturnsPreviousAndLineToMovesThePosition) {
    GfxPoint first = gfx_move_to(10, 20);
    EXPECT_EQ(first.x, 0);
    EXPECT_EQ(first.y, 0);
    // The end lies off the screen, yet the position becomes exactly that point and not the place
    // where the line was clipped.
    EXPECT_NE(gfx_line_to(-5, 30), 0);
    GfxPoint after = gfx_move_to(1, 1);
    EXPECT_EQ(after.x, -5);
    EXPECT_EQ(after.y, 30);
}

TEST_F(GfxTest, LineIncludesBothEnds) {
    line(3, 4, 9, 7);
    EXPECT_EQ(pixel(3, 4), 7);
    EXPECT_EQ(pixel(9, 7), 7);
    EXPECT_EQ(lit_pixels(), 7); // one a column
    // Exact pixels: y = 4 + round(i * 3 / 6)
    const int ys[] = {4, 5, 5, 6, 6, 7, 7};
    // Halves round up here: column 4 is at 4 + 0.5 and gets row 5, column 8 is at 4 + 2.5 and gets
    // row 7.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(pixel(3 + i, ys[i]), 7) << i;

    line(50, 10, 52, 30); // steep: one a row
    EXPECT_EQ(pixel(50, 10), 7);
    EXPECT_EQ(pixel(52, 30), 7);
    EXPECT_EQ(lit_pixels(), 7 + 21);

    // With no extent in either direction there is nothing to divide by, but the point must still
    // be drawn.
    line(100, 100, 100, 100); // a single point
    EXPECT_EQ(pixel(100, 100), 7);
}

TEST_F(GfxTest, LineSetsTheSamePixelsInEitherDirection) {
    const int lines[][4] = {{3, 4, 9, 7}, {0, 0, 37, 11}, {5, 90, 17, 3}, {200, 10, 190, 300}};
    for (const auto& l : lines) {
        line(l[0], l[1], l[2], l[3]);
        std::vector<std::uint8_t> forward(GVRAM_WIDTH * GVRAM_HEIGHT);
        gvram_to_indices(forward.data());
        // SetUp is called again to get a clear screen and a fresh state before the line is drawn
        // the other way.
        SetUp();
        line(l[2], l[3], l[0], l[1]);
        std::vector<std::uint8_t> backward(GVRAM_WIDTH * GVRAM_HEIGHT);
        gvram_to_indices(backward.data());
        EXPECT_EQ(forward, backward) << l[0] << "," << l[1] << " " << l[2] << "," << l[3];
        SetUp();
    }
}

TEST_F(GfxTest, StyleOnLinesLongerInXFollowsTheColumn) {
    // Columns 0..7 of each 16 take bits 7..0 of the low byte, columns 8..15
    // bits 7..0 of the high byte.
    gfx_set_line_style(0x01F1);
    // Three full periods of sixteen columns. The low byte 0xF1 gives 11110001 and then the high
    // byte 0x01 gives 00000001.
    line(0, 10, 47, 10);
    EXPECT_EQ(row_pattern(10, 0, 47), "111100010000000111110001000000011111000100000001");
    // The same columns whichever way and wherever the line starts.
    line(45, 20, 3, 20);
    // Same pattern with columns 0 to 2, 46 and 47 blank, because the line does not reach them.
    // Column 3 still takes bit 4, although it is an end of the line.
    EXPECT_EQ(row_pattern(20, 0, 47), "000100010000000111110001000000011111000100000000");
    // A slanted line longer in x: the bit still follows its column.
    gfx_set_line_style(0x8001);
    line(0, 30, 31, 33);
    std::string lit;
    // The line has one pixel a column somewhere in rows 30 to 33, so the rows are merged. Style
    // 0x8001 lights column 7 (bit 0) and column 8 (bit 15) of each sixteen, hence 7, 8, 23 and 24.
    for (int x = 0; x <= 31; ++x)
        lit += (pixel(x, 30) | pixel(x, 31) | pixel(x, 32) | pixel(x, 33)) ? '1' : '0';
    EXPECT_EQ(lit, "00000001100000000000000110000000");
}

TEST_F(GfxTest, StyleOnOtherLinesRunsFromBitFifteenOneARow) {
    // Bits 15, 14 and 0 are set, so the first, second and sixteenth rows of each period light up.
    // The pattern is lopsided on purpose of the checks: counting from the wrong end gives a
    // different string.
    gfx_set_line_style(0xC001);
    // Vertical, drawn downward: the first point is the top.
    line(5, 10, 5, 45);
    EXPECT_EQ(column_pattern(5, 10, 45), "110000000000000111000000000000011100");
    // Vertical, drawn upward: the pattern starts at the bottom end.
    line(7, 45, 7, 10);
    EXPECT_EQ(column_pattern(7, 10, 45), "001110000000000000111000000000000011");
    // Steep and slanted: counted from the left end, whichever end it starts at.
    line(30, 45, 20, 10);
    // The left end (20, 10) is also the top, so the pattern runs downward although the line is
    // drawn from the bottom. Each row is searched from x 20 to 30, which leaves out the vertical
    // lines at 5 and 7.
    std::string from_left;
    for (int y = 10; y <= 45; ++y) {
        bool any = false;
        for (int x = 20; x <= 30; ++x)
            any = any || pixel(x, y);
        from_left += any ? '1' : '0';
    }
    EXPECT_EQ(from_left, "110000000000000111000000000000011100");
    // A diagonal is not longer in x: its pixels also count from the left end.
    gfx_set_line_style(0x8000);
    // Only every sixteenth pixel is lit. Counted from (100, 100) these are 100 and 116; counted
    // from the starting point they would be 120 and 104.
    line(120, 120, 100, 100);
    EXPECT_EQ(pixel(100, 100), 7);
    EXPECT_EQ(pixel(116, 116), 7);
    EXPECT_EQ(pixel(101, 101), 0);
    EXPECT_EQ(pixel(120, 120), 0);
    // The pattern restarts with every line.
    line(200, 0, 200, 3);
    // Starts where the last line stopped. A pattern carried over would be at its fifth bit, which
    // is clear, and row 4 would stay dark.
    line(200, 4, 200, 7);
    EXPECT_EQ(column_pattern(200, 0, 7), "10001000");
}

TEST_F(GfxTest, StyleDoesNotApplyToPixels) {
    gfx_set_line_style(0x0000);
    gfx_set_pixel(3, 3);
    EXPECT_EQ(pixel(3, 3), 7);
    // With an all-zero style the line adds nothing, so the count stays at the one pixel set
    // before.
    line(10, 10, 20, 10);
    EXPECT_EQ(lit_pixels(), 1);
}

TEST_F(GfxTest, LinesAreClippedAtAllFourEdges) {
    line(-10, 100, 10, 100);
    EXPECT_EQ(row_pattern(100, 0, 11), "111111111110");
    line(630, 110, 700, 110);
    EXPECT_EQ(row_pattern(110, 628, 639), "001111111111");
    line(100, -50, 100, 5);
    EXPECT_EQ(column_pattern(100, 0, 7), "11111100");
    line(110, 390, 110, 500);
    EXPECT_EQ(column_pattern(110, 388, 399), "001111111111");
    // The four lines do not cross, so their visible parts simply add up: columns 0 to 10, columns
    // 630 to 639, rows 0 to 5 and rows 390 to 399.
    EXPECT_EQ(lit_pixels(), 11 + 10 + 6 + 10);
}

// Style 0x8888 lights every fourth row, counted from the true first point, hidden or not. From row
// -3 that gives 1, 5 and 9; upward from row 402 it gives 398, 394 and 390. A count begun at the
// screen's edge would shift the pattern.
TEST_F(GfxTest, ClippedLinesKeepTheirStylePhase) {
    gfx_set_line_style(0x8888);
    line(200, -3, 200, 12); // first point three rows above the screen
    EXPECT_EQ(column_pattern(200, 0, 12), "0100010001000");
    line(300, 402, 300, 390); // drawn upward from below the screen
    EXPECT_EQ(column_pattern(300, 390, 399), "1000100010");
}

TEST_F(GfxTest, SlantedLineThroughTheScreenFromExtremeEnds) {
    // The line extends 65535 in each direction, more than a signed 16-bit difference can hold. It
    // must still cross the screen exactly on the diagonal from (0, 0) to (399, 399).
    line(-32768, -32768, 32767, 32767);
    EXPECT_EQ(lit_pixels(), 400);
    for (int i = 0; i < 400; ++i)
        ASSERT_EQ(pixel(i, i), 7) << i;
}

// The lines pass above, just right of and below the screen, and the last is a single hidden point.
// An unchanged generation shows that no write was reported either.
TEST_F(GfxTest, LineWhollyOffScreenDrawsNothing) {
    unsigned before = machine.gvram.generation;
    line(-100, -5, 700, -5);
    line(640, 0, 640, 399);
    line(-32768, 32767, 32767, 32767);
    line(-1, -1, -1, -1);
    EXPECT_EQ(lit_pixels(), 0);
    EXPECT_EQ(machine.gvram.generation, before);
}

TEST_F(GfxTest, ExtremeCoordinatesStayInsideTheScreen) {
    // Every pairing of edge and extreme values: nothing is written outside
    // the planes (the sanitizers watch; the palette lies right behind them).
    const std::int16_t values[] = {-32768, -1000, -1, 0, 1, 399, 400, 639, 640, 32767};
    for (std::int16_t x1 : values)
        for (std::int16_t y1 : values)
            for (std::int16_t x2 : values)
                for (std::int16_t y2 : values) {
                    // Ten values in four places make 10,000 rounds. What lands on the screen is
                    // not compared here; the palette check after the loops looks for writes past
                    // the planes.
                    gfx_move_to(x1, y1);
                    gfx_line_to(x2, y2);
                    gfx_rectangle(2, x1, y1, x2, y2);
                    gfx_put_char(x1, y2, 'W', 4);
                    gfx_put_char(x2, y1, 0x3021, 4);
                }
    for (int c = 0; c < 16; ++c)
        for (int level = 0; level < 3; ++level)
            ASSERT_EQ(machine.gvram.palette[c][level], expected_palette[c][level]);
}

// ---- rectangles ----

TEST_F(GfxTest, RectangleEdgesIncludeTheCorners) {
    gfx_set_color(12);
    // The corners are given bottom right first, so the library has to put them in order itself.
    EXPECT_NE(gfx_rectangle(2, 30, 40, 10, 20), 0);
    for (int y = 15; y <= 45; ++y)
        for (int x = 5; x <= 35; ++x) {
            bool edge = (x == 10 || x == 30) && y >= 20 && y <= 40;
            edge = edge || ((y == 20 || y == 40) && x >= 10 && x <= 30);
            ASSERT_EQ(pixel(x, y), edge ? 12 : 0) << x << "," << y;
        }
    // The top and bottom edges have 21 pixels each and include the corners, which leaves 19 for
    // each side.
    EXPECT_EQ(lit_pixels(), 2 * 21 + 2 * 19);
    GfxPoint position = gfx_move_to(0, 0);
    EXPECT_EQ(position.x, 0); // rectangles leave the position alone
    EXPECT_EQ(position.y, 0);
}

TEST_F(GfxTest, RectangleEdgesUseTheLineStyle) {
    gfx_set_line_style(0xAAAA);
    gfx_rectangle(2, 0, 0, 15, 15);
    // The right edge starts at the top: its first point lights the corner
    // that the top edge's column 15 leaves out.
    EXPECT_EQ(row_pattern(0, 0, 15), "1010101010101011");
    // On row 15 both sides have reached bit 0 of the style, which is clear, so only the even
    // columns of the bottom edge are lit.
    EXPECT_EQ(row_pattern(15, 0, 15), "1010101010101010");
    EXPECT_EQ(column_pattern(0, 1, 14), "01010101010101");
    EXPECT_EQ(column_pattern(15, 1, 14), "01010101010101"); // from the top too
}

TEST_F(GfxTest, FilledRectangleIsSolidAndClipped) {
    // A style of zero would blank any line, so the lit pixels show that a fill ignores the style.
    gfx_set_line_style(0x0000);
    gfx_set_color(9);
    EXPECT_NE(gfx_rectangle(3, 635, 395, 700, 500), 0);
    EXPECT_EQ(lit_pixels(), 5 * 5);
    EXPECT_EQ(pixel(635, 395), 9);
    EXPECT_EQ(pixel(639, 399), 9);
    EXPECT_NE(gfx_rectangle(3, -3, 2, 1, -3), 0);
    // The second rectangle keeps columns 0 and 1 and rows 0 to 2 on the screen, six pixels added
    // to the first 25. Its y values are given in reverse.
    EXPECT_EQ(lit_pixels(), 25 + 2 * 3);
    EXPECT_EQ(pixel(0, 0), 9);
    EXPECT_EQ(pixel(1, 2), 9);
}

TEST_F(GfxTest, EdgesOfARectanglePartlyOffScreen) {
    gfx_rectangle(2, -5, -5, 5, 5);
    EXPECT_EQ(row_pattern(5, 0, 7), "11111100");
    EXPECT_EQ(column_pattern(5, 0, 7), "11111100");
    // Only the right and bottom edges are visible, six pixels each, and they share the corner (5,
    // 5). Clipping must not draw the hidden edges along the border of the screen.
    EXPECT_EQ(lit_pixels(), 11);
}

TEST_F(GfxTest, OtherRectangleControlsDrawNothing) {
    for (std::int16_t control : {0, 1, 4, -1, 0x7FFF})
        EXPECT_EQ(gfx_rectangle(control, 10, 10, 20, 20), 0) << control;
    EXPECT_EQ(lit_pixels(), 0);
}

// ---- characters ----

namespace {

// Rows take one byte in a glyph 8 wide and two in a wider one, left byte first, with the top bit
// leftmost. Column 10 of row 3 is in byte 2 * 3 + 1 = 7, at bit 7 - 2 = 5.
bool glyph_bit(const Glyph& glyph, int column, int row) {
    if (glyph.width == 8)
        return (glyph.rows[row] >> (7 - column)) & 1;
    int byte = glyph.rows[2 * row + column / 8];
    return (byte >> (7 - column % 8)) & 1;
}

// The expected colours are written out rather than computed. For background 0b1010 and colour
// 0b0110, OR gives 0b1110 = 14, AND 0b0010 = 2 and XOR 0b1100 = 12. OR and XOR leave the rest of
// the cell at 10, while the other actions overwrite it.
struct ActionCase {
    std::int16_t action;
    int on_glyph;  // colour of a glyph pixel
    int off_glyph; // colour of another pixel of the cell
};

class GfxActionTest : public GfxTest, public ::testing::WithParamInterface<ActionCase> {};

} // namespace

// Background 10 (0b1010), drawing colour 6 (0b0110).
// clang-format off
const ActionCase action_cases[] = {
    {0, 14, 10}, // OR
    {1, 2, 0},   // AND
    {2, 0, 6},   // PRESET
    {3, 6, 0},   // PSET
    {4, 12, 10}, // XOR
};
// clang-format on

std::string action_name(const ::testing::TestParamInfo<ActionCase>& info) {
    static const char* const names[] = {"Or", "And", "Preset", "Pset", "Xor"};
    // The action is the index, so actions must stay within 0 to 4 and the names in that order.
    return names[info.param.action];
}

INSTANTIATE_TEST_SUITE_P(Actions, GfxActionTest, ::testing::ValuesIn(action_cases), action_name);

TEST_P(GfxActionTest, CombinesTheCellWithTheScreen) {
    const ActionCase& c = GetParam();
    fill(10, 0, 0, 100, 60);
    gfx_set_color(6);
    Glyph glyph;
    for (std::int16_t code : {std::int16_t{'A'}, std::int16_t{0x3021}}) {
        ASSERT_TRUE(cgrom_glyph(static_cast<std::uint16_t>(code), &glyph));
        // Both positions start at bit 5 of a byte, so the narrow cell touches two bytes and the
        // wide one three. The first glyph stays on the screen during the second pass, but it ends
        // at column 20 and the second scan starts at 29.
        int x0 = code == 'A' ? 13 : 37, y0 = 20; // unaligned: the cell spans bytes
        EXPECT_NE(gfx_put_char(static_cast<std::int16_t>(x0), static_cast<std::int16_t>(y0), code,
                               c.action),
                  0);
        for (int y = 0; y <= 60; ++y)
            for (int x = x0 - 8; x < x0 + glyph.width + 8; ++x) {
                // Anything outside the cell, eight columns to each side and the rows above and
                // below, must keep the background colour 10.
                int column = x - x0, row = y - y0;
                int expected = 10;
                if (column >= 0 && column < glyph.width && row >= 0 && row < 16)
                    expected = glyph_bit(glyph, column, row) ? c.on_glyph : c.off_glyph;
                ASSERT_EQ(pixel(x, y), expected)
                    << "code " << code << " action " << c.action << " at " << x << "," << y;
            }
    }
}

// Colour 13 over 3 gives 14, and 13 over 14 gives 3 again. The first glyph straddles the lower
// edge of the fill and the second also crosses the line, so lit and dark pixels are both restored.
TEST_F(GfxTest, XorTwiceRestoresTheScreen) {
    fill(3, 0, 0, 50, 10);
    line(0, 20, 60, 25);
    std::vector<std::uint8_t> before(GVRAM_WIDTH * GVRAM_HEIGHT);
    gvram_to_indices(before.data());
    gfx_set_color(13);
    gfx_put_char(5, 3, '8', 4);
    gfx_put_char(21, 9, 0x4E21, 4);
    std::vector<std::uint8_t> drawn(GVRAM_WIDTH * GVRAM_HEIGHT);
    gvram_to_indices(drawn.data());
    // Without this check, calls that drew nothing at all would pass the comparison at the end.
    EXPECT_NE(drawn, before);
    gfx_put_char(5, 3, '8', 4);
    gfx_put_char(21, 9, 0x4E21, 4);
    std::vector<std::uint8_t> after(GVRAM_WIDTH * GVRAM_HEIGHT);
    gvram_to_indices(after.data());
    EXPECT_EQ(after, before);
}

// Characters are drawn whole or not at all, unlike lines and rectangles, which are clipped. The
// last places that fit are x = 640 - 8 = 632 for a narrow glyph, x = 640 - 16 = 624 for a wide one
// and y = 400 - 16 = 384.
TEST_F(GfxTest, GlyphNotWhollyOnScreenIsNotDrawn) {
    struct Case {
        std::int16_t x, y, code;
        bool drawn;
    };
    const Case cases[] = {
        {632, 0, 'M', true},       {633, 0, 'M', false},      {0, 384, 'M', true},
        {0, 385, 'M', false},      {-1, 0, 'M', false},       {0, -1, 'M', false},
        {624, 100, 0x3021, true},  {625, 100, 0x3021, false}, {300, 384, 0x3021, true},
        {300, 385, 0x3021, false}, {-8, 50, 0x3021, false},   {-32768, -32768, 'M', false},
    };
    for (const Case& c : cases) {
        // Clears the screen for each case, so that lit pixels can come only from the character
        // under test.
        SetUp();
        unsigned before = machine.gvram.generation;
        std::int16_t result = gfx_put_char(c.x, c.y, c.code, 4);
        EXPECT_EQ(result != 0, c.drawn) << c.x << "," << c.y << " code " << c.code;
        EXPECT_EQ(lit_pixels() != 0, c.drawn) << c.x << "," << c.y << " code " << c.code;
        if (!c.drawn) {
            EXPECT_EQ(machine.gvram.generation, before);
        }
    }
}

TEST_F(GfxTest, TwoByteGlyphIsSixteenPixelsWide) {
    // JIS 0x3021, the first kanji of the first level.
    gfx_put_char(0, 0, 0x3021, 4);
    Glyph glyph;
    ASSERT_TRUE(cgrom_glyph(0x3021, &glyph));
    for (int row = 0; row < 16; ++row) {
        // At x 0 the glyph is aligned to bytes and the screen is clear, so XOR leaves the glyph's
        // own bytes in the planes of colour 7. The fourth plane stays empty because 7 has no bit
        // there.
        EXPECT_EQ(machine.gvram.plane[0][row * GVRAM_ROW_BYTES], glyph.rows[2 * row]) << row;
        EXPECT_EQ(machine.gvram.plane[0][row * GVRAM_ROW_BYTES + 1], glyph.rows[2 * row + 1])
            << row;
        EXPECT_EQ(machine.gvram.plane[3][row * GVRAM_ROW_BYTES], 0);
    }
    // A literal row, so the test does not depend only on comparing the screen with what
    // cgrom_glyph returns.
    EXPECT_EQ(row_pattern(1, 0, 15), "0011111111111110");
}

TEST_F(GfxTest, SignExtendedBytesAreOneByteCodes) {
    // As a signed byte 0xB1 is -79, which widens to 0xFFB1. It must draw the same character as the
    // plain 0xB1 on the next line.
    gfx_put_char(0, 0, static_cast<std::int16_t>(static_cast<std::int8_t>(0xB1)), 4);
    gfx_put_char(0, 20, 0xB1, 4);
    for (int row = 0; row < 16; ++row)
        EXPECT_EQ(row_pattern(row, 0, 15), row_pattern(20 + row, 0, 15)) << row;
    // Guards against both calls drawing nothing, which would make every row equal.
    EXPECT_NE(lit_pixels(), 0);
}

TEST_F(GfxTest, CodesAndActionsWithoutMeaningDrawNothing) {
    EXPECT_EQ(gfx_put_char(0, 0, 'A', 5), 0);
    EXPECT_EQ(gfx_put_char(0, 0, 'A', -1), 0);
    // These sit just outside the valid ranges: 0x0100 is past the one-byte codes, -129 is past the
    // sign-extended ones, and the others have a byte outside the 0x21 to 0x7E that JIS codes use.
    for (std::int16_t code : {0x0100, 0x2120, 0x217F, 0x7F21, -129, -32768})
        EXPECT_EQ(gfx_put_char(0, 0, code, 3), 0) << code;
    EXPECT_EQ(lit_pixels(), 0);
    // A code in the JIS range without a character is an empty glyph.
    fill(1, 0, 0, 15, 15);
    // PSET writes 0 wherever the glyph has no pixel. An empty glyph therefore succeeds and wipes
    // the whole 16 by 16 cell, exactly the area filled just before.
    EXPECT_NE(gfx_put_char(0, 0, 0x2F21, 3), 0);
    EXPECT_EQ(lit_pixels(), 0);
}

// The counter is read again before each call, so every comparison judges one operation alone.
TEST_F(GfxTest, EveryChangeAdvancesTheGeneration) {
    unsigned g = machine.gvram.generation;
    gfx_set_pixel(1, 1);
    EXPECT_GT(machine.gvram.generation, g);
    g = machine.gvram.generation;
    line(0, 5, 10, 5);
    EXPECT_GT(machine.gvram.generation, g);
    g = machine.gvram.generation;
    gfx_rectangle(3, 0, 0, 1, 1);
    EXPECT_GT(machine.gvram.generation, g);
    g = machine.gvram.generation;
    gfx_put_char(0, 0, 'x', 4);
    EXPECT_GT(machine.gvram.generation, g);
    g = machine.gvram.generation;
    // Colour and position belong to the library's state, not to graphics memory, so setting them
    // must leave the counter as it is.
    gfx_set_color(3);
    gfx_move_to(5, 5);
    EXPECT_EQ(machine.gvram.generation, g);
}
