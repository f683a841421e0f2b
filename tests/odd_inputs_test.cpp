// Inputs that are not what they should be, the real programs run on them: a
// log or frame file that is not a file (a FIFO, a directory, a device), one
// whose reads fail, and settings whose values cannot work, refused at start.
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

const std::string obslog_dialogue = "\ndirectory of ip_data files ? \n ( if 'b:ipd' <return> )  : "
                                    "\ndate of the observation ( yymmdd ) ? : ";
// "  入力ファイル(MONIT**.LST)の日付をいれてください mm/dd/yy : " in Shift-JIS.
const std::string flareplot_date_prompt =
    "  \x93\xFC\x97\xCD\x83t\x83@\x83"
    "C\x83\x8B(MONIT**.LST)\x82\xCC\x93\xFA\x95t\x82\xF0\x82\xA2\x82\xEA\x82\xC4\x82\xAD\x82\xBE"
    "\x82\xB3\x82\xA2 mm/dd/yy : ";
const std::string frame_file = "b:\\ipd\\ip890715.dat";
const std::string log_file = "a:mf890715.lst";

// A frame file of n frames, every one in the H-alpha line.
std::string frames(int n) {
    std::string bytes;
    for (int i = 1; i <= n; ++i) {
        std::string record(24, '\0');
        record[0] = static_cast<char>(i & 0xFF);
        record[1] = static_cast<char>(i >> 8);
        std::memcpy(&record[2], "10:00:00", 8);
        std::memcpy(&record[11], "   Ha", 5);
        std::memcpy(&record[17], " 1/125", 6);
        bytes += record;
    }
    return bytes;
}

// A drive A for the log, a drive B for the frame file, the printer to a file.
struct Drives {
    TempDir dir;
    Drives() {
        std::filesystem::create_directories(dir.file("a"));
        std::filesystem::create_directories(dir.file("b/ipd"));
    }
    std::string log_path() const { return dir.file("a/MF890715.LST"); }
    std::string frame_path() const { return dir.file("b/ipd/ip890715.dat"); }
    std::string printed() const { return dir.file("printed.prn"); }
    ProgramOptions options(const std::string& input) const {
        ProgramOptions o;
        o.env = {{"PC98_DRIVE_A", dir.file("a")},
                 {"PC98_DRIVE_B", dir.file("b")},
                 {"PC98_PRINTER", "file:" + printed()},
                 {"PC98_SCREEN", "none"},
                 {"PC98_SCREENSHOT", dir.file("graph-%d.png")},
                 {"PC98_CONSOLE", "sjis"}};
        o.input = input;
        o.directory = dir.path();
        o.timeout_ms = 20000;
        return o;
    }
};

// ---- what stands at the path ----

enum class Thing { missing, fifo, directory, character_device };

void make(Thing thing, const std::string& path) {
    switch (thing) {
    case Thing::missing:
        break;
    case Thing::fifo:
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << std::strerror(errno);
        break;
    case Thing::directory:
        std::filesystem::create_directory(path);
        break;
    case Thing::character_device:
        // A link is followed, as any link in a drive folder is.
        std::filesystem::create_symlink("/dev/zero", path);
        break;
    }
}

struct NotAFileCase {
    const char* name;
    const char* program;
    Thing thing;
    const char* why; // what the line says after the names
};

void PrintTo(const NotAFileCase& c, std::ostream* out) {
    *out << c.name;
}

class NotAFile : public ::testing::TestWithParam<NotAFileCase> {};

// What is not a file is refused at once with one line that says what it is:
// never waited on (a FIFO without a writer), never read for ever (a device),
// never asked for again. A file that is not there says so.
TEST_P(NotAFile, IsRefusedAtOnceWithWhatItIs) {
    const NotAFileCase& c = GetParam();
    Drives drives;
    bool obslog = std::strcmp(c.program, "obslog") == 0;
    std::string host = obslog ? drives.frame_path() : drives.log_path();
    make(c.thing, host);
    ProgramRun run = run_program(c.program, drives.options(obslog ? "\n890715\n" : "07/15/89\n"));
    if (!obslog && c.thing == Thing::missing)
        host = drives.dir.file("a/mf890715.lst"); // no file matched: the name as written
    std::string line = obslog ? "obslog: cannot open the frame file " + frame_file
                              : "flareplot: cannot open the day's log " + log_file;
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, line + " (" + host + "): " + c.why + "\n");
    EXPECT_EQ(run.out, obslog ? obslog_dialogue : flareplot_date_prompt);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NotAFile,
    ::testing::Values(
        NotAFileCase{"log_fifo", "flareplot", Thing::fifo, "it is a FIFO, not a file"},
        NotAFileCase{"log_directory", "flareplot", Thing::directory,
                     "it is a directory, not a file"},
        NotAFileCase{"log_device", "flareplot", Thing::character_device,
                     "it is a character device, not a file"},
        NotAFileCase{"log_missing", "flareplot", Thing::missing, "No such file or directory"},
        NotAFileCase{"frames_fifo", "obslog", Thing::fifo, "it is a FIFO, not a file"},
        NotAFileCase{"frames_directory", "obslog", Thing::directory,
                     "it is a directory, not a file"},
        NotAFileCase{"frames_device", "obslog", Thing::character_device,
                     "it is a character device, not a file"}),
    [](const auto& info) { return std::string(info.param.name); });

// A frame file that is not there still gets the station's own message and
// both questions again; standard error names the host path tried and why.
TEST(NotAFile, AMissingFrameFileIsAskedForAgain) {
    Drives drives;
    ProgramRun run = run_program("obslog", drives.options("\n890715\n"));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, obslog_dialogue + "\nip_data file '" + frame_file + "' is not found !!" +
                           obslog_dialogue.substr(0, obslog_dialogue.find("\ndate")));
    EXPECT_EQ(run.err, "obslog: cannot open the frame file " + frame_file + " (" +
                           drives.frame_path() + "): " + std::strerror(ENOENT) +
                           "\nobslog: standard input ended at the question: directory of "
                           "ip_data files ?\n");
}

// ---- outputs that cannot be written ----

// A screenshot named by the setting or by the option.
class ScreenshotToAFifo : public ::testing::TestWithParam<bool> {};

// A FIFO that nobody reads is not waited on: the graph's screenshot is
// refused at once with the reason, the dialogue goes on as it would, and the
// run ends with status 1. The FIFO stays.
TEST_P(ScreenshotToAFifo, WithoutAReaderIsRefusedAtOnce) {
    Drives drives;
    write_file(drives.log_path(), read_file(source_path("samples/a/MF890715.LST")));
    ProgramOptions o = drives.options("07/15/89\n09:30:00\n12:30:00\n180\n1nnn");
    o.timeout_ms = 10000; // a run that waits on the FIFO is ended, status 137
    ProgramRun whole = run_program("flareplot", o);
    ASSERT_EQ(whole.status, 0) << whole.err;

    std::string fifo = drives.dir.file("shot.png");
    make(Thing::fifo, fifo);
    std::erase_if(o.env, [](const auto& e) { return e.first == "PC98_SCREENSHOT"; });
    if (GetParam())
        o.env.emplace_back("PC98_SCREENSHOT", fifo);
    else
        o.args = {"--screenshot", fifo};
    ProgramRun run = run_program("flareplot", o);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "flareplot: screenshot " + fifo + " not written: cannot open " + fifo +
                           ": it is a FIFO that no process reads\n");
    EXPECT_EQ(run.out, whole.out);
    struct stat st;
    ASSERT_EQ(stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

INSTANTIATE_TEST_SUITE_P(Names, ScreenshotToAFifo, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "setting" : "option"; });

// ---- reads that fail ----

// The program with reads of one file failing after some bytes.
void fail_reads(ProgramOptions& o, const std::string& file, std::size_t after) {
    o.env.emplace_back("LD_PRELOAD", READ_ERROR_SHIM);
    o.env.emplace_back("READ_ERROR_FILE", file);
    o.env.emplace_back("READ_ERROR_AFTER", std::to_string(after));
    // The sanitizers' runtime is then not the first library; it works all the same.
    const char* asan = std::getenv("ASAN_OPTIONS");
    o.env.emplace_back("ASAN_OPTIONS", std::string(asan ? asan : "") + (asan && *asan ? ":" : "") +
                                           "verify_asan_link_order=0");
}

struct FrameReadCase {
    const char* name;
    int frames;
    std::size_t after; // bytes read before the reads fail
    int rows;          // listed before the failure
    bool in_sheet;     // the listing is whole, the sheet's reads fail
};

void PrintTo(const FrameReadCase& c, std::ostream* out) {
    *out << c.name;
}

class FrameFileReadError : public ::testing::TestWithParam<FrameReadCase> {};

// An I/O error is one line naming the file and the error, status 1; the
// listing or the sheet stops at the frame that could not be read.
TEST_P(FrameFileReadError, IsReportedAndEndsThePass) {
    const FrameReadCase& c = GetParam();
    Drives drives;
    write_file(drives.frame_path(), frames(c.frames));
    ProgramOptions o = drives.options("\n890715\ny\n");
    ProgramRun whole = run_program("obslog", o);
    ASSERT_EQ(whole.status, 0) << whole.err;
    std::string whole_sheet = read_file(drives.printed());
    std::filesystem::remove(drives.printed());

    fail_reads(o, drives.frame_path(), c.after);
    ProgramRun run = run_program("obslog", o);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "obslog: cannot read the frame file " + frame_file + " (" +
                           drives.frame_path() + "): " + std::strerror(EIO) + "\n");
    std::string listed = run.out;
    std::size_t totals = whole.out.find("\nHa: ");
    if (c.in_sheet) {
        // All listed and asked; what the sheet printed is a beginning of it.
        EXPECT_EQ(run.out, whole.out);
        std::string sheet = read_file(drives.printed());
        EXPECT_LT(sheet.size(), whole_sheet.size());
        EXPECT_EQ(whole_sheet.compare(0, sheet.size(), sheet), 0);
        EXPECT_GT(sheet.size(), 0u);
    } else {
        // The rows before the failure, then nothing: no totals, no question.
        std::size_t row = whole.out.find("\n----------------------------------");
        ASSERT_NE(row, std::string::npos);
        std::size_t end = row + 35;
        for (int i = 0; i < c.rows; ++i)
            end = whole.out.find('\n', end + 1);
        EXPECT_EQ(run.out, whole.out.substr(0, std::min(end, totals)));
        EXPECT_FALSE(file_exists(drives.printed()));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameFileReadError,
    ::testing::Values(FrameReadCase{"listing_at_the_first_byte", 3, 0, 0, false},
                      FrameReadCase{"listing_in_a_later_block", 1000, 20000, 833, false},
                      FrameReadCase{"sheet", 300, 300 * 24 + 100 * 24 + 5, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A frame file that ends before its count (cut short after it was
// counted): the listing stops at the last whole frame, no totals, one line
// saying how many frames were there, status 1.
TEST(FrameFileCutShort, StopsTheListingWhereTheFileEnds) {
    Drives drives;
    write_file(drives.frame_path(), frames(100));
    ProgramOptions o = drives.options("\n890715\ny\n");
    ProgramRun whole = run_program("obslog", o);
    ASSERT_EQ(whole.status, 0) << whole.err;
    std::filesystem::remove(drives.printed());

    fail_reads(o, drives.frame_path(), 30 * 24 + 7);
    o.env.emplace_back("READ_ERROR_ENDS", "1");
    ProgramRun run = run_program("obslog", o);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "obslog: the frame file " + frame_file + " (" + drives.frame_path() +
                           ") has shrunk: it ends after 30 frames of the 100 counted\n");
    std::size_t end = whole.out.find("\n  31   10:00:00");
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(run.out, whole.out.substr(0, end));
    EXPECT_FALSE(file_exists(drives.printed()));
    // A batch run that shows no listing reads the frames all the same.
    o.input.clear();
    o.args = {"--date", "890715", "--print"};
    ProgramRun batch = run_program("obslog", o);
    EXPECT_EQ(batch.status, 1);
    EXPECT_EQ(batch.err, run.err);
    EXPECT_EQ(batch.out, "");
    EXPECT_FALSE(file_exists(drives.printed()));
}

// The day's log read with an I/O error: not its end, but one line and
// status 1, before the hard-copy question; the graph as far as it came is
// kept as its screenshot.
TEST(LogReadError, IsReportedAndEndsTheProgram) {
    Drives drives;
    std::string sample = read_file(source_path("samples/a/MF890715.LST"));
    ASSERT_GT(sample.size(), 40000u);
    write_file(drives.log_path(), sample);
    ProgramOptions o = drives.options("07/15/89\n09:30:00\n12:30:00\n180\n1nnn");
    ProgramRun whole = run_program("flareplot", o);
    ASSERT_EQ(whole.status, 0) << whole.err;
    for (std::size_t after : {std::size_t{0}, std::size_t{20000}}) {
        ProgramOptions failing = o;
        fail_reads(failing, drives.log_path(), after);
        ProgramRun run = run_program("flareplot", failing);
        EXPECT_EQ(run.status, 1) << after;
        EXPECT_EQ(run.err,
                  "flareplot: cannot read the day's log " + log_file + " (" + drives.log_path() +
                      "): " + std::strerror(EIO) +
                      "\nflareplot: screenshot written: " + drives.dir.file("graph-1.png") + "\n")
            << after;
        std::size_t hard_copy = whole.out.find(" Hard Copy? [Y/N] : ");
        ASSERT_NE(hard_copy, std::string::npos);
        EXPECT_EQ(run.out, whole.out.substr(0, hard_copy)) << after;
    }
}

// ---- settings that cannot work, refused at start ----

struct SettingCase {
    const char* name;
    const char* program;
    const char* setting;
    std::string value; // DIR stands for a scratch folder
    std::string why;   // after "PROGRAM: SETTING: "; DIR likewise
};

void PrintTo(const SettingCase& c, std::ostream* out) {
    *out << c.name;
}

std::string with_dir(std::string text, const std::string& dir) {
    for (std::size_t at; (at = text.find("DIR")) != std::string::npos;)
        text.replace(at, 3, dir);
    return text;
}

std::string unwritable_folder_why() {
    if (access("/proc/self", W_OK | X_OK) == 0)
        return "(writable)";
    return std::string("the folder /proc/self cannot be written: ") + std::strerror(errno);
}

class RefusedAtStart : public ::testing::TestWithParam<SettingCase> {};

// Refused before the first question: one line naming the setting and why,
// status 2, nothing on standard output, no file made.
TEST_P(RefusedAtStart, BeforeAnyQuestion) {
    const SettingCase& c = GetParam();
    Drives drives;
    write_file(drives.dir.file("plain.txt"), "x");
    write_file(drives.frame_path(), frames(3));
    write_file(drives.log_path(), read_file(source_path("samples/a/MF890715.LST")));
    ProgramOptions o = drives.options(std::strcmp(c.program, "obslog") == 0
                                          ? "\n890715\ny\n"
                                          : "07/15/89\n09:30:00\n12:30:00\n180\n1nyn");
    bool raw = std::string(c.setting) == "PC98_PRINTER_RAW";
    std::erase_if(o.env,
                  [&](const auto& e) { return e.first == (raw ? "PC98_PRINTER" : c.setting); });
    if (raw)
        o.env.emplace_back("PC98_PRINTER", "pdf:" + drives.dir.file("sheet.pdf"));
    o.env.emplace_back(c.setting, with_dir(c.value, drives.dir.path()));
    ProgramRun run = run_program(c.program, o);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, std::string(c.program) + ": " + c.setting + ": " +
                           with_dir(c.why, drives.dir.path()) + "\n");
}

const std::string long_digits(300, '7');

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedAtStart,
    ::testing::Values(
        SettingCase{"file_in_a_missing_folder", "obslog", "PC98_PRINTER", "file:DIR/none/sheet.prn",
                    "cannot write file:DIR/none/sheet.prn: the folder DIR/none does not exist"},
        SettingCase{"pdf_in_a_missing_folder", "flareplot", "PC98_PRINTER", "pdf:DIR/none/copy.pdf",
                    "cannot write pdf:DIR/none/copy.pdf: the folder DIR/none does not exist"},
        SettingCase{"png_pages_in_a_missing_folder", "obslog", "PC98_PRINTER",
                    "png:DIR/none/page-%d.png",
                    "cannot write png:DIR/none/page-%d.png: the folder DIR/none does not exist"},
        SettingCase{"pdf_under_a_file", "obslog", "PC98_PRINTER", "pdf:DIR/plain.txt/sheet.pdf",
                    "cannot write pdf:DIR/plain.txt/sheet.pdf: DIR/plain.txt is not a folder"},
        SettingCase{"file_that_is_a_folder", "flareplot", "PC98_PRINTER", "file:DIR/b",
                    "cannot write file:DIR/b: DIR/b is a folder"},
        SettingCase{"pdf_in_a_folder_that_cannot_be_written", "obslog", "PC98_PRINTER",
                    "pdf:/proc/self/sheet.pdf",
                    "cannot write pdf:/proc/self/sheet.pdf: " + unwritable_folder_why()},
        SettingCase{"raw_stream_in_a_missing_folder", "obslog", "PC98_PRINTER_RAW",
                    "DIR/none/raw.prn",
                    "cannot write DIR/none/raw.prn: the folder DIR/none does not exist"},
        SettingCase{"fields_empty", "flareplot", "FLAREPLOT_FIELDS", "",
                    "empty; give name=source pairs, or leave it unset for central_intensity=f8 "
                    "local_intensity=f9"},
        SettingCase{"fields_separators_only", "flareplot", "FLAREPLOT_FIELDS", " , ",
                    "empty; give name=source pairs, or leave it unset for central_intensity=f8 "
                    "local_intensity=f9"},
        SettingCase{"fields_long_bad_number_quoted_whole", "flareplot", "FLAREPLOT_FIELDS",
                    "radius=f5 centre_x=" + long_digits + "q",
                    "centre_x: '" + long_digits + "q' is not f1 to f10 or a number"},
        SettingCase{"fields_too_large", "flareplot", "FLAREPLOT_FIELDS", "radius=1e39",
                    "radius: '1e39' is too large for a constant (at most about 3.4e38)"},
        SettingCase{"fields_control_characters_shown", "flareplot", "FLAREPLOT_FIELDS",
                    "radius=\x1b[2J\n", "radius: '\\x1B[2J\\n' is not f1 to f10 or a number"}),
    [](const auto& info) { return std::string(info.param.name); });

// What can be written is taken: a device, a new file in a folder that is
// there, and a constant of any length that strtod reads, which plots as its
// short form does.
TEST(AcceptedAtStart, WritableDestinationsAndLongNumbers) {
    Drives drives;
    write_file(drives.frame_path(), frames(3));
    for (const std::string& printer :
         {std::string("file:/dev/null"), "pdf:" + drives.dir.file("sheet.pdf"),
          "png:" + drives.dir.file("page-%d.png")}) {
        ProgramOptions o = drives.options("\n890715\nn\n");
        std::erase_if(o.env, [](const auto& e) { return e.first == "PC98_PRINTER"; });
        o.env.emplace_back("PC98_PRINTER", printer);
        ProgramRun run = run_program("obslog", o);
        EXPECT_EQ(run.status, 0) << printer << ": " << run.err;
        EXPECT_EQ(run.err, "") << printer;
    }

    write_file(drives.log_path(), read_file(source_path("samples/a/MF890715.LST")));
    std::string shots[2];
    const std::string radius[2] = {"96.5", "0." + std::string(200, '0') + "965e202"};
    for (int i = 0; i < 2; ++i) {
        ProgramOptions o = drives.options("07/15/89\n09:30:00\n12:30:00\n180\n7nnn");
        o.env.emplace_back("FLAREPLOT_FIELDS", "radius=" + radius[i] + " centre_x=f1 centre_y=f6");
        ProgramRun run = run_program("flareplot", o);
        EXPECT_EQ(run.status, 0) << run.err;
        shots[i] = read_file(drives.dir.file("graph-1.png"));
        std::filesystem::remove(drives.dir.file("graph-1.png"));
    }
    EXPECT_FALSE(shots[0].empty());
    EXPECT_TRUE(shots[0] == shots[1]) << "the long form of 96.5 plots otherwise";
}

} // namespace
