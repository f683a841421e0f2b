// The hard copy through the real flareplot: the sample day plotted, Y at the
// hard-copy question, the printer stream compared with the graph's
// screenshot.
#include "support/png_file.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

constexpr std::size_t STREAM_LENGTH = 32650;

// Colour indices of a 640 x 400 indexed PNG, row by row; empty when it cannot
// be read.
std::vector<std::uint8_t> screenshot_indices(const std::string& path) {
    IndexedPng shot = read_indexed_png(path);
    if (!shot.ok || shot.width != 640 || shot.height != 400)
        return {};
    return shot.pixels;
}

// The copy of a screen: bands from byte column 79 to 0, each row's byte with
// bit d the pixel 8c + 7 - d, dotted unless its colour is 0 or 8.
std::string copy_of(const std::vector<std::uint8_t>& pixels) {
    std::string s = "\x1BT16\x1B"
                    "D";
    for (int c = 79; c >= 0; --c) {
        s += "\x1BS0400";
        for (int y = 0; y < 400; ++y) {
            int byte = 0;
            for (int d = 0; d < 8; ++d)
                if (pixels[y * 640 + 8 * c + 7 - d] & 7)
                    byte |= 1 << d;
            s += static_cast<char>(byte);
        }
        s += "\r\n";
    }
    return s + "\x1B"
               "A\x1BM";
}

// The sample day, kind 1, the answers to the hard-copy question given.
ProgramOptions plot_run(const TempDir& dir, const std::string& hard_copy_answers,
                        const std::string& printer) {
    ProgramOptions o;
    o.env = {{"PC98_DRIVE_A", source_path("samples/a")},
             {"PC98_SCREEN", "none"},
             {"PC98_SCREENSHOT", dir.file("graph-%d.png")},
             {"PC98_CONSOLE", "sjis"}};
    if (!printer.empty())
        o.env.emplace_back("PC98_PRINTER", printer);
    o.input = "07/15/89\n";
    for (std::size_t i = 0; i < hard_copy_answers.size(); ++i) {
        o.input += "09:30:00\n12:30:00\n180\n1N";
        o.input += hard_copy_answers[i];
        o.input += i + 1 < hard_copy_answers.size() ? "Y" : "N";
    }
    o.directory = dir.path();
    return o;
}

TEST(HardCopyProgram, AnswerYSendsTheGraphAsShown) {
    TempDir dir;
    ProgramRun run = run_program("flareplot", plot_run(dir, "Y", "file:" + dir.file("copy.prn")));
    ASSERT_EQ(run.status, 0) << run.err;
    std::string copy = read_file(dir.file("copy.prn"));
    ASSERT_EQ(copy.size(), STREAM_LENGTH);
    std::vector<std::uint8_t> shown = screenshot_indices(dir.file("graph-1.png"));
    ASSERT_EQ(shown.size(), 640u * 400u);
    EXPECT_TRUE(copy == copy_of(shown)) << "the copy is not the graph";
    // Something was drawn, and the prompts that stood over the graph did
    // not reach the paper: the copy holds the planes only.
    EXPECT_NE(copy, copy_of(std::vector<std::uint8_t>(640 * 400, 0)));
    EXPECT_EQ(copy.find("Hard Copy"), std::string::npos);
    EXPECT_NE(run.out.find(" Hard Copy? [Y/N] : "), std::string::npos);
}

TEST(HardCopyProgram, OnlyTheRunsAnsweredYArePrinted) {
    TempDir dir;
    ProgramRun run = run_program("flareplot", plot_run(dir, "NyN", "file:" + dir.file("copy.prn")));
    ASSERT_EQ(run.status, 0) << run.err;
    std::string copy = read_file(dir.file("copy.prn"));
    ASSERT_EQ(copy.size(), STREAM_LENGTH);
    EXPECT_TRUE(copy == copy_of(screenshot_indices(dir.file("graph-2.png"))));
}

TEST(HardCopyProgram, AnswerNSendsNothing) {
    TempDir dir;
    ProgramRun run = run_program("flareplot", plot_run(dir, "N", ""));
    ASSERT_EQ(run.status, 0) << run.err;
    // No spool file was made: nothing reached the printer.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_NE(entry.path().extension(), ".prn") << entry.path();
    EXPECT_TRUE(file_exists(dir.file("graph-1.png")));
}

// A printer that never takes a byte: a line says so, the copy ends after the
// time-out and the dialogue goes on with the run-again question. (The
// printer device says once more at the end that its command took nothing.)
TEST(HardCopyProgram, PrinterThatNeverBecomesReady) {
    TempDir dir;
    ProgramRun run =
        run_program("flareplot", plot_run(dir, "Y", "pipe:exec sleep 60 >/dev/null 2>&1"));
    // One line says so; the printer device does not wait and complain again.
    std::size_t said = run.err.find("for 10 seconds");
    EXPECT_NE(said, std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("for 10 seconds", said + 1), std::string::npos) << run.err;
    EXPECT_NE(run.status, 0) << "a printer failure reported as success";
    std::size_t question = run.out.find(" Hard Copy? [Y/N] : ");
    ASSERT_NE(question, std::string::npos);
    EXPECT_NE(run.out.find("(Y/N) : ", question), std::string::npos)
        << "the run-again question did not follow";
}

} // namespace
