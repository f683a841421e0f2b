// The host helpers that the stand-ins and the virtual printer share: numbered
// file names and outputs written whole or not at all.
#include "platform/util/name_pattern.h"
#include "platform/util/output_file.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Checks the name pattern functions over a table, and the OutputFile calls on regular files, a
// symbolic link, a device and FIFOs. The calls go output_open, output_write, then output_commit to
// put the bytes at their path or output_discard to give them up. A regular file is built under
// another name until the commit, so the tests count the folder's entries to catch a leftover; a
// device or FIFO is written in place.
struct PatternCase {
    const char* pattern;
    bool valid;
    bool numbered;
    const char* name_of_12;
};

class NamePattern : public ::testing::TestWithParam<PatternCase> {};

TEST_P(NamePattern, ExpandsNumberAndPercent) {
    const PatternCase& c = GetParam();
    // The three functions are called for invalid patterns too: "bad%s" must not count as numbered
    // and must come back unchanged.
    EXPECT_EQ(name_pattern_valid(c.pattern), c.valid);
    EXPECT_EQ(name_pattern_numbered(c.pattern), c.numbered);
    EXPECT_EQ(name_pattern_expand(c.pattern, 12), c.name_of_12);
}

// Read from left to right, "%%%d" is "%%" giving "%" and then "%d" giving "12"; in "%%d.png" the
// pair uses up both signs, so the d is plain text.
INSTANTIATE_TEST_SUITE_P(Cases, NamePattern,
                         ::testing::Values(PatternCase{"graph-%d.png", true, true, "graph-12.png"},
                                           PatternCase{"plain.png", true, false, "plain.png"},
                                           PatternCase{"%d-%d", true, true, "12-12"},
                                           PatternCase{"100%%.png", true, false, "100%.png"},
                                           PatternCase{"%%d.png", true, false, "%d.png"},
                                           PatternCase{"%%%d", true, true, "%12"},
                                           PatternCase{"", false, false, ""},
                                           PatternCase{"bad%s", false, false, "bad%s"},
                                           PatternCase{"end%", false, false, "end%"}));

std::string mode_of(const std::string& path) {
    struct stat st;
    // lstat looks at the link itself; stat would follow it and report the target's mode.
    if (lstat(path.c_str(), &st) != 0)
        return "missing";
    char text[16];
    // The mask drops the file type bits, so 0100640 gives "640".
    std::snprintf(text, sizeof text, "%o", st.st_mode & 07777);
    return S_ISLNK(st.st_mode) ? std::string("link") : text;
}

// Nothing but the wanted names in the folder: no temporary left behind.
std::size_t entries(const std::string& folder) {
    // directory_iterator leaves out only "." and "..", so a temporary with a leading dot counts
    // too.
    std::size_t n = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(folder))
        ++n;
    return n;
}

TEST(OutputFile, NewFileAppearsOnlyWhenComplete) {
    TempDir dir;
    std::string path = dir.file("out.pdf"), error;
    OutputFile out;
    ASSERT_TRUE(output_open(out, path, error)) << error;
    ASSERT_TRUE(output_write(out, "half", 4, error)) << error;
    EXPECT_FALSE(file_exists(path)) << "visible before it is complete";
    ASSERT_TRUE(output_commit(out, error)) << error;
    EXPECT_EQ(read_file(path), "half");
    EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(OutputFile, DiscardKeepsWhatStoodThere) {
    TempDir dir;
    std::string path = dir.file("out.pdf"), error;
    write_file(path, "the old pages");
    // chmod is not subject to the umask, so the mode to be kept is exactly this one.
    chmod(path.c_str(), 0640);
    OutputFile out;
    ASSERT_TRUE(output_open(out, path, error)) << error;
    ASSERT_TRUE(output_write(out, "new", 3, error));
    output_discard(out);
    EXPECT_EQ(read_file(path), "the old pages");
    EXPECT_EQ(entries(dir.path()), 1u);

    // The same OutputFile again: a discard has to leave it fit for another open.
    ASSERT_TRUE(output_open(out, path, error)) << error;
    ASSERT_TRUE(output_write(out, "new", 3, error));
    ASSERT_TRUE(output_commit(out, error)) << error;
    EXPECT_EQ(read_file(path), "new");
    EXPECT_EQ(mode_of(path), "640") << "a replaced file keeps its permission bits";
}

TEST(OutputFile, LinkStaysAndItsFileIsReplaced) {
    TempDir dir;
    std::string target = dir.file("pages.pdf"), link = dir.file("latest.pdf"), error;
    write_file(target, "old");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    OutputFile out;
    ASSERT_TRUE(output_open(out, link, error)) << error;
    ASSERT_TRUE(output_write(out, "new", 3, error));
    ASSERT_TRUE(output_commit(out, error)) << error;
    // A rename onto the link's own path would put a regular file there and leave the target old.
    EXPECT_EQ(mode_of(link), "link");
    EXPECT_EQ(read_file(target), "new");
}

TEST(OutputFile, DeviceIsWrittenDirectlyAndNeverRemoved) {
    std::string error;
    OutputFile out;
    ASSERT_TRUE(output_open(out, "/dev/full", error)) << error;
    // An empty temporary marks output that goes straight to the path, so a discard has nothing to
    // remove.
    EXPECT_TRUE(out.temporary.empty());
    // The device takes the open but refuses the bytes, so the error has to come from the write and
    // not wait for the commit.
    EXPECT_FALSE(output_write(out, "x", 1, error));
    EXPECT_NE(error.find("/dev/full"), std::string::npos) << error;
    output_discard(out);
    struct stat st;
    ASSERT_EQ(stat("/dev/full", &st), 0) << "the device node is gone";
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST(OutputFile, FifoIsWrittenDirectly) {
    TempDir dir;
    std::string fifo = dir.file("pipe"), error, got;
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The reader is there before the output is opened.
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // O_NONBLOCK lets the reader open before there is a writer; a blocking open would wait for the
    // output_open below, in this same thread, and never return.
    ASSERT_GE(reader, 0);
    OutputFile out;
    ASSERT_TRUE(output_open(out, fifo, error)) << error;
    EXPECT_EQ(fcntl(out.fd, F_GETFL) & O_NONBLOCK, 0) << "the writes would not wait";
    ASSERT_TRUE(output_write(out, "bytes", 5, error));
    ASSERT_TRUE(output_commit(out, error)) << error;
    char buffer[16];
    // Five bytes fit in the pipe, so the write above does not wait for this read. The loop ends on
    // 0 once the writing end is closed, or on -1 if it is open and the pipe is empty.
    for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) > 0;)
        got.append(buffer, static_cast<std::size_t>(n));
    close(reader);
    EXPECT_EQ(got, "bytes");
    EXPECT_EQ(entries(dir.path()), 1u);
}

// A FIFO that nobody reads is refused at once, not waited on for ever.
TEST(OutputFile, FifoWithoutReaderIsRefusedAtOnce) {
    TempDir dir;
    std::string fifo = dir.file("pipe"), error;
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    OutputFile out;
    EXPECT_FALSE(output_open(out, fifo, error));
    EXPECT_EQ(error, "cannot open " + fifo + ": it is a FIFO that no process reads");
    EXPECT_EQ(out.fd, -1);
    struct stat st;
    ASSERT_EQ(stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(OutputFile, RefusesWhatCannotBeWritten) {
    TempDir dir;
    std::string error;
    OutputFile out;
    EXPECT_FALSE(output_open(out, dir.path(), error));
    EXPECT_NE(error.find("directory"), std::string::npos) << error;
    EXPECT_FALSE(output_open(out, dir.file("no/such/folder.pdf"), error));
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

} // namespace
