// The printer device: order of bytes, readiness of a pipe, failures reported
// once, pages made by the virtual printer beside this test (in build/bin).
#include "platform/printer/printer.h"
#include "support/device_settings.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

struct Printer : ::testing::Test {
    TempDir dir;
    ::Printer printer; // the test's own
    void configure(const char* value) {
        std::string why;
        ASSERT_TRUE(printer_choose(&printer, value, why)) << why;
    }
    void configure(const std::string& value) { configure(value.c_str()); }
};

int lines(const std::string& text) {
    int n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

TEST_F(Printer, WritesAndPortBytesKeepTheirOrder) {
    configure("file:" + dir.file("out.prn"));
    std::string expected;
    std::string big(3000, 'B');
    for (int round = 0; round < 3; ++round) {
        printer_write(&printer, "ab", 2);
        printer_put_byte(&printer, 'c');
        printer_write(&printer, big.data(), big.size());
        for (int i = 0; i < 700; ++i)
            printer_put_byte(&printer, static_cast<std::uint8_t>(i));
        expected += "abc" + big;
        for (int i = 0; i < 700; ++i)
            expected += static_cast<char>(static_cast<std::uint8_t>(i));
    }
    EXPECT_TRUE(printer_ready(&printer, 0));
    EXPECT_TRUE(printer_finish(&printer));
    EXPECT_EQ(read_file(dir.file("out.prn")), expected);
}

TEST_F(Printer, NothingWrittenMakesNoSpoolFile) {
    auto here = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    configure(nullptr);
    EXPECT_TRUE(printer_finish(&printer));
    std::filesystem::current_path(here);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(Printer, PipeThatStopsReadingIsSoonNotReady) {
    configure("pipe:sleep 0.5");
    testing::internal::CaptureStderr();
    int taken = 0;
    while (taken < 100000 && printer_ready(&printer, 0)) {
        printer_put_byte(&printer, 'x');
        ++taken;
    }
    EXPECT_GT(taken, 0);
    EXPECT_LT(taken, 20000);
    EXPECT_FALSE(printer_ready(&printer, 20));
    // The command ends without reading: what it did not take is a failure.
    EXPECT_FALSE(printer_finish(&printer));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lines(err), 1) << err;
}

TEST_F(Printer, PipeCommandGetsEveryByte) {
    configure("pipe:cat > '" + dir.file("got") + "'");
    std::string bytes;
    for (int i = 0; i < 50000; ++i)
        bytes += static_cast<char>(i * 31);
    printer_write(&printer, bytes.data(), 20000);
    for (int i = 20000; i < 50000; ++i) {
        ASSERT_TRUE(printer_ready(&printer, 5000));
        printer_put_byte(&printer, static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(i)]));
    }
    EXPECT_TRUE(printer_finish(&printer));
    EXPECT_EQ(read_file(dir.file("got")), bytes);
}

TEST_F(Printer, FailureIsReportedOnceAndLaterBytesAreDropped) {
    configure("pipe:exit 3");
    testing::internal::CaptureStderr();
    std::string page(5000, 'p');
    for (int i = 0; i < 20; ++i)
        printer_write(&printer, page.data(), page.size());
    EXPECT_TRUE(printer_failed(&printer));
    // A failed destination takes and drops bytes rather than hold the port.
    EXPECT_TRUE(printer_ready(&printer, 0));
    EXPECT_FALSE(printer_finish(&printer));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lines(err), 1) << err;
    EXPECT_NE(err.find("exit 3"), std::string::npos) << err;
}

TEST_F(Printer, CommandStatusOtherThanZeroIsAFailure) {
    configure("pipe:cat > /dev/null; exit 5");
    testing::internal::CaptureStderr();
    printer_write(&printer, "abc", 3);
    EXPECT_FALSE(printer_finish(&printer));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("status 5"), std::string::npos) << err;
}

// A failure's line carries the command whole, however long.
TEST_F(Printer, FailureOfALongCommandIsSaidWhole) {
    std::string command = "exit 3 # " + std::string(2000, 'c');
    configure("pipe:" + command);
    testing::internal::CaptureStderr();
    printer_put_byte(&printer, 'x');
    EXPECT_FALSE(printer_finish(&printer));
    std::string err = testing::internal::GetCapturedStderr();
    // It may have ended before or after it took the byte.
    EXPECT_NE(err.find("printer: the command '" + command + "' "), std::string::npos)
        << err.size() << " bytes: " << err.substr(0, 80);
    EXPECT_NE(err.find("ended with status 3"), std::string::npos) << err.substr(0, 80);
    EXPECT_EQ(lines(err), 1) << err.substr(0, 80);
}

// A path that cannot be written is refused with the setting; one that
// stops being writable after the start fails at the first byte.
TEST_F(Printer, FileThatCannotBeOpenedIsAFailure) {
    configure("file:" + dir.file("out.prn"));
    std::filesystem::create_directory(dir.file("out.prn")); // a directory now
    testing::internal::CaptureStderr();
    printer_write(&printer, "abc", 3);
    printer_put_byte(&printer, 'd');
    EXPECT_FALSE(printer_finish(&printer));
    EXPECT_EQ(lines(testing::internal::GetCapturedStderr()), 1);
}

// pdfinfo's report on a PDF, empty when it cannot be had.
std::string pdf_info(const std::string& path) {
    std::string command = "pdfinfo '" + path + "' 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return {};
    std::string info;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe))
        info += buffer;
    return pclose(pipe) == 0 ? info : std::string();
}

// Through the settings, as a program's start reads them into the machine's
// printer.
TEST_F(Printer, RawStreamBesideARenderedDestination) {
    SettingSource source = host_settings();
    source.set("PC98_PRINTER", "png:" + dir.file("page-%d.png"));
    source.set("PC98_PRINTER_RAW", dir.file("raw.prn"));
    SettingsOutcome printer = read_device_settings(printer_device, source);
    ASSERT_TRUE(printer.ok) << printer.why;
    prn_write("\x86\xA2\r\n", 4);
    prn_put_byte('\f');
    EXPECT_TRUE(prn_finish());
    EXPECT_EQ(read_file(dir.file("raw.prn")), "\x86\xA2\r\n\f");
    EXPECT_EQ(read_file(dir.file("page-1.png")).substr(1, 3), "PNG");
    EXPECT_FALSE(file_exists(dir.file("page-2.png")));
}

// The kind comes from the setting, not from the file's name.
TEST_F(Printer, PdfDestinationMakesAPageAForm) {
    configure("pdf:" + dir.file("sheet"));
    for (char c : std::string("one\ftwo\fthree\f"))
        printer_put_byte(&printer, static_cast<std::uint8_t>(c));
    EXPECT_TRUE(printer_finish(&printer));
    ASSERT_EQ(read_file(dir.file("sheet")).rfind("%PDF-", 0), 0u);
    std::string info = pdf_info(dir.file("sheet"));
    if (info.empty())
        GTEST_SKIP() << "pdfinfo is not at hand";
    EXPECT_NE(info.find("Pages:           3\n"), std::string::npos) << info;
    // Titled with the program that printed them (this test's own name).
    EXPECT_NE(info.find("Title:           "), std::string::npos) << info;
    EXPECT_NE(info.find(" printer output\n"), std::string::npos) << info;
}

// The path goes to the virtual printer as one argument, never to a shell.
TEST_F(Printer, RenderedPathIsNoCommand) {
    auto here = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    configure("pdf:'$(touch ran)`touch ran`;touch ran'.pdf");
    printer_write(&printer, "A", 1);
    EXPECT_TRUE(printer_finish(&printer));
    std::filesystem::current_path(here);
    EXPECT_TRUE(file_exists(dir.file("'$(touch ran)`touch ran`;touch ran'.pdf")));
    EXPECT_FALSE(file_exists(dir.file("ran")));
}

// What the virtual printer says passes through; the device adds one line.
TEST_F(Printer, VirtualPrinterThatFailsIsAFailureReportedOnce) {
    std::filesystem::create_directories(dir.file("no/such/dir"));
    configure("pdf:" + dir.file("no/such/dir/sheet.pdf"));
    std::filesystem::remove_all(dir.file("no")); // gone before the pages are made
    testing::internal::CaptureStderr();
    printer_write(&printer, "A\f", 2);
    EXPECT_FALSE(printer_failed(&printer));
    EXPECT_FALSE(printer_finish(&printer));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lines(err), 2) << err;
    EXPECT_NE(err.find("prnview: cannot write"), std::string::npos) << err;
    EXPECT_NE(err.find("printer: cannot make the PDF pages " + dir.file("no/such/dir/sheet.pdf") +
                       ": the virtual printer "),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("ended with status 1\n"), std::string::npos) << err;
    EXPECT_TRUE(printer_failed(&printer));
}

// ---- the programs sharing a printer, and what is refused at start ----

// The sample day's settings for flareplot and obslog; PC98_PRINTER and the
// rest added by each test.
ProgramOptions sample_day(const TempDir& dir) {
    ProgramOptions o;
    o.env = {{"PC98_DRIVE_A", source_path("samples/a")},
             {"PC98_DRIVE_B", source_path("samples/b")},
             {"PC98_SCREEN", "none"},
             {"PC98_SCREENSHOT", dir.file("graph-%d.png")},
             {"PC98_CONSOLE", "sjis"}};
    o.directory = dir.path();
    o.timeout_ms = 30000;
    return o;
}

const std::vector<std::string> sheet_printed = {"--date", "890715", "--print"};
// flareplot's dialogue up to the run-again question after a hard copy, and
// "もう一度" of that question in Shift-JIS.
const std::string hard_copy_answers = "07/15/89\n09:30:00\n12:30:00\n180\n1NY";
const std::string again_question = "\x82\xE0\x82\xA4\x88\xEA\x93x";

int wait_status(int pid) {
    int raw = 0;
    if (waitpid(pid, &raw, 0) != pid)
        return -1;
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

class SharedPrinterFile : public ::testing::TestWithParam<bool> {};

// flareplot prints its hard copy and waits at a question, the tail of its
// stream still held; obslog prints its sheet to the same file meanwhile.
// Each job stands whole, the first one first: in file:, or in a shared
// PC98_PRINTER_RAW (which neither run cuts short) beside pdf:.
TEST_P(SharedPrinterFile, KeepsEachJobWholeOneAfterTheOther) {
    bool raw = GetParam();
    TempDir dir;
    auto printing = [&](ProgramOptions o, const std::string& name) {
        if (raw) {
            o.env.emplace_back("PC98_PRINTER", "pdf:" + dir.file(name + ".pdf"));
            o.env.emplace_back("PC98_PRINTER_RAW", dir.file("shared.prn"));
        } else {
            o.env.emplace_back("PC98_PRINTER", "file:" + dir.file("shared.prn"));
        }
        return o;
    };
    // Each job alone.
    ProgramOptions copy_alone = printing(sample_day(dir), "copy");
    copy_alone.input = hard_copy_answers + "N";
    ASSERT_EQ(run_program("flareplot", copy_alone).status, 0);
    std::string copy = read_file(dir.file("shared.prn"));
    std::filesystem::remove(dir.file("shared.prn"));
    ProgramOptions sheet_alone = printing(sample_day(dir), "sheet");
    sheet_alone.args = sheet_printed;
    ASSERT_EQ(run_program("obslog", sheet_alone).status, 0);
    std::string sheet = read_file(dir.file("shared.prn"));
    std::filesystem::remove(dir.file("shared.prn"));
    ASSERT_GT(copy.size(), 1000u);
    ASSERT_GT(sheet.size(), 1000u);

    // Together.
    PtySession first("flareplot", printing(sample_day(dir), "copy"));
    first.send(hard_copy_answers);
    ASSERT_TRUE(first.wait_for(again_question)) << first.output();
    int second = start_program("obslog", sheet_alone);
    ASSERT_GT(second, 0);
    usleep(200000); // not needed for the outcome: gives the second run its chance to cut in
    first.send("N");
    EXPECT_EQ(first.wait_exit(), 0) << first.error_output();
    EXPECT_EQ(wait_status(second), 0);
    std::string both = read_file(dir.file("shared.prn"));
    EXPECT_EQ(both.size(), copy.size() + sheet.size());
    EXPECT_TRUE(both == copy + sheet) << "the two jobs are not whole, one after the other";
}

INSTANTIATE_TEST_SUITE_P(Files, SharedPrinterFile, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "raw_stream" : "file"; });

struct StartCase {
    const char* name;
    const char* setting; // the one refused
    std::string printer; // PC98_PRINTER (DIR is the test's folder); empty: unset
    std::string raw;     // PC98_PRINTER_RAW; empty: unset
    bool read_only;      // run in a folder that cannot be written (DIR in why: the reason)
    std::string why;     // after "obslog: SETTING: "
};

void PrintTo(const StartCase& c, std::ostream* out) {
    *out << c.name;
}

std::string with_dir(std::string text, const std::string& dir) {
    for (std::size_t at; (at = text.find("DIR")) != std::string::npos;)
        text.replace(at, 3, dir);
    return text;
}

const std::string long_name = std::string(244, 'n') + ".pdf"; // 248 bytes

class PrinterRefusedAtStart : public ::testing::TestWithParam<StartCase> {};

// Refused before the first question with one line, status 2, nothing made:
// a FIFO that no one reads (never waited on), two outputs in one file, a
// default spool file in a folder that cannot be written, a page file whose
// temporary name would be too long.
TEST_P(PrinterRefusedAtStart, BeforeTheFirstQuestion) {
    const StartCase& c = GetParam();
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0) << std::strerror(errno);
    std::filesystem::create_directory(dir.file("work"));
    ProgramOptions o = sample_day(dir);
    o.directory = dir.file("work");
    o.input = "\n890715\ny\n";
    if (!c.printer.empty())
        o.env.emplace_back("PC98_PRINTER", with_dir(c.printer, dir.path()));
    if (!c.raw.empty())
        o.env.emplace_back("PC98_PRINTER_RAW", with_dir(c.raw, dir.path()));
    std::string why = with_dir(c.why, dir.path());
    if (c.read_only) {
        // A folder that no one may write in, root included.
        o.directory = "/proc/self";
        if (access("/proc/self", W_OK | X_OK) == 0)
            GTEST_SKIP() << "/proc/self can be written here";
        why = with_dir(c.why, std::strerror(errno));
    }
    ProgramRun run = run_program("obslog", o);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, std::string("obslog: ") + c.setting + ": " + why + "\n");
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("work")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrinterRefusedAtStart,
    ::testing::Values(
        StartCase{"fifo_without_reader", "PC98_PRINTER", "file:DIR/fifo", "", false,
                  "cannot write file:DIR/fifo: DIR/fifo is a FIFO that no one reads"},
        StartCase{"raw_fifo_without_reader", "PC98_PRINTER_RAW", "pdf:DIR/sheet.pdf", "DIR/fifo",
                  false, "cannot write DIR/fifo: DIR/fifo is a FIFO that no one reads"},
        StartCase{"raw_stream_in_the_pdf", "PC98_PRINTER_RAW", "pdf:DIR/same.pdf",
                  "DIR/work/../same.pdf", false,
                  "cannot write DIR/work/../same.pdf: it is the file of PC98_PRINTER's pages too"},
        StartCase{"raw_stream_in_the_first_png", "PC98_PRINTER_RAW", "png:DIR/page-%d.png",
                  "DIR/page-1.png", false,
                  "cannot write DIR/page-1.png: it is the file of PC98_PRINTER's pages too"},
        StartCase{"default_spool_file_in_a_read_only_folder", "PC98_PRINTER", "", "", true,
                  "unset, so printer output goes to a new prn-YYYYMMDD-HHMMSS.prn here, but the "
                  "folder . cannot be written: DIR; accepted: file:PATH, "
                  "pipe:COMMAND, pdf:PATH, png:PATH, cups:QUEUE (cups: for the default queue), "
                  "or unset for a spool file prn-YYYYMMDD-HHMMSS.prn"},
        StartCase{"pdf_name_too_long_for_its_temporary", "PC98_PRINTER", "pdf:DIR/" + long_name, "",
                  false,
                  "cannot write pdf:DIR/" + long_name + ": the name " + long_name.substr(0, 16) +
                      "... has 248 bytes; a page file's name may have at most 247"}),
    [](const auto& info) { return std::string(info.param.name); });

// A FIFO with a reader takes the stream as a file does.
TEST(PrinterFifo, WithAReaderGetsTheWholeSheet) {
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    int reader = ::open(dir.file("fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ProgramOptions o = sample_day(dir);
    o.args = sheet_printed;
    o.env.emplace_back("PC98_PRINTER", "file:" + dir.file("fifo"));
    std::atomic<bool> ended{false};
    ProgramRun run;
    std::thread program([&] {
        run = run_program("obslog", o);
        ended = true;
    });
    std::string got;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(reader, buffer, sizeof buffer);
        if (n > 0) {
            got.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 && ended) {
            break;
        } else {
            pollfd p = {reader, POLLIN, 0};
            poll(&p, 1, 10);
        }
    }
    program.join();
    ::close(reader);
    EXPECT_EQ(run.status, 0) << run.err;
    ProgramOptions alone = sample_day(dir);
    alone.args = sheet_printed;
    alone.env.emplace_back("PC98_PRINTER", "file:" + dir.file("sheet.prn"));
    ASSERT_EQ(run_program("obslog", alone).status, 0);
    EXPECT_TRUE(got == read_file(dir.file("sheet.prn"))) << got.size() << " bytes";
}

} // namespace
