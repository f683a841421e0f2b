// The DOS file stand-in: drives, path matching, text and binary reads.
#include "platform/files/dosfile.h"
#include "support/device_settings.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct DosFiles : ::testing::Test {
    TempDir dir;
    void SetUp() override {
        for (char d = 'A'; d <= 'Z'; ++d)
            unsetenv((std::string("PC98_DRIVE_") + d).c_str());
        std::filesystem::create_directories(dir.file("a"));
        std::filesystem::create_directories(dir.file("b"));
        setenv("PC98_DRIVE_A", dir.file("a").c_str(), 1);
        setenv("PC98_DRIVE_B", dir.file("b").c_str(), 1);
        SettingsOutcome drives = read_device_settings(files_device);
        ASSERT_TRUE(drives.ok) << drives.why;
    }
    std::string host(const char* dos_path) {
        char out[4096];
        if (!dos_host_path(dos_path, out, sizeof out))
            return "(unresolved)";
        return std::filesystem::relative(out, dir.path()).string();
    }
};

std::string read_all(DosFile* f, std::size_t chunk) {
    std::string out;
    std::string buffer(chunk, '\0');
    for (;;) {
        std::size_t n = dos_read(f, buffer.data(), chunk);
        out.append(buffer, 0, n);
        if (n < chunk)
            return out;
    }
}

std::string getc_all(DosFile* f) {
    std::string out;
    for (int c; (c = dos_getc(f)) >= 0;)
        out += static_cast<char>(c);
    return out;
}

TEST_F(DosFiles, ComponentsMatchWhateverTheirCase) {
    write_file(dir.file("a/MF890715.LST"), "x");
    write_file(dir.file("b/IPD/IP890715.DAT"), "x");
    EXPECT_EQ(host("a:mf890715.lst"), "a/MF890715.LST");
    EXPECT_EQ(host("B:\\ipd\\ip890715.dat"), "b/IPD/IP890715.DAT");
    EXPECT_EQ(host("b:/Ipd/Ip890715.Dat"), "b/IPD/IP890715.DAT");
    EXPECT_EQ(host("mf890715.lst"), "a/MF890715.LST"); // no drive: drive A
    // A last component that is nowhere is kept as written; a directory that
    // is nowhere cannot be resolved.
    EXPECT_EQ(host("a:\\New.Txt"), "a/New.Txt");
    EXPECT_EQ(host("a:\\none\\x"), "(unresolved)");
}

TEST_F(DosFiles, ExactNameFirstThenADirectoryWhereThePathGoesOn) {
    write_file(dir.file("a/data"), "lower");
    write_file(dir.file("a/DATA"), "upper");
    EXPECT_EQ(host("a:data"), "a/data");
    EXPECT_EQ(host("a:DATA"), "a/DATA");
    EXPECT_EQ(host("a:Data"), "a/DATA"); // no exact match: the smallest name
    write_file(dir.file("a/Day"), "file");
    write_file(dir.file("a/DAY/x"), "in the directory");
    EXPECT_EQ(host("a:\\day\\x"), "a/DAY/x");
}

TEST_F(DosFiles, DotDotStopsAtTheDrivesDirectory) {
    write_file(dir.file("x.dat"), "outside");
    write_file(dir.file("a/x.dat"), "inside");
    write_file(dir.file("a/sub/y.dat"), "y");
    EXPECT_EQ(host("a:\\..\\x.dat"), "a/x.dat");
    EXPECT_EQ(host("a:..\\..\\..\\x.dat"), "a/x.dat");
    EXPECT_EQ(host("a:\\sub\\..\\sub\\.\\y.dat"), "a/sub/y.dat");
    EXPECT_EQ(host("a:\\sub\\..\\..\\x.dat"), "a/x.dat");
    DosFile* f = dos_open("a:\\..\\..\\x.dat", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_all(f, 64), "inside");
    dos_close(f);
}

TEST_F(DosFiles, UnsetDriveIsTheCurrentDirectory) {
    char out[4096];
    ASSERT_TRUE(dos_host_path("c:\\x.dat", out, sizeof out));
    EXPECT_EQ(std::string(out), "./x.dat");
    EXPECT_FALSE(dos_host_path("c:\\x.dat", out, 4)); // too long for the buffer
}

TEST_F(DosFiles, OnlyReadingModesOpenAndNeverADirectory) {
    write_file(dir.file("a/f.txt"), "kept");
    for (const char* mode : {"w", "wb", "a", "r+", "rb+", "x"})
        EXPECT_EQ(dos_open("a:f.txt", mode), nullptr) << mode;
    EXPECT_EQ(read_file(dir.file("a/f.txt")), "kept");
    std::filesystem::create_directories(dir.file("a/sub"));
    EXPECT_EQ(dos_open("a:sub", "rb"), nullptr);
    EXPECT_EQ(dos_open("a:", "rb"), nullptr);
    EXPECT_EQ(dos_open("a:missing", "r"), nullptr);
}

// Text mode: raw bytes and what a read gives.
struct TextCase {
    std::string raw;
    std::string text;
};

class DosTextMode : public DosFiles, public ::testing::WithParamInterface<TextCase> {};

TEST_P(DosTextMode, DropsCrBeforeLfAndEndsAtCtrlZ) {
    const TextCase& c = GetParam();
    write_file(dir.file("a/t.txt"), c.raw);
    for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{100000}}) {
        DosFile* f = dos_open("a:t.txt", "r");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(read_all(f, chunk), c.text) << "chunk " << chunk;
        EXPECT_EQ(dos_file_length(f), static_cast<long>(c.raw.size()));
        dos_close(f);
    }
    DosFile* f = dos_open("a:t.txt", "rt");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(getc_all(f), c.text);
    EXPECT_EQ(dos_getc(f), -1);
    dos_close(f);
    // Binary mode passes every byte.
    f = dos_open("a:t.txt", "rb");
    EXPECT_EQ(read_all(f, 4096), c.raw);
    dos_close(f);
}

// The reader translates blocks of 16383 bytes: a CR that ends one block and
// the byte that starts the next must be taken together.
const std::size_t edge = 16383 - 1;
const std::string filler(edge, 'x');

INSTANTIATE_TEST_SUITE_P(
    Cases, DosTextMode,
    ::testing::Values(
        TextCase{"", ""}, TextCase{"a\r\nb\r\n", "a\nb\n"}, TextCase{"a\rb", "a\rb"},
        TextCase{"a\r\r\nb", "a\r\nb"}, TextCase{"a\n\rb\r", "a\n\rb\r"},
        TextCase{"ab\x1A"
                 "cd",
                 "ab"},
        TextCase{"a\r\x1A\r\n", "a\r"}, TextCase{"\x1A", ""}, TextCase{"\r\n\r\n\x1A", "\n\n"},
        TextCase{std::string("\0\xFF\r\n", 4), std::string("\0\xFF\n", 3)},
        TextCase{filler + "\r\ny", filler + "\ny"}, TextCase{filler + "\rz", filler + "\rz"},
        TextCase{filler + "\r", filler + "\r"}, TextCase{filler + "\r\x1A", filler + "\r"},
        TextCase{filler + "q\r\n" + filler +
                     "\x1A"
                     "rest",
                 filler + "q\n" + filler}));

TEST_F(DosFiles, BinaryReadsEveryByteInLargeReads) {
    std::string bytes;
    for (int i = 0; i < 100000; ++i)
        bytes += static_cast<char>((i * 7) & 0xFF);
    write_file(dir.file("a/big.bin"), bytes);
    DosFile* f = dos_open("a:BIG.BIN", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(dos_file_length(f), 100000);
    std::string head(10, '\0');
    EXPECT_EQ(dos_read(f, head.data(), 10), 10u);
    EXPECT_EQ(head + read_all(f, 50000), bytes);
    dos_close(f);
}

TEST_F(DosFiles, MalformedDriveIsRefusedAndNamed) {
    setenv("PC98_DRIVE_M", "", 1);
    SettingsOutcome drives = read_device_settings(files_device);
    EXPECT_FALSE(drives.ok);
    EXPECT_EQ(drives.failed, "PC98_DRIVE_M");
    write_file(dir.file("plain"), "");
    setenv("PC98_DRIVE_M", dir.file("plain").c_str(), 1);
    drives = read_device_settings(files_device);
    EXPECT_FALSE(drives.ok);
    EXPECT_NE(drives.why.find("not a directory"), std::string::npos) << drives.why;
    setenv("PC98_DRIVE_M", dir.file("missing").c_str(), 1);
    EXPECT_FALSE(read_device_settings(files_device).ok);
    unsetenv("PC98_DRIVE_M");
    EXPECT_TRUE(read_device_settings(files_device).ok);
}

} // namespace
