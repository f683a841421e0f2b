// Nothing lost, nothing left behind: a signal at a question after a hard copy,
// standard output that cannot be written or that the program starts without,
// and printer commands that never end.
#include "support/run_program.h"
#include "support/sample_streams.h"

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
    PtySession session("flareplot", sample_day_options(dir, "file:" + dir.file("copy.prn")));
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
    PtySession session("flareplot", sample_day_options(dir, "pdf:" + dir.file("copy.pdf")));
    session.send("07/15/89\n" + one_run);
    ASSERT_TRUE(session.wait_for(again_question));
    session.send("\x03");
    EXPECT_EQ(session.wait_exit(), 128 + SIGINT) << session.error_output();
    ASSERT_TRUE(file_exists(dir.file("copy.pdf"))) << session.error_output();
    EXPECT_EQ(read_file(dir.file("copy.pdf")).rfind("%PDF-", 0), 0u);
}

// How standard output cannot be written.
struct StdoutFault {
    const char* name;
    const char* reason; // what the program says of it
};

const StdoutFault stdout_faults[] = {
    {"full_disk", "No space left on device"},
    {"closed", "Bad file descriptor"},
    {"broken_pipe", "Broken pipe"},
};

// A run whose standard output fails.
struct StdoutRun {
    const char* name;
    const char* program; // as run_program finds it
    const char* says;    // the name its messages begin with
    std::vector<std::string> args;
    std::string input;
    const char* printer; // a pdf: destination in the run's folder, or null
};

struct StdoutCase {
    StdoutRun run;
    StdoutFault fault;
};

void PrintTo(const StdoutCase& c, std::ostream* out) {
    *out << c.run.name << " " << c.fault.name;
}

class FailingStandardOutput : public ::testing::TestWithParam<StdoutCase> {};

// Standard output that takes nothing, in every program and tool, however it
// fails: one line "PROG: write error: REASON" with the reason of the write
// that failed, status 1, and every other output complete (a printed sheet
// or hard copy rendered as ever).
TEST_P(FailingStandardOutput, SaysWriteErrorAndKeepsTheOutputs) {
    const StdoutCase& c = GetParam();
    TempDir dir;
    ProgramOptions o;
    o.env = {{"PC98_DRIVE_A", source_path("samples/a")},
             {"PC98_DRIVE_B", source_path("samples/b")},
             {"PC98_SCREEN", "none"},
             {"PC98_SCREENSHOT", dir.file("graph-%d.png")},
             {"PC98_CONSOLE", "sjis"},
             {"PC98_MEMORY", dir.file("memory")},
             {"PC98_PRINTER", c.run.printer ? std::string("pdf:") + dir.file(c.run.printer)
                                            : "file:" + dir.file("copy.prn")}};
    o.directory = dir.path();
    o.args = c.run.args;
    o.input = c.run.input;
    if (std::string(c.fault.name) == "full_disk")
        o.stdout_file = "/dev/full";
    else if (std::string(c.fault.name) == "closed")
        o.closed_fds = {1};
    else
        o.stdout_broken_pipe = true;
    if (std::string(c.run.program) == "show_flags") {
        ProgramOptions make = o;
        make.stdout_file.clear();
        make.closed_fds.clear();
        make.stdout_broken_pipe = false;
        ASSERT_EQ(run_program("make_memory", make).status, 0);
    }
    ProgramRun run = run_program(c.run.program, o);
    EXPECT_EQ(run.status, 1) << run.err;
    std::string said = std::string(c.run.says) + ": write error: " + c.fault.reason + "\n";
    std::size_t at = run.err.find(said);
    EXPECT_NE(at, std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("write error", at + said.size()), std::string::npos)
        << "said twice: " << run.err;
    if (c.run.printer) {
        ASSERT_TRUE(file_exists(dir.file(c.run.printer))) << run.err;
        EXPECT_EQ(read_file(dir.file(c.run.printer)).rfind("%PDF-", 0), 0u);
    }
}

std::vector<StdoutCase> stdout_cases() {
    const std::vector<std::string> version = {"--version"};
    const StdoutRun runs[] = {
        {"flareplot_dialogue",
         "flareplot",
         "flareplot",
         {},
         "07/15/89\n09:30:00\n12:30:00\n180\n1NNN",
         nullptr},
        {"flareplot_batch_printed",
         "flareplot",
         "flareplot",
         {"--date", "07/15/89", "--start", "09:30:00", "--end", "12:30:00", "--axis", "180",
          "--kind", "1", "--hard-copy", "--verbose"},
         "",
         "copy.pdf"},
        {"flareplot_version", "flareplot", "flareplot", version, "", nullptr},
        {"flareplot_help", "flareplot", "flareplot", {"--help"}, "", nullptr},
        {"obslog_dialogue", "obslog", "obslog", {}, "b:\n890715\ny\n", nullptr},
        {"obslog_batch_printed",
         "obslog",
         "obslog",
         {"--date", "890715", "--print", "--verbose"},
         "",
         "sheet.pdf"},
        {"obslog_version", "obslog", "obslog", version, "", nullptr},
        {"filersignal_version", "filersignal", "filersignal", version, "", nullptr},
        {"prnview_help", "prnview", "prnview", {"--help"}, "", nullptr},
        {"prnview_version", "prnview", "prnview", version, "", nullptr},
        {"make_monitor_log", "make_monitor_log", "make_monitor_log", {}, "", nullptr},
        {"make_frames_version", "make_frames", "make_frames", version, "", nullptr},
        {"make_memory_version", "make_memory", "make_memory", version, "", nullptr},
        {"show_flags", "show_flags", "show_flags", {}, "", nullptr},
        {"layout_pictures_version", "layout_pictures", "layout_pictures", version, "", nullptr},
        {"make_cgrom_version", "../tools/make_cgrom", "make_cgrom", version, "", nullptr},
    };
    std::vector<StdoutCase> cases;
    for (const StdoutRun& r : runs)
        for (const StdoutFault& f : stdout_faults)
            cases.push_back({r, f});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(ProgramsAndTools, FailingStandardOutput,
                         ::testing::ValuesIn(stdout_cases()), [](const auto& info) {
                             return std::string(info.param.run.name) + "_" + info.param.fault.name;
                         });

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
// bytes alone, and the dialogue that could not be written makes the status 1.
TEST_P(ClosedStandardOutput, LeavesThePrinterFileClean) {
    const ClosedCase& c = GetParam();
    TempDir dir, clean;
    ProgramOptions o = sample_day_options(dir, "file:" + dir.file("printed.prn"));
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
        EXPECT_EQ(run.status, 1) << run.err;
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
    ProgramOptions o = sample_day_options(dir, "pipe:" + command);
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
