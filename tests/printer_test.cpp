// The printer device: order of bytes, readiness of a pipe, failures reported
// once, pages made by the virtual printer beside this test (in build/bin).
#include "platform/printer/printer.h"
#include "support/device_settings.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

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

} // namespace
