// The graphics screen shown in a window and in the terminal, through the
// display test driver: a window under an Xvfb that the test starts itself,
// read back from the X server; a terminal that the test plays, answering the
// program's question about images and decoding the image it is sent.
#include "display_pattern.h"
#include "display_xserver.h"
#include "support/run_program.h"

#include <array>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <png.h>
#include <poll.h>
#include <sixel.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const std::string hard_copy = " Hard Copy? [Y/N] : ";

using Environment = std::vector<std::pair<std::string, std::string>>;

ProgramOptions options(const Environment& env, const std::string& directory,
                       const std::string& input = "") {
    ProgramOptions o;
    o.env = env;
    // Under the sanitizers: the leak of the message bus library that the
    // video library uses is not ours.
    o.env.emplace_back("LSAN_OPTIONS", "suppressions=" + source_path("tests/display.supp"));
    o.directory = directory;
    o.input = input;
    return o;
}

std::array<Rgb, 16> pattern_colours() {
    std::uint8_t palette[16][3];
    display_pattern_palette(palette);
    std::array<Rgb, 16> out;
    for (int c = 0; c < 16; ++c)
        out[c] = {palette[c][1] * 17, palette[c][0] * 17, palette[c][2] * 17};
    return out;
}

Picture pattern_picture(int graph) {
    auto colours = pattern_colours();
    Picture p{640, 400, {}};
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 640; ++x)
            p.pixels.push_back(colours[display_pattern_index(graph, x, y)]);
    return p;
}

bool decode_png(const std::string& bytes, Picture& out) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return false;
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr))
        return false;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.pixels.clear();
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
        out.pixels.push_back({rgb[i], rgb[i + 1], rgb[i + 2]});
    return true;
}

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t pos = text.find(part); pos != std::string::npos;
         pos = text.find(part, pos + part.size()))
        ++n;
    return n;
}

// Reads the terminal until text has appeared n times in all.
bool wait_for_count(PtySession& session, const std::string& text, std::size_t n,
                    int timeout_ms = 10000) {
    const std::string never("\0never", 6);
    for (int waited = 0; count_of(session.output(), text) < n; waited += 50) {
        if (waited >= timeout_ms)
            return false;
        session.wait_for(never, 50);
    }
    return true;
}

std::vector<std::string> lines_with(const std::string& text, const std::string& part) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (line.find(part) != std::string::npos)
            out.push_back(line);
        start = end + 1;
    }
    return out;
}

TEST(DisplayWindow, ShowsThePlanesTakesKeysAndComesBackAfterClosing) {
    Xserver x;
    if (!on_path("Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(x.running()) << "Xvfb did not start";
    ASSERT_TRUE(on_path("xdotool"));
    TempDir dir;
    // Unset PC98_SCREEN: a display server answers, so the window is chosen
    // although standard output is a terminal.
    PtySession session("display_driver", options({{"DISPLAY", x.name()},
                                                  {"PC98_CONSOLE", "sjis"},
                                                  {"PC98_SCREENSHOT", dir.file("shot-%d.png")}},
                                                 dir.path()));
    ASSERT_TRUE(session.wait_for("line? "));
    session.send("hello\n");
    ASSERT_TRUE(session.wait_for("got [hello]\r\n"));
    ASSERT_TRUE(session.wait_for(hard_copy));

    unsigned long window = x.wait_for_window("display_driver test");
    ASSERT_NE(window, 0u) << "no window";
    Picture first = pattern_picture(1);
    EXPECT_EQ(x.wait_until_shows(window, first), "");
    int width, height;
    x.window_size(window, width, height);
    // 1600 x 1200 fits two screen pixels for each graphics pixel.
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 800);

    // Closed by the user: the question is still there, answered in the terminal.
    x.ask_to_close(window);
    EXPECT_TRUE(x.wait_until_gone("display_driver test")) << "the window stayed after closing";
    session.send("n");
    ASSERT_TRUE(session.wait_for("key 110\r\n"));

    // The next graph brings it back, and a key typed into it answers.
    ASSERT_TRUE(wait_for_count(session, hard_copy, 2));
    window = x.wait_for_window("display_driver test");
    ASSERT_NE(window, 0u) << "the window did not come back";
    EXPECT_EQ(x.wait_until_shows(window, pattern_picture(2)), "");
    x.type_key(window, "y");
    ASSERT_TRUE(session.wait_for(hard_copy + "y\r\nkey 121\r\n")) << session.output();
    EXPECT_EQ(session.wait_exit(), 0);
    EXPECT_TRUE(x.wait_until_gone("display_driver test"));

    // Nothing but the dialogue reached the terminal, and the screenshots
    // hold what the window showed.
    EXPECT_EQ(session.output().find("\x1b[c"), std::string::npos);
    EXPECT_EQ(session.output().find("\x1bP"), std::string::npos);
    for (int graph = 1; graph <= 2; ++graph) {
        Picture shot;
        ASSERT_TRUE(decode_png(read_file(dir.file("shot-" + std::to_string(graph) + ".png")), shot))
            << session.error_output();
        EXPECT_EQ(difference(shot, pattern_picture(graph)), "") << "screenshot " << graph;
    }
}

// Pictures of the same size that differ: the first place, empty when none.
std::string first_difference(const Picture& shown, const Picture& expected) {
    if (shown.width != expected.width || shown.height != expected.height)
        return "size " + std::to_string(shown.width) + "x" + std::to_string(shown.height) +
               " instead of " + std::to_string(expected.width) + "x" +
               std::to_string(expected.height);
    for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width; ++x) {
            Rgb a = shown.at(x, y), e = expected.at(x, y);
            if (!(a == e))
                return "at (" + std::to_string(x) + ", " + std::to_string(y) +
                       "): " + std::to_string(a.r) + "," + std::to_string(a.g) + "," +
                       std::to_string(a.b) + " instead of " + std::to_string(e.r) + "," +
                       std::to_string(e.g) + "," + std::to_string(e.b);
        }
    return "";
}

// What a window of width x height shows of a test picture: the screen at the
// largest whole scale n that fits, 640 n wide and 400 n high (square pixels)
// or 480 n high (as the 4:3 monitor showed it, row r showing screen row
// r * 400 / (480 n)), centred, black around it.
Picture window_picture(int graph, int width, int height, bool monitor) {
    auto colours = pattern_colours();
    int unit = monitor ? 480 : 400;
    int n = std::max(1, std::min(width / 640, height / unit));
    int left = std::max(0, (width - 640 * n) / 2), top = std::max(0, (height - unit * n) / 2);
    Picture p{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int px = x - left, py = y - top;
            if (px < 0 || py < 0 || px >= 640 * n || py >= unit * n)
                p.pixels.push_back({0, 0, 0});
            else
                p.pixels.push_back(
                    colours[display_pattern_index(graph, px / n, py * 400 / (unit * n))]);
        }
    return p;
}

std::string wait_until_window_shows(const Xserver& x, unsigned long window,
                                    const Picture& expected) {
    std::string diff;
    for (int tries = 0; tries < 100; ++tries) {
        diff = first_difference(x.capture(window), expected);
        if (diff.empty())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return diff;
}

struct ShapeCase {
    const char* name;
    const char* aspect; // PC98_ASPECT, or null
    bool monitor;       // shown as the 4:3 monitor showed it
    int first_width, first_height;
};

class DisplayWindowShape : public testing::TestWithParam<ShapeCase> {};

TEST_P(DisplayWindowShape, FitsTheWindowAsItIsResizedAndStaysBetweenGraphs) {
    const ShapeCase& c = GetParam();
    Xserver x;
    if (!on_path("Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(x.running()) << "Xvfb did not start";
    ASSERT_TRUE(on_path("xdotool"));
    TempDir dir;
    Environment env = {{"DISPLAY", x.name()}, {"PC98_CONSOLE", "sjis"}};
    if (c.aspect)
        env.emplace_back("PC98_ASPECT", c.aspect);
    PtySession session("display_driver", options(env, dir.path()));
    ASSERT_TRUE(session.wait_for("line? "));
    session.send("hello\n");
    ASSERT_TRUE(session.wait_for(hard_copy));
    unsigned long window = x.wait_for_window("display_driver test");
    ASSERT_NE(window, 0u) << "no window";
    // The largest whole scale that fits the 1600 x 1200 screen.
    EXPECT_EQ(wait_until_window_shows(x, window,
                                      window_picture(1, c.first_width, c.first_height, c.monitor)),
              "");
    for (auto [width, height] : {std::pair{1000, 700}, {1500, 1150}, {1500, 810}, {700, 500}}) {
        ASSERT_TRUE(x.resize(window, width, height));
        EXPECT_EQ(wait_until_window_shows(x, window, window_picture(1, width, height, c.monitor)),
                  "")
            << width << " x " << height;
    }
    // Escape typed into the window is a key that is no character: not echoed.
    x.type_key(window, "Escape");
    ASSERT_TRUE(session.wait_for(hard_copy + "\r\nkey 256\r\n")) << session.output();
    // The same window, at the size the user gave it, shows the next graph.
    ASSERT_TRUE(wait_for_count(session, hard_copy, 2));
    EXPECT_EQ(x.find_window("display_driver test"), window);
    EXPECT_EQ(wait_until_window_shows(x, window, window_picture(2, 700, 500, c.monitor)), "");
    x.type_key(window, "F5");
    ASSERT_TRUE(wait_for_count(session, hard_copy + "\r\nkey 256\r\n", 2)) << session.output();
    EXPECT_EQ(session.wait_exit(), 0) << session.error_output();
    // Beside the clearing of the screen, no escape sequence reached the terminal.
    std::string out = session.output();
    for (std::size_t at; (at = out.find("\x1b[H\x1b[2J")) != std::string::npos;)
        out.erase(at, 7);
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(Aspects, DisplayWindowShape,
                         testing::Values(ShapeCase{"default_square", nullptr, false, 1280, 800},
                                         ShapeCase{"square", "square", false, 1280, 800},
                                         ShapeCase{"monitor", "4:3", true, 1280, 960}),
                         [](const testing::TestParamInfo<ShapeCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(DisplayWindowShape, AnAspectThatIsNoneOfBothIsRefused) {
    for (const char* value : {"16:10", "", "4:3 ", "SQUARE"}) {
        ProgramRun run = run_program(
            "display_driver", options({{"PC98_ASPECT", value}, {"PC98_SCREEN", "none"}}, ""));
        EXPECT_EQ(run.status, 2) << value;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(lines_with(run.err, "PC98_ASPECT").size(), 1u) << run.err;
    }
}

// The terminal that the test plays: how it answers the program's question.
struct TerminalCase {
    const char* name;
    const char* screen; // PC98_SCREEN, or null for the automatic choice
    const char* answer; // what the terminal says back; empty: it says nothing
    char image;         // 's' sixel, 'k' kitty, 0 none
    bool note;          // one line on standard error says why nothing is shown
};

class DisplayTerminal : public testing::TestWithParam<TerminalCase> {};

// The payload of the sixel image that follows from position from.
std::string sixel_image(const std::string& output, std::size_t from) {
    std::size_t start = output.find("\x1bP", from);
    std::size_t end = output.find("\x1b\\", start);
    if (start == std::string::npos || end == std::string::npos)
        return "";
    return output.substr(start, end + 2 - start);
}

// The size in a sixel image's raster attributes ("1;1;W;H), as WxH.
std::string raster_size(const std::string& sixel) {
    std::size_t start = sixel.find("\"1;1;");
    if (start == std::string::npos)
        return "none";
    int width = 0, height = 0;
    if (std::sscanf(sixel.c_str() + start, "\"1;1;%d;%d", &width, &height) != 2)
        return "unreadable";
    return std::to_string(width) + "x" + std::to_string(height);
}

Picture decode_sixel(std::string bytes) {
    Picture p;
    unsigned char *pixels = nullptr, *palette = nullptr;
    int width = 0, height = 0, colours = 0;
    if (SIXEL_FAILED(sixel_decode_raw(reinterpret_cast<unsigned char*>(bytes.data()),
                                      static_cast<int>(bytes.size()), &pixels, &width, &height,
                                      &palette, &colours, nullptr)))
        return p;
    p.width = width;
    p.height = height;
    for (int i = 0; i < width * height; ++i) {
        const unsigned char* c = palette + 3 * pixels[i];
        p.pixels.push_back({c[0], c[1], c[2]});
    }
    std::free(pixels);
    std::free(palette);
    return p;
}

std::string unbase64(const std::string& in) {
    std::string out;
    unsigned value = 0;
    int bits = 0;
    for (char ch : in) {
        const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const char* d = std::strchr(digits, ch);
        if (ch == '=' || !d || ch == '\0')
            continue;
        value = value << 6 | static_cast<unsigned>(d - digits);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>(value >> bits & 0xFF);
        }
    }
    return out;
}

// The kitty image that follows from position from: its chunks joined and
// decoded. The first chunk carries the keys, the last one m=0.
Picture decode_kitty(const std::string& output, std::size_t from, std::string& keys) {
    Picture p;
    std::string data;
    std::size_t pos = output.find("\x1b_Ga=T", from);
    keys.clear();
    while (pos != std::string::npos) {
        std::size_t semicolon = output.find(';', pos);
        std::size_t end = output.find("\x1b\\", pos);
        if (semicolon == std::string::npos || end == std::string::npos || semicolon > end)
            return p;
        std::string control = output.substr(pos + 3, semicolon - pos - 3);
        if (keys.empty())
            keys = control;
        data += output.substr(semicolon + 1, end - semicolon - 1);
        if (control.find("m=0") != std::string::npos)
            break;
        pos = output.find("\x1b_G", end);
    }
    decode_png(unbase64(data), p);
    return p;
}

TEST_P(DisplayTerminal, AsksTheTerminalAndDrawsAboveTheQuestion) {
    const TerminalCase& c = GetParam();
    TempDir dir;
    Environment env = {{"PC98_CONSOLE", "sjis"}};
    if (c.screen)
        env.emplace_back("PC98_SCREEN", c.screen);
    PtySession session("display_driver", options(env, dir.path()));
    ASSERT_TRUE(session.wait_for("\x1b[c"));
    if (*c.answer)
        session.send(c.answer);
    ASSERT_TRUE(session.wait_for("line? "));
    // The question and its answer left the terminal as it was.
    EXPECT_EQ(session.local_flags() & (ICANON | ECHO), static_cast<unsigned>(ICANON | ECHO));
    session.send("hello\n");
    // The answer did not reach the program's input.
    ASSERT_TRUE(session.wait_for("got [hello]\r\n")) << session.output();

    for (int graph = 1; graph <= 2; ++graph) {
        std::string shown_end = graph == 1 ? "key 121\r\n" : "key 110\r\n";
        if (c.image) {
            // The image ends with the prompt line rewritten below it.
            const std::string image_end = "\x1b\\\r\n" + hard_copy;
            ASSERT_TRUE(wait_for_count(session, image_end, graph))
                << "no image before the question";
            std::string output = session.output();
            std::size_t end = output.find(image_end);
            if (graph == 2)
                end = output.find(image_end, end + 1);
            std::size_t clear = output.rfind("\x1b[H\x1b[2J", end);
            ASSERT_NE(clear, std::string::npos);
            if (graph == 2) {
                ASSERT_GT(clear, output.find("key 121"));
            }
            Picture shown;
            if (c.image == 's') {
                shown = decode_sixel(sixel_image(output, clear));
                // Sixel colours are percentages: within a step of 255 / 100.
                EXPECT_EQ(difference(shown, pattern_picture(graph), 3), "") << "graph " << graph;
            } else {
                std::string keys;
                shown = decode_kitty(output, clear, keys);
                EXPECT_EQ(keys, "a=T,f=100,q=2,m=1");
                EXPECT_EQ(difference(shown, pattern_picture(graph)), "") << "graph " << graph;
            }
        } else {
            ASSERT_TRUE(session.wait_for(hard_copy));
        }
        session.send(graph == 1 ? "y" : "n");
        ASSERT_TRUE(session.wait_for(shown_end)) << session.output();
    }
    EXPECT_EQ(session.wait_exit(), 0);
    std::string err = session.error_output();
    EXPECT_EQ(lines_with(err, "PC98_SCREEN").size(), c.note ? 1u : 0u) << err;
    if (!c.image) {
        EXPECT_EQ(session.output().find("\x1bP"), std::string::npos);
        EXPECT_EQ(session.output().find("\x1b_Ga=T"), std::string::npos);
        EXPECT_TRUE(file_exists(dir.file("display_driver-1.png"))) << err;
        EXPECT_TRUE(file_exists(dir.file("display_driver-2.png"))) << err;
    } else {
        EXPECT_FALSE(file_exists(dir.file("display_driver-1.png"))) << err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, DisplayTerminal,
    testing::Values(TerminalCase{"automatic_sixel", nullptr, "\x1b[?62;4;22c", 's', false},
                    TerminalCase{"forced_sixel", "terminal", "\x1b[?64;1;4c", 's', false},
                    TerminalCase{"automatic_kitty", nullptr, "\x1b_Gi=31;OK\x1b\\\x1b[?62;22c", 'k',
                                 false},
                    TerminalCase{"kitty_refusing", nullptr,
                                 "\x1b_Gi=31;ENOTSUPPORTED\x1b\\\x1b[?62;4c", 's', false},
                    TerminalCase{"automatic_no_images", nullptr, "\x1b[?62;22;44c", 0, false},
                    TerminalCase{"forced_no_images", "terminal", "\x1b[?62;22;44c", 0, true},
                    TerminalCase{"forced_silent_terminal", "terminal", "", 0, true}),
    [](const testing::TestParamInfo<TerminalCase>& info) { return std::string(info.param.name); });

// A terminal of a given size, with its cell size in pixels known from the
// window-size ioctl or from its answers to the size queries: the image and
// the question below it fit its rows.
struct SizeCase {
    const char* name;
    unsigned short rows, columns, width_pixels, height_pixels; // as the ioctl says
    const char* answer;                                        // to all the questions
    char image;                                                // 's' sixel, 'k' kitty
    int width, height;                                         // of the image
    int cell_height;                                           // 0: unknown
    bool asks;                                                 // the size is asked of the terminal
};

class DisplayTerminalSize : public testing::TestWithParam<SizeCase> {};

// The colour of an image pixel is drawn in the part of the screen that it
// stands for (give or take a pixel).
std::string faithful_reduction(const Picture& shown, int graph) {
    auto colours = pattern_colours();
    for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width; ++x) {
            Rgb c = shown.at(x, y);
            bool found = false;
            for (int sy = std::max(0, y * 400 / shown.height - 1);
                 !found && sy <= std::min(399, (y + 1) * 400 / shown.height + 1); ++sy)
                for (int sx = std::max(0, x * 640 / shown.width - 1);
                     !found && sx <= std::min(639, (x + 1) * 640 / shown.width + 1); ++sx) {
                    Rgb e = colours[display_pattern_index(graph, sx, sy)];
                    found = std::abs(c.r - e.r) <= 3 && std::abs(c.g - e.g) <= 3 &&
                            std::abs(c.b - e.b) <= 3;
                }
            if (!found)
                return "at (" + std::to_string(x) + ", " + std::to_string(y) +
                       "): a colour not drawn there";
        }
    return "";
}

TEST_P(DisplayTerminalSize, TheImageAndTheQuestionFitTheRows) {
    const SizeCase& c = GetParam();
    TempDir dir;
    ProgramOptions o = options(
        {{"PC98_CONSOLE", "sjis"}, {"PC98_SCREEN", "terminal"}, {"TERM", "xterm"}}, dir.path());
    o.rows = c.rows;
    o.columns = c.columns;
    o.width_pixels = c.width_pixels;
    o.height_pixels = c.height_pixels;
    PtySession session("display_driver", o);
    ASSERT_TRUE(session.wait_for("\x1b[c"));
    EXPECT_EQ(session.output().find("\x1b[14t\x1b[16t\x1b[18t") != std::string::npos, c.asks);
    session.send(c.answer);
    ASSERT_TRUE(session.wait_for("line? "));
    session.send("hello\n");
    const std::string image_end = "\x1b\\\r\n" + hard_copy;
    ASSERT_TRUE(wait_for_count(session, image_end, 1)) << "no image before the question";
    std::string output = session.output();
    std::size_t clear = output.rfind("\x1b[H\x1b[2J", output.find(image_end));
    ASSERT_NE(clear, std::string::npos);
    Picture shown;
    if (c.image == 's') {
        std::string sixel = sixel_image(output, clear);
        shown = decode_sixel(sixel);
        // The size the terminal checks against its limit.
        EXPECT_EQ(raster_size(sixel), std::to_string(c.width) + "x" + std::to_string(c.height));
    } else {
        std::string keys;
        shown = decode_kitty(output, clear, keys);
    }
    EXPECT_EQ(shown.width, c.width);
    EXPECT_EQ(shown.height, c.height);
    // The image's rows, the row where the terminal may leave the cursor, and
    // the question's row.
    if (c.cell_height > 0) {
        EXPECT_LE((shown.height + c.cell_height - 1) / c.cell_height + 2, c.rows);
    }
    if (shown.width % 640 == 0)
        EXPECT_EQ(difference(shown, pattern_picture(1), 3), "");
    else
        EXPECT_EQ(faithful_reduction(shown, 1), "");
    session.send("n");
    ASSERT_TRUE(session.wait_for("key 110\r\n")) << session.output();
    ASSERT_TRUE(wait_for_count(session, image_end, 2));
    session.send("n");
    EXPECT_EQ(session.wait_exit(), 0) << session.error_output();
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, DisplayTerminalSize,
    testing::Values(
        // xterm -ti vt340 at 80 x 24 with its 6 x 13 font: the image shrinks.
        SizeCase{"vt340_80x24", 24, 80, 0, 0,
                 "\x1b[4;312;480t\x1b[6;13;6t\x1b[8;24;80t\x1b[?63;1;2;3;4;6;9;15;16;22;29c", 's',
                 457, 286, 13, true},
        SizeCase{"kitty_80x24", 24, 80, 0, 0,
                 "\x1b_Gi=31;OK\x1b\\\x1b[6;13;6t\x1b[8;24;80t\x1b[?62;22c", 'k', 457, 286, 13,
                 true},
        // Only the text area in pixels: the cells are 12 x 24.
        SizeCase{"area_only", 25, 80, 0, 0, "\x1b[4;600;960t\x1b[?62;4c", 's', 640, 400, 24, true},
        // Twice the size where the terminal takes sixel images that large.
        SizeCase{"large_cells_twice", 60, 160, 0, 0,
                 "\x1b[6;20;10t\x1b[?2;0;4096;4096S\x1b[?2;0;4096;4096S\x1b[?62;4c", 's', 1280, 800,
                 20, true},
        // The ioctl knows the pixels: nothing is asked of the size.
        SizeCase{"ioctl_pixels", 70, 140, 1400, 1400,
                 "\x1b[?2;0;4096;4096S\x1b[?2;0;4096;4096S\x1b[?62;4c", 's', 1280, 800, 20, false},
        // xterm at 1396 x 940 that does not say its sixel limit: within
        // 1000 x 1000, which its default takes.
        SizeCase{"xterm_silent_about_its_limit", 72, 232, 1396, 940, "\x1b[?63;1;2;4;6;9c", 's',
                 640, 400, 13, false},
        // Its limit refused (a status other than 0): as silent.
        SizeCase{"limit_refused", 72, 232, 1396, 940, "\x1b[?2;3;0;0S\x1b[?2;3;0;0S\x1b[?62;4c",
                 's', 640, 400, 13, false},
        // The smaller of the current and the largest size.
        SizeCase{"small_limit", 72, 232, 1396, 940,
                 "\x1b[?2;0;500;500S\x1b[?2;0;800;600S\x1b[?62;4c", 's', 499, 312, 13, false},
        // A limit under the smallest image still holds.
        SizeCase{"tiny_limit", 72, 232, 1396, 940,
                 "\x1b[?2;0;100;100S\x1b[?2;0;100;100S\x1b[?62;4c", 's', 99, 62, 13, false},
        // kitty has no such limit.
        SizeCase{"kitty_large", 72, 232, 1396, 940, "\x1b_Gi=31;OK\x1b\\\x1b[?62;22c", 'k', 1280,
                 800, 13, false},
        SizeCase{"tiny", 10, 40, 0, 0, "\x1b[6;16;8t\x1b[?62;4c", 's', 204, 128, 16, true},
        // The terminal says nothing of its size: 640 x 400.
        SizeCase{"silent_about_size", 24, 80, 0, 0, "\x1b[?62;4c", 's', 640, 400, 0, true}),
    [](const testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

// A terminal resized while a graph is shown: the image is drawn afresh at
// the new size before any key is typed.
TEST(DisplayTerminalSize, AResizeRedrawsTheGraphAtTheNewSize) {
    TempDir dir;
    ProgramOptions o = options(
        {{"PC98_CONSOLE", "sjis"}, {"PC98_SCREEN", "terminal"}, {"TERM", "xterm"}}, dir.path());
    o.rows = 70;
    o.columns = 140;
    o.width_pixels = 1400;
    o.height_pixels = 1400;
    PtySession session("display_driver", o);
    ASSERT_TRUE(session.wait_for("\x1b[c"));
    session.send("\x1b[?2;0;4096;4096S\x1b[?2;0;4096;4096S\x1b[?62;4c");
    ASSERT_TRUE(session.wait_for("line? "));
    session.send("hello\n");
    const std::string image_end = "\x1b\\\r\n" + hard_copy;
    ASSERT_TRUE(wait_for_count(session, image_end, 1)) << "no image before the question";
    std::size_t first = session.output().find(image_end);
    EXPECT_EQ(
        raster_size(sixel_image(session.output(), session.output().rfind("\x1b[H\x1b[2J", first))),
        "1280x800");
    // 80 x 25 cells of 10 x 16 pixels: 23 rows of 16 above the question.
    struct winsize smaller = {25, 80, 800, 400};
    ASSERT_EQ(ioctl(session.slave_fd(), TIOCSWINSZ, &smaller), 0);
    ASSERT_TRUE(wait_for_count(session, image_end, 2)) << "not redrawn after the resize";
    std::string output = session.output();
    std::size_t second = output.find(image_end, first + 1);
    Picture shown = decode_sixel(sixel_image(output, output.rfind("\x1b[H\x1b[2J", second)));
    EXPECT_EQ(shown.width, 588);
    EXPECT_EQ(shown.height, 368);
    EXPECT_EQ(faithful_reduction(shown, 1), "");
    session.send("n");
    ASSERT_TRUE(session.wait_for("key 110\r\n")) << session.output();
    ASSERT_TRUE(wait_for_count(session, image_end, 3));
    session.send("n");
    EXPECT_EQ(session.wait_exit(), 0) << session.error_output();
}

// Keys typed while the terminal is asked, arriving with its answers in one
// read, are the program's input: the first line answers the first question.
struct TypedAheadCase {
    const char* name;
    const char* sent; // the terminal's answers with the keys, in one write
    const char* line; // what the first question read
};

class DisplayTerminalTypedAhead : public testing::TestWithParam<TypedAheadCase> {};

TEST_P(DisplayTerminalTypedAhead, KeysBesideTheAnswersAreKept) {
    TempDir dir;
    PtySession session("display_driver", options({{"PC98_CONSOLE", "sjis"}}, dir.path()));
    ASSERT_TRUE(session.wait_for("\x1b[c"));
    session.send(GetParam().sent);
    ASSERT_TRUE(session.wait_for(std::string("got [") + GetParam().line + "]\r\n"))
        << session.output();
    ASSERT_TRUE(session.wait_for(hard_copy));
    session.send("n");
    ASSERT_TRUE(wait_for_count(session, hard_copy, 2));
    session.send("n");
    EXPECT_EQ(session.wait_exit(), 0) << session.error_output();
    EXPECT_EQ(session.local_flags() & (ICANON | ECHO), static_cast<unsigned>(ICANON | ECHO));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, DisplayTerminalTypedAhead,
    testing::Values(
        TypedAheadCase{"after_sixel", "\x1b[?62;4;22chello\n", "hello"},
        TypedAheadCase{"after_no_images", "\x1b[?62;22chello\n", "hello"},
        TypedAheadCase{"after_kitty", "\x1b_Gi=31;OK\x1b\\\x1b[?62;22chello\n", "hello"},
        TypedAheadCase{"between_every_answer",
                       "h\x1b_Gi=31;ENOTSUPPORTED\x1b\\e\x1b[4;312;480tl\x1b[6;13;6t\x1b[8;24;80tl"
                       "\x1b[?2;0;1000;1000So\x1b[?2;0;1000;1000S\x1b[?63;1;4c\n",
                       "hello"},
        // A key's escape sequence is input, not an answer.
        TypedAheadCase{"an_arrow_key", "\x1b[?62;4c\x1b[Ahello\n", "\x1b[Ahello"},
        // An answer cut off when the time is up is dropped.
        TypedAheadCase{"answer_cut_off", "hello\n\x1b[?62;4", "hello"}),
    [](const testing::TestParamInfo<TypedAheadCase>& info) {
        return std::string(info.param.name);
    });

// A multiplexer between the program and the terminal answers for itself.
struct BetweenCase {
    const char* name;
    const char* variable; // that names the multiplexer
    const char* value;
    const char* screen; // PC98_SCREEN, or null
    const char* answer;
    bool image;
};

class DisplayTerminalMultiplexer : public testing::TestWithParam<BetweenCase> {};

TEST_P(DisplayTerminalMultiplexer, ShowsImagesOnlyWhenItDoesElseSaysWhy) {
    const BetweenCase& c = GetParam();
    TempDir dir;
    Environment env = {{"PC98_CONSOLE", "sjis"}};
    if (std::string(c.variable) != "TERM")
        env.emplace_back("TERM", "xterm-256color");
    if (c.screen)
        env.emplace_back("PC98_SCREEN", c.screen);
    env.emplace_back(c.variable, c.value);
    PtySession session("display_driver", options(env, dir.path(), ""));
    ASSERT_TRUE(session.wait_for("\x1b[c"));
    session.send(c.answer);
    ASSERT_TRUE(session.wait_for("line? "));
    session.send("hello\n");
    ASSERT_TRUE(session.wait_for(hard_copy));
    session.send("n");
    ASSERT_TRUE(wait_for_count(session, hard_copy, 2));
    session.send("n");
    EXPECT_EQ(session.wait_exit(), 0);
    std::string err = session.error_output();
    EXPECT_EQ(lines_with(err, "images need a direct terminal").size(), c.image ? 0u : 1u) << err;
    EXPECT_EQ(session.output().find("\x1bP") != std::string::npos, c.image);
}

INSTANTIATE_TEST_SUITE_P(
    Between, DisplayTerminalMultiplexer,
    testing::Values(
        BetweenCase{"tmux", "TMUX", "/tmp/tmux-1000/default,4242,0", nullptr, "\x1b[?1;2c", false},
        BetweenCase{"tmux_asked_for", "TMUX", "/tmp/tmux-1000/default,4242,0", "terminal",
                    "\x1b[?1;2c", false},
        BetweenCase{"screen", "STY", "4242.pts-3.station", nullptr, "\x1b[?1;2c", false},
        BetweenCase{"screen_over_ssh", "TERM", "screen.xterm-256color", nullptr, "\x1b[?1;2c",
                    false},
        BetweenCase{"tmux_with_sixel", "TMUX", "/tmp/tmux-1000/default,4242,0", nullptr,
                    "\x1b[?62;4;22c", true}),
    [](const testing::TestParamInfo<BetweenCase>& info) { return std::string(info.param.name); });

// flareplot on a small day of its own: a log of an hour's flare, kind 1
// (apparent flare area) over a 60-minute axis, no running mean.
void write_flare_log(const TempDir& dir) {
    std::string log;
    for (int i = 0; i <= 120; ++i) {
        int seconds = 10 * 3600 + i * 30;
        char line[128];
        std::snprintf(line, sizeof line, "%d %02d:%02d:%02d 120 130 5 1.0 %d 30.5 25.5 %.3f\r\n", i,
                      seconds / 3600, seconds / 60 % 60, seconds % 60, 40 + (i * 37) % 300,
                      1.0 + (i % 17) / 10.0);
        log += line;
    }
    write_file(dir.file("MF890715.LST"), log);
}

// Answers the questions up to the hard copy, as a user at the terminal would.
void plot_one_graph(PtySession& session) {
    ASSERT_TRUE(session.wait_for("mm/dd/yy : "));
    session.send("07/15/89\n");
    ASSERT_TRUE(session.wait_for("file open succeeded!"));
    session.send("10:00:00\n10:59:00\n60\n");
    ASSERT_TRUE(session.wait_for("(7) : "));
    session.send("1");
    ASSERT_TRUE(session.wait_for("(Y/N) : "));
    session.send("n");
    ASSERT_TRUE(session.wait_for(hard_copy));
}

// flareplot on the test's display, its log, printer and screenshots in dir.
ProgramOptions flareplot_in_a_window(const Xserver& x, const TempDir& dir) {
    write_flare_log(dir);
    return options({{"DISPLAY", x.name()},
                    {"PC98_CONSOLE", "sjis"},
                    {"PC98_DRIVE_A", dir.path()},
                    {"PC98_PRINTER", "file:" + dir.file("out.prn")},
                    {"PC98_SCREEN", "window"},
                    {"PC98_SCREENSHOT", dir.file("graph-%d.png")}},
                   dir.path());
}

bool is_uniform(const Picture& p) {
    for (const Rgb& c : p.pixels)
        if (!(c == p.pixels.front()))
            return false;
    return true;
}

TEST(DisplayWindow, FlareplotShowsTheGraphAndTakesTheHardCopyKey) {
    if (!file_exists(program_path("flareplot")))
        GTEST_SKIP() << "flareplot is not built";
    Xserver x;
    if (!on_path("Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(x.running()) << "Xvfb did not start";
    TempDir dir;
    PtySession session("flareplot", flareplot_in_a_window(x, dir));
    plot_one_graph(session);
    unsigned long window = x.wait_for_window("flareplot 07/15/89");
    ASSERT_NE(window, 0u) << "no window titled with the program and the date";
    // The window is drawn when the program waits: the graph once it holds
    // still and is more than the cleared screen.
    Picture shown, again;
    for (int tries = 0; tries < 100; ++tries) {
        shown = x.capture(window);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        again = x.capture(window);
        if (!is_uniform(shown) && again.pixels == shown.pixels)
            break;
    }
    x.type_key(window, "y");
    ASSERT_TRUE(session.wait_for(hard_copy + "y")) << session.output();
    // The run-again question: the plot screen is closed, the window stays
    // with the graph, and a key typed in the terminal answers too.
    ASSERT_TRUE(wait_for_count(session, "(Y/N) : ", 2));
    EXPECT_EQ(x.find_window("flareplot 07/15/89"), window);
    EXPECT_EQ(first_difference(x.capture(window), shown), "");
    session.send("n");
    EXPECT_EQ(session.wait_exit(), 0) << session.error_output();
    EXPECT_FALSE(read_file(dir.file("out.prn")).empty()) << "the key typed into the window did "
                                                            "not start the hard copy";
    Picture screenshot;
    ASSERT_TRUE(decode_png(read_file(dir.file("graph-1.png")), screenshot))
        << session.error_output();
    // Undoing the scale, the window showed the planes exactly.
    Picture unscaled{640, 400, {}};
    int scale = shown.width / 640;
    ASSERT_GE(scale, 1);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 640; ++x)
            unscaled.pixels.push_back(shown.at(x * scale, y * scale));
    EXPECT_EQ(difference(shown, unscaled), "") << "pixels are not whole blocks";
    EXPECT_EQ(difference(unscaled, screenshot), "");
}

// Once the window is open, every key question can be answered in it: the
// graphs and the hard copy are those of the same answers piped.
TEST(DisplayWindow, FlareplotTakesEveryKeyFromTheWindow) {
    if (!file_exists(program_path("flareplot")))
        GTEST_SKIP() << "flareplot is not built";
    Xserver x;
    if (!on_path("Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(x.running()) << "Xvfb did not start";
    ASSERT_TRUE(on_path("xdotool"));
    TempDir dir;
    PtySession session("flareplot", flareplot_in_a_window(x, dir));
    plot_one_graph(session);
    unsigned long window = x.wait_for_window("flareplot 07/15/89");
    ASSERT_NE(window, 0u);
    const std::string prompt_end = "(Y/N) : ";
    // The hard copy, then run again: both from the window.
    x.type_key(window, "y");
    ASSERT_TRUE(wait_for_count(session, prompt_end, 2)) << session.output();
    x.type_key(window, "y");
    ASSERT_TRUE(wait_for_count(session, "file open succeeded!", 2)) << session.output();
    session.send("10:00:00\n10:59:00\n60\n");
    // The graph kind and the running mean between graphs, from the window.
    ASSERT_TRUE(wait_for_count(session, "(7) : ", 2)) << session.output();
    x.type_key(window, "2");
    ASSERT_TRUE(wait_for_count(session, prompt_end, 3)) << session.output();
    x.type_key(window, "y");
    // Escape: no hard copy, and nothing echoed; an arrow: not again.
    ASSERT_TRUE(wait_for_count(session, hard_copy, 2)) << session.output();
    x.type_key(window, "Escape");
    ASSERT_TRUE(wait_for_count(session, prompt_end, 4)) << session.output();
    x.type_key(window, "Up");
    EXPECT_EQ(session.wait_exit(), 0) << session.error_output();
    // Each video mode change clears the terminal; what matters is around it.
    std::string out = session.output();
    for (std::size_t at; (at = out.find("\x1b[H\x1b[2J")) != std::string::npos;)
        out.erase(at, 7);
    EXPECT_EQ(count_of(out, hard_copy + "y\r\n"), 1u) << out;
    EXPECT_EQ(count_of(out, hard_copy + "\r\n \x82\xE0"), 1u) << out;

    TempDir piped_dir;
    write_flare_log(piped_dir);
    ProgramRun piped = run_program(
        "flareplot", options({{"PC98_CONSOLE", "sjis"},
                              {"PC98_DRIVE_A", piped_dir.path()},
                              {"PC98_PRINTER", "file:" + piped_dir.file("out.prn")},
                              {"PC98_SCREEN", "none"},
                              {"PC98_SCREENSHOT", piped_dir.file("graph-%d.png")}},
                             piped_dir.path(),
                             "07/15/89\n10:00:00\n10:59:00\n60\n1nyy10:00:00\n10:59:00\n60\n2ynn"));
    ASSERT_EQ(piped.status, 0) << piped.err;
    for (const char* file : {"graph-1.png", "graph-2.png", "out.prn"}) {
        std::string expected = read_file(piped_dir.file(file));
        EXPECT_FALSE(expected.empty()) << file;
        EXPECT_TRUE(read_file(dir.file(file)) == expected) << file << " differs";
    }
}

TEST(DisplayTerminalFlareplot, DrawsTheGraphAboveTheHardCopyQuestion) {
    if (!file_exists(program_path("flareplot")))
        GTEST_SKIP() << "flareplot is not built";
    TempDir dir;
    write_flare_log(dir);
    PtySession session("flareplot", options({{"PC98_CONSOLE", "sjis"},
                                             {"PC98_DRIVE_A", dir.path()},
                                             {"PC98_PRINTER", "file:" + dir.file("out.prn")},
                                             {"PC98_SCREENSHOT", dir.file("graph-%d.png")}},
                                            dir.path()));
    ASSERT_TRUE(session.wait_for("\x1b[c"));
    session.send("\x1b[?62;4;22c");
    plot_one_graph(session);
    ASSERT_TRUE(wait_for_count(session, "\x1b\\\r\n" + hard_copy, 1));
    std::string output = session.output();
    Picture shown = decode_sixel(sixel_image(output, output.rfind("\x1b[H\x1b[2J")));
    session.send("n");
    ASSERT_TRUE(session.wait_for(hard_copy + "n"));
    ASSERT_TRUE(wait_for_count(session, "(Y/N) : ", 2));
    session.send("n");
    EXPECT_EQ(session.wait_exit(), 0) << session.error_output();
    Picture screenshot;
    ASSERT_TRUE(decode_png(read_file(dir.file("graph-1.png")), screenshot))
        << session.error_output();
    EXPECT_FALSE(is_uniform(screenshot));
    EXPECT_EQ(difference(shown, screenshot, 3), "");
}

// The date typed ahead, sent by the terminal with its answer in one write,
// answers the first question.
TEST(DisplayTerminalFlareplot, TheDateTypedAheadOfTheAnswerIsKept) {
    if (!file_exists(program_path("flareplot")))
        GTEST_SKIP() << "flareplot is not built";
    TempDir dir;
    write_flare_log(dir);
    PtySession session("flareplot", options({{"PC98_CONSOLE", "sjis"},
                                             {"PC98_DRIVE_A", dir.path()},
                                             {"PC98_PRINTER", "file:" + dir.file("out.prn")},
                                             {"PC98_SCREENSHOT", dir.file("graph-%d.png")}},
                                            dir.path()));
    ASSERT_TRUE(session.wait_for("\x1b[c"));
    session.send("\x1b[?62;4;22c07/15/89\n");
    ASSERT_TRUE(session.wait_for("file open succeeded!")) << session.output();
    session.send("10:00:00\n10:59:00\n60\n");
    ASSERT_TRUE(session.wait_for("(7) : "));
    session.send("1");
    ASSERT_TRUE(session.wait_for("(Y/N) : "));
    session.send("n");
    ASSERT_TRUE(wait_for_count(session, "\x1b\\\r\n" + hard_copy, 1));
    session.send("n");
    ASSERT_TRUE(wait_for_count(session, "(Y/N) : ", 2));
    session.send("n");
    EXPECT_EQ(session.wait_exit(), 0) << session.error_output();
}

// A batch run shows nothing where a window could be shown, unless
// PC98_SCREEN asks for one: its graphs are saved as when nothing is shown.
TEST(DisplayWindow, FlareplotBatchRunShowsNoWindowUnlessAsked) {
    if (!file_exists(program_path("flareplot")))
        GTEST_SKIP() << "flareplot is not built";
    Xserver x;
    if (!on_path("Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(x.running()) << "Xvfb did not start";
    TempDir dir;
    write_flare_log(dir);
    const std::vector<std::string> batch = {"--date",   "07/15/89", "--start", "10:00:00", "--end",
                                            "10:30:00", "--axis",   "30",      "--kind",   "1"};
    auto run = [&](const std::vector<std::string>& args, Environment env) {
        env.insert(env.end(), {{"DISPLAY", x.name()}, {"PC98_DRIVE_A", dir.path()}});
        ProgramOptions o = options(env, dir.path(), "07/15/89\n10:00:00\n10:30:00\n30\n1nnn");
        o.args = args;
        return run_program("flareplot", o);
    };
    const std::string saved = "flareplot: screenshot written: flareplot-1.png\n";
    // The dialogue chooses the window by itself, and saves nothing.
    ProgramRun dialogue = run({}, {});
    EXPECT_EQ(dialogue.status, 0) << dialogue.err;
    EXPECT_EQ(dialogue.err.find("screenshot"), std::string::npos) << dialogue.err;
    EXPECT_FALSE(file_exists(dir.file("flareplot-1.png")));
    ProgramRun quiet = run(batch, {});
    EXPECT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.err, saved);
    ASSERT_TRUE(file_exists(dir.file("flareplot-1.png")));
    std::remove(dir.file("flareplot-1.png").c_str());
    ProgramRun shown = run(batch, {{"PC98_SCREEN", "window"}});
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.err.find("screenshot"), std::string::npos) << shown.err;
    EXPECT_FALSE(file_exists(dir.file("flareplot-1.png")));
}

// A choice that cannot work here, and the automatic one where nothing can be
// shown, through pipes: the dialogue bytes are those of PC98_SCREEN=none.
struct PipeCase {
    const char* name;
    const char* screen;
    const char* display; // DISPLAY, or null
    bool note;
    // The window and sixel libraries found are stand-ins without their
    // functions, as on a machine where they are missing or too old.
    bool broken_libraries = false;
};

class DisplayPipe : public testing::TestWithParam<PipeCase> {};

TEST_P(DisplayPipe, ShowsNothingAndWritesScreenshots) {
    const PipeCase& c = GetParam();
    TempDir plain_dir, dir;
    const std::string input = "hello\nyn";
    ProgramRun plain =
        run_program("display_driver", options({{"PC98_SCREEN", "none"}}, plain_dir.path(), input));
    Environment env;
    if (c.screen)
        env.emplace_back("PC98_SCREEN", c.screen);
    if (c.display)
        env.emplace_back("DISPLAY", c.display);
    if (c.broken_libraries)
        env.emplace_back("LD_LIBRARY_PATH", STUB_LIBRARY_DIR);
    ProgramRun run = run_program("display_driver", options(env, dir.path(), input));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, plain.out);
    EXPECT_EQ(plain.out,
              "line? got [hello]\n" + hard_copy + "y\nkey 121\n" + hard_copy + "n\nkey 110\n");
    EXPECT_EQ(lines_with(run.err, "PC98_SCREEN").size(), c.note ? 1u : 0u) << run.err;
    for (const char* name : {"display_driver-1.png", "display_driver-2.png"}) {
        EXPECT_EQ(lines_with(run.err, name).size(), 1u) << run.err;
        EXPECT_TRUE(file_exists(dir.file(name))) << run.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Choices, DisplayPipe,
    testing::Values(PipeCase{"window_without_display", "window", nullptr, true},
                    PipeCase{"terminal_on_a_pipe", "terminal", nullptr, true},
                    PipeCase{"automatic_on_a_pipe", nullptr, nullptr, false},
                    PipeCase{"window_without_server", "window", ":9999", true},
                    PipeCase{"window_without_its_library", "window", ":9999", true, true},
                    PipeCase{"automatic_without_the_window_library", nullptr, ":9999", false,
                             true}),
    [](const testing::TestParamInfo<PipeCase>& info) { return std::string(info.param.name); });

// Screenshots under the default names continue the numbers already in the
// folder; none is overwritten. A name given in PC98_SCREENSHOT is written as
// asked, replacing what is there.
TEST(DisplayScreenshot, DefaultNamesNeverOverwriteAFile) {
    TempDir dir;
    const std::map<std::string, std::string> before = {
        {"display_driver-1.png", "one"},        {"display_driver-7.png", "seven"},
        {"display_driver-03.png", "three"},     {"display_driver-x.png", "not a number"},
        {"display_driver-12.png.txt", "other"}, {"other-20.png", "another program's"}};
    for (const auto& [name, text] : before)
        write_file(dir.file(name), text);
    ProgramRun run =
        run_program("display_driver", options({{"PC98_SCREEN", "none"}}, dir.path(), "hello\nyn"));
    EXPECT_EQ(run.status, 0) << run.err;
    for (const auto& [name, text] : before)
        EXPECT_EQ(read_file(dir.file(name)), text) << name;
    for (int graph = 1; graph <= 2; ++graph) {
        std::string name = "display_driver-" + std::to_string(7 + graph) + ".png";
        EXPECT_EQ(lines_with(run.err, "screenshot written: " + name).size(), 1u) << run.err;
        Picture shot;
        ASSERT_TRUE(decode_png(read_file(dir.file(name)), shot)) << name;
        EXPECT_EQ(difference(shot, pattern_picture(graph)), "") << name;
    }
}

TEST(DisplayScreenshot, AGivenNameIsReplaced) {
    TempDir dir;
    write_file(dir.file("shot-1.png"), "old");
    write_file(dir.file("fixed.png"), "old");
    write_file(dir.file("fixed-2.png"), "old");
    std::string said;
    for (const char* pattern : {"shot-%d.png", "fixed.png"}) {
        ProgramRun run = run_program(
            "display_driver", options({{"PC98_SCREEN", "none"}, {"PC98_SCREENSHOT", pattern}},
                                      dir.path(), "hello\nyn"));
        EXPECT_EQ(run.status, 0) << run.err;
        said = run.err;
    }
    Picture shot;
    ASSERT_TRUE(decode_png(read_file(dir.file("shot-1.png")), shot));
    EXPECT_EQ(difference(shot, pattern_picture(1)), "");
    // A name without a number holds the first graph, the others are
    // numbered beside it, and that is said.
    ASSERT_TRUE(decode_png(read_file(dir.file("fixed.png")), shot));
    EXPECT_EQ(difference(shot, pattern_picture(1)), "");
    ASSERT_TRUE(decode_png(read_file(dir.file("fixed-2.png")), shot));
    EXPECT_EQ(difference(shot, pattern_picture(2)), "");
    EXPECT_EQ(said, "display_driver: screenshot written: fixed.png\n"
                    "display_driver: fixed.png has no %d: the graphs after the first are "
                    "written as fixed-2.png\n"
                    "display_driver: screenshot written: fixed-2.png\n");
}

struct FolderCase {
    const char* name;
    const char* pattern; // PC98_SCREENSHOT, in the test's folder
    const char* reason;  // in the line that refuses it
};

class DisplayScreenshotFolder : public testing::TestWithParam<FolderCase> {};

TEST_P(DisplayScreenshotFolder, IsRefusedAtStart) {
    const FolderCase& c = GetParam();
    TempDir dir;
    write_file(dir.file("plain"), "a file, not a folder");
    ProgramRun run = run_program("display_driver",
                                 options({{"PC98_SCREEN", "none"}, {"PC98_SCREENSHOT", c.pattern}},
                                         dir.path(), "hello\nyn"));
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    auto lines = lines_with(run.err, "PC98_SCREENSHOT");
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];
    EXPECT_EQ(run.err, lines[0] + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Folders, DisplayScreenshotFolder,
    testing::Values(FolderCase{"missing", "missing/shot-%d.png", "does not exist"},
                    FolderCase{"missing_deeper", "a/b/c.png", "does not exist"},
                    FolderCase{"numbered_folder", "run-%d/shot.png", "does not exist"},
                    FolderCase{"a_file", "plain/shot-%d.png", "Not a directory"}),
    [](const testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

TEST(DisplayScreenshotFolder, ThatCannotBeWrittenIsRefused) {
    if (geteuid() == 0)
        GTEST_SKIP() << "every folder can be written as root";
    TempDir dir;
    write_file(dir.file("locked/keep"), "");
    chmod(dir.file("locked").c_str(), 0555);
    ProgramRun run = run_program(
        "display_driver",
        options({{"PC98_SCREEN", "none"}, {"PC98_SCREENSHOT", dir.file("locked/shot-%d.png")}},
                dir.path(), "hello\nyn"));
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(lines_with(run.err, "cannot be written").size(), 1u) << run.err;
}

// A screenshot that cannot be written is said, the program goes on, and its
// status is 1 at the end.
TEST(DisplayScreenshot, AFailedOneMakesTheStatusOne) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("shot-2.png"));
    ProgramRun plain =
        run_program("display_driver", options({{"PC98_SCREEN", "none"}}, dir.path(), "hello\nyn"));
    ProgramRun run = run_program(
        "display_driver", options({{"PC98_SCREEN", "none"}, {"PC98_SCREENSHOT", "shot-%d.png"}},
                                  dir.path(), "hello\nyn"));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, plain.out);
    EXPECT_EQ(lines_with(run.err, "shot-1.png").size(), 1u) << run.err;
    EXPECT_EQ(lines_with(run.err, "screenshot shot-2.png not written").size(), 1u) << run.err;
    EXPECT_TRUE(file_exists(dir.file("shot-1.png")));
}

// The window opens at the largest whole scale whose window fits the screen.
struct FirstScaleCase {
    const char* name;
    int screen_width, screen_height;
    const char* aspect;
    int width, height;           // of the window as it opens
    bool window_manager = false; // openbox frames it
};

class DisplayWindowFirstScale : public testing::TestWithParam<FirstScaleCase> {};

TEST_P(DisplayWindowFirstScale, IsTheLargestThatFitsTheScreen) {
    const FirstScaleCase& c = GetParam();
    if (!on_path("Xvfb") || (c.window_manager && !on_path("openbox")))
        GTEST_SKIP() << "Xvfb or openbox is not installed";
    Xserver x({c.screen_width, c.screen_height, c.window_manager});
    ASSERT_TRUE(x.running()) << "Xvfb did not start";
    ASSERT_EQ(x.managed(), c.window_manager);
    TempDir dir;
    PtySession session(
        "display_driver",
        options({{"DISPLAY", x.name()}, {"PC98_CONSOLE", "sjis"}, {"PC98_ASPECT", c.aspect}},
                dir.path()));
    ASSERT_TRUE(session.wait_for("line? "));
    session.send("hello\n");
    ASSERT_TRUE(session.wait_for(hard_copy)) << session.output() << session.error_output();
    unsigned long window = x.wait_for_window("display_driver test");
    ASSERT_NE(window, 0u) << "no window";
    int width, height;
    x.window_size(window, width, height);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    session.send("nn");
    EXPECT_EQ(session.wait_exit(), 0) << session.error_output();
}

INSTANTIATE_TEST_SUITE_P(
    Screens, DisplayWindowFirstScale,
    testing::Values(FirstScaleCase{"monitor_twice", 1600, 1000, "4:3", 1280, 960},
                    FirstScaleCase{"square_twice", 1600, 1000, "square", 1280, 800},
                    FirstScaleCase{"monitor_once", 1279, 1000, "4:3", 640, 480},
                    FirstScaleCase{"square_thrice", 1920, 1200, "square", 1920, 1200},
                    FirstScaleCase{"monitor_just_fitting", 1600, 960, "4:3", 1280, 960},
                    FirstScaleCase{"monitor_framed", 1600, 1100, "4:3", 1280, 960, true}),
    [](const testing::TestParamInfo<FirstScaleCase>& info) {
        return std::string(info.param.name);
    });

// A window manager that never maps the window leaves the program going on
// without it: the dialogue goes on, and the program ends as asked.
TEST(DisplayWindowNeverMapped, TheDialogueGoesOn) {
    if (!on_path("Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed";
    Xserver x;
    ASSERT_TRUE(x.running()) << "Xvfb did not start";
    ASSERT_TRUE(x.hold_map_requests());
    TempDir dir;
    PtySession session("display_driver",
                       options({{"DISPLAY", x.name()}, {"PC98_CONSOLE", "sjis"}}, dir.path()));
    ASSERT_TRUE(session.wait_for("line? "));
    session.send("hello\n");
    ASSERT_TRUE(session.wait_for(hard_copy)) << session.output() << session.error_output();
    EXPECT_EQ(x.find_window("display_driver test"), 0u);
    session.send("nn");
    EXPECT_EQ(session.wait_exit(), 0) << session.error_output();
}

// What the user types in a terminal under a window manager while the window
// opens reaches the dialogue: flareplot in an xterm, the answers typed on the
// keyboard, the window left without the focus.
TEST(DisplayWindowFocus, WhatIsTypedInTheTerminalReachesTheDialogue) {
    if (!file_exists(program_path("flareplot")))
        GTEST_SKIP() << "flareplot is not built";
    if (!on_path("Xvfb") || !on_path("xterm") || !on_path("openbox"))
        GTEST_SKIP() << "Xvfb, xterm or openbox is not installed";
    ASSERT_TRUE(on_path("xdotool"));
    Xserver x({1600, 1200, true});
    ASSERT_TRUE(x.running()) << "Xvfb did not start";
    ASSERT_TRUE(x.managed()) << "openbox did not start";
    TempDir dir;
    write_flare_log(dir);
    const std::string transcript = dir.file("transcript");
    int pid = fork();
    if (pid == 0) {
        if (chdir(dir.path().c_str()) != 0)
            _exit(127);
        for (const char* name : {"WAYLAND_DISPLAY", "TMUX", "STY", "PC98_SCREEN"})
            unsetenv(name);
        setenv("DISPLAY", x.name().c_str(), 1);
        setenv("PC98_CONSOLE", "sjis", 1);
        setenv("PC98_DRIVE_A", dir.path().c_str(), 1);
        setenv("PC98_PRINTER", ("file:" + dir.file("out.prn")).c_str(), 1);
        setenv("PC98_SCREENSHOT", dir.file("graph-%d.png").c_str(), 1);
        setenv("LSAN_OPTIONS", ("suppressions=" + source_path("tests/display.supp")).c_str(), 1);
        std::string command =
            "'" + program_path("flareplot") + "'; echo \"status $?\" >'" + dir.file("status") + "'";
        // Not the test's output: a terminal left behind would hold it open.
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execlp("xterm", "xterm", "-title", "dialogue", "-l", "-lf", transcript.c_str(), "-e", "sh",
               "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    // The terminal goes with the test, also when it fails early: it holds
    // the test's output open.
    struct Ends {
        int pid;
        ~Ends() {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    } terminal_ends{pid};
    auto wait_transcript = [&](const std::string& text, std::size_t n) {
        for (int tries = 0; tries < 300; ++tries) {
            if (count_of(read_file(transcript), text) >= n)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    };
    // Typed on the keyboard: to the window that has the focus.
    auto type = [&](const std::string& text) {
        std::string command =
            "DISPLAY=" + x.name() + " xdotool type --delay 30 '" + text + "' >/dev/null 2>&1";
        [[maybe_unused]] int status = std::system(command.c_str());
    };
    unsigned long terminal = x.wait_for_window("dialogue", 20000);
    ASSERT_NE(terminal, 0u) << "no xterm";
    // The user types into the terminal once it has the keyboard, as the
    // window manager gives it to a new window (at once, or later on a busy
    // machine).
    for (int tries = 0; tries < 200 && x.focus() != terminal; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(x.focus(), terminal) << "the terminal never had the keyboard";
    EXPECT_TRUE(wait_transcript("mm/dd/yy : ", 1)) << read_file(transcript);
    type("07/15/89\n");
    ASSERT_TRUE(wait_transcript("file open succeeded!", 1)) << read_file(transcript);
    type("10:00:00\n10:59:00\n60\n1n");
    ASSERT_TRUE(wait_transcript(hard_copy, 1)) << read_file(transcript);
    unsigned long graph = x.wait_for_window("flareplot 07/15/89");
    ASSERT_NE(graph, 0u) << "no graph window";
    EXPECT_NE(x.focus(), graph) << "the graph window took the keyboard";
    // The next run's answers, typed as soon as the questions come.
    type("ny");
    ASSERT_TRUE(wait_transcript("file open succeeded!", 2)) << read_file(transcript);
    type("10:00:00\n10:30:00\n30\n");
    EXPECT_TRUE(wait_transcript("(7) : ", 2)) << read_file(transcript);
    type("2n");
    EXPECT_TRUE(wait_transcript(hard_copy, 2)) << read_file(transcript);
    type("nn");
    for (int tries = 0; tries < 200 && !file_exists(dir.file("status")); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(read_file(dir.file("status")), "status 0\n") << read_file(transcript);
    EXPECT_TRUE(file_exists(dir.file("graph-2.png"))) << read_file(transcript);
}

// A lost connection to the X server ends the program as a hang-up does: the
// graph shown is saved, the hard copy is complete, and it says why.
struct LostCase {
    const char* name;
    bool hard_copy;   // answered yes before the connection goes
    bool server;      // the server goes, not only the window's connection
    bool pdf = false; // the hard copy rendered as PDF
};

class DisplayWindowLost : public testing::TestWithParam<LostCase> {};

TEST_P(DisplayWindowLost, EndsAsOnAHangUpWithEveryOutputWhole) {
    const LostCase& c = GetParam();
    if (!file_exists(program_path("flareplot")))
        GTEST_SKIP() << "flareplot is not built";
    if (!on_path("Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed";
    Xserver x;
    ASSERT_TRUE(x.running()) << "Xvfb did not start";
    TempDir dir;
    ProgramOptions o = flareplot_in_a_window(x, dir);
    if (c.pdf)
        for (auto& [name, value] : o.env)
            if (name == "PC98_PRINTER")
                value = "pdf:" + dir.file("out.pdf");
    PtySession session("flareplot", o);
    plot_one_graph(session);
    unsigned long window = x.wait_for_window("flareplot 07/15/89");
    ASSERT_NE(window, 0u);
    if (c.hard_copy) {
        session.send("y");
        ASSERT_TRUE(wait_for_count(session, "(Y/N) : ", 2)) << session.output();
    }
    if (c.server)
        x.stop_server();
    else
        x.kill_client(window);
    EXPECT_EQ(session.wait_exit(), 128 + SIGHUP) << session.error_output();
    std::string err = session.error_output();
    EXPECT_EQ(lines_with(err, "connection to the X server").size(), 1u) << err;

    TempDir piped_dir;
    write_flare_log(piped_dir);
    ProgramRun piped =
        run_program("flareplot", options({{"PC98_CONSOLE", "sjis"},
                                          {"PC98_DRIVE_A", piped_dir.path()},
                                          {"PC98_PRINTER", "file:" + piped_dir.file("out.prn")},
                                          {"PC98_SCREEN", "none"},
                                          {"PC98_SCREENSHOT", piped_dir.file("graph-%d.png")}},
                                         piped_dir.path(),
                                         std::string("07/15/89\n10:00:00\n10:59:00\n60\n1n") +
                                             (c.hard_copy ? "yn" : "nn")));
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_TRUE(read_file(dir.file("graph-1.png")) == read_file(piped_dir.file("graph-1.png")))
        << "the screenshot differs: " << err;
    if (c.pdf) {
        // Rendered whole: the file ends with the PDF's end.
        std::string pdf = read_file(dir.file("out.pdf"));
        EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u) << err;
        EXPECT_NE(pdf.find("%%EOF", pdf.size() > 8 ? pdf.size() - 8 : 0), std::string::npos) << err;
    } else if (c.hard_copy) {
        std::string expected = read_file(piped_dir.file("out.prn"));
        std::string printed = read_file(dir.file("out.prn"));
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(printed.size(), expected.size());
        EXPECT_TRUE(printed == expected) << "the hard copy differs";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, DisplayWindowLost,
    testing::Values(LostCase{"window_killed_while_shown", false, false},
                    LostCase{"window_killed_after_the_hard_copy", true, false},
                    LostCase{"server_gone_after_the_hard_copy", true, true},
                    LostCase{"window_killed_after_a_pdf_hard_copy", true, false, true}),
    [](const testing::TestParamInfo<LostCase>& info) { return std::string(info.param.name); });

// An X server that takes the connection and never answers: a socket of the
// test's own on a display number that no server has.
class SilentXserver {
  public:
    SilentXserver() {
        for (int number = 900 + getpid() % 50; number < 1000 && fd_ < 0; ++number) {
            int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address = {};
            address.sun_family = AF_UNIX;
            std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
            std::memcpy(address.sun_path + 1, path.data(), path.size());
            socklen_t length =
                static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
            if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
                listen(fd, 8) == 0) {
                fd_ = fd;
                name_ = ":" + std::to_string(number);
            } else {
                close(fd);
            }
        }
    }
    ~SilentXserver() {
        if (fd_ >= 0)
            close(fd_);
    }
    SilentXserver(const SilentXserver&) = delete;
    SilentXserver& operator=(const SilentXserver&) = delete;
    const std::string& name() const { return name_; }

  private:
    int fd_ = -1;
    std::string name_;
};

TEST(DisplayWindowSilentServer, IsGivenUpAndTheGraphsAreSaved) {
    SilentXserver x;
    ASSERT_FALSE(x.name().empty());
    TempDir plain_dir, dir;
    const std::string input = "hello\nyn";
    ProgramRun plain =
        run_program("display_driver", options({{"PC98_SCREEN", "none"}}, plain_dir.path(), input));
    ProgramOptions o =
        options({{"PC98_SCREEN", "window"}, {"DISPLAY", x.name()}}, dir.path(), input);
    o.timeout_ms = 60000;
    ProgramRun run = run_program("display_driver", o);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, plain.out);
    auto lines = lines_with(run.err, "PC98_SCREEN");
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_NE(lines[0].find("did not answer"), std::string::npos) << lines[0];
    EXPECT_TRUE(file_exists(dir.file("display_driver-1.png"))) << run.err;
    EXPECT_TRUE(file_exists(dir.file("display_driver-2.png"))) << run.err;
}

// SIGTERM while the program waits for the silent server ends it then, with
// the graph saved as it stood: the planes were shown, not yet drawn.
TEST(DisplayWindowSilentServer, ASignalEndsTheWait) {
    SilentXserver x;
    ASSERT_FALSE(x.name().empty());
    TempDir dir;
    PtySession session("display_driver", options({{"PC98_CONSOLE", "sjis"},
                                                  {"PC98_SCREEN", "window"},
                                                  {"DISPLAY", x.name()},
                                                  {"PC98_SCREENSHOT", dir.file("shot-%d.png")}},
                                                 dir.path()));
    ASSERT_TRUE(session.wait_for("line? "));
    session.send("hello\n");
    ASSERT_TRUE(session.wait_for("got [hello]\r\n"));
    kill(session.pid(), SIGTERM);
    EXPECT_EQ(session.wait_exit(), 128 + SIGTERM);
    std::string err = session.error_output();
    EXPECT_EQ(err.find("did not answer"), std::string::npos) << err;
    Picture shot;
    ASSERT_TRUE(decode_png(read_file(dir.file("shot-1.png")), shot)) << err;
    EXPECT_EQ(shot.width, 640);
    EXPECT_EQ(shot.height, 400);
    EXPECT_TRUE(is_uniform(shot));
}

} // namespace
