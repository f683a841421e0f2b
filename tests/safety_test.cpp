// Nothing lost, nothing left behind: a signal at a question after a hard copy,
// standard output that cannot be written or that the program starts without,
// and printer commands that never end.
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr std::size_t STREAM_LENGTH = 32650;

// "\n もう一度実行しますか？ (Y/N) : " and "  プロット開始時刻…" in Shift-JIS, as
// the terminal shows them.
const std::string again_question = "\x82\xE0\x82\xA4\x88\xEA\x93x";
const std::string start_question = "\x8AJ\x8En\x8E\x9E\x8D\x8F";
const std::string kind_question = "Radius, C_X, C_Y (7) : ";

ProgramOptions sample_day(const TempDir& dir, const std::string& printer) {
    ProgramOptions o;
    o.env = {{"PC98_DRIVE_A", source_path("samples/a")},
             {"PC98_SCREEN", "none"},
             {"PC98_SCREENSHOT", dir.file("graph-%d.png")},
             {"PC98_CONSOLE", "sjis"},
             {"PC98_PRINTER", printer}};
    o.directory = dir.path();
    return o;
}

// The bytes of one run with a hard copy, up to its run-again question.
const std::string one_run = "09:30:00\n12:30:00\n180\n1NY";

bool stream_is_a_whole_copy(const std::string& copy) {
    return copy.size() == STREAM_LENGTH &&
           copy.rfind("\x1BT16\x1B"
                      "D\x1BS0400",
                      0) == 0 &&
           copy.compare(STREAM_LENGTH - 4, 4,
                        "\x1B"
                        "A\x1BM") == 0;
}

struct SignalCase {
    const char* name;
    int signal;                 // sent to the program; SIGINT as Ctrl-C typed
    std::string after_copy;     // typed after the hard copy's Y
    const std::string* waiting; // the question then asked
};

void PrintTo(const SignalCase& c, std::ostream* out) {
    *out << c.name;
}

class SignalAtAQuestion : public ::testing::TestWithParam<SignalCase> {};

// A signal at any question after a hard copy: the whole copy reaches the
// printer, the program ends by that signal, the terminal as it was.
TEST_P(SignalAtAQuestion, KeepsTheWholeHardCopy) {
    const SignalCase& c = GetParam();
    TempDir dir;
    PtySession session("flareplot", sample_day(dir, "file:" + dir.file("copy.prn")));
    session.send("07/15/89\n" + one_run + c.after_copy);
    ASSERT_TRUE(session.wait_for(" Hard Copy? [Y/N] : Y"));
    ASSERT_TRUE(session.wait_for(*c.waiting)) << session.output();
    if (c.signal == SIGINT)
        session.send("\x03");
    else
        kill(session.pid(), c.signal);
    EXPECT_EQ(session.wait_exit(), 128 + c.signal) << session.error_output();
    EXPECT_TRUE(stream_is_a_whole_copy(read_file(dir.file("copy.prn"))))
        << read_file(dir.file("copy.prn")).size() << " bytes";
    EXPECT_EQ(session.local_flags() & (ICANON | ECHO), unsigned(ICANON | ECHO));
    EXPECT_TRUE(file_exists(dir.file("graph-1.png"))) << "the screenshot was lost";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SignalAtAQuestion,
    ::testing::Values(SignalCase{"ctrl_c_at_run_again", SIGINT, "", &again_question},
                      SignalCase{"term_at_run_again", SIGTERM, "", &again_question},
                      SignalCase{"hangup_at_run_again", SIGHUP, "", &again_question},
                      SignalCase{"ctrl_c_at_the_next_start_time", SIGINT, "Y", &start_question},
                      SignalCase{"term_at_the_next_graph_kind", SIGTERM,
                                 "Y09:00:00\n10:00:00\n60\n", &kind_question}),
    [](const auto& info) { return std::string(info.param.name); });

// pdf: pages are made of what was printed before the signal.
TEST(SignalAfterHardCopy, MakesThePdfOfWhatWasPrinted) {
    TempDir dir;
    PtySession session("flareplot", sample_day(dir, "pdf:" + dir.file("copy.pdf")));
    session.send("07/15/89\n" + one_run);
    ASSERT_TRUE(session.wait_for(again_question));
    session.send("\x03");
    EXPECT_EQ(session.wait_exit(), 128 + SIGINT) << session.error_output();
    ASSERT_TRUE(file_exists(dir.file("copy.pdf"))) << session.error_output();
    EXPECT_EQ(read_file(dir.file("copy.pdf")).rfind("%PDF-", 0), 0u);
}

// Standard output that takes nothing is a failure said at the end.
TEST(StandardOutput, WriteErrorIsStatusOne) {
    TempDir dir;
    ProgramOptions o = sample_day(dir, "file:" + dir.file("copy.prn"));
    o.input = "07/15/89\n09:30:00\n12:30:00\n180\n1NNN";
    o.stdout_file = "/dev/full";
    ProgramRun run = run_program("flareplot", o);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("flareplot: cannot write to standard output: No space left on device"),
              std::string::npos)
        << run.err;

    o.args = {"--help"};
    run = run_program("flareplot", o);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("write error"), std::string::npos) << run.err;
}

struct ClosedCase {
    const char* name;
    const char* program;
    std::string input;
};

void PrintTo(const ClosedCase& c, std::ostream* out) {
    *out << c.name;
}

class ClosedStandardOutput : public ::testing::TestWithParam<ClosedCase> {};

// Started without standard output (or error), the program writes its
// dialogue nowhere: the printer's file, opened later, holds the printer's
// bytes alone.
TEST_P(ClosedStandardOutput, LeavesThePrinterFileClean) {
    const ClosedCase& c = GetParam();
    TempDir dir, clean;
    ProgramOptions o = sample_day(dir, "file:" + dir.file("printed.prn"));
    o.env.emplace_back("PC98_DRIVE_B", source_path("samples/b"));
    o.input = c.input;
    ProgramOptions reference_options = o;
    for (auto& [name, value] : reference_options.env)
        if (name == "PC98_PRINTER")
            value = "file:" + clean.file("printed.prn");
    reference_options.directory = clean.path();
    ProgramRun reference = run_program(c.program, reference_options);
    ASSERT_EQ(reference.status, 0) << reference.err;
    for (std::vector<int> closed : {std::vector<int>{1}, std::vector<int>{1, 2}}) {
        std::filesystem::remove(dir.file("printed.prn"));
        o.closed_fds = closed;
        ProgramRun run = run_program(c.program, o);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(read_file(dir.file("printed.prn")) == read_file(clean.file("printed.prn")))
            << "the dialogue reached the printer (" << closed.size() << " closed)";
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, ClosedStandardOutput,
                         ::testing::Values(ClosedCase{"flareplot", "flareplot",
                                                      "07/15/89\n" + one_run + "N"},
                                           ClosedCase{"obslog", "obslog", "\n890715\ny\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Whether the process whose pid the file holds still runs (a zombie that
// waits to be reaped by whoever took it over does not).
bool process_runs(const std::string& pid_file) {
    std::ifstream in(pid_file);
    long pid = 0;
    if (!(in >> pid) || pid <= 0)
        return false;
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    std::size_t paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z';
}

struct CommandCase {
    const char* name;
    const char* program;
    std::string command; // writes the pid to keep an eye on into PIDS
    std::string input;
};

void PrintTo(const CommandCase& c, std::ostream* out) {
    *out << c.name;
}

class PrinterCommand : public ::testing::TestWithParam<CommandCase> {};

// A command that stops reading, ignores SIGTERM or never ends by itself is
// ended with everything it started: the program does not wait for ever and
// leaves nothing running.
TEST_P(PrinterCommand, NeverOutlivesTheProgram) {
    const CommandCase& c = GetParam();
    TempDir dir;
    std::string command = c.command;
    command.replace(command.find("PIDS"), 4, dir.file("pids"));
    ProgramOptions o = sample_day(dir, "pipe:" + command);
    o.env.emplace_back("PC98_DRIVE_B", dir.path());
    o.input = c.input;
    write_file(dir.file("ip890715.dat"), "");
    auto began = std::chrono::steady_clock::now();
    ProgramRun run = run_program(c.program, o);
    auto took = std::chrono::steady_clock::now() - began;
    EXPECT_EQ(run.status, 1) << "a printer that took nothing reported as success: " << run.err;
    EXPECT_LT(took, std::chrono::seconds(25)) << "the program waited for the command";
    ASSERT_TRUE(file_exists(dir.file("pids"))) << run.err;
    // A process sent SIGKILL ends a moment later, not at once: on a busy
    // machine it may still be running when the program has ended.
    bool runs = process_runs(dir.file("pids"));
    for (int i = 0; runs && i < 200; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        runs = process_runs(dir.file("pids"));
    }
    EXPECT_FALSE(runs) << "the command outlived the program by two seconds";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrinterCommand,
    ::testing::Values(CommandCase{"stops_reading", "flareplot", "echo $$ > PIDS; exec sleep 31",
                                  "07/15/89\n" + one_run + "N"},
                      CommandCase{"ignores_sigterm", "flareplot",
                                  "trap '' TERM; sleep 31 & echo $! > PIDS; wait; wait",
                                  "07/15/89\n" + one_run + "N"},
                      CommandCase{"never_ends", "obslog",
                                  "cat > /dev/null; echo $$ > PIDS; exec sleep 31",
                                  "b:\n890715\ny\n"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
