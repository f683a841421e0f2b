// flareplot run whole: piped answers, the dialogue's bytes, and the graph's
// pixels read back from its screenshots; and on a pseudo-terminal, the
// single-key answers.
#include "flareplot/gfx/gfx.h"
#include "flareplot/log/monitor_log.h"
#include "flareplot/plot/plot_primitives.h"
#include "flareplot/plot/running_mean.h"
#include "platform/program/machine.h"

#include "platform/graphics/gvram.h"
#include "support/png_file.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string date_prompt =
    "  \x93\xFC\x97\xCD\x83t\x83@\x83"
    "C\x83\x8B(MONIT**.LST)\x82\xCC\x93\xFA\x95t\x82\xF0\x82\xA2\x82\xEA\x82\xC4\x82\xAD\x82\xBE"
    "\x82\xB3\x82\xA2 mm/dd/yy : ";
const std::string opened = "file open succeeded!\n";
const std::string start_prompt =
    "  \x83v\x83\x8D\x83"
    "b\x83g\x8AJ\x8En\x8E\x9E\x8D\x8F\x82\xF0\x82\xA2\x82\xEA\x82\xC4\x89\xBA\x82\xB3\x82\xA2\x81@"
    "hh:mm:ss -> ";
const std::string end_prompt = "  \x83v\x83\x8D\x83"
                               "b\x83g\x8FI\x97\xB9\x8E\x9E\x8D\x8F\x82\xF0\x82\xA2\x82\xEA\x82\xC4"
                               "\x89\xBA\x82\xB3\x82\xA2\x81@"
                               "hh:mm:ss -> ";
const std::string axis_prompt = " \x8E\x9E\x8A\xD4\x8D\xC0\x95W\x82\xCC\x8D\xC5\x91\xE5\x92l\x82"
                                "\xF0\x82\xA2\x82\xEA\x82\xC4\x89"
                                "\xBA\x82\xB3\x82\xA2\x81"
                                "B\x81i\x92P\x88\xCA\x82\xCD\x95\xAA\x81"
                                "A\x90\xAE\x90\x94(eg. 100)\x81j: ";
const std::string menu_prompt =
    " Apparent Flare Area (1) , Total Flare Brightness/Local-Intensity (2) \n"
    "A-F-A, Max/Local (3), T-F-B, Max/Local (4), T-F-B, A-F-A (5) \n"
    " C-Int, x, y, Max/Local (6), Radius, C_X, C_Y (7) : ";
const std::string mean_prompt =
    "\n \x88\xDA\x93\xAE\x95\xBD\x8B\xCF\x82\xF0\x82\xC6\x82\xE8\x82\xDC"
    "\x82\xB7\x82\xA9\x81H\x81@(Y/N) : ";
const std::string hard_copy_prompt = " Hard Copy? [Y/N] : ";
const std::string again_prompt =
    "\n \x82\xE0\x82\xA4\x88\xEA\x93x\x8E\xC0\x8Ds\x82\xB5\x82\xDC\x82\xB7\x82\xA9\x81H (Y/N) : ";
const std::string axis_refused = " The time axis takes a whole number of minutes from 1 to 3279.\n";

// The prompts of one run up to the run-again question, the hard-copy key
// echoed.
std::string run_prompts(char hard_copy_key) {
    return opened + start_prompt + end_prompt + axis_prompt + menu_prompt + mean_prompt +
           hard_copy_prompt + std::string(1, hard_copy_key) + again_prompt;
}

// One run's answers: lines for the times and the axis, bare keys for the rest.
std::string run_answers(const std::string& start, const std::string& end, int axis, char kind,
                        char mean, char hard_copy, char again) {
    return start + "\n" + end + "\n" + std::to_string(axis) + "\n" + kind + mean + hard_copy +
           again;
}

struct Record {
    const char* time;
    int area = 100;
    float central = 100.0f;
    float local = 75.0f;
    float ratio = 1.5f;
    int field_1 = 240;
};

std::string log_text(const std::vector<Record>& records) {
    std::string out;
    for (const Record& r : records) {
        char line[160];
        std::snprintf(line, sizeof line, "%d %s 312 210 220 280 %d %.1f %.1f %.4f\r\n", r.field_1,
                      r.time, r.area, r.central, r.local, r.ratio);
        out += line;
    }
    return out + "\x1a";
}

using Screen = IndexedPng;

// A 640 x 400 screenshot; not ok when it is anything else.
Screen read_screenshot(const std::string& path) {
    Screen shot = read_indexed_png(path);
    if (shot.width != 640 || shot.height != 400)
        shot.ok = false;
    return shot;
}

Screen rendered_label(int x, int y, const char* text) {
    gfx_set_video_mode(0x55);
    gfx_set_color(7);
    draw_text_label(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), text);
    Screen s;
    s.width = 640;
    s.height = 400;
    s.pixels.resize(640 * 400);
    gvram_to_indices(s.pixels.data());
    s.ok = true;
    return s;
}

// Does the region (x0..x1, y0..y1) of the screenshot match the label drawn
// alone there?
bool region_matches(const Screen& shot, const Screen& label, int x0, int y0, int x1, int y1) {
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (shot.at(x, y) != label.at(x, y)) {
                return false;
            }
    return true;
}

bool region_empty(const Screen& shot, int x0, int y0, int x1, int y1) {
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (shot.at(x, y) != 0)
                return false;
    return true;
}

struct Pixel {
    int x, y, colour;
    bool operator==(const Pixel&) const = default;
};

// The set pixels inside the frame of kinds 1 to 5, away from its edges,
// ticks and captions: only curve pixels lie there.
std::vector<Pixel> curve_pixels(const Screen& shot) {
    std::vector<Pixel> out;
    for (int x = 41; x <= 619; ++x)
        for (int y = 50; y <= 330; ++y)
            if (shot.at(x, y) != 0)
                out.push_back({x, y, shot.at(x, y)});
    return out;
}

// The row of a kind 1 ('C', 0 to 250) value, as curve plotting computes it.
int area_row(float value) {
    float scale = (0.0f - 250.0f) / 330.0f;
    return static_cast<int>(355.0 + static_cast<double>(value) / static_cast<double>(scale));
}

void PrintTo(const Pixel& p, std::ostream* os) {
    *os << "(" << p.x << "," << p.y << " colour " << p.colour << ")";
}

class Flareplot : public ::testing::Test {
  protected:
    ProgramRun run(const std::string& input,
                   std::vector<std::pair<std::string, std::string>> extra = {}) {
        ProgramOptions options;
        options.env = {{"PC98_CONSOLE", "sjis"},
                       {"PC98_DRIVE_A", dir.path()},
                       {"PC98_SCREEN", "none"},
                       {"PC98_SCREENSHOT", dir.file("g-%d.png")},
                       {"PC98_PRINTER", "file:" + dir.file("printer.prn")}};
        for (auto& e : extra)
            options.env.push_back(e);
        options.input = input;
        options.directory = dir.path();
        return run_program("flareplot", options);
    }

    void write_log(const std::vector<Record>& records) {
        write_file(dir.file("MF890715.LST"), log_text(records));
    }

    Screen shot(int n) { return read_screenshot(dir.file("g-" + std::to_string(n) + ".png")); }

    TempDir dir;
};

// The log of the kind 1 tests: a record before the typed start 10:00:00,
// the first one at or after it 5 seconds late, one exactly at the end time
// 10:10:05, one after it, and one that the loop must never reach.
const std::vector<Record> window_log = {
    {"09:59:50", 100}, {"10:00:05", 100}, {"10:01:45", 100}, {"10:05:05", 200},
    {"10:10:05", 150}, {"10:10:06", 100}, {"10:10:00", 120},
};

TEST_F(Flareplot, DialogueBytesAndASecondRunThatAsksNoDate) {
    write_log(window_log);
    ProgramRun r = run("07/15/89\n" + run_answers("10:00:00", "10:10:05", 10, '1', 'n', 'n', 'y') +
                       run_answers("09:59:00", "10:10:05", 10, '1', 'N', 'x', 'n'));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, date_prompt + run_prompts('n') + run_prompts('x'));
    EXPECT_NE(r.err.find("g-1.png"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("g-2.png"), std::string::npos) << r.err;
    // The second run's start is the one typed in it (the first record at or
    // after 09:59:00), not the one the first run moved.
    Screen second = shot(2);
    ASSERT_TRUE(second.ok);
    EXPECT_TRUE(region_matches(second, rendered_label(30, 375, "09:59:50"), 0, 374, 200, 399));
    EXPECT_TRUE(region_matches(second, rendered_label(530, 5, "07/15/89"), 500, 0, 639, 22));
}

// Only Y and y send the screen to the printer.
TEST_F(Flareplot, OnlyYesMakesAHardCopy) {
    write_log(window_log);
    ProgramRun no = run("07/15/89\n" + run_answers("10:00:00", "10:10:05", 10, '1', 'n', 'N', 'y') +
                        run_answers("10:00:00", "10:10:05", 10, '1', 'n', 'x', 'n'));
    ASSERT_EQ(no.status, 0) << no.err;
    EXPECT_FALSE(file_exists(dir.file("printer.prn")));
    ProgramRun yes =
        run("07/15/89\n" + run_answers("10:00:00", "10:10:05", 10, '1', 'n', 'Y', 'y') +
            run_answers("10:00:00", "10:10:05", 10, '1', 'n', 'y', 'n'));
    ASSERT_EQ(yes.status, 0) << yes.err;
    EXPECT_EQ(read_file(dir.file("printer.prn")).size(), 2u * 32650u);
}

TEST_F(Flareplot, PlotsFromTheFirstRecordAtOrAfterTheStartUpToTheEnd) {
    write_log(window_log);
    ProgramRun r = run("07/15/89\n" + run_answers("10:00:00", "10:10:05", 10, '1', 'n', 'n', 'n'));
    ASSERT_EQ(r.status, 0) << r.err;
    Screen s = shot(1);
    ASSERT_TRUE(s.ok);
    // Labels: the time of the first record at or after the start, and the
    // date as typed.
    EXPECT_TRUE(region_matches(s, rendered_label(30, 375, "10:00:05"), 0, 374, 200, 399));
    EXPECT_TRUE(region_matches(s, rendered_label(530, 5, "07/15/89"), 500, 0, 639, 22));
    // The axis starts at 10:00:05 (1 second a pixel from x = 30): 10:01:45
    // lies 100 seconds on, 10:05:05 300 seconds.
    std::vector<Pixel> want = {{130, area_row(100), 7}, {330, area_row(200), 7}};
    EXPECT_EQ(curve_pixels(s), want);
    // Before the start: 10 seconds before the typed start, grey, left of the
    // frame.
    EXPECT_EQ(s.at(20, area_row(100)), 8);
    // The record exactly at the end time is plotted: 600 seconds folds back
    // to the start of the axis on its second lap, in yellow.
    EXPECT_EQ(s.at(30, area_row(150)), 6);
}

TEST_F(Flareplot, AStartAfterTheEndPlotsOnlyRecordsBeforeTheEnd) {
    write_log({{"10:00:00", 100}, {"10:01:00", 120}, {"10:02:00", 200}, {"10:03:00", 150}});
    // 100 minutes: 10 seconds a pixel.
    ProgramRun r = run("07/15/89\n" + run_answers("10:02:30", "10:01:30", 100, '1', 'n', 'n', 'n'));
    ASSERT_EQ(r.status, 0) << r.err;
    Screen s = shot(1);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.at(15, area_row(100)), 8); // 150 seconds before the typed start
    EXPECT_EQ(s.at(21, area_row(120)), 8); // 90 seconds before
    EXPECT_EQ(s.at(27, area_row(200)), 0); // after the end: the loop ended
    EXPECT_TRUE(region_empty(s, 0, 374, 200, 399));
    EXPECT_TRUE(region_empty(s, 500, 0, 639, 22));
}

TEST_F(Flareplot, TheFirstRecordAtTheStartBeyondTheEndDrawsLabelsOnly) {
    write_log({{"10:00:00", 100}, {"10:01:00", 120}, {"10:02:00", 200}, {"10:03:00", 150}});
    ProgramRun r = run("07/15/89\n" + run_answers("10:01:30", "10:01:10", 100, '1', 'n', 'n', 'n'));
    ASSERT_EQ(r.status, 0) << r.err;
    Screen s = shot(1);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.at(21, area_row(100)), 8);
    EXPECT_EQ(s.at(27, area_row(120)), 8);
    EXPECT_TRUE(region_matches(s, rendered_label(30, 375, "10:02:00"), 0, 374, 200, 399));
    EXPECT_TRUE(region_matches(s, rendered_label(530, 5, "07/15/89"), 500, 0, 639, 22));
    EXPECT_TRUE(curve_pixels(s).empty());
}

TEST_F(Flareplot, NoRecordReachingTheStartDrawsNoLabels) {
    write_log(window_log);
    ProgramRun r = run("07/15/89\n" + run_answers("11:00:00", "12:00:00", 100, '1', 'n', 'n', 'n'));
    ASSERT_EQ(r.status, 0) << r.err;
    Screen s = shot(1);
    ASSERT_TRUE(s.ok);
    EXPECT_TRUE(region_empty(s, 0, 374, 200, 399));
    EXPECT_TRUE(region_empty(s, 500, 0, 639, 22));
    EXPECT_NE(s.at(30, 200), 0); // the frame is there
}

TEST_F(Flareplot, TheRunningMeanNeedsFiveRecords) {
    std::vector<Record> records = {{"10:00:00", 100}, {"10:00:10", 100}, {"10:00:20", 100},
                                   {"10:00:30", 100}, {"10:00:40", 100}, {"10:00:50", 100}};
    write_log(records);
    // Four records up to the end time: frame and labels, no sample.
    ProgramRun r = run("07/15/89\n" + run_answers("10:00:00", "10:00:30", 10, '1', 'y', 'n', 'y') +
                       run_answers("10:00:00", "10:00:40", 10, '1', 'Y', 'n', 'n'));
    ASSERT_EQ(r.status, 0) << r.err;
    Screen four = shot(1);
    ASSERT_TRUE(four.ok);
    EXPECT_TRUE(curve_pixels(four).empty());
    EXPECT_TRUE(region_matches(four, rendered_label(30, 375, "10:00:00"), 0, 374, 200, 399));
    // Five: one mean, at the middle record's time (20 seconds on).
    Screen five = shot(2);
    ASSERT_TRUE(five.ok);
    MeanWindow window{{0, 10, 20, 30, 40}, {100, 100, 100, 100, 100}};
    float mean;
    weighted_window_mean(&window, &mean);
    std::vector<Pixel> want = {{50, area_row(mean), 7}};
    EXPECT_EQ(curve_pixels(five), want);
}

TEST_F(Flareplot, AKeyOutsideTheMenuDrawsNoFrameButReadsTheLog) {
    write_log(window_log);
    ProgramRun r = run("07/15/89\n" + run_answers("10:00:00", "10:10:05", 10, '8', 'n', 'n', 'n'));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, date_prompt + run_prompts('n'));
    Screen s = shot(1);
    ASSERT_TRUE(s.ok);
    EXPECT_TRUE(region_matches(s, rendered_label(30, 375, "10:00:05"), 0, 374, 200, 399));
    EXPECT_TRUE(region_matches(s, rendered_label(530, 5, "07/15/89"), 500, 0, 639, 22));
    EXPECT_EQ(s.at(30, 200), 0); // no frame
    EXPECT_EQ(s.at(20, area_row(100)), 0);
    EXPECT_TRUE(curve_pixels(s).empty());
}

TEST_F(Flareplot, ALogThatCannotBeOpenedEndsWithStatusOne) {
    write_log(window_log);
    ProgramRun r = run("01/02/90\n10:00:00\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, date_prompt);
    EXPECT_NE(r.err.find("a:mf900102.lst"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(dir.path()), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

TEST_F(Flareplot, AnAxisAnswerOutsideOneTo3279IsAskedAgain) {
    write_log(window_log);
    ProgramRun r =
        run("07/15/89\n10:00:00\n10:10:05\nabc 0\n3280\n-5\n99999999999999999999\n10x\n" +
            std::string("1nnn"));
    EXPECT_EQ(r.status, 0) << r.err;
    std::string refused = axis_prompt + axis_refused;
    EXPECT_EQ(r.out, date_prompt + opened + start_prompt + end_prompt + refused + refused +
                         refused + refused + refused + axis_prompt + menu_prompt + mean_prompt +
                         hard_copy_prompt + "n" + again_prompt);
    // "10x" began with 10: a 10-minute axis, so 10:05:05 lies at x = 330.
    Screen s = shot(1);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.at(330, area_row(200)), 7);
}

TEST_F(Flareplot, ADivisionByZeroLeavesThatValueUnplotted) {
    // Kind 5: the central intensity at the background level 20.5 divides by
    // zero; the next record plots.
    Record zero{"10:01:00"};
    zero.central = 20.5f;
    Record fine{"10:02:00"};
    fine.central = 40.5f;
    fine.local = 40.5f;
    write_log({{"10:00:00"}, zero, fine});
    ProgramRun r = run("07/15/89\n" + run_answers("10:00:00", "10:10:00", 10, '5', 'n', 'n', 'n'));
    ASSERT_EQ(r.status, 0) << r.err;
    Screen s = shot(1);
    ASSERT_TRUE(s.ok);
    std::vector<Pixel> pixels = curve_pixels(s);
    ASSERT_EQ(pixels.size(), 1u);
    EXPECT_EQ(pixels[0].x, 150);
}

TEST_F(Flareplot, AZeroCentreLeavesOnlyTheOffsetOfThatSampleUnplotted) {
    Record zero{"10:06:00"};
    zero.field_1 = 0; // the centre x
    write_log({{"10:00:00"}, {"10:05:00"}, zero});
    ProgramRun r = run("07/15/89\n" + run_answers("10:00:00", "10:10:00", 10, '6', 'n', 'n', 'n'),
                       {{"FLAREPLOT_FIELDS", "central_intensity=f8 centre_x=f1 centre_y=250"}});
    ASSERT_EQ(r.status, 0) << r.err;
    Screen s = shot(1);
    ASSERT_TRUE(s.ok);
    // Set pixels of a column inside each panel (Max/Local, x offset, y
    // offset, C-I), between the separators.
    auto panel_counts = [&](int x) {
        const int rows[4][2] = {{237, 353}, {157, 233}, {102, 153}, {27, 98}};
        std::vector<int> n(4, 0);
        for (int p = 0; p < 4; ++p)
            for (int y = rows[p][0]; y <= rows[p][1]; ++y)
                n[p] += s.at(x, y) != 0;
        return n;
    };
    EXPECT_EQ(panel_counts(330), (std::vector<int>{1, 1, 1, 1}));
    EXPECT_EQ(panel_counts(390), (std::vector<int>{1, 0, 1, 1}));
}

TEST_F(Flareplot, AQuantityWithoutASourceIsNotPlotted) {
    write_log(window_log);
    ProgramRun r = run("07/15/89\n" + run_answers("10:00:00", "10:10:05", 10, '3', 'n', 'n', 'y') +
                           run_answers("10:00:00", "10:10:05", 10, '4', 'n', 'n', 'n'),
                       {{"FLAREPLOT_FIELDS", "local_intensity=f9"}});
    ASSERT_EQ(r.status, 0) << r.err;
    Screen central = shot(1), local = shot(2);
    ASSERT_TRUE(central.ok && local.ok);
    EXPECT_TRUE(curve_pixels(central).empty());
    EXPECT_FALSE(curve_pixels(local).empty());
}

// A graph that plots a quantity without a source says so, once per graph,
// naming the quantities and the setting that gives them.
TEST_F(Flareplot, AQuantityWithoutASourceIsNamedOncePerGraph) {
    write_log(window_log);
    struct Case {
        char kind;
        const char* fields; // FLAREPLOT_FIELDS, or null for its default
        const char* named;  // the quantities named, or null for no line
    };
    const Case cases[] = {
        {'1', nullptr, nullptr},
        {'2', "radius=2", nullptr},
        {'3', "local_intensity=f9", "central_intensity"},
        {'4', "central_intensity=f8", "local_intensity"},
        {'5', "central_intensity=f8", "local_intensity"},
        {'5', "radius=2", "local_intensity, central_intensity"},
        {'6', nullptr, "centre_x, centre_y"},
        {'7', nullptr, "radius, centre_x, centre_y"},
        {'7', "radius=f5 centre_x=f1 centre_y=300", nullptr},
        {'8', "radius=2", nullptr},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, std::string>> extra;
        if (c.fields)
            extra.emplace_back("FLAREPLOT_FIELDS", c.fields);
        ProgramRun r =
            run("07/15/89\n" + run_answers("10:00:00", "10:10:05", 10, c.kind, 'n', 'n', 'y') +
                    run_answers("10:00:00", "10:10:05", 10, c.kind, 'y', 'n', 'n'),
                extra);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, date_prompt + run_prompts('n') + run_prompts('n'));
        std::string line = std::string("flareplot: graph kind ") + c.kind + " plots " +
                           (c.named ? c.named : "") +
                           ", which FLAREPLOT_FIELDS gives no source: not plotted\n";
        std::size_t first = r.err.find(line);
        if (c.named) {
            ASSERT_NE(first, std::string::npos) << c.kind << ": " << r.err;
            std::size_t second = r.err.find(line, first + 1);
            ASSERT_NE(second, std::string::npos) << "once for each graph: " << r.err;
            EXPECT_EQ(r.err.find("graph kind", second + line.size()), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.err.find("graph kind"), std::string::npos) << c.kind << ": " << r.err;
        }
    }
}

TEST_F(Flareplot, AMalformedFieldsSettingIsRefused) {
    write_log(window_log);
    ProgramRun r = run("07/15/89\n", {{"FLAREPLOT_FIELDS", "radius=f11"}});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("FLAREPLOT_FIELDS"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

TEST_F(Flareplot, TheEndOfInputCountsAsNoForYesNoKeys) {
    write_log(window_log);
    // The running-mean key is missing: no smoothing, no hard copy, no second run.
    ProgramRun r = run("07/15/89\n10:00:00\n10:10:05\n10\n1");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, date_prompt + opened + start_prompt + end_prompt + axis_prompt + menu_prompt +
                         mean_prompt + hard_copy_prompt + again_prompt);
    // A line answer missing ends the program with status 1.
    ProgramRun cut = run("07/15/89\n10:00:00\n");
    EXPECT_EQ(cut.status, 1);
    EXPECT_NE(cut.err.find("end time"), std::string::npos) << cut.err;
}

TEST(FlareplotArguments, AnswersHelpAndRefusesOthers) {
    ProgramOptions options;
    options.args = {"--help"};
    ProgramRun help = run_program("flareplot", options);
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("FLAREPLOT_FIELDS"), std::string::npos);
    options.args = {"extra"};
    ProgramRun bad = run_program("flareplot", options);
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out, "");
}

// On a terminal: keys are taken without Enter and not echoed, the hard-copy
// key is echoed, and the terminal is left as it was found.
TEST(FlareplotTerminal, KeysNeedNoEnterAndOnlyTheHardCopyKeyIsEchoed) {
    TempDir dir;
    write_file(dir.file("MF890715.LST"), log_text(window_log));
    ProgramOptions options;
    options.env = {{"PC98_CONSOLE", "sjis"},
                   {"PC98_DRIVE_A", dir.path()},
                   {"PC98_SCREEN", "none"},
                   {"PC98_SCREENSHOT", dir.file("g-%d.png")},
                   {"PC98_PRINTER", "file:" + dir.file("printer.prn")}};
    options.directory = dir.path();
    PtySession session("flareplot", options);
    auto answer = [&](const std::string& prompt_end, const std::string& keys) {
        ASSERT_TRUE(session.wait_for(prompt_end)) << session.output();
        usleep(200000); // let the program switch the terminal for a key
        session.send(keys);
    };
    answer("mm/dd/yy : ", "07/15/89\n");
    answer("hh:mm:ss -> ", "10:00:00\n");
    answer(end_prompt, "10:10:05\n");
    answer("100)\x81j: ", "10\n");
    answer("C_Y (7) : ", "1");
    answer("(Y/N) : ", "n");
    answer("[Y/N] : ", "n");
    answer("\x81H (Y/N) : ", "n");
    EXPECT_EQ(session.wait_exit(), 0) << session.error_output();
    // Each video mode change clears the terminal; what matters is around it.
    std::string out = session.output();
    for (std::size_t at; (at = out.find("\x1b[H\x1b[2J")) != std::string::npos;)
        out.erase(at, 7);
    // The menu key and the running-mean key leave no trace; the prompts follow
    // one another directly. The terminal turns the line feeds into CR LF.
    std::string menu_end = "C_Y (7) : ";
    std::string after_menu = out.substr(out.find(menu_end) + menu_end.size());
    EXPECT_EQ(after_menu.rfind("\r\n \x88\xDA", 0), 0u) << after_menu;
    std::string mean_end = "\x81@(Y/N) : ";
    std::string after_mean = after_menu.substr(after_menu.find(mean_end) + mean_end.size());
    EXPECT_EQ(after_mean.rfind(" Hard Copy? [Y/N] : n\r\n \x82\xE0", 0), 0u) << after_mean;
    std::string again_end = "\x81H (Y/N) : ";
    // At the end the cursor is left at the start of a fresh line.
    EXPECT_EQ(out.substr(out.size() - again_end.size() - 2), again_end + "\r\n");
    unsigned flags = session.local_flags();
    EXPECT_TRUE(flags & ICANON);
    EXPECT_TRUE(flags & ECHO);
}

// On a terminal: what the arrow, function and Alt keys send answers each key
// question as one key that is no character (no kind, no running mean, no hard
// copy and not echoed, no second run), just as these answers piped do.
TEST(FlareplotTerminal, KeysThatAreNoCharacterAnswerEachQuestionAsOneKey) {
    TempDir dir, piped_dir;
    for (const TempDir* d : {&dir, &piped_dir})
        write_file(d->file("MF890715.LST"), log_text(window_log));
    auto options_in = [](const TempDir& d) {
        ProgramOptions options;
        options.env = {{"PC98_CONSOLE", "sjis"},
                       {"PC98_DRIVE_A", d.path()},
                       {"PC98_SCREEN", "none"},
                       {"PC98_SCREENSHOT", d.file("g-%d.png")},
                       {"PC98_PRINTER", "file:" + d.file("printer.prn")}};
        options.directory = d.path();
        return options;
    };
    PtySession session("flareplot", options_in(dir));
    std::size_t asked = 0;
    // Each answer as soon as its prompt (the n-th of its kind) is there.
    auto answer = [&](const std::string& prompt_end, const std::string& keys) {
        for (int waited = 0; waited < 100; ++waited) {
            std::size_t at = session.output().find(prompt_end, asked);
            if (at != std::string::npos) {
                asked = at + prompt_end.size();
                session.send(keys);
                return;
            }
            session.wait_for(std::string("\0never", 6), 50);
        }
        FAIL() << "no " << prompt_end << " in " << session.output();
    };
    answer("mm/dd/yy : ", "07/15/89\n");
    answer("hh:mm:ss -> ", "10:00:00\n10:10:05\n10\n");
    answer("C_Y (7) : ", "\x1b[A");
    answer("\x81@(Y/N) : ", "\x1b[B");
    answer("[Y/N] : ", "\x1b[C");
    answer("\x81H (Y/N) : ", "y");
    answer("hh:mm:ss -> ", "10:00:00\n10:10:05\n10\n");
    answer("C_Y (7) : ", "1");
    answer("\x81@(Y/N) : ", "\x1by");
    answer("[Y/N] : ", "\x1b[15~");
    answer("\x81H (Y/N) : ", "\x1bOA");
    EXPECT_EQ(session.wait_exit(), 0) << session.error_output();
    std::string out = session.output();
    for (std::size_t at; (at = out.find("\x1b[H\x1b[2J")) != std::string::npos;)
        out.erase(at, 7);
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << "nothing of the keys is echoed";
    EXPECT_EQ(std::count(out.begin(), out.end(), '['), 2) << "only the hard-copy prompts' [";
    std::string again_end = "\x81H (Y/N) : \r\n";
    EXPECT_EQ(out.substr(out.size() - again_end.size()), again_end);

    ProgramOptions piped = options_in(piped_dir);
    piped.input = "07/15/89\n" + run_answers("10:00:00", "10:10:05", 10, '8', 'n', 'n', 'y') +
                  run_answers("10:00:00", "10:10:05", 10, '1', 'n', 'n', 'n');
    ProgramRun r = run_program("flareplot", piped);
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* shot : {"g-1.png", "g-2.png"}) {
        std::string expected = read_file(piped_dir.file(shot));
        ASSERT_FALSE(expected.empty()) << shot;
        EXPECT_TRUE(read_file(dir.file(shot)) == expected) << shot << " differs";
    }
    EXPECT_FALSE(file_exists(dir.file("printer.prn")));
}

} // namespace

namespace {

TEST(SampleDay, IsWhatTheGeneratorMakes) {
    ProgramRun made = run_program("make_monitor_log", {});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.out, read_file(source_path("samples/a/MF890715.LST")));
}

// Every kind has a curve inside its frame on the sample day between 10:00
// and 12:00, given the sources of the disc's radius and centre: the graphs
// differ from the same frames drawn over an empty log.
TEST(SampleDay, ShowsACurveInEveryKind) {
    TempDir dir;
    write_file(dir.file("empty/MF890715.LST"), "");
    std::string answers = "07/15/89\n";
    for (char kind = '1'; kind <= '7'; ++kind)
        answers += run_answers("10:00:00", "12:00:00", 120, kind, kind == '6' ? 'y' : 'n', 'n',
                               kind == '7' ? 'n' : 'y');
    auto plot = [&](const std::string& drive, const std::string& prefix) {
        ProgramOptions options;
        options.env = {{"PC98_DRIVE_A", drive},
                       {"PC98_SCREEN", "none"},
                       {"PC98_SCREENSHOT", dir.file(prefix + "-%d.png")},
                       {"FLAREPLOT_FIELDS", "central_intensity=f8 local_intensity=f9 radius=f5 "
                                            "centre_x=f1 centre_y=f6"}};
        options.input = answers;
        return run_program("flareplot", options);
    };
    ProgramRun sample = plot(source_path("samples/a"), "sample");
    ASSERT_EQ(sample.status, 0) << sample.err;
    ProgramRun empty = plot(dir.file("empty"), "empty");
    ASSERT_EQ(empty.status, 0) << empty.err;
    for (int n = 1; n <= 7; ++n) {
        Screen s = read_screenshot(dir.file("sample-" + std::to_string(n) + ".png"));
        Screen frame = read_screenshot(dir.file("empty-" + std::to_string(n) + ".png"));
        ASSERT_TRUE(s.ok && frame.ok) << n;
        int curve = 0;
        for (int x = 41; x <= 619; ++x)
            for (int y = 27; y <= 353; ++y)
                curve += s.at(x, y) != frame.at(x, y);
        EXPECT_GT(curve, 500) << "graph " << n;
    }
}

} // namespace

namespace {

// A log of n records a second apart from midnight, the flare area rising.
std::string long_log(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        char line[96];
        std::snprintf(line, sizeof line, "240 %02d:%02d:%02d 320 220 226 293 %d 100.0 75.0 1.5\r\n",
                      i / 3600, i / 60 % 60, i % 60, i % 250);
        out += line;
    }
    return out;
}

// One graph reads at most 30000 records: a longer log is plotted as far as
// that, and one line says where the graph ends; a log that fits says nothing.
TEST_F(Flareplot, AGraphOfALogLongerThanItReadsSaysWhereItEnds) {
    const std::string said = "flareplot: the graph ends at record 30000, at 08:19:59: one graph "
                             "reads at most 30000 records of the log\n";
    struct Case {
        int records;
        bool told;
    };
    Screen whole;
    for (Case c : {Case{29999, false}, Case{30000, false}, Case{30001, true}, Case{30500, true}}) {
        write_file(dir.file("MF890715.LST"), long_log(c.records));
        ProgramRun r =
            run("07/15/89\n" + run_answers("00:00:00", "23:59:59", 600, '1', 'n', 'n', 'n'));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find(said) != std::string::npos, c.told) << c.records << ": " << r.err;
        if (c.records == 30000)
            whole = shot(1);
        if (c.records > 30000) {
            EXPECT_TRUE(shot(1).pixels == whole.pixels) << c.records << ": the graph changed";
        }
    }
}

// The numbers behind each graph (--csv), beside its screenshot: a log whose
// numbers are known, every kind, with and without the running mean.
class FlareplotCsv : public Flareplot, public ::testing::WithParamInterface<char> {};

// Records 10 seconds apart from 10:00:00, every quantity changing, one
// central intensity at the background level (kind 5 divides by zero there).
std::vector<Record> csv_log() {
    std::vector<Record> records;
    static char times[12][9];
    for (int i = 0; i < 12; ++i) {
        std::snprintf(times[i], sizeof times[i], "10:%02d:%02d", i / 6, i * 10 % 60);
        Record r{times[i]};
        r.area = 20 * i + 10;
        r.central = i == 7 ? 20.5f : 60.0f + 2.0f * static_cast<float>(i);
        r.local = 40.5f + static_cast<float>(i);
        r.ratio = 1.25f + 0.125f * static_cast<float>(i);
        r.field_1 = 5 + 3 * i;
        records.push_back(r);
    }
    return records;
}

const char csv_fields[] =
    "central_intensity=f8 local_intensity=f9 radius=f1 centre_x=300 centre_y=200";

// The values a record plots for a kind, before the mean (log_text writes
// positions 312 and 210).
std::vector<double> plotted_values(char kind, const Record& r) {
    float ci = r.central - 20.5f, li = r.local - 20.5f;
    switch (kind) {
    case '1':
        return {static_cast<double>(static_cast<float>(r.area))};
    case '2':
        return {static_cast<double>(r.ratio)};
    case '3':
        return {static_cast<double>(ci)};
    case '4':
        return {static_cast<double>(li)};
    case '5':
        return {static_cast<double>(li / ci)};
    case '6':
        return {static_cast<double>(r.ratio), static_cast<double>((312.0f - 300.0f) / 300.0f),
                static_cast<double>((210.0f - 200.0f) / 200.0f), static_cast<double>(r.central)};
    default:
        return {static_cast<double>(static_cast<float>(r.field_1)), 300.0, 200.0};
    }
}

std::vector<std::vector<std::string>> csv_rows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        std::string line = text.substr(at, end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        std::vector<std::string> cells;
        std::size_t from = 0;
        for (;;) {
            std::size_t comma = line.find(',', from);
            cells.push_back(line.substr(from, comma - from));
            if (comma == std::string::npos)
                break;
            from = comma + 1;
        }
        rows.push_back(cells);
    }
    return rows;
}

double cell_number(const std::string& cell) {
    return cell == "NaN" ? std::nan("") : std::strtod(cell.c_str(), nullptr);
}

TEST_P(FlareplotCsv, ValuesAndPlacesAreThoseOfTheGraph) {
    const char kind = GetParam();
    const std::vector<Record> records = csv_log();
    write_log(records);
    // A one-minute axis: the samples after 60 seconds fold onto a second lap.
    // The last two runs draw the frame and labels alone (the end before the
    // first record), to tell the curve's pixels from the rest.
    ProgramRun r = run("07/15/89\n" + run_answers("10:00:00", "10:01:50", 1, kind, 'n', 'n', 'y') +
                           run_answers("10:00:00", "10:01:50", 1, kind, 'y', 'n', 'y') +
                           run_answers("10:00:00", "09:59:59", 1, kind, 'n', 'n', 'y') +
                           run_answers("10:00:00", "09:59:59", 1, kind, 'y', 'n', 'n'),
                       {{"FLAREPLOT_FIELDS", csv_fields}, {"FLAREPLOT_CSV", dir.file("d-%d.csv")}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("flareplot: data written: " + dir.file("d-1.csv") + "\n"),
              std::string::npos)
        << r.err;
    const std::vector<std::string> names =
        kind == '6'
            ? std::vector<std::string>{"max_local", "x_offset", "y_offset", "central_intensity"}
        : kind == '7' ? std::vector<std::string>{"radius", "centre_x", "centre_y"}
        : kind == '1' ? std::vector<std::string>{"flare_area"}
        : kind == '2' ? std::vector<std::string>{"brightness_ratio"}
        : kind == '3' ? std::vector<std::string>{"central_intensity_net"}
        : kind == '4' ? std::vector<std::string>{"local_intensity_net"}
                      : std::vector<std::string>{"local_over_central"};
    std::string header = "time,elapsed,x";
    for (const std::string& n : names)
        header += "," + n + "," + n + "_y";
    for (int graph = 1; graph <= 2; ++graph) {
        SCOPED_TRACE(graph == 1 ? "without the mean" : "with the mean");
        const bool mean = graph == 2;
        std::vector<std::vector<std::string>> rows =
            csv_rows(read_file(dir.file("d-" + std::to_string(graph) + ".csv")));
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows[0].size(), 3 + 2 * names.size());
        std::string got_header;
        for (const std::string& c : rows[0])
            got_header += (got_header.empty() ? "" : ",") + c;
        EXPECT_EQ(got_header, header);
        // One row a sample: every record, or every middle record of a full
        // window.
        ASSERT_EQ(rows.size() - 1, mean ? records.size() - 4 : records.size());
        Screen s = shot(graph), bare = shot(graph + 2);
        ASSERT_TRUE(s.ok && bare.ok);
        std::vector<std::pair<int, int>> placed;
        std::vector<int> colours;
        for (std::size_t i = 1; i < rows.size(); ++i) {
            const std::vector<std::string>& row = rows[i];
            ASSERT_EQ(row.size(), 3 + 2 * names.size());
            std::size_t middle = mean ? i + 1 : i - 1;
            EXPECT_EQ(row[0], records[middle].time);
            EXPECT_EQ(cell_number(row[1]), 10.0 * static_cast<double>(middle));
            std::vector<double> want = plotted_values(kind, records[i - 1 + (mean ? 4 : 0)]);
            if (mean && kind != '7') {
                MeanWindow window;
                for (int k = 0; k < 5; ++k) {
                    window.times[k] = static_cast<TimeOfDay>(10 * (i - 1 + k));
                    window.values[k] =
                        static_cast<float>(plotted_values(kind, records[i - 1 + k])[0]);
                }
                float m;
                weighted_window_mean(&window, &m);
                want[0] = static_cast<double>(m);
            }
            bool any = false;
            for (std::size_t p = 0; p < names.size(); ++p) {
                double value = cell_number(row[3 + 2 * p]);
                if (std::isfinite(want[p]))
                    EXPECT_EQ(value, want[p]) << names[p] << " of row " << i;
                else
                    EXPECT_EQ(row[3 + 2 * p], "NaN") << names[p] << " of row " << i;
                if (row[4 + 2 * p] == "NaN")
                    continue;
                any = true;
                int x = static_cast<int>(cell_number(row[2]));
                int y = static_cast<int>(cell_number(row[4 + 2 * p]));
                placed.emplace_back(x, y);
                colours.push_back(middle * 10 < 60 ? 7 : 6); // the sample's lap
            }
            EXPECT_EQ(row[2] == "NaN", !any) << "row " << i;
        }
        EXPECT_FALSE(placed.empty());
        // Each one set, in the colour of the last sample there.
        for (std::size_t k = 0; k < placed.size(); ++k) {
            bool last = std::find(placed.begin() + static_cast<long>(k) + 1, placed.end(),
                                  placed[k]) == placed.end();
            if (last) {
                EXPECT_EQ(s.at(placed[k].first, placed[k].second), colours[k])
                    << placed[k].first << "," << placed[k].second;
            }
        }
        // Every curve pixel is one of them.
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 640; ++x)
                if (s.at(x, y) != bare.at(x, y)) {
                    EXPECT_NE(std::find(placed.begin(), placed.end(), std::make_pair(x, y)),
                              placed.end())
                        << x << "," << y;
                }
    }
    // The frame alone plots nothing: its file has the header only.
    EXPECT_EQ(read_file(dir.file("d-3.csv")), header + "\n");
    EXPECT_EQ(read_file(dir.file("d-4.csv")), header + "\n");
}

INSTANTIATE_TEST_SUITE_P(EveryKind, FlareplotCsv,
                         ::testing::Values('1', '2', '3', '4', '5', '6', '7'));

// --csv in a batch run writes what the setting writes in the dialogue with the
// same answers, one file a graph.
TEST_F(Flareplot, TheCsvOptionOfABatchRunWritesWhatTheSettingDoes) {
    write_log(csv_log());
    ProgramRun typed =
        run("07/15/89\n" + run_answers("10:00:00", "10:01:50", 1, '1', 'y', 'n', 'y') +
                run_answers("10:00:00", "10:01:50", 1, '6', 'y', 'n', 'n'),
            {{"FLAREPLOT_FIELDS", csv_fields}, {"FLAREPLOT_CSV", dir.file("t-%d.csv")}});
    ASSERT_EQ(typed.status, 0) << typed.err;
    ProgramOptions options;
    options.args = {
        "--date", "07/15/89", "--start", "10:00:00", "--end", "10:01:50",          "--axis",
        "1",      "--kind",   "1,6",     "--mean",   "--csv", dir.file("b-%d.csv")};
    options.env = {{"PC98_DRIVE_A", dir.path()},
                   {"FLAREPLOT_FIELDS", csv_fields},
                   {"PC98_SCREENSHOT", dir.file("b-%d.png")}};
    options.directory = dir.path();
    ProgramRun batch = run_program("flareplot", options);
    ASSERT_EQ(batch.status, 0) << batch.err;
    for (int graph = 1; graph <= 2; ++graph) {
        std::string n = std::to_string(graph);
        std::string typed_csv = read_file(dir.file("t-" + n + ".csv"));
        EXPECT_EQ(std::count(typed_csv.begin(), typed_csv.end(), '\n'), 1 + 8); // 8 means
        EXPECT_EQ(read_file(dir.file("b-" + n + ".csv")), typed_csv);
        EXPECT_NE(batch.err.find("flareplot: data written: " + dir.file("b-" + n + ".csv")),
                  std::string::npos)
            << batch.err;
    }
    EXPECT_FALSE(file_exists(dir.file("b-3.csv")));
}

// A file that cannot be written is said, and the status is 1; a pattern that
// is no name is refused with status 2; without the setting no file is
// written.
TEST_F(Flareplot, ACsvFileThatCannotBeWrittenOrNamedIsSaid) {
    write_log(window_log);
    ProgramRun r = run("07/15/89\n" + run_answers("10:00:00", "10:10:05", 10, '1', 'n', 'n', 'n'),
                       {{"FLAREPLOT_CSV", dir.file("missing/d.csv")}});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("flareplot: data " + dir.file("missing/d.csv") + " not written: "),
              std::string::npos)
        << r.err;
    ProgramRun plain =
        run("07/15/89\n" + run_answers("10:00:00", "10:10:05", 10, '1', 'n', 'n', 'n'));
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.err.find("data"), std::string::npos) << plain.err;
    // A pattern that is no file name is refused before anything runs, as the
    // setting and as the option.
    ProgramRun bad = run("", {{"FLAREPLOT_CSV", "d%x.csv"}});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err, "flareplot: FLAREPLOT_CSV: 'd%x.csv' is not a file name (\"%d\" for the "
                       "graph's number, \"%%\" for a percent sign)\n");
    ProgramOptions options;
    options.args = {"--csv", "d%x.csv"};
    ProgramRun option = run_program("flareplot", options);
    EXPECT_EQ(option.status, 2);
    EXPECT_EQ(option.err, "flareplot: --csv: 'd%x.csv' is not a file name (\"%d\" for the "
                          "graph's number, \"%%\" for a percent sign)\n");
}

// Records that do not read as the monitor writes them are read all the same,
// and one line a graph says how many there are, where the first one is and
// what the record's form is.
struct UnreadCase {
    const char* name;
    std::string log;
    std::string said; // before the screenshot's line
};

void PrintTo(const UnreadCase& c, std::ostream* os) {
    *os << c.name;
}

class FlareplotUnread : public Flareplot, public ::testing::WithParamInterface<UnreadCase> {};

const std::string record_form =
    ": ten fields a record, an integer, the time hh:mm:ss, three integers of at most 3 "
    "characters, a real of at most 4, an integer, two reals of at most 5 and a real, a longer "
    "field split\n";

// Lines as awk's printf "%d %s %d %d %d %d %d %f %f %f\n" writes them:
// fields 6, 8 and 9 wider than 4, 5 and 5 characters.
std::string awk_lines(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        char line[128];
        std::snprintf(line, sizeof line, "%d %s %d %d %d %d %d %f %f %f\n", 240, "10:00:00", 312,
                      210, 220, 2800, 100 + i, 100.5, 75.25, 1.5);
        out += line;
    }
    return out;
}

template <class Log> constexpr bool knows_block_offset = requires(Log log) {
    log.block_offset;
};

const std::string good_line = "240 10:00:00 312 210 220 280 100 100.0 75.0 1.5000\n";

std::string good_lines(int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += good_line;
    return out;
}

const UnreadCase unread_cases[] = {
    // The second record begins in the first line's last field, its time
    // ".500000"; then the reading stands still at a colon until the limit.
    {"awk_printf", awk_lines(3),
     "flareplot: the graph ends at record 30000: one graph reads at most 30000 records of the "
     "log\nflareplot: 29999 records of a:mf890715.lst do not read as the monitor writes them, "
     "the first at line 1" +
         record_form},
    {"as_the_monitor_writes", good_lines(3), ""},
    {"time_without_its_zero", good_lines(2) + "240 9:05:30 312 210 220 280 100 100.0 75.0 1.5\n",
     "flareplot: 1 record of a:mf890715.lst does not read as the monitor writes them, the first "
     "at line 3" +
         record_form},
    // The record after the end time is counted too: it was read.
    {"minutes_and_hours_past_their_ranges",
     good_line + "240 10:61:00 312 210 220 280 100 100.0 75.0 1.5\n\n" +
         "240 24:00:00 312 210 220 280 100 100.0 75.0 1.5\n",
     "flareplot: 2 records of a:mf890715.lst do not read as the monitor writes them, the first "
     "at line 2" +
         record_form},
    // Times like the one before but in their last byte, which is no digit,
    // or the text's end; then like it again; then past the day's end, which
    // ends the graph.
    {"last_byte_of_the_time_not_a_digit",
     good_line + "240 10:00:0x 312 210 220 280 100 100.0 75.0 1.5\n" +
         "240 10:00:0: 312 210 220 280 100 100.0 75.0 1.5\n" +
         "240 10:00:0 312 210 220 280 100 100.0 75.0 1.5\n" +
         "240 10:00:09 312 210 220 280 100 100.0 75.0 1.5\n" +
         "240 29:59:58 312 210 220 280 100 100.0 75.0 1.5\n" +
         "240 29:59:59 312 210 220 280 100 100.0 75.0 1.5\n",
     "flareplot: 4 records of a:mf890715.lst do not read as the monitor writes them, the first "
     "at line 2" +
         record_form},
    {"cut_short_at_the_end", good_lines(3) + "\n\n  240 10:00:00 312\n",
     "flareplot: 1 record of a:mf890715.lst does not read as the monitor writes them, the first "
     "at line 6" +
         record_form},
    // Beyond the first block of the log, its line where the log says where
    // its block lies.
    {"far_into_the_log", good_lines(1000) + "240 10:00 312 210 220 280 100 100.0 75.0 1.5\n",
     "flareplot: 1 record of a:mf890715.lst does not read as the monitor writes them, the first " +
         std::string(knows_block_offset<MonitorLog> ? "at line 1001" : "is record 1001") +
         record_form},
};

TEST_P(FlareplotUnread, IsSaidOnceAGraph) {
    write_file(dir.file("MF890715.LST"), GetParam().log);
    ProgramRun r =
        run("07/15/89\n" + run_answers("00:00:00", "23:59:59", 1440, '1', 'n', 'n', 'n'));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              GetParam().said + "flareplot: screenshot written: " + dir.file("g-1.png") + "\n");
}

INSTANTIATE_TEST_SUITE_P(Logs, FlareplotUnread, ::testing::ValuesIn(unread_cases),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace

// A record of fewer than ten fields keeps the others of the record before,
// also of the last graph's, whichever fields that graph plotted: here the
// brightness ratio of a kind 2 graph's first record is that of the last
// record of a kind 1 graph before it (3.5), read whole or across the end of
// the reader's block in a record of many bytes. (A lone minus sign ends a
// record's fields there.)
class FlareplotShortRecord : public Flareplot, public ::testing::WithParamInterface<int> {};

TEST_P(FlareplotShortRecord, KeepsTheFieldsOfTheLastGraphsRecord) {
    const int padding = GetParam();
    std::string log = "1 09:59:59 3 4 5 6 7 8 9 -\r\n";
    for (int i = 0; log.size() < 31000; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "240 10:%02d:%02d 320 220 226 293 5 100.0 75.0 1.5\r\n",
                      10 + i / 60 % 50, i % 60);
        log += line;
    }
    log += "240 11:00:00 320 220 226 293 5 100.0 75.0" + std::string(padding, ' ') + " 3.5\r\n";
    log += "240 11:00:01 320 220 226 293 5 100.0 75.0 -\r\n";
    ASSERT_TRUE(padding == 0 || log.size() > 32768 + 100);
    write_file(dir.file("MF890715.LST"), log);
    ProgramRun r = run("07/15/89\n" + run_answers("09:59:59", "11:00:00", 100, '1', 'n', 'n', 'y') +
                           run_answers("09:59:59", "09:59:59", 1, '2', 'n', 'n', 'n'),
                       {{"FLAREPLOT_CSV", dir.file("d-%d.csv")}});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::vector<std::string>> rows = csv_rows(read_file(dir.file("d-2.csv")));
    ASSERT_GE(rows.size(), 2u);
    ASSERT_EQ(rows[1].size(), 5u);
    EXPECT_EQ(rows[1][0], "09:59:59");
    EXPECT_EQ(cell_number(rows[1][3]), 3.5);
}

INSTANTIATE_TEST_SUITE_P(ReadWholeOrAcrossTheBlock, FlareplotShortRecord,
                         ::testing::Values(0, 3000));
