// The tools in tools/ take their command lines the GNU way: --help and
// --version answered on standard output, long options abbreviated, anything
// wrong refused with the program's name, a pointer to --help and status 2,
// and never a file written for a refused or informational command line.
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>

namespace {

// Runs the programs of a table with run_program in a temporary directory and checks exit status,
// standard output, standard error and the files left behind. ToolCommandLine holds the tests that
// go over the whole table; ToolRefusal goes over rows of bad operands and values and checks one
// message per row. Expected messages are built from the bare program name, while the program is
// started by a name that may carry a path. The two plain tests at the end cover the operands after
// "--" and the operand "-".
struct Tool {
    const char* name; // as run_program finds it, from build/bin
    // The name the tool gives itself in its messages; it differs from name only where name carries
    // a path, as "../tools/make_cgrom" does.
    const char* program;
};

// A row added here goes through the three ToolCommandLine tests; its program also becomes part of
// a test name and has to be unique.
const Tool tools[] = {
    {"make_monitor_log", "make_monitor_log"}, {"make_frames", "make_frames"},
    {"make_memory", "make_memory"},           {"show_flags", "show_flags"},
    {"layout_pictures", "layout_pictures"},   {"../tools/make_cgrom", "make_cgrom"},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Tool;
// without it a failure shows the parameter as raw bytes.
void PrintTo(const Tool& tool, std::ostream* os) {
    *os << tool.program;
}

// What --version says after the name and version.
const std::string version_notice =
    "Copyright (C) 2026 The station programs authors.\n"
    "License MIT: <https://opensource.org/licenses/MIT>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    return names;
}

class ToolCommandLine : public ::testing::TestWithParam<Tool> {
  protected:
    // Shared by the runs of one test, so a file that an early run leaves is still there for the
    // check at the end.
    TempDir dir;

    // The tool run in an empty directory, with PC98_MEMORY pointing into it
    // so that make_memory never touches the default image.
    ProgramRun run(std::vector<std::string> args) {
        ProgramOptions options;
        options.args = std::move(args);
        options.directory = dir.path();
        options.env = {{"PC98_MEMORY", dir.file("memory")}};
        return run_program(GetParam().name, options);
    }
    std::string try_help() const {
        return std::string("Try '") + GetParam().program + " --help' for more information.\n";
    }
};

TEST_P(ToolCommandLine, AnswersHelpAndVersionWritingNothingElse) {
    const std::string program = GetParam().program;
    ProgramRun help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    // rfind from position 0 can match only at the start, so this is a prefix test; the space after
    // the name keeps a longer name from passing.
    EXPECT_EQ(help.out.rfind("Usage: " + program + " ", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("Exit status"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("--version"), std::string::npos) << help.out;

    // A unique abbreviation is the option itself.
    ProgramRun abbreviated = run({"--he"});
    EXPECT_EQ(abbreviated.status, 0);
    EXPECT_EQ(abbreviated.out, help.out);

    ProgramRun version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    // STATION_VERSION has to be a string literal: it is joined to the literals beside it before
    // the + operators run.
    EXPECT_EQ(version.out, program + " " STATION_VERSION "\n" + version_notice);
    EXPECT_EQ(version.err, "");
    // The message after << is evaluated only on failure, when the list has a first name to show.
    EXPECT_TRUE(files_in(dir.path()).empty()) << files_in(dir.path())[0];
}

// Standard output that takes nothing: --help and --version say so, status 1.
TEST_P(ToolCommandLine, SaysWhenHelpAndVersionCannotBeWritten) {
    const std::string program = GetParam().program;
    for (const char* option : {"--help", "--version"}) {
        ProgramOptions options;
        options.args = {option};
        options.directory = dir.path();
        // /dev/full opens normally and fails writes with ENOSPC, so a tool that does not check its
        // buffered output would end with status 0.
        options.stdout_file = "/dev/full";
        ProgramRun run = run_program(GetParam().name, options);
        EXPECT_EQ(run.status, 1) << option;
        EXPECT_EQ(run.err, program + ": write error: No space left on device\n") << option;
    }
}

TEST_P(ToolCommandLine, RefusesWhatItDoesNotKnow) {
    const std::string program = GetParam().program;
    struct Case {
        std::vector<std::string> args;
        std::string first_line;
    };
    // The second row puts the bad option after an operand, so parsing may not stop at the first
    // operand; the last puts it before --version, so the error has to win over the answer.
    const Case cases[] = {
        {{"--bogus"}, program + ": unrecognized option '--bogus'\n"},
        {{"out", "--bogus"}, program + ": unrecognized option '--bogus'\n"},
        {{"-Z"}, program + ": invalid option -- 'Z'\n"},
        {{"--help=now"}, program + ": option '--help' doesn't allow an argument\n"},
        {{"--bogus", "--version"}, program + ": unrecognized option '--bogus'\n"},
    };
    for (const Case& c : cases) {
        ProgramRun bad = run(c.args);
        EXPECT_EQ(bad.status, 2) << c.args[0];
        EXPECT_EQ(bad.out, "") << c.args[0];
        EXPECT_EQ(bad.err, c.first_line + try_help()) << c.args[0];
    }
    // The name "out" of the second row must not exist either.
    EXPECT_TRUE(files_in(dir.path()).empty()) << files_in(dir.path())[0];
}

INSTANTIATE_TEST_SUITE_P(Tools, ToolCommandLine, ::testing::ValuesIn(tools), [](const auto& info) {
    // program and not name, because a test name may hold only letters, digits and underscores and
    // name can hold a path.
    std::string name = info.param.program;
    return name;
});

// Operands and option values each tool refuses, with the first line it says.
struct Refusal {
    const char* label;
    const char* tool;
    std::vector<std::string> args;
    // Without the program's name and the newline, which the test adds, unlike first_line in Case
    // above.
    const char* first_line;
};

void PrintTo(const Refusal& refusal, std::ostream* os) {
    *os << refusal.label;
}

class ToolRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(ToolRefusal, SaysWhatIsWrongAndPointsToHelp) {
    TempDir dir;
    ProgramOptions options;
    options.args = GetParam().args;
    options.directory = dir.path();
    options.env = {{"PC98_MEMORY", dir.file("memory")}};
    ProgramRun bad = run_program(GetParam().tool, options);
    // "../tools/make_cgrom" becomes "make_cgrom", the name the messages use.
    std::string program = std::filesystem::path(GetParam().tool).filename().string();
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err, program + ": " + GetParam().first_line + "\nTry '" + program +
                           " --help' for more information.\n");
    EXPECT_TRUE(files_in(dir.path()).empty()) << files_in(dir.path())[0];
}

// make_frames takes two operands, so "b" is extra only as the third, and as the second it is
// refused as a count. "--rec=12x" is answered with the full option name, and "--si" fits two
// options, so neither is chosen.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToolRefusal,
    ::testing::Values(
        Refusal{"frames_without_file", "make_frames", {}, "missing file operand"},
        Refusal{"frames_two_files", "make_frames", {"a", "7", "b"}, "extra operand 'b'"},
        Refusal{"frames_bad_count",
                "make_frames",
                {"a", "b"},
                "'b' is not a number of frames from 0 to 32767"},
        Refusal{"log_records_zero",
                "make_monitor_log",
                {"--records", "0"},
                "--records takes a whole number from 1 to 40000, not '0'"},
        Refusal{"log_records_not_a_number",
                "make_monitor_log",
                {"--rec=12x"},
                "--records takes a whole number from 1 to 40000, not '12x'"},
        Refusal{"log_records_without_value",
                "make_monitor_log",
                {"--records"},
                "option '--records' requires an argument"},
        Refusal{"log_two_files", "make_monitor_log", {"a", "b"}, "extra operand 'b'"},
        Refusal{"memory_segment_without_value",
                "make_memory",
                {"--segment"},
                "option '--segment' requires an argument"},
        Refusal{"memory_ambiguous",
                "make_memory",
                {"--si", "no"},
                "option '--si' is ambiguous; possibilities: '--signature' '--size'"},
        Refusal{"memory_bad_flags",
                "make_memory",
                {"--flags", "0x05"},
                "invalid value for --flags: '0x05'"},
        Refusal{"memory_bad_signature",
                "make_memory",
                {"--signature=maybe"},
                "invalid value for --signature: 'maybe'"},
        Refusal{"memory_two_files", "make_memory", {"a", "b"}, "extra operand 'b'"},
        Refusal{"flags_two_files", "show_flags", {"a", "b"}, "extra operand 'b'"},
        Refusal{"pictures_without_directory", "layout_pictures", {}, "missing directory operand"},
        Refusal{"cgrom_without_output",
                "../tools/make_cgrom",
                {"font.hex"},
                "missing operand: the output"}),
    [](const auto& info) { return std::string(info.param.label); });

// After "--" every word is an operand, even one that looks like an option.
TEST(ToolOperands, FollowTheEndOfOptions) {
    TempDir dir;
    ProgramOptions options;
    options.args = {"--", "--help"};
    options.directory = dir.path();
    ProgramRun made = run_program("make_frames", options);
    EXPECT_EQ(made.status, 0) << made.err;
    // With no count given, the output is byte for byte the sample file, so the two have to change
    // together.
    EXPECT_EQ(read_file(dir.file("--help")), read_file(source_path("samples/b/IPD/IP890715.DAT")));
}

// "-" names standard output, as the default does.
TEST(ToolOperands, DashIsStandardOutput) {
    TempDir dir;
    ProgramOptions options;
    options.args = {"--records=3", "-"};
    options.directory = dir.path();
    ProgramRun made = run_program("make_monitor_log", options);
    EXPECT_EQ(made.status, 0) << made.err;
    // Three records make three lines, so a heading line or a missing last newline would fail here.
    EXPECT_EQ(std::count(made.out.begin(), made.out.end(), '\n'), 3) << made.out;
    EXPECT_TRUE(files_in(dir.path()).empty());
}

} // namespace
