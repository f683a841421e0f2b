// The DOS file stand-in: drives, path matching, text and binary reads.
#include "platform/files/dosfile.h"
#include "support/device_settings.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

struct DosFiles : ::testing::Test {
    TempDir dir;
    // The test's own drive table: A and B in folders of its own, the others
    // unset (the current folder).
    Drives drives;
    void SetUp() override {
        std::filesystem::create_directories(dir.file("a"));
        std::filesystem::create_directories(dir.file("b"));
        std::string why;
        for (char d = 'A'; d <= 'Z'; ++d)
            ASSERT_TRUE(dos_set_drive(&drives, d, nullptr, why)) << why;
        ASSERT_TRUE(dos_set_drive(&drives, 'A', dir.file("a").c_str(), why)) << why;
        ASSERT_TRUE(dos_set_drive(&drives, 'B', dir.file("b").c_str(), why)) << why;
    }
    std::string host(const char* dos_path) {
        char out[4096];
        if (!dos_host_path(drives, dos_path, out, sizeof out))
            return "(unresolved)";
        return std::filesystem::relative(out, dir.path()).string();
    }
};

// Reads until a call gives less than it was asked for. "whole" in chunks of 3 comes as 3 and then
// 2 bytes; a length that is a multiple of the chunk takes one more read, which gives 0. The chunk
// must not be 0, since no read could then fall short and the loop would not end.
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
    // The result stays an int until it is tested, so that byte 0xFF, which comes as 255, is not
    // taken for the -1 at the end.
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
    // Two names that differ only in case need a host file system that tells them apart. "DATA" is
    // the smaller one because 'D' is 0x44 and 'd' is 0x64.
    write_file(dir.file("a/data"), "lower");
    write_file(dir.file("a/DATA"), "upper");
    EXPECT_EQ(host("a:data"), "a/data");
    EXPECT_EQ(host("a:DATA"), "a/DATA");
    EXPECT_EQ(host("a:Data"), "a/DATA"); // no exact match: the smallest name
    // Both names match "day", but only the directory can hold the "x" that follows.
    write_file(dir.file("a/Day"), "file");
    write_file(dir.file("a/DAY/x"), "in the directory");
    EXPECT_EQ(host("a:\\day\\x"), "a/DAY/x");
}

// A stray file with the exact name of a directory on the way does not hide
// the directory that differs from it in case; it is still the file where the
// path ends there, and where no such directory exists.
TEST_F(DosFiles, ExactNameThatIsNoDirectoryGivesWayWhereThePathGoesOn) {
    write_file(dir.file("b/cc/ipd"), "stray");
    write_file(dir.file("b/cc/IPD/ip890715.dat"), "frames");
    EXPECT_EQ(host("b:\\cc\\ipd\\ip890715.dat"), "b/cc/IPD/ip890715.dat");
    EXPECT_EQ(host("b:\\cc\\ipd"), "b/cc/ipd");
    DosFile* f = dos_open(&drives, "b:\\cc\\ipd\\ip890715.dat", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_all(f, 64), "frames");
    dos_close(f);
    write_file(dir.file("b/dd/ipd"), "stray");
    EXPECT_EQ(host("b:\\dd\\ipd\\x"), "b/dd/ipd/x");
}

TEST_F(DosFiles, DotDotStopsAtTheDrivesDirectory) {
    write_file(dir.file("x.dat"), "outside");
    write_file(dir.file("a/x.dat"), "inside");
    write_file(dir.file("a/sub/y.dat"), "y");
    EXPECT_EQ(host("a:\\..\\x.dat"), "a/x.dat");
    EXPECT_EQ(host("a:..\\..\\..\\x.dat"), "a/x.dat");
    EXPECT_EQ(host("a:\\sub\\..\\sub\\.\\y.dat"), "a/sub/y.dat");
    EXPECT_EQ(host("a:\\sub\\..\\..\\x.dat"), "a/x.dat");
    DosFile* f = dos_open(&drives, "a:\\..\\..\\x.dat", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_all(f, 64), "inside");
    dos_close(f);
}

TEST_F(DosFiles, UnsetDriveIsTheCurrentDirectory) {
    char out[4096];
    ASSERT_TRUE(dos_host_path(drives, "c:\\x.dat", out, sizeof out));
    EXPECT_EQ(std::string(out), "./x.dat");
    EXPECT_FALSE(dos_host_path(drives, "c:\\x.dat", out, 4)); // too long for the buffer
}

TEST_F(DosFiles, OnlyReadingModesOpenAndNeverADirectory) {
    write_file(dir.file("a/f.txt"), "kept");
    for (const char* mode : {"w", "wb", "a", "r+", "rb+", "x"})
        EXPECT_EQ(dos_open(&drives, "a:f.txt", mode), nullptr) << mode;
    EXPECT_EQ(read_file(dir.file("a/f.txt")), "kept");
    std::filesystem::create_directories(dir.file("a/sub"));
    EXPECT_EQ(dos_open(&drives, "a:sub", "rb"), nullptr);
    EXPECT_EQ(dos_open(&drives, "a:", "rb"), nullptr);
    EXPECT_EQ(dos_open(&drives, "a:missing", "r"), nullptr);
}

// Text mode: raw bytes and what a read gives.
struct TextCase {
    std::string raw;
    std::string text;
};

// DosFiles already is a ::testing::Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class DosTextMode : public DosFiles, public ::testing::WithParamInterface<TextCase> {};

TEST_P(DosTextMode, DropsCrBeforeLfAndEndsAtCtrlZ) {
    const TextCase& c = GetParam();
    write_file(dir.file("a/t.txt"), c.raw);
    for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{100000}}) {
        DosFile* f = dos_open(&drives, "a:t.txt", "r");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(read_all(f, chunk), c.text) << "chunk " << chunk;
        EXPECT_EQ(dos_file_length(f), static_cast<long>(c.raw.size()));
        dos_close(f);
    }
    DosFile* f = dos_open(&drives, "a:t.txt", "rt");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(getc_all(f), c.text);
    EXPECT_EQ(dos_getc(f), -1);
    dos_close(f);
    // Binary mode passes every byte.
    f = dos_open(&drives, "a:t.txt", "rb");
    EXPECT_EQ(read_all(f, 4096), c.raw);
    dos_close(f);
}

// The reader translates blocks of 16383 bytes: a CR that ends one block and
// the byte that starts the next must be taken together.
const std::size_t edge = 16383 - 1;
// These 16382 bytes leave one place in the first block. In filler + "\r\ny" the CR takes it and
// the LF opens the next block; in the case with "q" the q takes it, and CR and LF start the next
// block together.
const std::string filler(edge, 'x');

// Only the CR directly before an LF goes, so "a\r\r\nb" keeps its first one, and a CR before
// Ctrl-Z stays too. The literal "ab\x1A" is split from "cd" because c and d are hex digits and
// would be read into the escape. The case that starts with a zero byte gives its length, as it
// would otherwise be an empty string.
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
    DosFile* f = dos_open(&drives, "a:BIG.BIN", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(dos_file_length(f), 100000);
    std::string head(10, '\0');
    EXPECT_EQ(dos_read(f, head.data(), 10), 10u);
    EXPECT_EQ(head + read_all(f, 50000), bytes);
    dos_close(f);
}

// In the cases, kind is set and error is 0 when something other than a file stands at the path;
// otherwise error is an errno value and kind is null.
struct OpenFailure {
    const char* name;
    const char* path;
    const char* mode;
    int error;
    const char* kind;
    std::string text;
};

// googletest calls this to show a parameter by its name, in place of the bytes of the struct.
void PrintTo(const OpenFailure& c, std::ostream* out) {
    *out << c.name;
}

class DosOpenFailures : public DosFiles, public ::testing::WithParamInterface<OpenFailure> {};

// What stands at the path, when it is not a regular file, is said without
// being waited on (a FIFO has no writer here) or read (a device).
TEST_P(DosOpenFailures, SayWhy) {
    const OpenFailure& c = GetParam();
    ASSERT_EQ(mkfifo(dir.file("a/pipe").c_str(), 0600), 0);
    std::filesystem::create_directories(dir.file("a/folder"));
    std::filesystem::create_symlink("/dev/null", dir.file("a/null"));
    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::string socket_path = dir.file("a/socket");
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    write_file(dir.file("a/file"), "x");

    EXPECT_EQ(dos_open(&drives, c.path, c.mode), nullptr);
    DosOpenError why = dos_open_error(drives);
    EXPECT_EQ(why.error, c.error);
    EXPECT_STREQ(why.kind, c.kind);
    EXPECT_EQ(dos_open_error_text(drives), c.text);
    close(s);
    // A file that opens after them is read as usual.
    DosFile* f = dos_open(&drives, "a:FILE", "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(getc_all(f), "x");
    dos_close(f);
}

// The link to /dev/null is reported as the device it leads to, not as a link. "a:file\\x" goes on
// past a regular file and so gives ENOTDIR, where an absent directory gives ENOENT. The names may
// hold only letters, digits and underscores, since they become part of the test names.
INSTANTIATE_TEST_SUITE_P(
    Cases, DosOpenFailures,
    ::testing::Values(
        OpenFailure{"fifo", "a:PIPE", "r", 0, "a FIFO", "it is a FIFO, not a file"},
        OpenFailure{"directory", "a:folder", "rb", 0, "a directory",
                    "it is a directory, not a file"},
        OpenFailure{"device_through_a_link", "a:null", "rb", 0, "a character device",
                    "it is a character device, not a file"},
        OpenFailure{"socket", "a:socket", "rb", 0, "a socket", "it is a socket, not a file"},
        OpenFailure{"missing", "a:none", "rb", ENOENT, nullptr, std::strerror(ENOENT)},
        OpenFailure{"missing_directory_on_the_way", "a:\\none\\file", "rb", ENOENT, nullptr,
                    std::strerror(ENOENT)},
        OpenFailure{"under_a_file", "a:file\\x", "rb", ENOTDIR, nullptr, std::strerror(ENOTDIR)},
        OpenFailure{"writing_mode", "a:file", "w", EINVAL, nullptr, std::strerror(EINVAL)}),
    [](const auto& info) { return std::string(info.param.name); });

// A read that fails (here one of the process's memory at address 0, which
// the host refuses with EIO) ends the reads, and dos_error tells it from the
// end of the file.
TEST_F(DosFiles, ReadErrorStopsTheReadsAndIsKept) {
    std::string why;
    ASSERT_TRUE(dos_set_drive(&drives, 'C', "/proc/self", why)) << why;
    for (const char* mode : {"r", "rb"}) {
        DosFile* f = dos_open(&drives, "c:mem", mode);
        ASSERT_NE(f, nullptr) << dos_open_error_text(drives);
        char buffer[64];
        EXPECT_EQ(dos_read(f, buffer, sizeof buffer), 0u) << mode;
        EXPECT_EQ(dos_getc(f), -1) << mode;
        EXPECT_EQ(dos_error(f), EIO) << mode;
        dos_close(f);
    }
    write_file(dir.file("a/file"), "whole");
    DosFile* f = dos_open(&drives, "a:file", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_all(f, 3), "whole");
    EXPECT_EQ(dos_error(f), 0);
    dos_close(f);
}

// Through the settings, as a program's start reads them (into the machine's
// drive table), from an environment of the test's own.
TEST_F(DosFiles, MalformedDriveIsRefusedAndNamed) {
    auto read_with = [](const char* value) {
        SettingSource source;
        if (value)
            source.set("PC98_DRIVE_M", value);
        return read_device_settings(files_device, source);
    };
    SettingsOutcome read = read_with("");
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.failed, "PC98_DRIVE_M");
    write_file(dir.file("plain"), "");
    read = read_with(dir.file("plain").c_str());
    EXPECT_FALSE(read.ok);
    EXPECT_NE(read.why.find("not a directory"), std::string::npos) << read.why;
    EXPECT_FALSE(read_with(dir.file("missing").c_str()).ok);
    EXPECT_TRUE(read_with(nullptr).ok);
}

} // namespace
