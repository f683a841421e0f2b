// Command lines of the station's programs and their batch runs: the GNU
// refusals and abbreviations for all three programs; flareplot and obslog
// answered by options against the same answers typed into the dialogue (the
// same screenshots, printer bytes, notes and status); bad and missing values
// refused before anything happens.
#include "support/png_file.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Environment = std::vector<std::pair<std::string, std::string>>;

// Directory iteration has no fixed order, so the names are sorted to make two listings comparable.
// Paths are left out because the compared directories differ in theirs.
std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string joined(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& w : words)
        out += (out.empty() ? "" : " ") + w;
    return out;
}

// The program runs inside the temporary directory, so relative names such as copy.prn or
// graph-%d.png land there and the tests can list whatever a run left behind.
ProgramRun run_in(const TempDir& dir, const std::string& program, std::vector<std::string> args,
                  const Environment& env, const std::string& input = "") {
    ProgramOptions options;
    options.args = std::move(args);
    options.env = env;
    options.input = input;
    options.directory = dir.path();
    return run_program(program, options);
}

// --- The command line, the same way for every program ----------------------

struct CommandLineCase {
    // Joined to the program's name to form the test's name, so it may hold only letters, digits
    // and underscores and must not repeat for the same program.
    const char* label;
    const char* program;
    std::vector<std::string> args;
    // What standard error says before "Try 'PROGRAM --help' ..."; empty: the
    // arguments are --help or --version spelled otherwise.
    std::string first_line;
    // Null marks a case that must be refused with first_line; otherwise the run must succeed with
    // the same output as this option spelled in full.
    const char* same_as = nullptr; // the option whose output it gives
};

// GoogleTest finds this overload by the argument's type and shows the command line in its messages
// instead of the bytes of the struct.
void PrintTo(const CommandLineCase& c, std::ostream* os) {
    *os << c.program << " " << joined(c.args);
}

class ProgramCommandLine : public ::testing::TestWithParam<CommandLineCase> {};

// A case goes one of two ways, equal output or a refusal with status 2, and in both the directory
// must stay empty.
TEST_P(ProgramCommandLine, TakesItTheGnuWay) {
    const CommandLineCase& c = GetParam();
    TempDir dir;
    // Drives and printer set so that a run that went on would leave files.
    const Environment env = {{"PC98_DRIVE_A", source_path("samples/a")},
                             {"PC98_DRIVE_B", source_path("samples/b")},
                             {"PC98_SCREEN", "none"},
                             {"PC98_MEMORY", dir.file("memory")}};
    // The typed date gives a program that wrongly went on to its dialogue something to work with,
    // so that the mistake shows in its output or files.
    ProgramRun run = run_in(dir, c.program, c.args, env, "07/15/89\n");
    if (c.same_as) {
        // The full spelling is run for comparison, so the help and version texts are not repeated
        // here. The check that the output is not empty keeps two silent runs from passing as
        // equal.
        ProgramRun plain = run_in(dir, c.program, {c.same_as}, env);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, plain.out);
        EXPECT_FALSE(run.out.empty());
    } else {
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        // Comparing the whole of standard error also rules out extra lines before or after the two
        // expected.
        EXPECT_EQ(run.err,
                  c.first_line + "\nTry '" + c.program + " --help' for more information.\n");
    }
    // The first name is read only when the check fails, because GoogleTest does not evaluate the
    // streamed message on success; on an empty list the index would be out of range.
    EXPECT_TRUE(files_in(dir.path()).empty()) << files_in(dir.path())[0];
}

std::vector<CommandLineCase> command_line_cases() {
    std::vector<CommandLineCase> cases;
    for (std::string program : {"flareplot", "obslog", "filersignal"}) {
        // The case keeps a bare pointer, and the loop's string is gone after its round, so the
        // pointer has to be to a literal rather than to the string's own characters.
        const char* p = program == "flareplot" ? "flareplot"
                        : program == "obslog"  ? "obslog"
                                               : "filersignal";
        cases.push_back({"unknown", p, {"--bogus"}, program + ": unrecognized option '--bogus'"});
        // Options are taken from left to right: the unknown one is refused before --help is
        // reached. An operand does not stop the reading in the same way, as the
        // help_among_operands case below shows.
        cases.push_back({"unknown_before_help",
                         p,
                         {"--bogus", "--help"},
                         program + ": unrecognized option '--bogus'"});
        cases.push_back({"short", p, {"-Z"}, program + ": invalid option -- 'Z'"});
        cases.push_back({"operand", p, {"now"}, program + ": extra operand 'now'"});
        // After the double dash even --help is an operand, so it is refused as one instead of
        // printing the help.
        cases.push_back(
            {"operand_after_dashes", p, {"--", "--help"}, program + ": extra operand '--help'"});
        cases.push_back({"value_to_a_flag",
                         p,
                         {"--help=now"},
                         program + ": option '--help' doesn't allow an argument"});
        // Two letters are enough for --help in all three programs, although flareplot also has
        // --hard-copy; the single letter is tested separately for it below.
        cases.push_back({"help_abbreviated", p, {"--he"}, "", "--help"});
        cases.push_back({"version_abbreviated", p, {"--vers"}, "", "--version"});
        cases.push_back({"help_among_operands", p, {"now", "--help"}, "", "--help"});
    }
    // The batch options join the abbreviations: "--ver" could be --verbose.
    for (const char* p : {"flareplot", "obslog"}) {
        std::string program = p;
        // The prefix fits both names up to its last letter; one letter more, --vers, settles it,
        // as the cases above expect.
        cases.push_back({"ambiguous",
                         p,
                         {"--ver"},
                         program + ": option '--ver' is ambiguous; possibilities: '--verbose' "
                                   "'--version'"});
        // The option stands last, so no following word can be taken as its value.
        cases.push_back(
            {"value_missing", p, {"--date"}, program + ": option '--date' requires an argument"});
        cases.push_back({"value_to_a_batch_flag",
                         p,
                         {"--verbose=yes"},
                         program + ": option '--verbose' doesn't allow an argument"});
    }
    cases.push_back({"ambiguous_h",
                     "flareplot",
                     {"--h"},
                     "flareplot: option '--h' is ambiguous; possibilities: '--hard-copy' "
                     "'--help'"});
    // A single letter is enough here, while the other two programs find even --ver ambiguous.
    cases.push_back({"filersignal_v", "filersignal", {"--v"}, "", "--version"});
    return cases;
}

// Gives names such as flareplot_unknown, by which one case can be picked with a test filter.
INSTANTIATE_TEST_SUITE_P(Programs, ProgramCommandLine, ::testing::ValuesIn(command_line_cases()),
                         [](const auto& info) {
                             return std::string(info.param.program) + "_" + info.param.label;
                         });

// --- flareplot: batch runs against the dialogue ----------------------------

// One run of the dialogue: the lines, then the keys (kind, running mean,
// hard copy, run again), as a user types them.
std::string typed_run(const std::string& start, const std::string& end, const std::string& axis,
                      const std::string& keys) {
    // The three answers end with a newline but the keys do not, since they are read one at a time.
    // The date is left out because it is typed once, ahead of the first run: callers put it in
    // front and then chain as many runs as they need.
    return start + "\n" + end + "\n" + axis + "\n" + keys;
}

// A verbose batch run's dialogue with the answers it shows taken out: each
// of the lines, with its line end, where it stands next in order after the
// blank that ends its prompt (": " for an empty one, so that a prompt's own
// line end is not taken for it); a line that is not there is said instead.
std::string without_echoes(std::string out, const std::vector<std::string>& lines) {
    std::size_t from = 0;
    for (const std::string& line : lines) {
        const std::string before = line.empty() ? ": " : " ";
        std::size_t at = out.find(before + line + "\n", from);
        if (at == std::string::npos)
            return "the answer '" + line + "' is not shown after byte " + std::to_string(from);
        at += before.size();
        out.erase(at, line.size() + 1);
        from = at;
    }
    return out;
}

const char* const sample_fields =
    "central_intensity=f8 local_intensity=f9 radius=f5 centre_x=f1 centre_y=f6";

struct FlareplotCase {
    const char* label;
    std::vector<std::string> options;
    std::string typed; // the same answers typed into the dialogue
    int graphs;        // screenshots that both make
    int copies;        // hard copies that both print
    bool verbose = false;
    // The batch run's screenshot name comes from --screenshot, not from
    // PC98_SCREENSHOT.
    bool screenshot_option = false;
    // The lines of answers that a verbose run shows, as a terminal echoes them.
    std::vector<std::string> shown = {};
};

void PrintTo(const FlareplotCase& c, std::ostream* os) {
    *os << joined(c.options);
}

class FlareplotBatch : public ::testing::TestWithParam<FlareplotCase> {};

TEST_P(FlareplotBatch, DrawsAndPrintsWhatTheDialogueDoes) {
    const FlareplotCase& c = GetParam();
    TempDir typed_dir, batch_dir;
    Environment env = {{"PC98_DRIVE_A", source_path("samples/a")},
                       {"PC98_CONSOLE", "sjis"},
                       {"PC98_PRINTER", "file:copy.prn"},
                       {"FLAREPLOT_FIELDS", sample_fields}};
    Environment typed_env = env;
    typed_env.emplace_back("PC98_SCREEN", "none");
    typed_env.emplace_back("PC98_SCREENSHOT", "graph-%d.png");
    ProgramRun typed = run_in(typed_dir, "flareplot", {}, typed_env, c.typed);
    // The batch run shows nothing by itself: PC98_SCREEN is not set.
    Environment batch_env = env;
    if (!c.screenshot_option)
        batch_env.emplace_back("PC98_SCREENSHOT", "graph-%d.png");
    // Whatever standard input holds is not read.
    ProgramRun batch = run_in(batch_dir, "flareplot", c.options, batch_env, "07/16/89\n1yyy");

    EXPECT_EQ(batch.status, typed.status) << batch.err;
    EXPECT_EQ(batch.err, typed.err);
    EXPECT_EQ(c.verbose ? without_echoes(batch.out, c.shown) : batch.out,
              c.verbose ? typed.out : "");
    EXPECT_EQ(files_in(batch_dir.path()), files_in(typed_dir.path()));
    for (int n = 1; n <= c.graphs; ++n) {
        std::string name = "graph-" + std::to_string(n) + ".png";
        ASSERT_TRUE(file_exists(typed_dir.file(name))) << name << "\n" << typed.err;
        EXPECT_TRUE(read_file(batch_dir.file(name)) == read_file(typed_dir.file(name))) << name;
    }
    EXPECT_FALSE(file_exists(typed_dir.file("graph-" + std::to_string(c.graphs + 1) + ".png")));
    // The hard copies: none, or the same bytes.
    std::string copies =
        file_exists(typed_dir.file("copy.prn")) ? read_file(typed_dir.file("copy.prn")) : "";
    EXPECT_EQ(copies.size(), 32650u * c.copies);
    EXPECT_TRUE(copies.empty() || read_file(batch_dir.file("copy.prn")) == copies);
}

// The kind is missing on purpose: a batch run needs one, and the cases add their own.
const std::vector<std::string> sample_window = {"--date", "07/15/89", "--start", "10:00:00",
                                                "--end",  "12:00:00", "--axis",  "120"};

// The first list is taken by value, so the shared constants it is called with stay as they are.
std::vector<std::string> with(std::vector<std::string> options,
                              const std::vector<std::string>& more) {
    options.insert(options.end(), more.begin(), more.end());
    return options;
}

std::vector<FlareplotCase> flareplot_cases() {
    const std::string day = "07/15/89\n";
    auto sample = [](const std::string& keys) {
        return typed_run("10:00:00", "12:00:00", "120", keys);
    };
    std::string every_kind = day;
    for (char kind = '1'; kind <= '7'; ++kind)
        every_kind += sample(std::string(1, kind) + "xY" + (kind < '7' ? "Y" : "N"));
    return {
        {"one_kind", with(sample_window, {"--kind", "1"}), day + sample("1nnn"), 1, 0},
        {"kinds_with_the_mean", with(sample_window, {"--kind", "1,2,6", "--mean"}),
         day + sample("1Yny") + sample("2yny") + sample("6YNq"), 3, 0},
        {"every_kind_printed", with(sample_window, {"--kind", "1,2,3,4,5,6,7", "--hard-copy"}),
         every_kind, 7, 7},
        {"a_kind_twice_mean_and_copy",
         {"--date=07/15/89", "--start=09:30:00", "--end=12:30:00", "--axis=0180", "--kind=5,5",
          "--mean", "--hard-copy"},
         day + typed_run("09:30:00", "12:30:00", "180", "5yyy") +
             typed_run("09:30:00", "12:30:00", "180", "5yyn"),
         2,
         2},
        {"abbreviated_with_the_screenshot_option",
         {"--da", "07/15/89", "--st", "10:30:00", "--en", "11:00:00", "--ax", "30", "--k", "7,3",
          "--me", "--ha", "--sc", "graph-%d.png"},
         day + typed_run("10:30:00", "11:00:00", "30", "7yyy") +
             typed_run("10:30:00", "11:00:00", "30", "3yyn"),
         2,
         2,
         false,
         true},
        // The dialogue as typed; the echoed hard-copy key is the batch's y.
        {"verbose",
         with(sample_window, {"--kind", "2,4", "--verbose", "--hard-copy"}),
         day + sample("2nyy") + sample("4nyn"),
         2,
         2,
         true,
         false,
         {"07/15/89", "10:00:00", "12:00:00", "120", "10:00:00", "12:00:00", "120"}},
        // The last value of an option given twice counts.
        {"an_option_given_twice",
         with(sample_window, {"--kind", "3", "--axis", "60", "--kind", "6"}),
         day + typed_run("10:00:00", "12:00:00", "60", "6nnn"), 1, 0},
        // A log that cannot be opened: the same line, status 1, no graph.
        {"no_log",
         {"--date", "01/02/90", "--start", "10:00:00", "--end", "12:00:00", "--axis", "120",
          "--kind", "1"},
         "01/02/90\n",
         0,
         0},
        {"no_log_verbose",
         {"--date", "01/02/90", "--start", "10:00:00", "--end", "12:00:00", "--axis", "120",
          "--kind", "1", "--verbose"},
         "01/02/90\n",
         0,
         0,
         true,
         false,
         {"01/02/90"}},
    };
}

INSTANTIATE_TEST_SUITE_P(OptionSets, FlareplotBatch, ::testing::ValuesIn(flareplot_cases()),
                         [](const auto& info) { return std::string(info.param.label); });

// --- obslog: batch runs against the dialogue -------------------------------

struct ObslogCase {
    const char* label;
    std::vector<std::string> options;
    std::string typed;
    bool printed;
    bool verbose = false;
    // The lines of answers that a verbose run shows, as a terminal echoes them.
    std::vector<std::string> shown = {};
};

void PrintTo(const ObslogCase& c, std::ostream* os) {
    *os << joined(c.options);
}

class ObslogBatch : public ::testing::TestWithParam<ObslogCase> {};

TEST_P(ObslogBatch, ListsAndPrintsWhatTheDialogueDoes) {
    const ObslogCase& c = GetParam();
    TempDir typed_dir, batch_dir;
    // Drive A holds the sample's frame files too, for a bare drive answer.
    const Environment env = {{"PC98_DRIVE_A", source_path("samples/b/IPD")},
                             {"PC98_DRIVE_B", source_path("samples/b")},
                             {"PC98_PRINTER", "file:sheet.prn"}};
    ProgramRun typed = run_in(typed_dir, "obslog", {}, env, c.typed);
    ProgramRun batch = run_in(batch_dir, "obslog", c.options, env, "a:\n890715\ny\n");
    EXPECT_EQ(batch.status, typed.status) << batch.err;
    EXPECT_EQ(batch.err, typed.err);
    EXPECT_EQ(c.verbose ? without_echoes(batch.out, c.shown) : batch.out,
              c.verbose ? typed.out : "");
    EXPECT_EQ(files_in(batch_dir.path()), files_in(typed_dir.path()));
    std::string sheet =
        file_exists(typed_dir.file("sheet.prn")) ? read_file(typed_dir.file("sheet.prn")) : "";
    EXPECT_EQ(sheet.empty(), !c.printed);
    EXPECT_TRUE(sheet.empty() || read_file(batch_dir.file("sheet.prn")) == sheet);
}

std::vector<ObslogCase> obslog_cases() {
    return {
        {"listing_only", {"--date", "890715"}, "\n890715\nn\n", false},
        {"printed", {"--date", "890715", "--print"}, "\n890715\nyes\n", true},
        {"directory_printed_verbose",
         {"--dir", "b:\\ipd\\", "--date", "890715", "--print", "--verbose"},
         "b:\\ipd\\\n890715\ny\n",
         true,
         true,
         {"b:\\ipd\\", "890715", "y"}},
        {"bare_drive", {"--dir=a:", "--date=890715", "--pr"}, "a:\n890715\ny\n", true},
        {"listing_verbose",
         {"--verbose", "--date", "890715"},
         "\n890715\nY\n",
         false,
         true,
         {"", "890715", "n"}},
        // The empty directory is the default one.
        {"empty_directory", {"--dir", "", "--date", "890715", "--print"}, "\n890715\ny\n", true},
    };
}

INSTANTIATE_TEST_SUITE_P(OptionSets, ObslogBatch, ::testing::ValuesIn(obslog_cases()),
                         [](const auto& info) { return std::string(info.param.label); });

// A frame file that cannot be opened: the dialogue would ask again, the
// batch run ends with one line naming the file and why, status 1.
TEST(ObslogBatchFile, ThatCannotBeOpenedEndsTheRun) {
    TempDir dir;
    const Environment env = {{"PC98_DRIVE_B", source_path("samples/b")},
                             {"PC98_PRINTER", "file:sheet.prn"}};
    const std::string host = source_path("samples/b") + "/IPD/ip890716.dat";
    const std::string said = "obslog: cannot open the frame file b:\\ipd\\ip890716.dat (" + host +
                             "): " + std::strerror(ENOENT) + "\n";
    ProgramRun quiet = run_in(dir, "obslog", {"--date", "890716", "--print"}, env);
    EXPECT_EQ(quiet.status, 1);
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, said);
    ProgramRun verbose = run_in(dir, "obslog", {"--date", "890716", "--verbose"}, env);
    EXPECT_EQ(verbose.status, 1);
    EXPECT_EQ(verbose.err, said);
    EXPECT_EQ(verbose.out, "\ndirectory of ip_data files ? \n ( if 'b:ipd' <return> )  : \n"
                           "\ndate of the observation ( yymmdd ) ? : 890716\n"
                           "\nip_data file 'b:\\ipd\\ip890716.dat' is not found !!");
    ProgramRun no_drive = run_in(dir, "obslog", {"--dir", "b:\\nodir\\", "--date", "890715"}, env);
    EXPECT_EQ(no_drive.status, 1);
    EXPECT_EQ(no_drive.err,
              "obslog: cannot open the frame file b:\\nodir\\ip890715.dat (no such drive or "
              "directory)\n");
    EXPECT_TRUE(files_in(dir.path()).empty());
}

// --- Values refused before anything runs -----------------------------------

struct RefusalCase {
    const char* program;
    std::vector<std::string> args;
    std::string line; // the one line on standard error, after "PROGRAM: "
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.program << " " << joined(c.args);
}

class BatchRefusal : public ::testing::TestWithParam<RefusalCase> {};

// Status 2 sets these refusals apart from a run that fails on a missing file, which ends with 1.
// The whole of standard error is compared, so the refusal has to be the only thing said.
TEST_P(BatchRefusal, NamesTheOptionInOneLineBeforeAnything) {
    const RefusalCase& c = GetParam();
    TempDir dir;
    // Drives and printer are usable, so nothing but the refusal itself keeps a run from producing
    // files.
    const Environment env = {{"PC98_DRIVE_A", source_path("samples/a")},
                             {"PC98_DRIVE_B", source_path("samples/b")},
                             {"PC98_PRINTER", "file:out.prn"}};
    ProgramRun run = run_in(dir, c.program, c.args, env, "07/15/89\n10:00:00\n");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, std::string(c.program) + ": " + c.line + "\n");
    EXPECT_TRUE(files_in(dir.path()).empty()) << files_in(dir.path())[0];
}

std::vector<RefusalCase> refusal_cases() {
    // A complete and valid set of option and value pairs. The two helpers below walk it in steps
    // of two, so an option without a value must not be added here.
    const std::vector<std::string> all = {"--date",   "07/15/89", "--start", "10:00:00", "--end",
                                          "12:00:00", "--axis",   "120",     "--kind",   "1"};
    // Everything but one option, with that option's value replaced.
    auto but = [&](const std::string& option, const std::string& value) {
        std::vector<std::string> args;
        for (std::size_t i = 0; i < all.size(); i += 2)
            if (all[i] != option)
                args.insert(args.end(), {all[i], all[i + 1]});
        // The changed pair goes to the end, after the valid ones: a bad axis yields date, start,
        // end, kind and then the axis.
        args.insert(args.end(), {option, value});
        return args;
    };
    auto without = [&](const std::string& option) {
        std::vector<std::string> args;
        for (std::size_t i = 0; i < all.size(); i += 2)
            if (all[i] != option)
                args.insert(args.end(), {all[i], all[i + 1]});
        return args;
    };
    // Follows the option's name directly, hence the blank at its start.
    const std::string needs = " is missing: a batch run needs --date, --start, --end, --axis and "
                              "--kind";
    std::vector<RefusalCase> cases;
    // In turn: a month of one digit, wrong separators, month 13, day 32, a year of four digits and
    // no text at all, which the message shows as an empty pair of quotes.
    for (const char* date : {"7/15/89", "07-15-89", "13/15/89", "07/32/89", "07/15/1989", ""})
        cases.push_back({"flareplot", but("--date", date),
                         std::string("--date: '") + date + "' is not a date MM/DD/YY"});
    for (const char* option : {"--start", "--end"})
        for (const char* time : {"9:05:30", "10:00", "24:00:00", "10:60:00", "10.00.00"})
            cases.push_back(
                {"flareplot", but(option, time),
                 std::string(option) + ": '" + time + "' is not a time of day hh:mm:ss"});
    // 0 and 3280 lie just outside the range. The others have a trailing letter, a sign or no
    // digits, and the last is too large for a 64-bit integer, so it must be refused and not wrap
    // into the range.
    for (const char* axis : {"0", "3280", "12x", "+100", "-5", "", "99999999999999999999"})
        cases.push_back({"flareplot", but("--axis", axis),
                         std::string("--axis: '") + axis +
                             "' is not a whole number of minutes from 1 to 3279"});
    // Besides kinds out of range these are faults of the list: an empty item in the middle, at the
    // end or at the start, a wrong separator, and 12, which is not read as 1 and 2.
    for (const char* kind : {"8", "0", "1,,2", "1,", ",1", "12", "1;2", ""})
        cases.push_back({"flareplot", but("--kind", kind),
                         std::string("--kind: '") + kind +
                             "' is not a list of graph kinds from 1 to 7 (such as 1,2,6)"});
    // Leaves out one option at a time; the message must name exactly that one.
    for (const char* option : {"--date", "--start", "--end", "--axis", "--kind"})
        cases.push_back({"flareplot", without(option), option + needs});
    // With several missing, the first in the order of the list is named. A flag alone is enough to
    // make the run a batch run, so it is refused instead of opening the dialogue.
    cases.push_back({"flareplot", {"--mean"}, "--date" + needs});
    cases.push_back({"flareplot", {"--verbose", "--hard-copy"}, "--date" + needs});
    // A bad value is refused where it stands, before any other is missed.
    cases.push_back({"flareplot",
                     {"--kind", "9", "--bogus"},
                     "--kind: '9' is not a list of graph kinds from 1 to 7 (such as 1,2,6)"});
    cases.push_back({"flareplot", with(all, {"--screenshot", "g%x.png"}),
                     "--screenshot: 'g%x.png' is not a file name (%d for the graph's number)"});
    // The required options are missing too, yet the bad value is what gets reported, because
    // values are checked as they are read.
    cases.push_back({"flareplot",
                     {"--screenshot", ""},
                     "--screenshot: '' is not a file name (%d for the graph's number)"});

    // Five and seven digits, month 13, day 0, separators, a letter O in place of a zero and an
    // empty value.
    for (const char* date : {"89071", "8907150", "891315", "890700", "15-7-89", "89O715", ""})
        cases.push_back({"obslog",
                         {"--date", date, "--print"},
                         std::string("--date: '") + date + "' is not a date YYMMDD"});
    // The first is 32 characters long, over the limit of 29; the other two are short enough but
    // end in a line feed or a carriage return.
    for (const char* dir : {"b:\\a-directory-name-that-is-too\\", "b:\\ipd\\\n", "a:\r"})
        cases.push_back({"obslog",
                         {"--dir", dir, "--date", "890715"},
                         std::string("--dir: '") + dir +
                             "' is not a directory of at most 29 characters on one line"});
    // Any of these options alone must start a batch run and not the dialogue. The first element
    // spells out its type because bare braces would give the loop nothing to deduce it from.
    for (std::vector<std::string> args :
         {std::vector<std::string>{"--print"}, {"--dir", "a:"}, {"--verbose"}})
        cases.push_back({"obslog", args, "--date is missing: a batch run needs --date"});
    return cases;
}

// The rows have no labels, so GoogleTest numbers these tests from 0 in the order built above; the
// printed command line tells which one failed.
INSTANTIATE_TEST_SUITE_P(Values, BatchRefusal, ::testing::ValuesIn(refusal_cases()));

// A malformed setting that an option does not replace is still named as the
// setting; the option's value replaces the setting's.
TEST(BatchSettings, TheScreenshotOptionReplacesTheSetting) {
    TempDir dir;
    const Environment env = {{"PC98_DRIVE_A", source_path("samples/a")},
                             {"PC98_SCREENSHOT", "bad%x"}};
    std::vector<std::string> args = {"--date",   "07/15/89", "--start", "10:00:00", "--end",
                                     "10:30:00", "--axis",   "30",      "--kind",   "1"};
    // No option replaces the bad setting in this run, so it is refused with status 2, like a bad
    // option, but under the setting's name.
    ProgramRun refused = run_in(dir, "flareplot", args, env);
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(
        refused.err,
        "flareplot: PC98_SCREENSHOT: 'bad%x' is not a file name (%d for the graph's number)\n");
    // The environment stays the same, bad setting included, so the success that follows is due to
    // the added option alone.
    args.insert(args.end(), {"--screenshot", "shot-%d.png"});
    ProgramRun run = run_in(dir, "flareplot", args, env);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "flareplot: screenshot written: shot-1.png\n");
    // The listing covers both runs: the refused one must not have left a file either.
    EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"shot-1.png"});
}

// Without PC98_SCREENSHOT or --screenshot a batch run saves its graphs as a
// run that shows nothing does.
TEST(BatchSettings, GraphsAreSavedUnderTheProgramsNameByDefault) {
    TempDir dir;
    ProgramRun run = run_in(dir, "flareplot",
                            {"--date", "07/15/89", "--start", "10:00:00", "--end", "10:30:00",
                             "--axis", "30", "--kind", "1,2"},
                            {{"PC98_DRIVE_A", source_path("samples/a")}});
    EXPECT_EQ(run.status, 0) << run.err;
    // The number counts the graphs of the run from 1. It matches the kinds here only because 1 and
    // 2 are drawn in that order.
    EXPECT_EQ(run.err, "flareplot: screenshot written: flareplot-1.png\n"
                       "flareplot: screenshot written: flareplot-2.png\n");
    EXPECT_EQ(files_in(dir.path()),
              (std::vector<std::string>{"flareplot-1.png", "flareplot-2.png"}));
}

// What a batch run assumes (nothing shown) and what its options set (the
// screenshots' name) are the program's own values: a printer command gets
// the environment as the user gave it.
TEST(BatchSettings, APrinterCommandGetsTheUsersEnvironment) {
    TempDir dir;
    ProgramRun run =
        run_in(dir, "flareplot",
               {"--date", "07/15/89", "--start", "10:00:00", "--end", "10:30:00", "--axis", "30",
                "--kind", "1", "--hard-copy", "--screenshot", "shot-%d.png"},
               {{"PC98_DRIVE_A", source_path("samples/a")},
                {"PC98_PRINTER", "pipe:env > env.txt; cat > /dev/null"}});
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> variables;
    std::string env = read_file(dir.file("env.txt"));
    for (std::size_t at = 0; at < env.size();) {
        std::size_t end = env.find('\n', at);
        std::string line = env.substr(at, end - at);
        if (line.starts_with("PC98_") || line.starts_with("FLAREPLOT_"))
            variables.push_back(line.substr(0, line.find('=')));
        at = end == std::string::npos ? env.size() : end + 1;
    }
    std::sort(variables.begin(), variables.end());
    EXPECT_EQ(variables, (std::vector<std::string>{"PC98_DRIVE_A", "PC98_PRINTER"}));
}

// The numbers under a graph's time axis (rows 358 to 373) as spans of
// columns with ink, (first, last); ink less than a character's width (8
// columns) apart belongs to one span.
std::vector<std::pair<int, int>> time_axis_number_spans(const IndexedPng& png) {
    std::vector<std::pair<int, int>> spans;
    for (int x = 0; x < static_cast<int>(png.width); ++x) {
        bool ink = false;
        for (int y = 358; y <= 373; ++y)
            ink = ink || png.at(x, y) != 0;
        if (!ink)
            continue;
        if (!spans.empty() && x - spans.back().second <= 8)
            spans.back().second = x;
        else
            spans.emplace_back(x, x);
    }
    return spans;
}

// The graphs of the user guide's loop over a folder of logs can be read: the
// numbers under the time axis stand apart, none wider than four digits.
TEST(GuideLoop, TimeAxisNumbersStandApart) {
    TempDir dir;
    std::string command = "sh '" + source_path("tests/guide_loop.sh") + "' '" +
                          source_path("docs/guide.md") + "' '" + program_path(".") + "' '" +
                          source_path("samples/a/MF890715.LST") + "' '" + dir.path() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<std::string> plots = files_in(dir.path());
    ASSERT_FALSE(plots.empty());
    for (const std::string& plot : plots) {
        IndexedPng png = read_indexed_png(dir.file(plot));
        ASSERT_TRUE(png.ok && png.width == 640 && png.height == 400) << plot;
        std::vector<std::pair<int, int>> spans = time_axis_number_spans(png);
        EXPECT_GE(spans.size(), 3u) << plot;
        for (auto [first, last] : spans)
            EXPECT_LE(last - first + 1, 32) << plot << ": columns " << first << " to " << last;
    }
}

// On the sample day between 10:00 and 12:00 the curve of every kind rises
// and falls inside its frame: the pixels that differ from the same frame over
// an empty log span at least 15 rows in each graph (the flare's hump in kinds
// 1, 2, 4 and 5, the dip of the central intensity in kind 3, the panels of
// kinds 6 and 7).
TEST(SampleDay, EveryKindsCurveRisesAndFalls) {
    TempDir dir;
    write_file(dir.file("empty/MF890715.LST"), "");
    auto plot = [&](const std::string& drive, const std::string& prefix) {
        return run_in(dir, "flareplot",
                      {"--date", "07/15/89", "--start", "10:00:00", "--end", "12:00:00", "--axis",
                       "120", "--kind", "1,2,3,4,5,6,7", "--screenshot", prefix + "-%d.png"},
                      {{"PC98_DRIVE_A", drive}, {"FLAREPLOT_FIELDS", sample_fields}});
    };
    ProgramRun sample = plot(source_path("samples/a"), "sample");
    ASSERT_EQ(sample.status, 0) << sample.err;
    ProgramRun empty = plot(dir.file("empty"), "empty");
    ASSERT_EQ(empty.status, 0) << empty.err;
    for (int n = 1; n <= 7; ++n) {
        IndexedPng curve = read_indexed_png(dir.file("sample-" + std::to_string(n) + ".png"));
        IndexedPng frame = read_indexed_png(dir.file("empty-" + std::to_string(n) + ".png"));
        ASSERT_TRUE(curve.ok && frame.ok) << n;
        int top = 400, bottom = -1;
        for (int y = 26; y <= 354; ++y)
            for (int x = 31; x <= 629; ++x)
                if (curve.at(x, y) != frame.at(x, y)) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        EXPECT_GE(bottom - top + 1, 15) << "graph " << n << ": rows " << top << " to " << bottom;
    }
}

} // namespace
