/*
 * Runs filersignal as a process on files that stand for real-mode memory and judges it by its exit
 * status, its output and the bytes left in the image. The path under test starts at the vector at
 * 0xB8, which gives segment and offset of an entry; the five bytes before that entry must read
 * [KV]3, and then bit 0x40 at offset 0x05CB and bit 0x80 at 0x05CF of the same segment are set.
 * Status 0 means set, 36 no filer, 1 an image that could not be used, 2 refused settings or
 * arguments. make_memory builds the images, so a test makes one before it signals. The RealMemory
 * tests at the end call the memory access functions directly, inside the test's own process.
 */
#include "platform/realmem/realmem.h"
#include "support/device_settings.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// The sum is not cut to 20 bits: FFF0:05CB gives 0xFFF00 + 0x05CB = 0x1004CB, above the first
// mebibyte. Nor is an offset wrapped at 0xFFFF, so callers pass one that already lies inside the
// segment.
constexpr std::uint32_t linear(std::uint32_t segment, std::uint32_t offset) {
    return segment * 16 + offset;
}

// CR LF, the Shift-JIS text, CR LF: the bytes that the message is made of.
const std::string MESSAGE_SJIS =
    "\r\n"
    "\x83\x6f\x81\x5b\x83\x57\x83\x87\x83\x93\x82\x50\x81\x44\x82\x50\x82\x54"
    "\x88\xc8\x8d\x7e\x82\xcc"
    "Korvane\x87\x55"
    "\x82\xcd\x8b\x4e\x93\xae\x82\xb5\x82\xc4\x82\xa2\x82\xdc\x82\xb9\x82\xf1"
    "\r\n";
// The same message for a console set to utf-8. Only the line ends and the ASCII letters have the
// same bytes in both constants, so a run with the wrong encoding cannot match.
const std::string MESSAGE_UTF8 =
    "\r\n"
    "\xe3\x83\x90\xe3\x83\xbc\xe3\x82\xb8\xe3\x83\xa7\xe3\x83\xb3" // バージョン
    "\xef\xbc\x91\xef\xbc\x8e\xef\xbc\x91\xef\xbc\x95"             // １．１５
    "\xe4\xbb\xa5\xe9\x99\x8d\xe3\x81\xae"                         // 以降の
    "Korvane\xe2\x85\xa1"                                          // KorvaneⅡ
    "\xe3\x81\xaf\xe8\xb5\xb7\xe5\x8b\x95\xe3\x81\x97\xe3\x81\xa6" // は起動して
    "\xe3\x81\x84\xe3\x81\xbe\xe3\x81\x9b\xe3\x82\x93"             // いません
    "\r\n";

// Without env the list stays empty: make_memory and show_flags get the image as an argument, while
// filersignal learns of it through PC98_MEMORY.
ProgramOptions with(std::vector<std::string> args,
                    std::vector<std::pair<std::string, std::string>> env = {}) {
    ProgramOptions options;
    options.args = std::move(args);
    options.env = std::move(env);
    return options;
}

// Holds one image path that make and signal both read when called, so a test can point image
// elsewhere between steps.
class FilerSignal : public ::testing::Test {
  protected:
    TempDir dir;
    // Declared after dir because its initializer calls dir.file: members are built in the order of
    // their declaration.
    std::string image = dir.file("memory");

    // The image path goes last, after the options. A failed ASSERT in here returns from make only;
    // the test that called it goes on.
    void make(std::vector<std::string> args) {
        args.push_back(image);
        ProgramRun made = run_program("make_memory", with(args));
        ASSERT_EQ(made.status, 0) << made.err;
    }
    // Leaves the status unchecked, as callers expect 0, 1 or 36 from it.
    ProgramRun signal(const std::string& console = "sjis") {
        return run_program("filersignal",
                           with({}, {{"PC98_MEMORY", image}, {"PC98_CONSOLE", console}}));
    }
    // The caller passes the image as it was before the run. Comparing with == inside EXPECT_TRUE
    // keeps a failure from printing a whole mebibyte of bytes.
    void expect_not_resident(const std::string& before) {
        ProgramRun run = signal();
        EXPECT_EQ(run.status, 36);
        EXPECT_EQ(run.out, MESSAGE_SJIS);
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(read_file(image) == before) << "a byte of the memory changed";
    }
};

// One image and what must become of its flags. The values after are a | 0x40 and b | 0x80: 0x05
// becomes 0x45 and 0x7F becomes 0xFF, while 0xFF stays as it is.
struct FlagCase {
    const char* name;
    // The entry that the vector points to. The signature is found from the offset, the flags from
    // the segment alone.
    std::uint16_t segment, offset;
    std::uint8_t a, b; // starting values at 0x05CB and 0x05CF
    std::uint8_t a_after, b_after;
};

// GoogleTest finds this by the argument's type and prints the case by its name instead of dumping
// its bytes.
void PrintTo(const FlagCase& c, std::ostream* out) {
    *out << c.name;
}

// Every case gets a fixture object of its own, so no case sees an image that another one changed.
class FlagBytes : public FilerSignal, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(FlagBytes, SetsBothBitsAndNothingElse) {
    const FlagCase& c = GetParam();
    make({"--segment", std::to_string(c.segment), "--offset", std::to_string(c.offset), "--flags",
          std::to_string(c.a) + "," + std::to_string(c.b), "--fill", "pattern"});
    std::string before = read_file(image);
    // Checks the premise first: make_memory and linear agree on where the flag is. The cast
    // matters where char is signed, since 0xFF would otherwise compare as -1 and not as 255.
    ASSERT_EQ(static_cast<std::uint8_t>(before[linear(c.segment, 0x05CB)]), c.a);

    ProgramRun run = signal();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");

    // A copy of the old image with just the two flag bytes replaced, so that one comparison covers
    // the signature, the vector and all the rest as well.
    std::string expected = before;
    expected[linear(c.segment, 0x05CB)] = static_cast<char>(c.a_after);
    expected[linear(c.segment, 0x05CF)] = static_cast<char>(c.b_after);
    std::string after = read_file(image);
    EXPECT_EQ(after.size(), before.size());
    EXPECT_TRUE(after == expected) << "bytes other than the two flag bits changed";
    // Said again for the two flags because the comparison above reports only true or false; these
    // show the value that was found.
    EXPECT_EQ(static_cast<std::uint8_t>(after[linear(c.segment, 0x05CB)]), c.a_after);
    EXPECT_EQ(static_cast<std::uint8_t>(after[linear(c.segment, 0x05CF)]), c.b_after);
}

// With entry 0x0100 the signature starts at 0x0100 - 5 = 0x00FB. In the case far above the flags,
// the entry is at linear 0x17000 but the first flag is at 0x8000 + 0x05CB = 0x85CB. The names
// become part of the test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, FlagBytes,
    ::testing::Values(FlagCase{"clear", 0x1F00, 0x0100, 0x00, 0x00, 0x40, 0x80},
                      FlagCase{"other_bits_kept", 0x1F00, 0x0100, 0x05, 0x7F, 0x45, 0xFF},
                      FlagCase{"already_set", 0x1F00, 0x0100, 0xFF, 0xFF, 0xFF, 0xFF},
                      FlagCase{"all_but_flags", 0x1F00, 0x0100, 0xBF, 0x7F, 0xFF, 0xFF},
                      // The signature at 0xFFFD..0x0001 of the same segment.
                      FlagCase{"entry_at_0002", 0x2345, 0x0002, 0x05, 0x7F, 0x45, 0xFF},
                      // The signature ends at 0xFFFF.
                      FlagCase{"entry_at_0000", 0x2345, 0x0000, 0x00, 0x00, 0x40, 0x80},
                      // Flags relative to the segment, not to the entry.
                      FlagCase{"entry_far_above_flags", 0x0800, 0xF000, 0x01, 0x02, 0x41, 0x82},
                      FlagCase{"segment_zero", 0x0000, 0x0200, 0x00, 0x00, 0x40, 0x80},
                      FlagCase{"above_one_mebibyte", 0xFFF0, 0x0100, 0x00, 0x00, 0x40, 0x80}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FilerSignal, MakeMemoryPutsTheFilerWhereTheMachineHasIt) {
    // The layout is checked here independently of filersignal, so that both
    // cannot share one mistake about addresses.
    make({"--segment", "0x2345", "--offset", "0x0002", "--flags", "0x05,0x7F"});
    std::string m = read_file(image);
    ASSERT_EQ(m.size(), 0x100000u);
    // The vector is two little-endian words, offset first: 0x0002 is 02 00 and 0x2345 is 45 23.
    // The length 4 is given because the text has a zero byte in it, where a plain C string would
    // end.
    EXPECT_EQ(m.substr(0xB8, 4), std::string("\x02\x00\x45\x23", 4));
    std::uint32_t base = 0x23450;
    // Entry 0x0002 minus 5 wraps to 0xFFFD, so three bytes are at linear 0x3344D to 0x3344F and
    // the last two are back at the segment's start, 0x23450.
    EXPECT_EQ(m.substr(base + 0xFFFD, 3), "[KV");
    EXPECT_EQ(m.substr(base, 2), "]3");
    EXPECT_EQ(m[base + 0x05CB], '\x05');
    EXPECT_EQ(m[base + 0x05CF], '\x7F');
}

// A new image is put in place of the old one, never written into it: a
// program that has the old one mapped keeps every byte of it, and the new
// file keeps the old one's permission bits.
TEST_F(FilerSignal, MakeMemoryReplacesTheFileWhole) {
    make({"--flags", "0x05,0x7F"});
    ASSERT_EQ(chmod(image.c_str(), 0640), 0);
    struct stat old_file;
    ASSERT_EQ(stat(image.c_str(), &old_file), 0);
    int fd = open(image.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // The mapping keeps the old file alive after close, and after its name has gone to another
    // file.
    void* mapped = mmap(nullptr, 0x100000, PROT_READ, MAP_SHARED, fd, 0);
    close(fd);
    ASSERT_NE(mapped, MAP_FAILED);
    const auto* old_bytes = static_cast<const std::uint8_t*>(mapped);

    // Smaller than the first image, so a rewrite in place would also have to cut the mapped file
    // short. The flags still fit: linear 0x1F5CB is below 0x20000.
    make({"--flags", "0x11,0x22", "--size", "0x20000"});
    struct stat new_file;
    ASSERT_EQ(stat(image.c_str(), &new_file), 0);
    // The numbers can be compared because the mapping still holds the old inode, which therefore
    // cannot be given to the new file.
    EXPECT_NE(new_file.st_ino, old_file.st_ino) << "the old file was rewritten";
    EXPECT_EQ(new_file.st_mode & 07777, 0640u);
    EXPECT_EQ(new_file.st_size, 0x20000);
    std::string m = read_file(image);
    EXPECT_EQ(m[linear(0x1F00, 0x05CB)], '\x11');
    // The old mapping still holds the old image, its end included.
    EXPECT_EQ(old_bytes[linear(0x1F00, 0x05CB)], 0x05);
    EXPECT_EQ(old_bytes[linear(0x1F00, 0x05CF)], 0x7F);
    // The last byte of the first image. Had the old file been cut to 0x20000, this read would end
    // in SIGBUS.
    EXPECT_EQ(old_bytes[0xFFFFF], 0x00);
    munmap(mapped, 0x100000);
    // Counts the entries of the test's directory; the image must be the only one.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1)
        << "a temporary was left beside the image";
}

// Setting a bit that is set changes nothing. If the bits were toggled instead, the second run
// would bring back 0x05 and 0x7F.
TEST_F(FilerSignal, RunningTwiceLeavesTheStateOfOneRun) {
    make({"--flags", "0x05,0x7F", "--fill", "pattern"});
    ASSERT_EQ(signal().status, 0);
    std::string once = read_file(image);
    ProgramRun second = signal();
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.out, "");
    EXPECT_TRUE(read_file(image) == once);
    EXPECT_EQ(once[linear(0x1F00, 0x05CB)], '\x45');
    EXPECT_EQ(once[linear(0x1F00, 0x05CF)], '\xFF');
}

TEST_F(FilerSignal, NoSignatureMeansNoFiler) {
    make({"--signature", "no", "--fill", "pattern"});
    expect_not_resident(read_file(image));
}

// Four of the five bytes are right, at 0x00FB to 0x00FE, and the one at 0x00FF is not: a check
// that stopped after the bracket would take this for the filer. The two ASSERTs make sure that the
// image really is such a near miss.
TEST_F(FilerSignal, WrongFifthByteMeansNoFiler) {
    make({"--signature", "near", "--fill", "pattern"});
    std::string before = read_file(image);
    ASSERT_EQ(before.substr(linear(0x1F00, 0x00FB), 4), "[KV]");
    ASSERT_NE(before[linear(0x1F00, 0x00FF)], '3');
    expect_not_resident(before);
}

TEST_F(FilerSignal, EachSignatureByteCounts) {
    for (int i = 0; i < 5; ++i) {
        // A new image each time round, so that exactly one signature byte is wrong in each run.
        make({"--fill", "pattern"});
        std::string m = read_file(image);
        // Flipping one bit always gives a different byte. For the K it gives k, so a comparison
        // that ignores case would be caught too.
        m[linear(0x1F00, 0x00FB + i)] ^= 0x20;
        write_file(image, m);
        // The expectations fail inside a helper that all five rounds share; the trace says which
        // byte it was.
        SCOPED_TRACE("byte " + std::to_string(i));
        expect_not_resident(m);
    }
}

TEST_F(FilerSignal, SignatureOutsideTheSegmentDoesNotCount) {
    // Entry 0x0002 of segment 0x2345: the signature belongs at 0xFFFD..0x0001
    // of that segment; the same bytes just below linear 0x23450 do not count.
    make({"--segment", "0x2345", "--offset", "0x0002", "--signature", "no"});
    std::string m = read_file(image);
    std::uint32_t base = 0x23450;
    // Puts [KV at 0x2344D, where subtracting from the linear address would look. The segment's own
    // offset 0xFFFD is at 0x3344D, 64 KiB higher, and holds no signature. The last two bytes are
    // in their right place, so these three decide.
    m.replace(base - 3, 3, "[KV");
    m.replace(base, 2, "]3");
    write_file(image, m);
    expect_not_resident(m);
}

// No file counts as no filer, with the message and status 36, and the run must not create one. A
// missing directory on the way is treated alike.
TEST_F(FilerSignal, MissingImageMeansNoFiler) {
    image = dir.file("no-such-memory");
    ProgramRun run = signal();
    EXPECT_EQ(run.status, 36);
    EXPECT_EQ(run.out, MESSAGE_SJIS);
    EXPECT_FALSE(file_exists(image));
    image = dir.file("no-such-directory/memory");
    EXPECT_EQ(signal().status, 36);
}

// The size is the file's length, so the last byte that exists is at size - 1.
struct ShortCase {
    const char* name;
    std::uint16_t offset;
    std::uint32_t size;
};

void PrintTo(const ShortCase& c, std::ostream* out) {
    *out << c.name;
}

class ShortImage : public FilerSignal, public ::testing::WithParamInterface<ShortCase> {};

TEST_P(ShortImage, MeansNoFilerAndChangesNothing) {
    const ShortCase& c = GetParam();
    make({"--segment", "0x2000", "--offset", std::to_string(c.offset), "--size",
          std::to_string(c.size), "--fill", "pattern"});
    std::string before = read_file(image);
    // Shows that make_memory did cut the image at this size, even in the middle of the vector or
    // the signature.
    ASSERT_EQ(before.size(), c.size);
    expect_not_resident(before);
}

// Each size ends just short of something needed. The vector takes 0xB8 to 0xBB, so 0xBA leaves its
// offset but not its segment, and 0xBC leaves it whole with nothing behind it. The size
// linear(0x2000, 0x00FF) is 0x200FF: the last byte present is the signature's fourth.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShortImage,
    ::testing::Values(ShortCase{"empty", 0x0100, 0}, ShortCase{"half_vector", 0x0100, 0xBA},
                      ShortCase{"vector_only", 0x0100, 0xBC},
                      ShortCase{"before_signature_end", 0x0100, linear(0x2000, 0x00FF)},
                      ShortCase{"before_first_flag", 0x0100, linear(0x2000, 0x05CB)},
                      // The first flag byte is there, the second is not:
                      // neither may change.
                      ShortCase{"before_second_flag", 0x0100, linear(0x2000, 0x05CF)},
                      // The flags are there, the wrapped signature's start is not.
                      ShortCase{"before_wrapped_signature", 0x0002, linear(0x2000, 0xFFFF)}),
    [](const auto& info) { return std::string(info.param.name); });

// The filer is there, so the run gets as far as needing to write: that is an error with status 1
// and one line on stderr, not the message for a missing filer.
TEST_F(FilerSignal, ReadOnlyImageIsRefusedWithoutChange) {
    make({"--flags", "0x05,0x7F", "--fill", "pattern"});
    std::string before = read_file(image);
    ASSERT_EQ(chmod(image.c_str(), 0444), 0);
    ProgramRun run = signal();
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("read-only"), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_TRUE(read_file(image) == before);
}

// The missing filer is reported ahead of the file's permissions: nothing would be written, so the
// answer is 36 and not 1.
TEST_F(FilerSignal, ReadOnlyImageWithoutFilerGivesTheMessage) {
    make({"--signature", "near"});
    ASSERT_EQ(chmod(image.c_str(), 0444), 0);
    expect_not_resident(read_file(image));
}

// Something stands at the path but cannot serve as memory. Unlike a missing file, this gives
// status 1 and an error that names the path.
TEST_F(FilerSignal, UnreadableImageIsAnError) {
    image = dir.path(); // a directory
    ProgramRun run = signal();
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(dir.path()), std::string::npos) << run.err;
}

TEST_F(FilerSignal, MessageInBothConsoleEncodings) {
    make({"--signature", "no"});
    ProgramRun sjis = signal("sjis");
    EXPECT_EQ(sjis.status, 36);
    EXPECT_EQ(sjis.out, MESSAGE_SJIS);
    ProgramRun utf8 = signal("utf-8");
    EXPECT_EQ(utf8.status, 36);
    EXPECT_EQ(utf8.out, MESSAGE_UTF8);
    EXPECT_EQ(utf8.err, "");
}

// A setting that is present but empty is refused with status 2, like a bad argument; it is not
// taken for a missing image, which would give 36.
TEST_F(FilerSignal, EmptyMemorySettingIsRefused) {
    ProgramRun run = run_program("filersignal", with({}, {{"PC98_MEMORY", ""}}));
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("PC98_MEMORY"), std::string::npos);
}

TEST_F(FilerSignal, HelpVersionAndBadArguments) {
    make({});
    std::string before = read_file(image);
    auto run = [&](std::vector<std::string> args) {
        return run_program("filersignal", with(args, {{"PC98_MEMORY", image}}));
    };
    ProgramRun help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* part : {"PC98_MEMORY", "PC98_CONSOLE", "36", "Exit status"})
        EXPECT_NE(help.out.find(part), std::string::npos) << part;
    ProgramRun version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "filersignal " STATION_VERSION "\n"
                           "Copyright (C) 2026 The station programs authors.\n"
                           "License MIT: <https://opensource.org/licenses/MIT>.\n"
                           "This is free software: you are free to change and redistribute it.\n"
                           "There is NO WARRANTY, to the extent permitted by law.\n");
    // In the last pair the unknown option comes before --help and wins: arguments are judged in
    // order.
    const std::pair<std::vector<std::string>, std::string> refused[] = {
        {{"-x"}, "invalid option -- 'x'"},
        {{"now"}, "extra operand 'now'"},
        {{"--bogus", "--help"}, "unrecognized option '--bogus'"}};
    for (const auto& [args, line] : refused) {
        ProgramRun bad = run(args);
        EXPECT_EQ(bad.status, 2);
        EXPECT_EQ(bad.out, "");
        EXPECT_EQ(bad.err,
                  "filersignal: " + line + "\nTry 'filersignal --help' for more information.\n");
    }
    EXPECT_TRUE(read_file(image) == before) << "an argument run touched the memory";
}

// The flags are read back after the run: 0x05 | 0x40 is 0x45 and 0x7F | 0x80 is 0xFF. Entry 0x0002
// makes show_flags wrap the signature's offset in the same way as filersignal.
TEST_F(FilerSignal, ShowFlagsReadsTheFilerLikeFilersignal) {
    make({"--segment", "0x2345", "--offset", "0x0002", "--flags", "0x05,0x7F"});
    ASSERT_EQ(signal().status, 0);
    ProgramRun shown = run_program("show_flags", with({image}));
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(shown.out, "vector 2Eh      2345:0002\n"
                         "signature       5B 4B 56 5D 33 [KV]3: filer resident\n"
                         "flag 2345:05CB  0x45  bit 0x40 set\n"
                         "flag 2345:05CF  0xFF  bit 0x80 set\n");
}

// A process keeping the filer resident writes other bits of the two flag
// bytes while filersignal runs; an update that is not one atomic
// read-modify-write would write back a stale byte and lose the other's bits.
TEST_F(FilerSignal, ConcurrentWriterLosesNoBit) {
    make({});
    int fd = open(image.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    void* mapped = mmap(nullptr, 0x100000, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    ASSERT_NE(mapped, MAP_FAILED);
    auto* memory = static_cast<std::uint8_t*>(mapped);
    // From here to the join, the test reaches the two bytes only through these references: mixing
    // in plain accesses while the writer runs would be a data race.
    std::atomic_ref<std::uint8_t> a(memory[linear(0x1F00, 0x05CB)]);
    std::atomic_ref<std::uint8_t> b(memory[linear(0x1F00, 0x05CF)]);

    std::atomic<bool> stop{false};
    // Plain variables, since only the writer changes them and they are read after it has been
    // joined. They start at 0, so the other bits of both flag bytes must be 0 in the new image
    // too.
    std::uint8_t a_others = 0, b_others = 0; // what the writer's bits must be
    std::thread writer([&] {
        // A fixed seed gives the same sequence of flips each time; only its timing against
        // filersignal varies.
        std::minstd_rand random(12345);
        while (!stop.load(std::memory_order_relaxed)) {
            // The mask leaves out the bit that filersignal sets, so the two sides never change the
            // same bit. An example of a loss: filersignal reads 0x00, the writer flips in 0x05,
            // filersignal stores 0x40, and the 0x05 is gone while a_others still has it.
            auto flip_a = static_cast<std::uint8_t>(random() & ~0x40u);
            auto flip_b = static_cast<std::uint8_t>(random() & ~0x80u);
            a.fetch_xor(flip_a);
            b.fetch_xor(flip_b);
            a_others ^= flip_a;
            b_others ^= flip_b;
        }
    });
    bool all_set = true;
    for (int run = 0; run < 40 && all_set; ++run) {
        // Cleared before each run so that the run has to set them again, and cleared atomically so
        // that the writer's flips in the same byte survive.
        a.fetch_and(static_cast<std::uint8_t>(~0x40u));
        b.fetch_and(static_cast<std::uint8_t>(~0x80u));
        ProgramRun signalled = signal();
        // EXPECT and not ASSERT: returning from here would destroy a thread that has not been
        // joined, which ends the whole process.
        EXPECT_EQ(signalled.status, 0) << signalled.err;
        all_set = (a.load() & 0x40) && (b.load() & 0x80);
    }
    stop = true;
    // Must come before the others are read and before the mapping goes, as the writer uses both
    // until it ends.
    writer.join();
    EXPECT_TRUE(all_set) << "a flag bit was lost";
    EXPECT_EQ(a.load() & ~0x40, a_others) << "the writer's bits at 0x05CB were lost";
    EXPECT_EQ(b.load() & ~0x80, b_others) << "the writer's bits at 0x05CF were lost";
    munmap(mapped, 0x100000);
}

// A sparse image on a file system without room: the pages of the flag bytes
// cannot be had when filersignal touches them. An error and status 1, the
// bits not set, instead of an end by SIGBUS.
TEST_F(FilerSignal, SparseImageOnAFullFileSystemIsAnError) {
    std::string mount_point = dir.file("small");
    ASSERT_EQ(mkdir(mount_point.c_str(), 0700), 0);
    // Mounting needs privileges that the test may not have; it is then skipped. The return comes
    // before the guard below exists, so nothing is unmounted that was never mounted.
    if (mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no tmpfs of our own here: " << std::strerror(errno);
    // Unmounts on every way out of the test, a failed ASSERT included, and before the fixture's
    // directory is destroyed. MNT_DETACH lets it work even while something still uses the mount.
    struct Unmount {
        std::string path;
        ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    } unmount{mount_point};
    image = mount_point + "/memory";
    // The vector and the signature written, everything else a hole: the
    // entry 1F00:2000 puts the signature two pages above the flag bytes.
    int fd = open(image.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    // Gives the file its length without any room behind it: the holes read as zeros and need a
    // page only once they are written.
    ASSERT_EQ(ftruncate(fd, 0x100000), 0);
    // Little-endian words again: offset 0x2000, segment 0x1F00.
    const std::uint8_t vector[4] = {0x00, 0x20, 0x00, 0x1F};
    ASSERT_EQ(pwrite(fd, vector, 4, 0xB8), 4);
    // 0x2000 - 5 is 0x1FFB, at linear 0x20FFB. The flags are at 0x1F5CB, in another 4 KiB page,
    // which therefore stays a hole; with entry 0x0100 the signature would share their page and
    // give it room.
    ASSERT_EQ(pwrite(fd, "[KV]3", 5, linear(0x1F00, 0x1FFB)), 5);
    close(fd);
    // Then the rest of the file system taken.
    std::string filler = mount_point + "/filler";
    fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'x');
    // Runs until a write fails for lack of room, which is the state wanted here. The file stays
    // after its close and keeps the room taken.
    while (write(fd, block.data(), block.size()) > 0) {
    }
    close(fd);

    ProgramRun run = signal();
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "filersignal: " + image +
                           ": the real-mode memory lost bytes while in use: the file was cut "
                           "short, or its file system has no room for them\n");
    // The length is unchanged and the flag bytes still read as zero: the failed run left no
    // half-made update.
    std::string after = read_file(image);
    ASSERT_EQ(after.size(), 0x100000u);
    EXPECT_EQ(after[linear(0x1F00, 0x05CB)], '\0');
    EXPECT_EQ(after[linear(0x1F00, 0x05CF)], '\0');
}

// The file cut short by another process between the reads that find the
// filer and the write: the write fails, it is said once, every later access
// fails too, and SIGBUS has the handler it had before.
TEST(RealMemory, FileCutShortUnderTheMappingFailsTheAccess) {
    TempDir dir;
    std::string path = dir.file("m");
    std::string m(0x100000, '\0');
    m[0xB8] = 'v';
    write_file(path, m);
    struct sigaction before = {};
    ASSERT_EQ(sigaction(SIGBUS, nullptr, &before), 0);
    RealMemory memory;
    realmem_set_path(&memory, path.c_str());
    std::uint8_t byte = 0;
    ASSERT_TRUE(real_read_byte(&memory, 0x0000, 0x00B8, &byte));
    EXPECT_EQ(byte, 'v');
    ASSERT_TRUE(real_byte_writable(&memory, 0x1F00, 0x05CB));
    // Keeps the first 0x1000 bytes, with the one at 0xB8, and drops the flag at 0x1F5CB that was
    // reported writable a moment ago. Touching it through the mapping now raises SIGBUS.
    ASSERT_EQ(truncate(path.c_str(), 0x1000), 0);

    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(real_or_byte(&memory, 0x1F00, 0x05CB, 0x40));
    EXPECT_TRUE(real_memory_failed(&memory));
    // The byte at 0xB8 is still in the file, yet the read must fail: one lost byte makes the whole
    // memory fail until it is closed.
    EXPECT_FALSE(real_read_byte(&memory, 0x0000, 0x00B8, &byte)) << "a later access succeeded";
    EXPECT_FALSE(real_byte_writable(&memory, 0x0000, 0x00B8));
    std::string said = ::testing::internal::GetCapturedStderr();
    // Several calls failed, but only one line may be printed.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find(path + ": the real-mode memory lost bytes while in use"), std::string::npos)
        << said;
    struct sigaction after = {};
    ASSERT_EQ(sigaction(SIGBUS, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, before.sa_handler) << "the handler of SIGBUS was not put back";
    // The failed write must not have made the file longer again.
    EXPECT_EQ(read_file(path), m.substr(0, 0x1000));
    realmem_close(&memory);

    // Opened afresh, the short file holds its bytes again and no others.
    ASSERT_TRUE(real_read_byte(&memory, 0x0000, 0x00B8, &byte));
    // Linear 0x1F5CB is past the end of the file as opened. Such a byte is simply not there: the
    // read says no, but the memory does not count as failed.
    EXPECT_FALSE(real_read_byte(&memory, 0x1F00, 0x05CB, &byte));
    EXPECT_FALSE(real_memory_failed(&memory));
    realmem_close(&memory);
}

// The stand-in itself: offsets wrap inside their segment; a byte past the
// end of the file does not exist and cannot be written.
TEST(RealMemory, OffsetsWrapAndShortImagesHoldNoByte) {
    TempDir dir;
    // The last byte is at 0x1000F, which is 0001:FFFF, so the address after it is outside the
    // file.
    std::string m(0x10010, '\0');
    m[0x0000F] = 'a'; // 0000:000F
    m[0x1000F] = 'b'; // 0001:FFFF
    m[0x00010] = 'c'; // 0001:0000, the byte after 0001:FFFF when offsets wrap
    write_file(dir.file("m"), m);
    RealMemory memory; // the test's own
    realmem_set_path(&memory, dir.file("m").c_str());
    std::uint8_t byte = 0;
    ASSERT_TRUE(real_read_byte(&memory, 0x0001, 0xFFFF, &byte));
    EXPECT_EQ(byte, 'b');
    // The cast turns 0x10000 into offset 0, linear 0x00010. Without wrapping it would be 0x10010,
    // just past the end, and the read would fail.
    ASSERT_TRUE(real_read_byte(&memory, 0x0001, static_cast<std::uint16_t>(0xFFFF + 1), &byte));
    EXPECT_EQ(byte, 'c');
    // 0x20 + 0xFFFF is 0x1001F, past the end, so neither the read nor the write finds a byte.
    EXPECT_FALSE(real_read_byte(&memory, 0x0002, 0xFFFF, &byte));
    EXPECT_FALSE(real_or_byte(&memory, 0x0002, 0xFFFF, 0x01));
    EXPECT_TRUE(real_memory_writable(&memory));
    EXPECT_TRUE(real_or_byte(&memory, 0x0000, 0x000F, 0x80));
    realmem_close(&memory);
    // Read from the file after the close: the changed byte has reached it, 0x61 | 0x80 = 0xE1.
    EXPECT_EQ(read_file(dir.file("m"))[0x0F], static_cast<char>('a' | 0x80));
    EXPECT_FALSE(real_memory_failed(&memory));
    realmem_close(&memory);
}

} // namespace
