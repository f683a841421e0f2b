// Plot primitives, graph layouts and curve plotting, checked pixel by pixel in
// the graphics planes against pictures built here from the figures of each
// layout: tick rows and columns, label places, line-style patterns.
#include "flareplot/gfx/gfx.h"
#include "flareplot/plot/curve_plotting.h"
#include "flareplot/plot/graph_layouts.h"
#include "flareplot/plot/plot_primitives.h"
#include "platform/cgrom/cgrom.h"
#include "platform/console/console.h"
#include "platform/graphics/gvram.h"
#include "platform/program/machine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <ostream>
#include <string>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

// Fed to labels, levels, times and values as input that has no row, column or digits; such input
// must draw nothing and must not reach a float-to-integer cast.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// The expected screen, colour indices, built independently of the library:
// lines are only horizontal or vertical, glyphs come from the character
// generator.
struct Picture {
    // Value-initialised to colour 0, so a fresh Picture equals a cleared screen and a test needs
    // to add just what it expects to see.
    std::uint8_t px[GVRAM_HEIGHT][GVRAM_WIDTH] = {};

    // Overwrites the pixel, unlike text, which XORs. Points off the screen are dropped without a
    // word, so tests may pass rows such as -120 and expect nothing there.
    void set(int x, int y, int c = 7) {
        if (x >= 0 && x < GVRAM_WIDTH && y >= 0 && y < GVRAM_HEIGHT)
            px[y][x] = static_cast<std::uint8_t>(c);
    }
    // Both ends are included, so hline(30, 35, y) covers six pixels. If x1 is greater than x2
    // nothing is drawn.
    void hline(int x1, int x2, int y) {
        for (int x = x1; x <= x2; ++x)
            set(x, y);
    }
    void vline(int x, int y1, int y2) {
        for (int y = y1; y <= y2; ++y)
            set(x, y);
    }
    // One-byte glyphs 10 pixels apart, XORed in colour 7; a glyph not wholly
    // on the screen is left out.
    void text(int x, int y, const char* s) {
        // The step to the next place is in the loop header, so a skipped glyph still takes up its
        // ten pixels and the ones after it keep their columns.
        for (; *s != '\0'; ++s, x += 10) {
            if (x < 0 || x + 8 > GVRAM_WIDTH || y < 0 || y + 16 > GVRAM_HEIGHT)
                continue;
            // The cast below keeps bytes above 0x7F from turning into negative codes where char is
            // signed.
            Glyph g;
            cgrom_glyph(static_cast<unsigned char>(*s), &g);
            // Bit 0x80 is the leftmost pixel. Because of the XOR, a stroke over a line of colour 7
            // turns it to 0, so the order of text and line calls changes the picture.
            for (int r = 0; r < 16; ++r)
                for (int b = 0; b < 8; ++b)
                    if (g.rows[r] & (0x80 >> b))
                        px[y + r][x + b] ^= 7;
        }
    }
};

// Compares the planes with the picture and lists the first differences.
::testing::AssertionResult screen_is(const Picture& want) {
    // Static to keep 256000 bytes off the stack. It is overwritten on every call, so the result
    // must be used up before the next one.
    static std::uint8_t got[GVRAM_HEIGHT * GVRAM_WIDTH];
    gvram_to_indices(got);
    int differences = 0;
    std::string listed;
    for (int y = 0; y < GVRAM_HEIGHT; ++y)
        for (int x = 0; x < GVRAM_WIDTH; ++x) {
            int g = got[y * GVRAM_WIDTH + x], w = want.px[y][x];
            if (g == w)
                continue;
            // Every difference is counted but just the first twelve are listed, in row order, so a
            // wholly wrong screen still gives a readable message.
            if (++differences <= 12)
                listed += " (" + std::to_string(x) + "," + std::to_string(y) + ") is " +
                          std::to_string(g) + " not " + std::to_string(w) + ";";
        }
    if (differences == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differences << " pixels differ:" << listed;
}

// Looks at the raw bytes of the planes rather than at colour indices, so a bit left in any plane
// counts, whatever the index conversion does.
bool screen_is_blank() {
    for (const auto& plane : machine.gvram.plane)
        for (std::uint8_t b : plane)
            if (b != 0)
                return false;
    return true;
}

// Reads the colour by swapping: gfx_set_color hands back the one it replaces, and the second call
// puts it back. The drawing state is the same afterwards.
std::int16_t current_colour() {
    std::int16_t c = gfx_set_color(7);
    gfx_set_color(c);
    return c;
}

// Base of the tests that draw. The machine is one global shared by them all, so SetUp brings
// screen, colour and line style to a known state, while the PlotFrame is a copy that a test may
// change freely.
class Plot : public ::testing::Test {
  protected:
    // The frame as the program starts, for each test its own.
    PlotFrame frame = plot_frame_at_start;

    void SetUp() override {
        // Must come before the mode is set: without the fourth plane mode 0x55 is refused, as the
        // PlotScreen tests show. Setting the mode also clears the planes, which many tests use to
        // wipe the screen halfway.
        machine.gvram.fourth_plane = true;
        gfx_set_video_mode(0x55);
        gfx_set_color(7);
        gfx_set_line_style(0xFFFF);
    }
};

// ---------------------------------------------------------------------------
// Number and text labels

struct NumberCase {
    // A value is written without a zero before the point, so 0.5 reads ".5" and 0 with no decimals
    // reads as nothing at all.
    double value;
    // -1 leaves out the point too, while 0 keeps it: 7 with 0 decimals reads "7.".
    std::int16_t decimals;
    const char* reads; // characters 10 pixels apart from x
};

// GoogleTest finds this by overload and uses it to name the parameter in messages instead of
// dumping its bytes.
void PrintTo(const NumberCase& c, std::ostream* os) {
    *os << c.value << " with " << c.decimals << " decimals";
}

// Joins the screen set up by Plot with one NumberCase for each run.
class NumberLabel : public Plot, public ::testing::WithParamInterface<NumberCase> {};

// The picture gets its text from the case's literal string, not from any number formatting, so a
// mistake in the library's digits cannot repeat itself in the expectation.
TEST_P(NumberLabel, DrawsItsCharactersTenPixelsApart) {
    const NumberCase& c = GetParam();
    draw_number_label(100, 200, c.value, c.decimals);
    Picture want;
    want.text(100, 200, c.reads);
    EXPECT_TRUE(screen_is(want)) << "should read \"" << c.reads << "\"";
}

// The cases fix two steps in this order: round at the tenth decimal, then cut to the decimals
// asked for. So 1.99999999999 first becomes 2.0000000000 and reads "2", whereas 2.96 stays
// 2.9600000000 and is cut to "2.9". Asking for twelve decimals gives ten.
INSTANTIATE_TEST_SUITE_P(
    Values, NumberLabel,
    ::testing::Values(
        NumberCase{60, -1, "60"}, NumberCase{0.5, 1, ".5"}, NumberCase{1.5, 1, "1.5"},
        NumberCase{3.0, 1, "3.0"}, NumberCase{0, 1, ".0"}, NumberCase{0, -1, ""},
        NumberCase{-2.5, 1, "-2.5"}, NumberCase{0.05, 2, ".05"}, NumberCase{120, -1, "120"},
        NumberCase{1.99999999999, -1, "2"},
        // Cut, not rounded, after the chosen decimals.
        NumberCase{2.96, 1, "2.9"}, NumberCase{62.5, -1, "62"}, NumberCase{0.5, -1, ""},
        NumberCase{7, 0, "7."}, NumberCase{-0.0, 1, ".0"}, NumberCase{-7, -1, "-7"},
        // The rounding at the tenth decimal carries through.
        NumberCase{9.99999999995, 10, "10.0000000000"},
        NumberCase{0.00048828125, 10, ".0004882813"}, NumberCase{1.25, 12, "1.2500000000"},
        NumberCase{1e20, -1, "100000000000000000000"},
        // Whole 1024ths have ten decimals at most; 2^43 and up do not count.
        NumberCase{0.0009765625, 10, ".0009765625"}, NumberCase{-1023.0 / 1024, 10, "-.9990234375"},
        NumberCase{8796093022207.5, 1, "8796093022207.5"},
        NumberCase{8796093022208.0, 2, "8796093022208.00"},
        NumberCase{8796093022209.0, -1, "8796093022209"},
        // Nothing for what is no number.
        NumberCase{nan, 1, ""}, NumberCase{inf, -1, ""}, NumberCase{-inf, 2, ""}));

// Glyphs would start at 600, 610, 620, 630 and 640. The one at 630 ends at column 637 and is
// drawn; the "5" at 640 is left out whole.
TEST_F(Plot, NumberLabelRunningOffTheScreenStopsAtItsEdge) {
    draw_number_label(600, 10, 12345, -1);
    Picture want;
    want.text(600, 10, "12345");
    EXPECT_TRUE(screen_is(want));
    // Starts at both ends of the 16-bit range, with 301 digits before the point. The columns must
    // not wrap round onto the screen, hence the same picture is expected again. From -32768 even
    // 313 characters end far left of column 0.
    draw_number_label(32760, 10, 1e300, -1);
    draw_number_label(-32768, 10, -1e300, 10);
    EXPECT_TRUE(screen_is(want));
}

TEST_F(Plot, TextLabelIsDrawnByXor) {
    draw_text_label(3, 7, "time(min)");
    Picture want;
    want.text(3, 7, "time(min)");
    EXPECT_TRUE(screen_is(want));
    // Guards the comparison above, which would also pass if the character generator gave blank
    // glyphs for both screen and picture.
    EXPECT_FALSE(screen_is_blank());
    // The same text at the same place cancels itself pixel by pixel; a label that merely set its
    // pixels would fail here.
    draw_text_label(3, 7, "time(min)");
    EXPECT_TRUE(screen_is_blank());
    draw_text_label(3, 7, "");
    EXPECT_TRUE(screen_is_blank());
}

// The start time begins at column 30, under the frame's left edge, and ends well before the axis
// caption at 290. The date stands above the frame's top row 25.
TEST_F(Plot, RunLabelsStandBelowAndAboveTheFrame) {
    label_start_time(&frame, "09:05:30");
    label_date(&frame, "07/15/89");
    Picture want;
    want.text(30, 375, "09:05:30");
    want.text(530, 5, "07/15/89");
    EXPECT_TRUE(screen_is(want));
}

// ---------------------------------------------------------------------------
// Styled segments

struct StyleCase {
    // Passed on as it stands; the match is exact, with case and trailing blanks counting.
    const char* style;
    const char* across; // pixels of a horizontal line by column mod 16
    const char* down;   // pixels of a vertical line by row from its first point, mod 16
};

class StyledSegment : public Plot, public ::testing::WithParamInterface<StyleCase> {};

// The two segments share no pixel, one on row 10 and one from row 20 down, so both patterns can be
// checked on one screen.
TEST_P(StyledSegment, DrawsItsPatternAndLeavesTheStyleSolid) {
    const StyleCase& c = GetParam();
    draw_styled_segment(0, 10, 639, 10, c.style);
    // gfx_set_line_style returns the style it replaces, so this reads what the segment left
    // behind. A leftover dash would break up every line drawn later.
    EXPECT_EQ(gfx_set_line_style(0xFFFF), 0xFFFF);
    draw_styled_segment(100, 20, 100, 399, c.style);
    EXPECT_EQ(gfx_set_line_style(0xFFFF), 0xFFFF);
    Picture want;
    for (int x = 0; x < GVRAM_WIDTH; ++x)
        if (c.across[x % 16] == '#')
            want.set(x, 10);
    // The vertical pattern starts at the segment's first point, hence the 20 taken off: row 35 is
    // position 15, where "dot" has its first pixel.
    for (int y = 20; y < GVRAM_HEIGHT; ++y)
        if (c.down[(y - 20) % 16] == '#')
            want.set(100, y);
    EXPECT_TRUE(screen_is(want)) << "style \"" << c.style << "\"";
}

// Just "dot" tells the two directions apart, as the other patterns repeat every eight pixels. Its
// single low bit lands on column 7 across, where the mask's low byte comes first, but on row 15
// down, where the mask is read from its top bit.
INSTANTIATE_TEST_SUITE_P(Styles, StyledSegment,
                         ::testing::Values(StyleCase{"sld", "################", "################"},
                                           StyleCase{"dsh", "##..##..##..##..", "##..##..##..##.."},
                                           // A sparse dot: mask 0x0001.
                                           StyleCase{"dot", ".......#........", "...............#"},
                                           StyleCase{"chn", "####.##.####.##.", "####.##.####.##."},
                                           // Names are exact: anything else is solid.
                                           StyleCase{"SLD", "################", "################"},
                                           StyleCase{"DSH", "################", "################"},
                                           StyleCase{"", "################", "################"},
                                           StyleCase{"dsh ", "################",
                                                     "################"}));

// ---------------------------------------------------------------------------
// The plot screen

struct ChildRun {
    // The exit status from 0 to 255, or -1 when no pipe could be made or the child did not exit
    // normally.
    int status;
    std::string out;
};

// open_plot_screen in a child whose standard output is a pipe; the child's
// exit status is the mode code it got back, less 0x50.
ChildRun open_in_child(bool fourth_plane, std::int16_t index) {
    // A child process lets the test catch what goes to standard output and keeps the changes to
    // the global machine away from the other tests.
    int fds[2];
    if (pipe(fds) != 0)
        return {-1, ""};
    // Text still waiting in the stdio buffer would be copied by fork, and the child's own flush
    // would then send it down the pipe as part of the captured output.
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], STDOUT_FILENO);
        machine.gvram.fourth_plane = fourth_plane;
        std::int16_t code = open_plot_screen(index);
        // Flushes the console first and stdio second, so that text handed on by the former still
        // leaves with the latter. _exit flushes nothing, and a message left in a buffer would be
        // lost.
        con_flush();
        std::fflush(stdout);
        // An exit status holds eight bits, so a code is sent as its distance from 0x50: 0x55 gives
        // 5, and 0 wraps to 176. _exit also keeps the child from running the test program's exit
        // handlers.
        _exit((code - 0x50) & 0xFF);
    }
    // The parent has to give up its own write end, or read would not see the end of the data once
    // the child is gone and the loop below would hang.
    close(fds[1]);
    std::string out;
    char buffer[256];
    ssize_t n;
    // Reads to the end before waiting. The other way round, a child that filled the pipe would
    // block on its write while the parent blocked in waitpid.
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        out.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(PlotScreen, RefusedModeSaysSoOnceAndStillReturnsItsCode) {
    ChildRun run = open_in_child(false, 6);
    // The refusal shows in the message alone; the return value is still the mode's code, so a
    // caller cannot tell from it that the mode failed.
    EXPECT_EQ(run.status, 0x55 - 0x50);
    EXPECT_EQ(run.out, " not support this videomode!!\n");
}

TEST(PlotScreen, AcceptedModeSaysNothing) {
    ChildRun run = open_in_child(true, 6);
    EXPECT_EQ(run.status, 0x55 - 0x50);
    EXPECT_EQ(run.out, "");
}

TEST(PlotScreen, IndexOutsideTheTableChangesNoModeAndSaysSo) {
    // One past the last index 6, one below the first, and the largest 16-bit value. The code that
    // comes back is 0, which arrives here as status 176.
    for (std::int16_t index : {7, -1, 32767}) {
        ChildRun run = open_in_child(true, index);
        EXPECT_EQ(run.status, (0 - 0x50) & 0xFF) << index;
        EXPECT_EQ(run.out, " not support this videomode!!\n") << index;
    }
}

TEST_F(Plot, ModeTableGivesEachIndexItsCode) {
    // 3 is text mode; all are accepted by a machine with the fourth plane.
    const std::int16_t codes[7] = {0x03, 0x61, 0x64, 0x65, 0x51, 0x54, 0x55};
    for (std::int16_t i = 0; i < 7; ++i)
        EXPECT_EQ(open_plot_screen(i), codes[i]) << i;
}

TEST_F(Plot, PlotScreenOpensClearedAndClosesKeepingTheGraph) {
    // Something must be on the screen beforehand, or the blank check after opening would prove
    // nothing.
    draw_text_label(10, 10, "x");
    EXPECT_EQ(open_plot_screen(6), 0x55);
    EXPECT_TRUE(machine.gvram.graphics_shown);
    EXPECT_TRUE(screen_is_blank());
    draw_text_label(10, 10, "x");
    // Closing hides the graphics but leaves the planes as they are, so the text drawn before can
    // still be compared afterwards.
    close_plot_screen();
    EXPECT_FALSE(machine.gvram.graphics_shown);
    Picture want;
    want.text(10, 10, "x");
    EXPECT_TRUE(screen_is(want));
}

// ---------------------------------------------------------------------------
// Layouts: whole screens against pictures built from the layout figures

enum class Layout { single, kind6, kind7 };

// A piece of text and the top left corner of its first glyph, in pixels.
struct Label {
    const char* text;
    int x;
    int y;
};

// One tick on the value axes: its row, the same on the left and right edge, and the number or
// letter beside it.
struct ValueTick {
    int row;
    Label label; // text nullptr: the label draws nothing
};

// What one layout should look like, written out as literal rows and columns instead of being
// worked out from the value range. This way an error in the library's scaling cannot creep into
// the expectation.
struct LayoutFigure {
    const char* name;
    Layout layout;
    // Read just for the single layout, where it picks caption and range; draw_layout ignores it
    // for the other two, so they hold 0.
    std::int16_t code;
    std::vector<Label> captions; // drawn before the frame
    // Rows of the full-width lines between stacked panels; empty for the single layout.
    std::vector<int> separators;
    std::vector<ValueTick> ticks;
};

void PrintTo(const LayoutFigure& f, std::ostream* os) {
    *os << f.name;
}

// An axis maximum with the hour numbers expected under it. The tick columns are not stored, since
// time_axis_lines works them out from the minutes.
struct TimeAxisFigure {
    std::int16_t minutes;
    std::vector<Label> numbers;
};

void PrintTo(const TimeAxisFigure& f, std::ostream* os) {
    *os << f.minutes << " minutes";
}

const char* const smoothing_caption_single = "(running mean)";

// Ticks every ten minutes: column 30 + 600 i / (minutes / 10), exactly; long
// ones at 60 minutes and every whole hour.
void time_axis_lines(Picture& p, int minutes) {
    // Both divisions drop the remainder. For 75 minutes i runs to 7, and tick 6 stands at 30 +
    // 36000 / 75 = 510; for 180, tick 1 stands at 30 + 33 = 63. minutes must be positive, since
    // even the origin's tick divides by it.
    for (int i = 0; i <= minutes / 10; ++i) {
        int x = 30 + 6000 * i / minutes;
        // The origin gets a short tick although 0 is a whole hour. A long tick covers rows 347 to
        // 355 and 25 to 33, a short one 350 to 355 and 25 to 30.
        bool long_tick = i % 6 == 0 && i > 0;
        int reach = long_tick ? 8 : 5;
        p.vline(x, 355 - reach, 355);
        p.vline(x, 25, 25 + reach);
    }
}

// Ticks point inwards from both vertical edges, six pixels long with the edge pixel counted.
void value_tick_lines(Picture& p, const std::vector<ValueTick>& ticks) {
    for (const ValueTick& t : ticks) {
        p.hline(30, 35, t.row);
        p.hline(625, 630, t.row);
    }
}

// The box shared by every layout: columns 30 to 630 and rows 25 to 355, that is 600 columns and
// 330 rows between opposite edges. Tick and sample positions in the tables follow from these.
void frame_lines(Picture& p) {
    p.hline(30, 630, 25);
    p.hline(30, 630, 355);
    p.vline(30, 25, 355);
    p.vline(630, 25, 355);
}

// Follows the drawing order of the layouts, and the order counts. Lines set their pixels while
// text XORs: a line drawn over a caption stays whole, but text drawn over a line punches holes in
// it. Moving a call may change the picture wherever the two meet.
Picture layout_picture(const LayoutFigure& f, const TimeAxisFigure& axis, bool smoothing) {
    Picture p;
    for (const Label& l : f.captions)
        p.text(l.x, l.y, l.text);
    if (smoothing) {
        if (f.layout == Layout::single)
            p.text(40, 30, smoothing_caption_single);
        else
            p.text(70, 240, "(r-m)");
    }
    frame_lines(p);
    for (int row : f.separators)
        p.hline(30, 630, row);
    // Row 313 stands for level 1.7: the panel starts at 1.0 on row 355 and has 60 rows a unit, so
    // 0.7 is 42 rows up. The dash pattern hangs on the absolute column, thus 30 and 31 are gaps
    // and 32 and 33 are set.
    if (f.layout == Layout::kind6)
        for (int x = 30; x <= 630; ++x)
            if (x % 4 < 2)
                p.set(x, 313);
    time_axis_lines(p, axis.minutes);
    value_tick_lines(p, f.ticks);
    for (const Label& l : axis.numbers)
        p.text(l.x, l.y, l.text);
    p.text(290, 375, "time(min)");
    // A missing label is skipped here because text would read through the null pointer.
    for (const ValueTick& t : f.ticks)
        if (t.label.text != nullptr)
            p.text(t.label.x, t.label.y, t.label.text);
    return p;
}

void draw_layout(PlotFrame* frame, const LayoutFigure& f, std::int16_t minutes,
                 std::int16_t smoothing) {
    // Hands the figure to the library call that should produce it. The smoothing answer goes
    // through unchanged, as the character code the user would have typed.
    switch (f.layout) {
    case Layout::single:
        draw_frame_single(frame, minutes, f.code, smoothing);
        break;
    case Layout::kind6:
        // The nearest float to 1.7 lies slightly above it and the nearest double slightly below.
        // Widening the float keeps the line on row 313; a plain 1.7 would put it on 314.
        draw_frame_kind6(frame, static_cast<double>(1.7f), minutes, smoothing);
        break;
    case Layout::kind7:
        draw_frame_kind7(frame, minutes, smoothing);
        break;
    }
}

// Stands for a tick whose number draws nothing, such as 0 without decimals.
const char* const no_label = nullptr;

const LayoutFigure area_figure = {"C",
                                  Layout::single,
                                  'C',
                                  {{"Apparent Flare Area", 40, 5}},
                                  {},
                                  {{355, {no_label, 0, 0}},
                                   {273, {"62", 0, 266}},
                                   {190, {"125", 0, 183}},
                                   {108, {"187", 0, 101}},
                                   {25, {"250", 0, 18}}}};

// The middle and top ticks stand on 191 and 26, a row lower than in area_figure although they mark
// the same fractions of the range. The rows differ between layouts, so the two tables cannot be
// merged.
const LayoutFigure brightness_figure = {"L",
                                        Layout::single,
                                        'L',
                                        {{"Total Flare Brightness/L-Intensity", 40, 5}},
                                        {},
                                        {{355, {no_label, 0, 0}},
                                         {273, {"50", 0, 266}},
                                         {191, {"100", 0, 184}},
                                         {108, {"150", 0, 101}},
                                         {26, {"200", 0, 19}}}};

// Order counts: ReferenceLevelWithoutARowDrawsNoLine takes entry 7 for kind6. In code '5' the
// range 0 to 2 goes in halves cut to whole numbers, hence two blanks, then "1", "1" and "2". In
// the panel layouts a bottom label starts 13 rows above its tick, a middle one 7, and a top one on
// the tick's own row.
const std::vector<LayoutFigure> layout_figures = {
    area_figure,
    {"c", Layout::single, 'c', area_figure.captions, {}, area_figure.ticks},
    brightness_figure,
    {"l", Layout::single, 'l', brightness_figure.captions, {}, brightness_figure.ticks},
    {"3",
     Layout::single,
     '3',
     {{"Central-Intensity", 40, 5}},
     {},
     {{355, {no_label, 0, 0}},
      {273, {"30", 0, 266}},
      {191, {"60", 0, 184}},
      {108, {"90", 0, 101}},
      {26, {"120", 0, 19}}}},
    {"4",
     Layout::single,
     '4',
     {{"Local-Intensity", 40, 5}},
     {},
     {{355, {no_label, 0, 0}},
      {273, {"30", 0, 266}},
      {191, {"60", 0, 184}},
      {108, {"90", 0, 101}},
      {26, {"120", 0, 19}}}},
    {"5",
     Layout::single,
     '5',
     {{"Local-Intensity/Central-Intensity", 40, 5}},
     {},
     {{355, {no_label, 0, 0}},
      {273, {no_label, 0, 0}},
      {190, {"1", 0, 183}},
      {108, {"1", 0, 101}},
      {25, {"2", 0, 18}}}},
    {"kind6",
     Layout::kind6,
     0,
     {{"Max/Local", 40, 240}, {"C-I", 0, 40}},
     {100, 155, 235},
     {// Max/Local
      {355, {"1.0", 0, 342}},
      {326, {"1.5", 0, 319}},
      {296, {"2.0", 0, 289}},
      {266, {"2.5", 0, 259}},
      {236, {"3.0", 0, 236}},
      // x offset
      {235, {"E", 20, 222}},
      {196, {"x C", 0, 189}},
      {156, {"W", 20, 156}},
      // y offset: south at the bottom
      {155, {"S", 20, 142}},
      {128, {"y C", 0, 121}},
      {101, {"N", 20, 101}},
      // central intensity
      {100, {"40", 0, 87}},
      {63, {"90", 0, 56}},
      {26, {"140", 0, 26}}}},
    {"kind7",
     Layout::kind7,
     0,
     {{"Radius", 40, 250}, {"Center-X", 40, 140}, {"Center-Y", 40, 30}},
     {135, 245},
     {// radius
      {355, {"200", 0, 342}},
      {328, {"210", 0, 321}},
      {301, {"220", 0, 294}},
      {273, {"230", 0, 266}},
      {246, {"240", 0, 246}},
      // centre x
      {245, {"200", 0, 232}},
      {218, {"220", 0, 211}},
      {191, {"240", 0, 184}},
      {163, {"260", 0, 156}},
      {136, {"280", 0, 136}},
      // centre y
      {135, {"240", 0, 122}},
      {108, {"260", 0, 101}},
      {81, {"280", 0, 74}},
      {53, {"300", 0, 46}},
      {26, {"320", 0, 26}}}},
};

// An hour number starts ten pixels further left of its tick for every digit after the first: "60"
// at 380 for the tick at 390. In the 180-minute case "120" starts at 410 for the tick at 430.
const TimeAxisFigure hundred_minutes = {100, {{"0", 30, 358}, {"60", 380, 358}}};

class LayoutScreen : public Plot, public ::testing::WithParamInterface<LayoutFigure> {};

TEST_P(LayoutScreen, MatchesItsFigures) {
    const LayoutFigure& f = GetParam();
    draw_layout(&frame, f, hundred_minutes.minutes, 'n');
    EXPECT_TRUE(screen_is(layout_picture(f, hundred_minutes, false)));
    // A layout must hand back colour 7 and a solid line even after its dashed or separating lines,
    // since whatever is drawn next relies on both.
    EXPECT_EQ(current_colour(), 7);
    EXPECT_EQ(gfx_set_line_style(0xFFFF), 0xFFFF);
}

TEST_P(LayoutScreen, SmoothingAddsItsCaption) {
    const LayoutFigure& f = GetParam();
    for (std::int16_t answer : {'y', 'Y'}) {
        // Wipes the screen between answers. Without it the second round would XOR its text away
        // over that of the first.
        gfx_set_video_mode(0x55);
        draw_layout(&frame, f, hundred_minutes.minutes, answer);
        EXPECT_TRUE(screen_is(layout_picture(f, hundred_minutes, true))) << char(answer);
    }
    // Everything but the two forms of y counts as no, including a bare return and a zero.
    for (std::int16_t answer :
         {std::int16_t{'N'}, std::int16_t{'x'}, std::int16_t{'\r'}, std::int16_t{0}}) {
        gfx_set_video_mode(0x55);
        draw_layout(&frame, f, hundred_minutes.minutes, answer);
        EXPECT_TRUE(screen_is(layout_picture(f, hundred_minutes, false))) << int(answer);
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, LayoutScreen, ::testing::ValuesIn(layout_figures),
                         [](const auto& info) {
                             // GoogleTest wants unique names made of letters, digits and
                             // underscores. The lower-case codes become "c_lower" and "l_lower",
                             // so they differ from "code_C" and "code_L" by more than case.
                             std::string name = info.param.name;
                             return name == "c" || name == "l" ? name + "_lower" : "code_" + name;
                         });

class TimeAxis : public Plot, public ::testing::WithParamInterface<TimeAxisFigure> {};

TEST_P(TimeAxis, TicksAndMinuteNumbers) {
    const TimeAxisFigure& axis = GetParam();
    draw_frame_single(&frame, axis.minutes, 'C', 'n');
    EXPECT_TRUE(screen_is(layout_picture(area_figure, axis, false)));
    // The length is kept in seconds and the scale in seconds a pixel: 100 minutes are 6000 seconds
    // over 600 columns, so 10. The sample tests rest on these two fields.
    EXPECT_EQ(frame.time_axis_length, axis.minutes * 60.0f);
    EXPECT_EQ(frame.x_scale, axis.minutes / 10.0f);
}

// Five minutes is shorter than one tick step, so just the origin's tick and number remain. 75 does
// not end on a tick, and at 720 an hour is only 50 pixels wide.
INSTANTIATE_TEST_SUITE_P(
    Maxima, TimeAxis,
    ::testing::Values(TimeAxisFigure{5, {{"0", 30, 358}}},
                      TimeAxisFigure{75, {{"0", 30, 358}, {"60", 500, 358}}}, hundred_minutes,
                      TimeAxisFigure{
                          180,
                          {{"0", 30, 358}, {"60", 220, 358}, {"120", 410, 358}, {"180", 610, 358}}},
                      TimeAxisFigure{720,
                                     {{"0", 30, 358},
                                      {"60", 70, 358},
                                      {"120", 110, 358},
                                      {"180", 160, 358},
                                      {"240", 210, 358},
                                      {"300", 260, 358},
                                      {"360", 310, 358},
                                      {"420", 360, 358},
                                      {"480", 410, 358},
                                      {"540", 460, 358},
                                      {"600", 510, 358},
                                      {"660", 560, 358},
                                      {"720", 610, 358}}}),
    [](const auto& info) { return std::to_string(info.param.minutes) + "_minutes"; });

// The tick columns themselves, as the figures give them, in case the picture's
// own column rule were wrong: which columns inside the frame carry a tick
// (rows 350 and 30) and which a long one (rows 347 and 33).
TEST_F(Plot, TickColumnsOfTheFigures) {
    struct Case {
        std::int16_t minutes;
        std::vector<int> columns;
        std::vector<int> long_columns;
    };
    const Case cases[] = {
        {5, {}, {}},
        {75, {110, 190, 270, 350, 430, 510, 590}, {510}},
        {100, {90, 150, 210, 270, 330, 390, 450, 510, 570}, {390}},
        {180,
         {63, 96, 130, 163, 196, 230, 263, 296, 330, 363, 396, 430, 463, 496, 530, 563, 596},
         {230, 430}},
    };
    // Leaves out columns 30 and 630, where the frame's edges would count as ticks on every row.
    auto marked = [](int row) {
        std::vector<int> at;
        for (int x = 31; x < 630; ++x)
            if (gvram_pixel(x, row) != 0)
                at.push_back(x);
        return at;
    };
    for (const Case& c : cases) {
        gfx_set_video_mode(0x55);
        // Answering 'n' keeps the smoothing caption, which starts on row 30, from being taken for
        // ticks on rows 30 and 33.
        draw_frame_single(&frame, c.minutes, 'C', 'n');
        EXPECT_EQ(marked(350), c.columns) << c.minutes;
        EXPECT_EQ(marked(30), c.columns) << c.minutes;
        EXPECT_EQ(marked(347), c.long_columns) << c.minutes;
        EXPECT_EQ(marked(33), c.long_columns) << c.minutes;
    }
}

TEST_F(Plot, ReferenceLineIsDashedOnRow313) {
    draw_frame_kind6(&frame, static_cast<double>(1.7f), 100, 'n');
    std::string row;
    for (int x = 28; x <= 40; ++x)
        row += gvram_pixel(x, 313) != 0 ? '#' : '.';
    // The frame's left edge at 30, then dashes from 32.
    EXPECT_EQ(row, "..#.##..##..#");
    // An ASSERT, so that a line on the wrong row gives one failure and not one for nearly every
    // column.
    for (int y : {312, 314})
        for (int x = 31; x < 625; ++x)
            ASSERT_EQ(gvram_pixel(x, y), 0) << x << "," << y;
    // A double-precision 1.7 would move it a row down.
    gfx_set_video_mode(0x55);
    draw_frame_kind6(&frame, 1.7, 100, 'n');
    EXPECT_EQ(gvram_pixel(32, 314), 7);
    EXPECT_EQ(gvram_pixel(32, 313), 0);
}

TEST_F(Plot, ReferenceLevelWithoutARowDrawsNoLine) {
    LayoutFigure f = layout_figures[7];
    ASSERT_EQ(f.layout, Layout::kind6);
    // The last level is a finite one whose row is out of reach: -600 lies 601 units under the
    // panel's bottom value, and at 60 rows a unit that is 36060 rows below 355, more than 16 bits
    // hold.
    for (double level : {nan, inf, -inf, 1e30, -600.0}) {
        gfx_set_video_mode(0x55);
        draw_frame_kind6(&frame, level, 100, 'n');
        Picture want = layout_picture(f, hundred_minutes, false);
        // Takes the dashes out of the expected picture but leaves columns 30 and 630, which belong
        // to the frame.
        for (int x = 31; x < 630; ++x)
            want.px[313][x] = 0;
        EXPECT_TRUE(screen_is(want)) << level;
    }
}

TEST_F(Plot, Kind7KeepsTheFourthPanelOfKind6) {
    draw_frame_kind6(&frame, static_cast<double>(1.7f), 100, 'n');
    // kind6 has four panels and kind7 three, so the kind7 call fills entries 0 to 2 and must leave
    // entry 3 as it found it.
    const float bottom = frame.panel_value_at_bottom[3];
    const float top = frame.panel_value_at_top[3];
    const float scale = frame.panel_scale[3];
    EXPECT_EQ(bottom, 40.0f);
    EXPECT_EQ(top, 140.0f);
    // Scales are value units a row, counted downwards, so they are negative where values rise up
    // the screen: 100 units over the 75 rows from 100 to 25.
    EXPECT_EQ(scale, -100.0f / 75.0f);
    draw_frame_kind7(&frame, 60, 'n');
    EXPECT_EQ(frame.panel_value_at_bottom[3], bottom);
    EXPECT_EQ(frame.panel_value_at_top[3], top);
    EXPECT_EQ(frame.panel_scale[3], scale);
    EXPECT_EQ(frame.panel_value_at_bottom[0], 200.0f);
    EXPECT_EQ(frame.panel_scale[2], -80.0f / 110.0f);
}

TEST_F(Plot, PanelLayoutsLeaveTheSingleRangeAlone) {
    // The single graph's range has fields of its own beside the panel arrays. Drawing either panel
    // layout in between must not disturb them.
    draw_frame_single(&frame, 100, 'L', 'n');
    draw_frame_kind6(&frame, static_cast<double>(1.7f), 100, 'n');
    draw_frame_kind7(&frame, 100, 'n');
    EXPECT_EQ(frame.value_at_bottom, 0.0f);
    EXPECT_EQ(frame.value_at_top, 200.0f);
    EXPECT_EQ(frame.y_scale, -200.0f / 330.0f);
}

TEST_F(Plot, UnknownLayoutCodeKeepsThePreviousRangeAndDrawsNoCaption) {
    draw_frame_single(&frame, 100, 'C', 'n');
    gfx_set_video_mode(0x55);
    // An unknown code is no error: ticks and numbers come out for the range left in the frame by
    // the 'C' call before, and just the caption is missing.
    draw_frame_single(&frame, 100, 'x', 'n');
    LayoutFigure f = area_figure;
    f.captions.clear();
    EXPECT_TRUE(screen_is(layout_picture(f, hundred_minutes, false)));
    EXPECT_EQ(frame.value_at_top, 250.0f);
}

TEST_F(Plot, UnknownLayoutCodeOnTheFirstGraphDrawsNoValueTicks) {
    // The range is 0 to 0: no tick has a row.
    draw_frame_single(&frame, 100, '6', 'n');
    // With a starting frame there is no earlier range to fall back on, so both captions and value
    // ticks go; the box and the time axis remain.
    LayoutFigure f = area_figure;
    f.captions.clear();
    f.ticks.clear();
    EXPECT_TRUE(screen_is(layout_picture(f, hundred_minutes, false)));
}

TEST_F(Plot, AxisMaximaOutsideTheDialoguesRangeDrawNoTimeTicks) {
    // The dialogue refuses these; the layouts still draw without a fault.
    for (std::int16_t minutes : {0, -5}) {
        gfx_set_video_mode(0x55);
        draw_frame_single(&frame, minutes, 'C', 'n');
        EXPECT_EQ(gvram_pixel(30, 350), 7) << minutes; // the frame's edge
        // Next to the edge and above the reach of a short tick; a stray long tick or a wrongly
        // placed column would show here.
        EXPECT_EQ(gvram_pixel(31, 349), 0) << minutes;
    }
    // No pixel is checked for these; the test asks merely that the calls come back. They begin one
    // above the longest axis allowed and end at both limits of 16 bits.
    for (std::int16_t minutes : {3280, 32767, -32768}) {
        gfx_set_video_mode(0x55);
        draw_frame_kind7(&frame, minutes, 'n');
        draw_frame_kind6(&frame, static_cast<double>(1.7f), minutes, 'n');
    }
}

// The longest axis the dialogue allows: 327 ticks after the origin, an hour
// number every six.
TEST_F(Plot, LongestAxisKeepsItsHourNumbersInStep) {
    draw_frame_single(&frame, 3279, 'C', 'n');
    // 6000 i / 3279 pixels right of the frame's left edge; the 54th hour at
    // tick 324 stands at 30 + 592 = 622.
    EXPECT_EQ(gvram_pixel(622, 347), 7);
    EXPECT_EQ(gvram_pixel(622, 350), 7);
    // Tick 323 stands at 621, right beside the long one at 622, but is short and so does not reach
    // row 347. This proves that the long tick falls on 324 and not on its neighbour.
    EXPECT_EQ(gvram_pixel(30 + 6000 * 323 / 3279, 347), 0);
    EXPECT_EQ(gvram_pixel(30 + 6000 * 327 / 3279, 350), 7);
    EXPECT_EQ(gvram_pixel(629, 350), 0);
}

// ---------------------------------------------------------------------------
// Curve plotting

// Only this sample's pixels on an otherwise blank screen.
void expect_only_pixels(const std::vector<std::pair<int, int>>& at, int colour,
                        const std::string& what) {
    // An empty list means a blank screen. A black sample needs an empty list as well, since
    // setting colour 0 leaves the picture as it was.
    Picture want;
    for (auto [x, y] : at)
        want.set(x, y, colour);
    EXPECT_TRUE(screen_is(want)) << what;
    // Plotting switches to the lap's colour and must switch back to 7, also when the sample turned
    // out to have no pixel.
    EXPECT_EQ(current_colour(), 7) << what;
}

// A time with its expected column and colour; the value is the same for all the cases.
struct TimeCase {
    double t;
    int x; // -1: off the screen
    int colour;
};

class SampleTime : public Plot, public ::testing::WithParamInterface<TimeCase> {};

// A ten-minute axis: one second a pixel.
TEST_P(SampleTime, FoldsIntoItsLapAndColour) {
    const TimeCase& c = GetParam();
    // Drawn for the scales it leaves in the frame. The mode set right after wipes the picture but
    // not those fields, so the sample stands alone on the screen.
    draw_frame_single(&frame, 10, 'C', 'n');
    gfx_set_video_mode(0x55);
    // 62.5 of 250 is 82.5 rows above 355; 272.5 is cut to row 272, the row expected below.
    plot_sample_single(&frame, c.t, 62.5);
    std::vector<std::pair<int, int>> at;
    if (c.x >= 0)
        at.push_back({c.x, 272});
    expect_only_pixels(at, c.colour, "t = " + std::to_string(c.t));
}

INSTANTIATE_TEST_SUITE_P(
    Times, SampleTime,
    ::testing::Values(TimeCase{0, 30, 7}, TimeCase{360, 390, 7}, TimeCase{599.99, 629, 7},
                      TimeCase{600, 30, 6}, TimeCase{659, 89, 6}, TimeCase{1300, 130, 5},
                      TimeCase{1900, 130, 4}, TimeCase{2500, 130, 3}, TimeCase{3100, 130, 2},
                      TimeCase{3700, 130, 1},
                      // Lap 7 is black on black.
                      TimeCase{4300, -1, 0},
                      // Beyond, the low four bits of 7 - n.
                      TimeCase{4900, 130, 15}, TimeCase{5500, 130, 14},
                      // Before the start: grey, left of the frame.
                      TimeCase{-10, 20, 8}, TimeCase{-30.5, 0, 8}, TimeCase{-40, -1, 8},
                      // Times with no column.
                      TimeCase{nan, -1, 7}, TimeCase{inf, -1, 7}, TimeCase{-inf, -1, 7},
                      TimeCase{1e300, -1, 7}, TimeCase{-1e30, -1, 7}, TimeCase{-6e8, -1, 7}));

// Frames that no layout makes, and samples at the edges of the laps and of
// 16 bits, on every graph kind. The frame: the time axis from column 30 on,
// every value range 0 at its bottom row and one row a unit upwards, except
// where a case sets its own length or scales.
struct FrameCase {
    const char* what;
    // Seconds in one lap of the time axis; may be zero, negative, infinite or not a number.
    float length;
    // Seconds a pixel. The time left over in the lap is divided by it and added to column 30, so a
    // negative scale runs to the left.
    float time_scale;
    // Value units a row, counted downwards; -1 moves the pixel one row up for every unit.
    float value_scale;
    double t;
    double value;
    int x;    // -1: no pixel
    // Taken off the bottom row of every panel, so one number serves all three graph kinds.
    int rise; // rows above each range's bottom row
    int colour;
};

void PrintTo(const FrameCase& c, std::ostream* os) {
    *os << c.what;
}

// The usual lap of the cases: ten minutes, one second a pixel at scale 1.
constexpr float axis = 600;
constexpr float nan_f = std::numeric_limits<float>::quiet_NaN();
constexpr float inf_f = std::numeric_limits<float>::infinity();

// Traces worth knowing: lap 32767 gives 7 - 32767 = -32760, whose low four bits are 8. Time 65636
// in a lap of 1e6 seconds gives column 65666, which would be 130 if it wrapped at 16 bits. Rise
// 355.5 from row 355 is -0.5, cut to row 0; from the higher panels the same rise leaves the
// screen.
const FrameCase frame_cases[] = {
    {"first lap", axis, 1, -1, 0, 55, 30, 55, 7},
    {"negative zero time", axis, 1, -1, -0.0, 55, 30, 55, 7},
    {"last time of the first lap: its float column rounds up", axis, 1, -1, 599.99999999999989, 55,
     630, 55, 7},
    {"second lap", axis, 1, -1, 600, 55, 30, 55, 6},
    {"lap -1", axis, 1, -1, -5, 55, 25, 55, 8},
    {"lap 32767 keeps the low four bits", axis, 1, -1, 600.0 * 32767 + 5, 55, 35, 55, 8},
    {"lap 32768 has no 16-bit count", axis, 1, -1, 600.0 * 32768 + 5, 55, -1, 0, 7},
    {"negative length: a later time is lap -1, not folded", -axis, 1, -1, 100, 55, 130, 55, 8},
    {"infinite length: all in the first lap", inf_f, 1, -1, 100, 55, 130, 55, 7},
    {"infinite length and time", inf_f, 1, -1, inf, 55, -1, 0, 7},
    {"length not a number", nan_f, 1, -1, 100, 55, -1, 0, 7},
    {"zero length", 0, 1, -1, 0, 55, -1, 0, 7},
    {"zero time scale", axis, 0, -1, 100, 55, -1, 0, 7},
    {"zero time scale, second lap", axis, 0, -1, 700, 55, -1, 0, 7},
    {"zero time scale at the origin", axis, 0, -1, 0, 55, -1, 0, 7},
    {"zero value scale", axis, 1, 0, 100, 55, -1, 0, 7},
    {"zero value scale at the bottom value", axis, 1, 0, 100, 0, -1, 0, 7},
    {"negative time scale", axis, -1, -1, 20, 55, 10, 55, 7},
    {"negative time scale, second lap", axis, -1, -1, 610, 55, 20, 55, 6},
    {"negative time scale, left of the screen", axis, -1, -1, 100, 55, -1, 0, 7},
    {"time scale not a number", axis, nan_f, -1, 100, 55, -1, 0, 7},
    {"value scale not a number", axis, 1, nan_f, 100, 55, -1, 0, 7},
    {"value not a number", axis, 1, -1, 100, nan, -1, 0, 7},
    {"column 2^16 + 130 does not wrap onto the screen", 1e6f, 1, -1, 65636, 55, -1, 0, 7},
    {"column -2^16 + 130 does not wrap onto the screen", 1e6f, -1, -1, 65436, 55, -1, 0, 7},
    {"column beyond 1e9", axis, 1e-9f, -1, 10, 55, -1, 0, 7},
    {"row 2^16 above the bottom does not wrap onto the screen", axis, 1, -1, 100, 65536 + 55, -1, 0,
     7},
    {"row 2^16 below the bottom does not wrap onto the screen", axis, 1, -1, 100, -65536 + 55, -1,
     0, 7},
    {"row just above the top row truncates into it", axis, 1, -1, 100, 355.5, 130, 355, 7},
};

class SampleFrame : public Plot,
                    public ::testing::WithParamInterface<std::tuple<FrameCase, int>> {};

// The frame of a case, its time axis of the given length: every graph's
// values from 0 at the bottom.
void set_case_frame(PlotFrame* frame, const FrameCase& c, float length) {
    // Sets just the fields that plotting divides by or subtracts. The panels' rows stay as in the
    // starting frame, so no layout needs to be drawn first.
    frame->time_axis_length = length;
    frame->x_scale = c.time_scale;
    frame->value_at_bottom = 0;
    frame->y_scale = c.value_scale;
    for (int p = 0; p < 4; ++p) {
        frame->panel_value_at_bottom[p] = 0;
        frame->panel_scale[p] = c.value_scale;
    }
}

TEST_P(SampleFrame, SetsThePixelsOfItsLapAndColumn) {
    const auto& [c, kind] = GetParam();
    set_case_frame(&frame, c, c.length);
    std::vector<int> bottoms;
    if (kind == 1) {
        plot_sample_single(&frame, c.t, c.value);
        bottoms = {frame.frame_bottom};
    } else if (kind == 6) {
        // The same value goes to every panel, so each expected pixel is the same rise above its
        // own panel's bottom.
        plot_sample_kind6(&frame, c.t, c.value, c.value, c.value, c.value);
        for (const PanelRows& panel : frame.kind6_panels)
            bottoms.push_back(panel.bottom);
    } else {
        plot_sample_kind7(&frame, c.t, c.value, c.value, c.value);
        for (const PanelRows& panel : frame.kind7_panels)
            bottoms.push_back(panel.bottom);
    }
    std::vector<std::pair<int, int>> at;
    // With x at -1 the list stays empty and the whole screen must be blank. Rows pushed above the
    // screen are dropped later by Picture::set.
    if (c.x >= 0)
        for (int bottom : bottoms)
            at.push_back({c.x, bottom - c.rise});
    expect_only_pixels(at, c.colour, std::string(c.what) + ", kind " + std::to_string(kind));
}

INSTANTIATE_TEST_SUITE_P(Frames, SampleFrame,
                         ::testing::Combine(::testing::ValuesIn(frame_cases),
                                            ::testing::Values(1, 6, 7)));

// The record loop's samples, at whole seconds on curves read once, against
// plot_sample_ at the float of the same seconds: the same planes, the same
// colour afterwards, the same count of changes, on every frame above, on
// axes whose length is no whole number or lies beyond the seconds a float
// counts exactly, in the 16- and the 8-colour modes, and at the seconds
// around the ends of the laps.
class SampleAtSecond : public Plot,
                       public ::testing::WithParamInterface<std::tuple<FrameCase, int>> {};

// Everything a plot call leaves behind that the two ways of plotting are compared by.
struct PlotOutcome {
    std::vector<std::uint8_t> planes;
    std::int16_t colour;
    // How far the generation counter of the graphics memory moved; it catches extra or missing
    // writes that the final planes do not show.
    unsigned changes;
};

template <typename F> void outcome_of(std::int16_t mode, F plot, PlotOutcome* o) {
    gfx_set_video_mode(mode);
    // Read after the mode is set, so that the clearing is not counted. The difference is unsigned
    // and stays right if the counter wraps.
    unsigned before = machine.gvram.generation;
    plot();
    o->planes.assign(&machine.gvram.plane[0][0],
                     &machine.gvram.plane[0][0] + sizeof machine.gvram.plane);
    o->colour = current_colour();
    o->changes = machine.gvram.generation - before;
}

TEST_P(SampleAtSecond, IsTheSampleAtItsFloatTime) {
    const auto& [c, kind] = GetParam();
    // Besides the case's own length: fractional laps, one shorter than a second, and lengths on
    // both sides of 2^24, from where a float no longer holds every whole number.
    const float lengths[] = {c.length, 600.5f, 0.25f, 16777215.0f, 16777216.0f, 3e7f};
    for (float length : lengths) {
        // The frame must be complete before the curves are prepared, as they are read from it once
        // for each length.
        set_case_frame(&frame, c, length);
        Curves curves;
        if (kind == 1)
            prepare_single_curve(&frame, &curves);
        else if (kind == 6)
            prepare_kind6_curves(&frame, &curves);
        else
            prepare_kind7_curves(&frame, &curves);
        PlotOutcome want, got;
        // The last whole second within the lap, used as the centre of the seconds tried. A length
        // that is infinite or not a number has none and falls back to 0; the cap keeps huge
        // lengths within reason.
        double whole = std::isfinite(length) ? std::floor(std::fmin(std::fabs(length), 3e9)) : 0;
        // Centres: the start, the end of the first lap, 2^24, the first second of lap 32768 on a
        // 600-second axis, and a time near the top of 32 bits. Two seconds to either side of each
        // are tried.
        const double around[] = {0, whole, 1 << 24, 600.0 * 32768, 2e9};
        for (double base : around)
            for (int d = -2; d <= 2; ++d) {
                double s = base + d;
                // Casting a double that does not fit into int32 is undefined, so such seconds are
                // left out.
                if (s < INT32_MIN || s > INT32_MAX)
                    continue;
                auto seconds = static_cast<std::int32_t>(s);
                // The reference gets its time through a float, as the comparison demands: second
                // 16777217 becomes 16777216, and the whole-second path must land on the same
                // pixel.
                auto t = static_cast<double>(static_cast<float>(seconds));
                for (std::int16_t mode : {0x55, 0x51}) {
                    double v = c.value;
                    if (kind == 1) {
                        outcome_of(
                            mode, [&] { plot_sample_single(&frame, t, v); }, &want);
                        outcome_of(
                            mode,
                            [&] {
                                // Setting the mode wiped the planes behind the curves' back, so
                                // they must be told before plotting that their earlier pixels no
                                // longer stand.
                                curves_drawn_over(&curves);
                                plot_single_at_second(curves, seconds, v);
                                ;
                            },
                            &got);
                    } else if (kind == 6) {
                        // The panels get different values, so that two of them swapped in either
                        // path would show in the planes.
                        outcome_of(
                            mode, [&] { plot_sample_kind6(&frame, t, v, v + 1, v - 1, v); }, &want);
                        outcome_of(
                            mode,
                            [&] {
                                curves_drawn_over(&curves);
                                plot_kind6_at_second(curves, seconds, v, v + 1, v - 1, v);
                                ;
                            },
                            &got);
                    } else {
                        outcome_of(
                            mode, [&] { plot_sample_kind7(&frame, t, v, v - 1, v + 1); }, &want);
                        outcome_of(
                            mode,
                            [&] {
                                curves_drawn_over(&curves);
                                plot_kind7_at_second(curves, seconds, v, v - 1, v + 1);
                                ;
                            },
                            &got);
                    }
                    std::string what = std::string(c.what) + ", length " + std::to_string(length) +
                                       ", second " + std::to_string(seconds) + ", mode " +
                                       std::to_string(mode);
                    EXPECT_TRUE(want.planes == got.planes) << what;
                    EXPECT_EQ(want.colour, got.colour) << what;
                    EXPECT_EQ(want.changes, got.changes) << what;
                }
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, SampleAtSecond,
                         ::testing::Combine(::testing::ValuesIn(frame_cases),
                                            ::testing::Values(1, 6, 7)));

TEST_F(Plot, SampleRowIsOneAboveTheTickOfItsValue) {
    draw_frame_single(&frame, 10, 'C', 'n');
    gfx_set_video_mode(0x55);
    // At the same value the tick stands on row 273 and the sample on 272. At the bottom value
    // there is no such gap: both are on 355.
    plot_sample_single(&frame, 100, 62.5);
    plot_sample_single(&frame, 100, 0);
    expect_only_pixels({{130, 272}, {130, 355}}, 7, "62.5 and 0");
}

TEST_F(Plot, ValuesWithoutARowSetNoPixel) {
    draw_frame_single(&frame, 10, 'C', 'n');
    gfx_set_video_mode(0x55);
    // At 1.32 rows a unit, -25000 lies 33000 rows below 355. Row 33355 is beyond 16 bits and must
    // be dropped rather than wrapped.
    for (double v : {nan, inf, -inf, 1e30, -1e30, 25000.0, -25000.0})
        plot_sample_single(&frame, 100, v);
    // Off the screen, but a 16-bit row: the library leaves it.
    plot_sample_single(&frame, 100, 300);
    // Row 407, just under the last row 399; the 300 before it comes to row -41.
    plot_sample_single(&frame, 100, -40);
    expect_only_pixels({}, 7, "no row");
}

// Sampling needs a layout to have set the scales first. Called too early, every kind must drop the
// sample and leave the colour at 7.
TEST_F(Plot, SampleBeforeAnyLayoutSetsNoPixel) {
    plot_sample_single(&frame, 100, 1);
    plot_sample_kind6(&frame, 100, 1, 1, 1, 1);
    plot_sample_kind7(&frame, 100, 1, 1, 1);
    expect_only_pixels({}, 7, "no scales yet");
}

TEST_F(Plot, Kind6ValuesGoToTheirPanels) {
    draw_frame_kind6(&frame, static_cast<double>(1.7f), 10, 'n');
    gfx_set_video_mode(0x55);
    // Each one row above the tick of the same value, except the panels' bottom
    // values, whose ticks are the panel's bottom edge.
    plot_sample_kind6(&frame, 200, 1.5, 0, 0, 90);
    // The bottom value of each panel. The third one runs the other way, with 0.7 at the bottom and
    // smaller values above it, so 0 lies 27.5 rows up, on row 127.
    plot_sample_kind6(&frame, 300, 1.0, -1, 0.7f, 40);
    expect_only_pixels({{230, 325},
                        {230, 195},
                        {230, 127},
                        {230, 62},
                        {330, 355},
                        {330, 235},
                        {330, 155},
                        {330, 100}},
                       7, "kind 6");
}

TEST_F(Plot, Kind6ValueAboveItsRangeLandsInTheNextPanel) {
    draw_frame_kind6(&frame, static_cast<double>(1.7f), 10, 'n');
    gfx_set_video_mode(0x55);
    // Values are not clipped to their panel: 4.0 is 3 units above 1.0, 180 rows up from 355, which
    // is row 175 in the panel above. The three values without a row must not keep the first from
    // being drawn.
    plot_sample_kind6(&frame, 659, 4.0, nan, inf, 1e30);
    expect_only_pixels({{89, 175}}, 6, "Max/Local 4.0, second lap");
}

TEST_F(Plot, Kind7ValuesGoToTheirPanels) {
    draw_frame_kind7(&frame, 10, 'n');
    gfx_set_video_mode(0x55);
    // Every value is the middle of its panel, 55 rows above the bottom: 355 gives 300, 245 gives
    // 190 and 135 gives 80. The time before 0 puts them on column 20 in colour 8.
    plot_sample_kind7(&frame, -10, 220, 240, 280);
    plot_sample_kind7(&frame, 0, 200, 200, 240);
    // Built by hand because the two samples differ in colour, and expect_only_pixels takes a
    // single one.
    Picture want;
    for (auto [x, y] : {std::pair{20, 300}, {20, 190}, {20, 80}})
        want.set(x, y, 8);
    for (auto [x, y] : {std::pair{30, 355}, {30, 245}, {30, 135}})
        want.set(x, y, 7);
    EXPECT_TRUE(screen_is(want));
    EXPECT_EQ(current_colour(), 7);
}

TEST_F(Plot, SampleOverTheGraphSetsItsOwnColour) {
    draw_frame_single(&frame, 10, 'C', 'n');
    // Five seconds into lap 1 gives column 35. The pixel is set and not XORed, so it replaces the
    // frame's colour 7, while its neighbour at 34 keeps it.
    plot_sample_single(&frame, 600 + 5, 0);
    // On the frame's bottom edge, in the second lap's yellow.
    EXPECT_EQ(gvram_pixel(35, 355), 6);
    EXPECT_EQ(gvram_pixel(34, 355), 7);
}

} // namespace

// Samples in a row at whole seconds on one set of curves, many in a column
// and on the rows of those before them, some in later laps among them and
// another colour set over one of them: the same planes and colour as plot_sample_ of each.
TEST_P(SampleAtSecond, InARowSetThePixelsOfEach) {
    // Belongs to the suite instantiated above and so runs for every frame case on every graph
    // kind.
    const auto& [c, kind] = GetParam();
    set_case_frame(&frame, c, c.length);
    Curves curves;
    if (kind == 1)
        prepare_single_curve(&frame, &curves);
    else if (kind == 6)
        prepare_kind6_curves(&frame, &curves);
    else
        prepare_kind7_curves(&frame, &curves);
    // The added part cycles through 0, 0.5 and 1. At one row a unit 55, 55.5 and 56 fall on rows
    // 300, 299 and 299, so rows come up again and again.
    auto value = [&](int i) { return c.value + (i * 7 % 3) * 0.5; };
    auto samples = [&](bool at_second) {
        gfx_set_video_mode(0x55);
        // Time moves on three seconds a sample, except for eight jumps to beyond 100000 and back,
        // which change lap and colour for a single sample.
        for (int i = 0; i < 400; ++i) {
            // Past the first lap now and then.
            std::int32_t seconds = i % 50 == 49 ? i + 100000 : i == 120 ? 357 : i * 3;
            auto t = static_cast<double>(static_cast<float>(seconds));
            // Sample 120 repeats second 357 and the value of sample 119, so it aims at exactly the
            // pixel that was painted over just before.
            double v = value(i == 120 ? 119 : i);
            if (i == 120) {
                // Over the pixel of the sample before, which this one sets again.
                double values[4] = {v, v, v, v};
                int x, rows[4];
                // Asks where the coming sample would land. Just the first row is used, and the
                // first panel gets plain v in every kind, so the same v in all four places will
                // do.
                sample_pixels(curves, seconds, values, kind == 1 ? 1 : kind == 6 ? 4 : 3, &x, rows);
                gfx_set_color(3);
                gfx_set_pixel(static_cast<std::int16_t>(x), static_cast<std::int16_t>(rows[0]));
                // Back to 7, the colour that the plot calls are expected to find and to leave.
                gfx_set_color(7);
                // Needed because the foreign pixel replaced one the curves had set. Told of it,
                // they must set their own colour there again, as the reference run does.
                curves_drawn_over(&curves);
            }
            if (!at_second)
                kind == 1   ? plot_sample_single(&frame, t, v)
                : kind == 6 ? plot_sample_kind6(&frame, t, v, v + 1, v - 1, v)
                            : plot_sample_kind7(&frame, t, v, v - 1, v + 1);
            else
                kind == 1   ? plot_single_at_second(curves, seconds, v)
                : kind == 6 ? plot_kind6_at_second(curves, seconds, v, v + 1, v - 1, v)
                            : plot_kind7_at_second(curves, seconds, v, v - 1, v + 1);
        }
        // Copies the planes, since the next run clears them. The count of changes is not returned,
        // so this test compares the final screen and colour alone.
        return std::make_pair(
            std::vector<std::uint8_t>(&machine.gvram.plane[0][0],
                                      &machine.gvram.plane[0][0] + sizeof machine.gvram.plane),
            current_colour());
    };
    // The reference goes first and plots nothing through the curves, so the second run starts with
    // curves that have not yet drawn a sample.
    auto want = samples(false);
    auto got = samples(true);
    EXPECT_TRUE(want.first == got.first) << c.what;
    EXPECT_EQ(want.second, got.second) << c.what;
}
