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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <poll.h>
#include <sixel.h>
#include <string>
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
    write_flare_log(dir);
    PtySession session("flareplot", options({{"DISPLAY", x.name()},
                                             {"PC98_CONSOLE", "sjis"},
                                             {"PC98_DRIVE_A", dir.path()},
                                             {"PC98_PRINTER", "file:" + dir.file("out.prn")},
                                             {"PC98_SCREEN", "window"},
                                             {"PC98_SCREENSHOT", dir.file("graph-%d.png")}},
                                            dir.path()));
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
    // The run-again question: the plot screen is closed and the window hidden.
    ASSERT_TRUE(wait_for_count(session, "(Y/N) : ", 2));
    EXPECT_TRUE(x.wait_until_gone("flareplot 07/15/89"));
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

} // namespace
