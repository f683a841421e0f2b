// obslog run whole: piped answers, the exact dialogue and listing bytes, the
// exact sheet on each printer destination, the outcomes of failures.
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace {

// One frame file record: number little-endian, then texts padded with NUL
// to 9, 6 and 7 bytes (a text of the full width has no NUL).
struct Frame {
    // Written as 16 bits in two's complement: -12 goes out as F4 FF, and a number beyond 16 bits
    // would lose its upper part.
    int number;
    std::string time;
    std::string wave;
    std::string exposure;
};

// Cuts first and pads after, so a text that is too long cannot push the fields behind it out of
// place. "   Ha" at width 6 becomes its five characters and one NUL.
std::string field(const std::string& text, std::size_t width) {
    std::string f = text.substr(0, width);
    f.resize(width, '\0');
    return f;
}

// A record comes to 2 + 9 + 6 + 7 = 24 bytes, the size the listing cases count on. The number's
// low byte goes first: 0x0A0D is written as 0D 0A.
std::string record_bytes(const Frame& f) {
    std::string r;
    r += static_cast<char>(f.number & 0xFF);
    r += static_cast<char>((f.number >> 8) & 0xFF);
    r += field(f.time, 9) + field(f.wave, 6) + field(f.exposure, 7);
    return r;
}

// Records follow one another with no header, separator or end mark, so no frames give an empty
// file.
std::string file_bytes(const std::vector<Frame>& frames) {
    std::string bytes;
    for (const Frame& f : frames)
        bytes += record_bytes(f);
    return bytes;
}

// n frames through the four lines in turn, every ninth in a line of none.
std::vector<Frame> day_frames(int n) {
    // The leading blanks belong to the codes: count_lines compares the whole five characters, and
    // the columns of the listing and the sheet rely on that length.
    static const char* waves[4] = {"   Ha", "5303A", "   D3", "6374A"};
    std::vector<Frame> frames;
    for (int i = 0; i < n; ++i) {
        char time[16];
        // Made from the index alone, so runs are repeatable: i = 61 gives 10:01:07. The eight
        // characters leave one NUL in the nine-byte field.
        std::snprintf(time, sizeof time, "%02d:%02d:%02d", 9 + i / 60, i % 60, (i * 7) % 60);
        // Numbers start at 1 while i starts at 0, so i = 8 is frame 9, the first to get a code
        // that count_lines leaves out.
        frames.push_back(
            {i + 1, time, i % 9 == 8 ? "  CaK" : waves[i % 4], i % 2 ? "  1/30" : " 1/125"});
    }
    return frames;
}

// One counter for each wave code that the program totals; a frame with another code has no place
// here.
struct Totals {
    int ha = 0, l5303 = 0, d3 = 0, l6374 = 0;
    // Not the frame count: day_frames(45) has five frames outside the four lines (i = 8, 17, 26,
    // 35, 44), so the total is 40.
    int total() const { return ha + l5303 + d3 + l6374; }
};

// Compares the text exactly, blanks and case included, so "Ha" without its blanks adds to no
// counter.
Totals count_lines(const std::vector<Frame>& frames) {
    Totals t;
    for (const Frame& f : frames) {
        if (f.wave == "   Ha")
            ++t.ha;
        else if (f.wave == "5303A")
            ++t.l5303;
        else if (f.wave == "   D3")
            ++t.d3;
        else if (f.wave == "6374A")
            ++t.l6374;
    }
    return t;
}

// The arguments go straight to snprintf, so strings must be handed over as c_str() and their types
// must match the format. Results beyond 511 characters are cut without notice.
std::string format(const char* fmt, auto... args) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, fmt, args...);
    return buffer;
}

// Begins with a line feed of its own, so the text printed before it, such as the not-found
// message, needs none at its end.
const std::string ask_directory = "\ndirectory of ip_data files ? \n ( if 'b:ipd' <return> )  : ";
const std::string ask_date = "\ndate of the observation ( yymmdd ) ? : ";
// Has to stand below the two questions: constants of one source file are initialised in the order
// they are written, and this one is built from the other two.
const std::string dialogue = ask_directory + ask_date;
const std::string print_question = "\nprint out (y/n) ? : ";

// "countted" is the station's own spelling, kept so the screen reads as it always has.
std::string count_line(long frames, const std::string& path) {
    // The path is the one put together from the typed answers, such as a:ip890715.dat, not the
    // file's place on the host.
    return "\n  --  " + std::to_string(frames) + "  frames are countted in " + path + "  --\n";
}

// Ends without a line feed because the directory question that follows brings one.
std::string not_found(const std::string& path) {
    return "\nip_data file '" + path + "' is not found !!";
}

// The listing from its rows (each without its leading line feed) and totals.
std::string listing(const std::vector<std::string>& rows, const Totals& t) {
    // The heading ends at its dashes with no line feed; the first row supplies it, or the totals
    // line when there are no rows.
    std::string out = "\n  no.      time    wave     exp.\n----------------------------------";
    for (const std::string& row : rows)
        out += "\n" + row;
    // The line feed in front closes the last row, or the dashes for an empty file.
    out += format("\nHa: %d     5303A: %d     D3: %d     6374A: %d   total: %d\n", t.ha, t.l5303,
                  t.d3, t.l6374, t.total());
    return out;
}

// %4d is a least width: -32768 takes six characters and moves the rest of its row two to the
// right. The texts go in unpadded, so a short one pulls the following columns left.
std::vector<std::string> listing_rows(const std::vector<Frame>& frames) {
    std::vector<std::string> rows;
    for (const Frame& f : frames)
        rows.push_back(format("%4d   %s   %s   %s", f.number, f.time.c_str(), f.wave.c_str(),
                              f.exposure.c_str()));
    return rows;
}

// The observation sheet, built from its line kinds.
namespace sheet {

// These codes are two bytes long, unlike the blanks between them. The row widths agree if such a
// character is one and a half columns wide: the rule has 44 x 1.5 = 66, the heading row 43 + 23 =
// 66, and the empty row 35 + 25 blanks + 4 x 1.5 = 66 inside its edges.
const std::string H = "\x86\xA2", V = "\x86\xA4", TL = "\x86\xAE", TR = "\x86\xB2", BL = "\x86\xB6",
                  BR = "\x86\xBA", LT = "\x86\xBE", RT = "\x86\xC6";

// Takes a string and not a character because the box pieces it repeats are two bytes long.
std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}
// n must not be negative: the cast would turn it into a huge length and the string constructor
// would throw.
std::string spaces(int n) {
    return std::string(static_cast<std::size_t>(n), ' ');
}
// Gives no line end, since the callers differ: the borders add CR LF, while the separator must
// not, as the row after it starts with one.
std::string rule(const std::string& left, const std::string& right) {
    return spaces(5) + left + repeat(H, 44) + right;
}
// Four blank cells to the right of the frame text, 7, 6, 6 and 6 wide. The first V divides them
// from the text and the last is the right edge of the box, so a row needs nothing after this.
std::string hand_cells() {
    return V + spaces(7) + V + spaces(6) + V + spaces(6) + V + spaces(6) + V;
}

// The four line ends here, with two each from the date, disk and film lines, make the first ten of
// a page's 63.
std::string top_margin() {
    return "\r\n\r\n\r\n\r\n";
}
// The date is put in unpadded, so a seven-character one such as 15-7-89 moves "observer:" one
// column to the right.
std::string date_line(const std::string& date) {
    return spaces(8) + date + spaces(21) + "observer:\r\n\r\n";
}
std::string disk_line() {
    return spaces(9) + "disk no.:" + spaces(17) + "F2: 60.0" + spaces(3) + "F3: 1.5\r\n\r\n";
}
std::string film_line() {
    return spaces(12) + "film : kodak-2415" + spaces(2) + "\r\n\r\n";
}
std::string top_border() {
    return rule(TL, TR) + "\r\n";
}
std::string heading_row() {
    return spaces(5) + V + "  no.     time      wave     exp.     wedge" + spaces(23) + V + "\r\n";
}
// Left without CR LF because empty_row comes next and opens with it; adding one here would put a
// blank line into the box.
std::string separator() {
    return rule(LT, RT);
}
// Rows in the table start with CR LF instead of ending with it. The 35 blanks match the width of
// the text in frame_row, which keeps the cells in line.
std::string empty_row() {
    return "\r\n" + spaces(5) + V + spaces(35) + hand_cells();
}
// For texts of the usual widths the format fills 1 + 4 + 3 + 8 + 3 + 5 + 3 + 6 + 2 = 35 columns,
// the same as the blanks in empty_row.
std::string frame_row(const Frame& f) {
    return "\r\n" + spaces(5) + V +
           format(" %4d   %s   %s   %s  ", f.number, f.time.c_str(), f.wave.c_str(),
                  f.exposure.c_str()) +
           hand_cells();
}
// The CR LF in front ends the last row and the one behind ends the border, so this adds two to the
// line count.
std::string bottom_border() {
    return "\r\n" + rule(BL, BR) + "\r\n";
}
// Unlike the table rows, this line ends with its own CR LF and has no V at its right end.
std::string totals_line(const Totals& t) {
    return spaces(5) + V +
           format("  Ha: %d     5303A: %d     D3: %d     6374A: %d   total: %d    \r\n", t.ha,
                  t.l5303, t.d3, t.l6374, t.total());
}
// No CR LF in front, as in bottom_border, because totals_line has already ended its line.
std::string totals_bottom() {
    return rule(BL, BR) + "\r\n";
}

// Builds the expected sheet independently of the program: a page for each 40 frames, an empty row
// ahead of each group of five, and the totals box on the last page. The tests compare it byte for
// byte, so a change to the program's layout has to be made here too.
std::string whole(const std::vector<Frame>& frames, const std::string& date) {
    std::size_t count = frames.size();
    // Rounds up, so 40 frames take one page and 41 take two. Zero is handled apart because (0 +
    // 39) / 40 would give no page, while an empty file still prints an empty table with its
    // totals.
    std::size_t pages = count == 0 ? 1 : (count + 39) / 40;
    std::string out;
    for (std::size_t p = 0; p < pages; ++p) {
        out += top_margin() + date_line(date) + disk_line() + film_line();
        out += top_border() + heading_row() + separator();
        // One past the last frame of this page: with 41 frames it is 40 on the first page and 41
        // on the second.
        std::size_t end = std::min(count, 40 * (p + 1));
        for (std::size_t i = 40 * p; i < end; ++i) {
            // i counts through the whole file, but 40 is a multiple of 5, so a new page also opens
            // with an empty row.
            if (i % 5 == 0)
                out += empty_row();
            out += frame_row(frames[i]);
        }
        // The table closes with an empty row, which is also its sole row when there are no frames.
        out += empty_row() + bottom_border();
        // Holds on the last page alone: with 80 frames, end is 40 and then 80. The totals cover
        // the whole file, not just the frames of that page.
        if (end == count) {
            std::vector<Frame> all(frames.begin(), frames.end());
            out += top_border() + totals_line(count_lines(all)) + totals_bottom();
        }
        // Also sent after the last page, so the form feeds in the stream equal the pages.
        out += "\f";
    }
    return out;
}

} // namespace sheet

// Moves on one character after a match, so overlapping matches would count separately; the line
// ends and form feeds looked for here cannot overlap.
int count_of(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Replaces the value when the name is there already, so that a test overriding a setting from
// options() does not leave two entries for one name.
void set_env(ProgramOptions& o, const std::string& name, const std::string& value) {
    for (auto& [n, v] : o.env)
        if (n == name) {
            v = value;
            return;
        }
    o.env.push_back({name, value});
}

// Used to test a default; a name that is not in the list is no error.
void unset_env(ProgramOptions& o, const std::string& name) {
    std::erase_if(o.env, [&](const auto& e) { return e.first == name; });
}

// A drive A with one frame file, the printer to a file.
struct ObslogRun : ::testing::Test {
    // The test framework makes a new fixture object for each test, so the drives, spool files and
    // copies under this directory are not shared between tests.
    TempDir dir;
    std::string drive() const { return dir.file("a"); }
    std::string printed() const { return dir.file("printed.prn"); }
    // The input holds the answers in the order they are asked, one a line: directory, date, print
    // out. The temporary directory is also the working directory, which is where a default spool
    // file turns up.
    ProgramOptions options(const std::string& input) const {
        ProgramOptions o;
        o.env = {{"PC98_DRIVE_A", drive()},
                 {"PC98_PRINTER", "file:" + printed()},
                 {"PC98_CONSOLE", "sjis"}};
        o.input = input;
        o.directory = dir.path();
        return o;
    }
    // Made even for tests that put their frames on drive B, because a drive setting naming a
    // missing directory is refused with status 2 before the first question.
    void SetUp() override { std::filesystem::create_directories(drive()); }
};

// An empty first answer stands for b:\ipd\. The file lies on the host in capitals, yet the
// messages show the lower-case path the program built.
TEST_F(ObslogRun, DefaultDirectoryFindsTheFileOnDriveBWhateverItsCase) {
    std::vector<Frame> frames = day_frames(3);
    write_file(dir.file("b/IPD/IP890715.DAT"), file_bytes(frames));
    ProgramOptions o = options("\n890715\nn\n");
    set_env(o, "PC98_DRIVE_B", dir.file("b"));
    ProgramRun run = run_program("obslog", o);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, dialogue + count_line(3, "b:\\ipd\\ip890715.dat") +
                           listing(listing_rows(frames), count_lines(frames)) + print_question);
    EXPECT_EQ(run.err, "");
    EXPECT_FALSE(file_exists(printed()));
}

// Nothing is put between the directory and the name: kept as the station's
// users know it, the message shows them the path that was tried.
TEST_F(ObslogRun, DirectoryWithoutClosingBackslashIsNotFoundAndBothQuestionsComeAgain) {
    std::vector<Frame> frames = day_frames(1);
    write_file(dir.file("b/ipd/ip890715.dat"), file_bytes(frames));
    ProgramOptions o = options("b:\\ipd\n890715\n\n890715\nn\n");
    set_env(o, "PC98_DRIVE_B", dir.file("b"));
    ProgramRun run = run_program("obslog", o);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, dialogue + not_found("b:\\ipdip890715.dat") + dialogue +
                           count_line(1, "b:\\ipd\\ip890715.dat") +
                           listing(listing_rows(frames), count_lines(frames)) +
                           print_question); // Standard error names the host path that was tried,
                                            // and why it failed.
    EXPECT_EQ(run.err, "obslog: cannot open the frame file b:\\ipdip890715.dat (" +
                           dir.file("b/ipdip890715.dat") + "): " + std::strerror(ENOENT) + "\n");
}

// Paths as the user may type them, each finding (or not) a file on drive A.
struct PathCase {
    const char* directory; // the answer to the directory question
    const char* file;      // where the frame file lies, under drive A's directory
    bool found;
    // Not found: the host path tried, under drive A's directory; null when
    // the path leads to no directory.
    const char* tried = nullptr;
};

void PrintTo(const PathCase& c, std::ostream* out) {
    *out << c.directory;
}

class ObslogPaths : public ObslogRun, public ::testing::WithParamInterface<PathCase> {};

TEST_P(ObslogPaths, OpensTheFileTheDirectoryNames) {
    const PathCase& c = GetParam();
    std::vector<Frame> frames = day_frames(2);
    write_file(drive() + "/" + c.file, file_bytes(frames));
    // Beside drive A's directory, where ".." must not reach.
    write_file(dir.file("ip890715.dat"), file_bytes(day_frames(5)));
    std::string path = std::string(c.directory) + "ip890715.dat";
    std::string input = std::string(c.directory) + "\n890715\n";
    std::string expected = dialogue;
    if (!c.found)
        expected += not_found(path) + dialogue;
    ProgramRun run = run_program("obslog", options(input + "n\n"));
    if (c.found) {
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, expected + count_line(2, path) +
                               listing(listing_rows(frames), count_lines(frames)) + print_question);
    } else {
        // The second round takes "n" for its directory; the input ends at its date.
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, expected);
        std::string tried = c.tried ? "(" + drive() + "/" + c.tried + "): " + std::strerror(ENOENT)
                                    : std::string("(no such drive or directory)");
        EXPECT_EQ(run.err, "obslog: cannot open the frame file " + path + " " + tried +
                               "\nobslog: standard input ended at the question: date of the "
                               "observation ( yymmdd ) ?\n");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ObslogPaths,
    ::testing::Values(PathCase{"a:", "ip890715.dat", true}, PathCase{"A:", "IP890715.DAT", true},
                      PathCase{"a:\\ipd\\", "IPD/ip890715.dat", true},
                      PathCase{"a:/Ipd/", "ipd/IP890715.dat", true},
                      PathCase{"\\ipd\\", "ipd/ip890715.dat", true}, // no drive: drive A
                      PathCase{"a:\\..\\..\\", "ip890715.dat", true},
                      PathCase{"a:\\ipd\\..\\ipd\\.\\", "ipd/ip890715.dat", true},
                      PathCase{"a:\\day\\", "ipd/ip890715.dat", false},
                      PathCase{"a:\\ipd", "ipd/ip890715.dat", false, "ipdip890715.dat"}));

// One frame against four shows which file was read. The test needs a host file system that tells
// case apart; on another, the second write would replace the first file and the test would prove
// nothing.
TEST_F(ObslogRun, AnExactNameIsTakenBeforeOneThatDiffersInCase) {
    std::vector<Frame> exact = day_frames(1), other = day_frames(4);
    write_file(drive() + "/IP890715.DAT", file_bytes(other));
    write_file(drive() + "/ip890715.dat", file_bytes(exact));
    ProgramRun run = run_program("obslog", options("a:\n890715\nn\n"));
    EXPECT_EQ(run.out, dialogue + count_line(1, "a:ip890715.dat") +
                           listing(listing_rows(exact), count_lines(exact)) + print_question);
}

// Frame files and what their listing shows.
struct ListingCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits and
    // underscores.
    const char* name;
    std::string bytes;
    // The count of whole records, with frames of unknown codes included, so it may be larger than
    // totals.total().
    long frames;
    std::vector<std::string> rows;
    Totals totals;
};

// Rows are written out by hand where the point is how a number or text is laid out, and come from
// listing_rows where it is something else, such as counting or reading.
std::vector<ListingCase> listing_cases() {
    // The numbers are out of order and reach both ends of the signed 16-bit range, which shows
    // that they are read from the record with their sign and not counted up, and that rows keep
    // the file's order.
    std::vector<Frame> numbered = {
        {7, "10:00:00", "   Ha", " 1/125"},      {3, "10:00:05", "5303A", "  1/15"},
        {9, "10:00:10", "   D3", "  1/30"},      {-12, "10:00:15", "6374A", "   1/8"},
        {-32768, "10:00:20", "   Ha", " 1/125"}, {32767, "10:00:25", "   Ha", " 1/125"}};
    // Near misses of the known codes: blanks left out, or a letter in the wrong case. Frame 5
    // alone matches, hence totals of 1, 0, 0, 0.
    std::vector<Frame> unknown = {{1, "10:00:00", "Ha", " 1/125"},
                                  {2, "10:00:05", "   ha", " 1/125"},
                                  {3, "10:00:10", "5303a", "  1/15"},
                                  {4, "10:00:15", "  CaK", "  1/60"},
                                  {5, "10:00:20", "   Ha", " 1/125"}};
    // Texts that fill their whole width, with no NUL: printed to the width.
    std::vector<Frame> full = {{1, "10:00:00Z", "   Ha", "1/125s!"},
                               {2, "10:00:05", "   Ha ", " 1/125"}};
    // The time has four characters where eight are usual; the NULs behind it are not printed, so
    // what follows moves four columns left.
    std::vector<Frame> short_texts = {{1, "9:00", "   Ha", "1"}};
    // Bytes that a text-mode read would change: CR LF and Ctrl-Z in numbers.
    std::vector<Frame> binary = {{0x0A0D, "10:00:00", "   D3", "  1/30"},
                                 {0x001A, "10:00:05", "   D3", "  1/30"}};
    // Two records of 24 bytes and two stray bytes. Read as a record, the rest would show up as
    // frame 513 (0x0201); it must be neither listed nor counted.
    std::string fifty = file_bytes(day_frames(2)) + "\x01\x02";
    return {
        {"Empty", "", 0, {}, {}},
        {"FiftyBytesHoldTwoFrames", fifty, 2, listing_rows(day_frames(2)),
         count_lines(day_frames(2))},
        {"NumbersFromTheRecord",
         file_bytes(numbered),
         6,
         {"   7   10:00:00      Ha    1/125", "   3   10:00:05   5303A     1/15",
          "   9   10:00:10      D3     1/30", " -12   10:00:15   6374A      1/8",
          "-32768   10:00:20      Ha    1/125", "32767   10:00:25      Ha    1/125"},
         {3, 1, 1, 1}},
        // The total is the sum of the four lines, not the frame count: a frame
        // in another line is listed but left out, as the sheet's totals box
        // has always shown it.
        {"UnknownCodesAreListedButNotCounted",
         file_bytes(unknown),
         5,
         listing_rows(unknown),
         {1, 0, 0, 0}},
        {"TextsWithoutNulStopAtTheirWidth",
         file_bytes(full),
         2,
         {"   1   10:00:00Z      Ha   1/125s!", "   2   10:00:05      Ha     1/125"},
         {1, 0, 0, 0}},
        {"ShortTextsShiftTheColumns",
         file_bytes(short_texts),
         1,
         {"   1   9:00      Ha   1"},
         {1, 0, 0, 0}},
        {"BinaryBytesPassUnchanged", file_bytes(binary), 2, listing_rows(binary), {0, 0, 2, 0}},
    };
}

class ObslogListing : public ObslogRun, public ::testing::WithParamInterface<ListingCase> {};

// An empty file is a normal case here: it is counted as 0 frames, listed without rows, and the
// print question still follows with status 0.
TEST_P(ObslogListing, ListsEveryFrameAndTheTotals) {
    const ListingCase& c = GetParam();
    write_file(drive() + "/ip890715.dat", c.bytes);
    ProgramRun run = run_program("obslog", options("a:\n890715\nn\n"));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, dialogue + count_line(c.frames, "a:ip890715.dat") +
                           listing(c.rows, c.totals) + print_question);
}

INSTANTIATE_TEST_SUITE_P(Files, ObslogListing, ::testing::ValuesIn(listing_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ObslogRun, AnswersLongerThanTheirBuffersAreCut) {
    // 29 characters of directory and 9 of date are kept.
    std::string directory = "a:\\" + std::string(40, 'x');
    // The directory has 43 characters and the date 13. What is cut off must be thrown away with
    // its line: if it stayed in the input, it would be taken as the answer to the next question.
    ProgramRun run = run_program("obslog", options(directory + "\n8907150000000\n"));
    // 3 + 26 = 29 characters of directory, then "ip", the first nine digits of the date and
    // ".dat".
    std::string kept = "a:\\" + std::string(26, 'x') + "ip890715000.dat";
    // The input is used up after the failed round, so the directory is asked for once more and the
    // date is not.
    EXPECT_EQ(run.out, dialogue + not_found(kept) + ask_directory);
    EXPECT_EQ(run.status, 1);
}

// End of input at each question: a line naming it, status 1.
struct EndCase {
    const char* input;
    // A word or two to look for in the error line, not the whole prompt.
    const char* question;
};

class ObslogInputEnds : public ObslogRun, public ::testing::WithParamInterface<EndCase> {};

// The frame file has to exist for the third case, which must get past the listing to reach the
// print question.
TEST_P(ObslogInputEnds, EndsWithAMessageAndStatusOne) {
    write_file(drive() + "/ip890715.dat", file_bytes(day_frames(1)));
    ProgramRun run = run_program("obslog", options(GetParam().input));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(count_of(run.err, "\n"), 1) << run.err;
    EXPECT_NE(run.err.find(GetParam().question), std::string::npos) << run.err;
    EXPECT_FALSE(file_exists(printed()));
}

INSTANTIATE_TEST_SUITE_P(Questions, ObslogInputEnds,
                         ::testing::Values(EndCase{"", "directory"}, EndCase{"a:\n", "date"},
                                           EndCase{"a:\n890715\n", "print out"}));

// The sheet for frame counts around the page size.
class ObslogSheet : public ObslogRun, public ::testing::WithParamInterface<int> {};

// The screen must end with the print question and the spool file must equal sheet::whole. The line
// count is a second check that does not rest on the strings built there.
TEST_P(ObslogSheet, PrintsTheSheetByteForByte) {
    std::vector<Frame> frames = day_frames(GetParam());
    write_file(drive() + "/ip890715.dat", file_bytes(frames));
    ProgramRun run = run_program("obslog", options("a:\n890715\ny\n"));
    EXPECT_EQ(run.status, 0) << run.err;
    std::string expected = sheet::whole(frames, "890715");
    std::string got = read_file(printed());
    EXPECT_EQ(got, expected);
    // Nothing goes to the screen while printing.
    EXPECT_EQ(run.out.substr(run.out.size() - print_question.size()), print_question);
    // The geometry: 63 lines a full page, 66 with the totals box.
    int pages = count_of(got, "\f");
    EXPECT_EQ(pages, GetParam() == 0 ? 1 : (GetParam() + 39) / 40);
    // Full pages alone have a fixed length: 10 lines of head, 2 for border and heading, 48 rows
    // (40 frames and 8 empty), 1 empty row and 2 for the bottom border make 63. The totals box
    // adds 3 once, so 80 frames give 2 x 63 + 3 = 129.
    if (GetParam() % 40 == 0 && GetParam() > 0) {
        EXPECT_EQ(count_of(got, "\r\n"), 63 * pages + 3);
    }
}

INSTANTIATE_TEST_SUITE_P(FrameCounts, ObslogSheet, ::testing::Values(0, 7, 40, 41, 80, 1001));

// The date is taken as plain text for both the file name and the heading, with no check of its
// form. The answer "yes" prints because it begins with y.
TEST_F(ObslogRun, SheetShowsTheDateAsTypedAndPrintsRowsOfUnknownCodes) {
    std::vector<Frame> frames = {{1, "10:00:00", "  CaK", "  1/60"},
                                 {2, "10:00:05", "   Ha", " 1/125"}};
    write_file(drive() + "/ip15-7-89.dat", file_bytes(frames));
    ProgramRun run = run_program("obslog", options("a:\n15-7-89\nyes\n"));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_file(printed()), sheet::whole(frames, "15-7-89"));
}

// Only the first character counts and only a lower-case y: kept, since the
// sheet costs paper and the question has always been answered this way.
class ObslogNoPrint : public ObslogRun, public ::testing::WithParamInterface<const char*> {};

TEST_P(ObslogNoPrint, OnlyALowerCaseYPrints) {
    write_file(drive() + "/ip890715.dat", file_bytes(day_frames(3)));
    ProgramRun run = run_program("obslog", options(std::string("a:\n890715\n") + GetParam()));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(file_exists(printed()));
    EXPECT_EQ(run.err, "");
}

// The last answer has a y, but a blank comes first, so it does not print.
INSTANTIATE_TEST_SUITE_P(Answers, ObslogNoPrint, ::testing::Values("Y\n", "n\n", "\n", " y\n"));

TEST_F(ObslogRun, FileDestinationAppends) {
    std::vector<Frame> frames = day_frames(2);
    write_file(drive() + "/ip890715.dat", file_bytes(frames));
    // Has no line end, so the sheet must follow directly behind it, with nothing put between.
    write_file(printed(), "before");
    ProgramRun run = run_program("obslog", options("a:\n890715\ny\n"));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_file(printed()), "before" + sheet::whole(frames, "890715"));
}

// 45 frames make two pages. The output is read as soon as the run returns, so the program has to
// wait for the command to finish before it ends.
TEST_F(ObslogRun, PipeDestinationFeedsTheCommand) {
    std::vector<Frame> frames = day_frames(45);
    write_file(drive() + "/ip890715.dat", file_bytes(frames));
    ProgramOptions o = options("a:\n890715\ny\n");
    set_env(o, "PC98_PRINTER", "pipe:cat > '" + dir.file("piped") + "'");
    ProgramRun run = run_program("obslog", o);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(read_file(dir.file("piped")), sheet::whole(frames, "890715"));
}

// A command that fails: one line on standard error, status 1, the listing whole.
class ObslogFailingPipe : public ObslogRun, public ::testing::WithParamInterface<const char*> {};

// The commands fail in different ways: one takes nothing, one stops after 100 bytes but itself
// ends with status 0, and one reads the whole sheet and fails at the very end.
TEST_P(ObslogFailingPipe, ReportsOnceAndEndsWithStatusOne) {
    std::vector<Frame> frames = day_frames(120);
    write_file(drive() + "/ip890715.dat", file_bytes(frames));
    ProgramOptions o = options("a:\n890715\ny\n");
    set_env(o, "PC98_PRINTER", std::string("pipe:") + GetParam());
    ProgramRun run = run_program("obslog", o);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(count_of(run.err, "\n"), 1) << run.err;
    EXPECT_NE(run.err.find("printer"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, dialogue + count_line(120, "a:ip890715.dat") +
                           listing(listing_rows(frames), count_lines(frames)) + print_question);
}

INSTANTIATE_TEST_SUITE_P(Commands, ObslogFailingPipe,
                         ::testing::Values("exit 3", "head -c 100 > /dev/null",
                                           "cat > /dev/null; exit 4"));

TEST_F(ObslogRun, DefaultSpoolFileIsNewAndNamedOnce) {
    std::vector<Frame> frames = day_frames(3);
    write_file(drive() + "/ip890715.dat", file_bytes(frames));
    // The names of this second and the next few are taken already.
    std::time_t now = std::time(nullptr);
    // Three names in a row are taken because the program may start a second or two after the clock
    // is read here. Whichever of them it would choose, it must find another and leave the older
    // file alone.
    std::vector<std::string> taken;
    for (int s = 0; s < 3; ++s) {
        std::time_t t = now + s;
        char name[64];
        std::strftime(name, sizeof name, "prn-%Y%m%d-%H%M%S.prn", std::localtime(&t));
        taken.push_back(name);
        write_file(dir.file(name), "older");
    }
    ProgramOptions o = options("a:\n890715\ny\n");
    unset_env(o, "PC98_PRINTER");
    ProgramRun run = run_program("obslog", o);
    EXPECT_EQ(run.status, 0) << run.err;
    for (const std::string& name : taken)
        EXPECT_EQ(read_file(dir.file(name)), "older");
    const std::string said = "obslog: printer output goes to ";
    // rfind with position 0 tests whether the text starts with the phrase. Both checks are ASSERTs
    // because the name is cut out of this line next, which makes sense just for a single line of
    // this form.
    ASSERT_EQ(run.err.rfind(said, 0), 0u) << run.err;
    ASSERT_EQ(count_of(run.err, "\n"), 1);
    // The last 1 taken off is the line feed. The name is relative to the run's working directory,
    // so dir.file finds it.
    std::string name = run.err.substr(said.size(), run.err.size() - said.size() - 1);
    EXPECT_EQ(name.rfind("prn-", 0), 0u);
    EXPECT_EQ(read_file(dir.file(name)), sheet::whole(frames, "890715"));
}

// pdfinfo's page count of a PDF, -1 when it cannot be had.
int pdf_pages(const std::string& path) {
    // The path stands in single quotes for the shell, so it must not hold a single quote itself.
    std::string command = "pdfinfo '" + path + "' 2>/dev/null";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    int pages = -1;
    char line[256];
    // sscanf leaves pages alone on lines that do not match, so the value survives the lines after
    // it, or stays -1 if no such line comes.
    while (std::fgets(line, sizeof line, pipe))
        std::sscanf(line, "Pages: %d", &pages);
    // The exit status also covers a missing pdfinfo: popen still succeeds then, as it is the shell
    // that fails to find the command.
    return pclose(pipe) == 0 ? pages : -1;
}

// The sheet is rendered by prnview beside obslog (both in build/bin): one page
// a form feed.
TEST_F(ObslogRun, RenderedDestinationWithItsRawStream) {
    std::vector<Frame> frames = day_frames(45);
    write_file(drive() + "/ip890715.dat", file_bytes(frames));
    ProgramOptions o = options("a:\n890715\ny\n");
    set_env(o, "PC98_PRINTER", "pdf:" + dir.file("sheet.pdf"));
    // Keeps the bytes sent to the printer beside the rendered sheet, so both can be checked from
    // one run.
    set_env(o, "PC98_PRINTER_RAW", dir.file("sheet.prn"));
    ProgramRun run = run_program("obslog", o);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, dialogue + count_line(45, "a:ip890715.dat") +
                           listing(listing_rows(frames), count_lines(frames)) + print_question);
    std::string raw = sheet::whole(frames, "890715");
    EXPECT_EQ(read_file(dir.file("sheet.prn")), raw);
    // With a form feed as the last byte, counting form feeds counts pages; anything after it would
    // be a further page that the count misses.
    ASSERT_EQ(raw.back(), '\f');
    ASSERT_EQ(read_file(dir.file("sheet.pdf")).rfind("%PDF-", 0), 0u);
    int pages = pdf_pages(dir.file("sheet.pdf"));
    // Comes after the checks of the raw stream and the PDF's first bytes, so these still count on
    // a machine without pdfinfo.
    if (pages < 0)
        GTEST_SKIP() << "pdfinfo is not at hand";
    EXPECT_EQ(pages, count_of(raw, "\f"));
}

// A copy of obslog with no prnview beside it or on PATH: the sheet cannot be
// made, which is said once with the places tried and ends the program with
// status 1; the raw stream is whole.
class ObslogWithoutRenderer : public ObslogRun,
                              public ::testing::WithParamInterface<const char*> {};

TEST_P(ObslogWithoutRenderer, IsAFailureReportedOnceAndTheRawStreamKept) {
    std::vector<Frame> frames = day_frames(3);
    write_file(drive() + "/ip890715.dat", file_bytes(frames));
    std::filesystem::create_directories(dir.file("lone"));
    // Copied away from build/bin because the program looks for prnview in its own directory, and
    // there it would find it.
    std::filesystem::copy_file(program_path("obslog"), dir.file("lone/obslog"));
    std::string out = dir.file(std::string("sheet.") + GetParam());
    ProgramOptions o = options("a:\n890715\ny\n");
    set_env(o, "PC98_PRINTER", std::string(GetParam()) + ":" + out);
    set_env(o, "PC98_PRINTER_RAW", dir.file("sheet.prn"));
    // Fixed so that a prnview on the tester's own PATH is not picked up. The test relies on there
    // being none in /usr/bin or /bin.
    set_env(o, "PATH", "/usr/bin:/bin");
    // run_program runs build/bin/NAME; the copy is reached from there.
    std::string copy =
        std::filesystem::relative(dir.file("lone/obslog"), program_path("")).string();
    ProgramRun run = run_program(copy, o);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, dialogue + count_line(3, "a:ip890715.dat") +
                           listing(listing_rows(frames), count_lines(frames)) + print_question);
    EXPECT_EQ(count_of(run.err, "\n"), 1) << run.err;
    EXPECT_NE(run.err.find("obslog: printer: "), std::string::npos) << run.err;
    // The places tried: beside the program, then each folder of PATH.
    std::string renderer = std::filesystem::canonical(dir.file("lone")).string() + "/prnview";
    EXPECT_NE(run.err.find("prnview was not found (tried " + renderer + ", "), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("/usr/bin/prnview"), std::string::npos) << run.err;
    EXPECT_EQ(read_file(dir.file("sheet.prn")), sheet::whole(frames, "890715"));
    // No output file may be left behind, not even an empty one.
    EXPECT_FALSE(file_exists(out));
}

INSTANTIATE_TEST_SUITE_P(Kinds, ObslogWithoutRenderer, ::testing::Values("pdf", "png"));

// Uses a live session because the file must go after the listing and before the answer, a moment
// that piped input cannot hit.
TEST_F(ObslogRun, FrameFileGoneBeforeTheSheetIsReported) {
    write_file(drive() + "/ip890715.dat", file_bytes(day_frames(3)));
    PtySession session("obslog", options(""));
    ASSERT_TRUE(session.wait_for(" )  : "));
    session.send("a:\n");
    ASSERT_TRUE(session.wait_for("( yymmdd ) ? : "));
    session.send("890715\n");
    ASSERT_TRUE(session.wait_for(print_question));
    // The question on the screen shows that the first reading is over. Removed any earlier, the
    // file could be missed by the listing instead.
    std::filesystem::remove(drive() + "/ip890715.dat");
    session.send("y\n");
    EXPECT_EQ(session.wait_exit(), 1);
    EXPECT_EQ(session.error_output(),
              "obslog: the frame file a:ip890715.dat cannot be opened again for the sheet: " +
                  std::string(std::strerror(ENOENT)) + "\n");
    // The file is opened again before anything is sent to the printer, so a failure here leaves no
    // spool file.
    EXPECT_FALSE(file_exists(printed()));
}

// The frame file changed between the count and the sheet: the dialogue
// waits at the print question, and the file is cut there.
struct ShrinkCase {
    const char* name;
    int left;          // whole frames left of the 45 counted
    std::size_t extra; // bytes of a record cut short after them
};

void PrintTo(const ShrinkCase& c, std::ostream* out) {
    *out << c.name;
}

class ObslogShrunkFile : public ObslogRun, public ::testing::WithParamInterface<ShrinkCase> {};

// The sheet stops where the file ends: no frame is printed that is not
// there, one line says how many were, status 1.
TEST_P(ObslogShrunkFile, StopsTheSheetWhereTheFileEnds) {
    const ShrinkCase& c = GetParam();
    std::vector<Frame> frames = day_frames(45);
    std::string bytes = file_bytes(frames);
    std::string frame_file = drive() + "/ip890715.dat";
    write_file(frame_file, bytes);
    PtySession session("obslog", options(""));
    ASSERT_TRUE(session.wait_for(" )  : "));
    session.send("a:\n");
    ASSERT_TRUE(session.wait_for("( yymmdd ) ? : "));
    session.send("890715\n");
    ASSERT_TRUE(session.wait_for(print_question));
    std::filesystem::resize_file(frame_file, 24 * c.left + c.extra);
    session.send("y\n");
    EXPECT_EQ(session.wait_exit(), 1);
    EXPECT_EQ(session.error_output(), "obslog: the frame file a:ip890715.dat (" + frame_file +
                                          ") has shrunk: it ends after " + std::to_string(c.left) +
                                          " frames of the 45 counted\n");
    // The whole sheet up to the first frame that is gone (and the empty row
    // that would open its group of five).
    std::string whole = sheet::whole(frames, "890715");
    std::size_t end = whole.find(sheet::frame_row(frames[c.left]));
    ASSERT_NE(end, std::string::npos);
    if (c.left % 5 == 0)
        end -= sheet::empty_row().size();
    EXPECT_EQ(read_file(printed()), whole.substr(0, end));
}

INSTANTIATE_TEST_SUITE_P(Cuts, ObslogShrunkFile,
                         ::testing::Values(ShrinkCase{"InARow", 42, 10},
                                           ShrinkCase{"AtAGroupOfFive", 35, 0},
                                           ShrinkCase{"AtAPage", 40, 23},
                                           ShrinkCase{"ToNothing", 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A file that grew since the count: the sheet holds the frames counted, as
// the listing's totals do, and nothing is said.
TEST_F(ObslogRun, AFileThatGrewIsPrintedAsCounted) {
    std::vector<Frame> frames = day_frames(45);
    std::string frame_file = drive() + "/ip890715.dat";
    write_file(frame_file, file_bytes(frames));
    PtySession session("obslog", options(""));
    ASSERT_TRUE(session.wait_for(" )  : "));
    session.send("a:\n");
    ASSERT_TRUE(session.wait_for("( yymmdd ) ? : "));
    session.send("890715\n");
    ASSERT_TRUE(session.wait_for(print_question));
    write_file(frame_file, file_bytes(day_frames(60)));
    session.send("y\n");
    EXPECT_EQ(session.wait_exit(), 0);
    EXPECT_EQ(session.error_output(), "");
    EXPECT_EQ(read_file(printed()), sheet::whole(frames, "890715"));
}

// A batch run writes the listing only when it is asked to show it (the
// option whole or abbreviated), with its answers; shown or not, the sheet and its totals are
// the same.
class ObslogBatchListing : public ObslogRun, public ::testing::WithParamInterface<const char*> {};

TEST_P(ObslogBatchListing, IsWrittenOnlyWhenShown) {
    std::vector<Frame> frames = day_frames(45);
    write_file(drive() + "/ip890715.dat", file_bytes(frames));
    ProgramOptions o = options("");
    o.args = {"--dir", "a:", "--date", "890715", "--print"};
    if (*GetParam())
        o.args.push_back(GetParam());
    ProgramRun run = run_program("obslog", o);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // Shown, each answer stands after its question as a terminal echoes it.
    EXPECT_EQ(run.out, *GetParam() ? ask_directory + "a:\n" + ask_date + "890715\n" +
                                         count_line(45, "a:ip890715.dat") +
                                         listing(listing_rows(frames), count_lines(frames)) +
                                         print_question + "y\n"
                                   : "");
    EXPECT_EQ(read_file(printed()), sheet::whole(frames, "890715"));
}

INSTANTIATE_TEST_SUITE_P(Options, ObslogBatchListing,
                         ::testing::Values("", "--verbose", "--verb", "--verbo"));

struct SettingCase {
    const char* name;
    const char* value;
};

class ObslogSettings : public ObslogRun, public ::testing::WithParamInterface<SettingCase> {};

// Status 2 sets a bad setting apart from a run that failed, which gives 1. The empty output shows
// that no question was asked, so the test needs no frame file.
TEST_P(ObslogSettings, MalformedSettingIsRefusedBeforeAnything) {
    ProgramOptions o = options("a:\n890715\ny\n");
    set_env(o, GetParam().name, GetParam().value);
    ProgramRun run = run_program("obslog", o);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(count_of(run.err, "\n"), 1) << run.err;
    EXPECT_NE(run.err.find(GetParam().name), std::string::npos) << run.err;
    if (std::string(GetParam().name) == "PC98_PRINTER") {
        EXPECT_NE(run.err.find("file:PATH, pipe:COMMAND, pdf:PATH, png:PATH"), std::string::npos);
    }
}

// The printer values are empty, without a known prefix, with nothing or just blanks after the
// prefix, or with the prefix in capitals. The drives are one with an empty value and one naming a
// directory that does not exist.
INSTANTIATE_TEST_SUITE_P(
    Values, ObslogSettings,
    ::testing::Values(SettingCase{"PC98_PRINTER", ""}, SettingCase{"PC98_PRINTER", "lpt1"},
                      SettingCase{"PC98_PRINTER", "file:"}, SettingCase{"PC98_PRINTER", "pipe:"},
                      SettingCase{"PC98_PRINTER", "pipe:   "},
                      SettingCase{"PC98_PRINTER", "FILE:x"}, SettingCase{"PC98_PRINTER", "pdf:"},
                      SettingCase{"PC98_PRINTER_RAW", ""}, SettingCase{"PC98_DRIVE_C", ""},
                      SettingCase{"PC98_DRIVE_Q", "/no/such/directory"}),
    [](const auto& info) {
        // The index is needed because seven cases share the name PC98_PRINTER and test names must
        // be unique; they become PC98_PRINTER_0, PC98_PRINTER_1 and so on.
        std::string n = std::string(info.param.name) + "_" + std::to_string(info.index);
        return n;
    });

// Runs on the sample directory itself with the default answer for the directory; "n" at the end
// keeps the run from printing.
TEST(ObslogSample, ListsTheBundledDay) {
    ProgramOptions o;
    o.env = {{"PC98_DRIVE_B", source_path("samples/b")}, {"PC98_CONSOLE", "sjis"}};
    o.input = "\n890715\nn\n";
    ProgramRun run = run_program("obslog", o);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(count_line(50, "b:\\ipd\\ip890715.dat")), std::string::npos);
    // One frame of the fifty is in none of the four lines.
    EXPECT_NE(run.out.find("total: 49\n"), std::string::npos) << run.out;
}

// Compares the bytes of a fresh file with the bundled one, so a change to make_frames must come
// with a newly made sample.
TEST(ObslogSample, IsTheGeneratorsOutput) {
    TempDir dir;
    ProgramOptions o;
    o.args = {dir.file("made.dat")};
    ProgramRun run = run_program("make_frames", o);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_file(dir.file("made.dat")),
              read_file(source_path("samples/b/IPD/IP890715.DAT")));
}

} // namespace
