// The console stand-in through console_probe: the line buffer shared by word
// and line reads, single keys taken from the stream beyond it, answers cut to
// their buffers, end of input, output encodings, the command line, and the
// terminal's state around a key read.
#include "support/run_program.h"

#include <cctype>
#include <chrono>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// Runs console_probe with piped input and collects its output, errors and status. The caller's
// settings go in ahead of the sjis default; the tests that pass utf-8 here depend on the first of
// two entries for PC98_CONSOLE being the one that counts, so keep this order.
ProgramRun probe(const std::string& script, const std::string& input,
                 std::vector<std::pair<std::string, std::string>> env = {}) {
    ProgramOptions options;
    options.env = std::move(env);
    options.env.emplace_back("PROBE_SCRIPT", script);
    options.env.emplace_back("PC98_CONSOLE", "sjis");
    options.input = input;
    return run_program("console_probe", options);
}

// One script with its input and the exact output expected. The text in what also becomes the
// test's name, so two cases must not differ in punctuation alone.
struct ReadCase {
    const char* what;
    const char* script;
    const char* input;
    const char* expected;
};

class ConsoleReads : public testing::TestWithParam<ReadCase> {};

TEST_P(ConsoleReads, GiveTheAnswersOfTheLineBufferAndTheStream) {
    const ReadCase& c = GetParam();
    ProgramRun run = probe(c.script, c.input);
    // The probe ends with 0 when its script runs out, even if reads met the end of input, so
    // another status means that it broke off.
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.expected);
}

// A buffer of N bytes holds N - 1 characters and the terminator, so w5 cuts "abcdefghijklmnop" to
// "abcd". In "w5 k w5" on "a b\nc", the first read takes in the line "a b" and returns "a", the
// key takes "c" from beyond that line, and the last read still finds "b". Keys are reported in
// hex: '1' is 31.
const ReadCase read_cases[] = {
    {"words across lines", "w12 w14 w10", "07/15/89 extra\n12:00:00\n",
     "[w:07/15/89][w:extra][w:12:00:00]"},
    {"blank lines before a word", "w12", "\n\n  \t word\n", "[w:word]"},
    {"a long word is cut, its rest dropped", "w5 w10", "abcdefghijklmnop rest\n",
     "[w:abcd][w:rest]"},
    // The key comes from the stream after the buffered line, never from the
    // rest of that line.
    {"keys after a word's line", "w12 k k", "date\n1y", "[w:date][k:31][k:79]"},
    {"rest of a line stays for words", "w5 k w5", "a b\nc", "[w:a][k:63][w:b]"},
    {"lines, empty and not", "l30 l30 l30", "dir\n\n890715\n", "[l:dir][l:][l:890715]"},
    {"CR LF line end", "l30 l30", "b:\\ipd\\\r\n890715\r\n", "[l:b:\\ipd\\][l:890715]"},
    {"a long line is cut, its rest dropped", "l4 l30", "abcdefgh\nnext\n", "[l:abc][l:next]"},
    {"a line after a word is the word's rest", "w5 l30", "one two\n", "[w:one][l: two]"},
    {"last line without a line end", "l30 l30", "abc", "[l:abc][l:end]"},
    {"word at end of input", "w5", "", "[w:end]"},
    {"word of blanks only", "w5", " \n \n", "[w:end]"},
    {"key at end of input", "k e", "", "[k:end][e:end]"},
    {"key with echo", "e", "Y", "Y[e:59]"},
    {"prompt before answer", "p w8", "x\n", "ask> [w:x]"},
};

// Test names may hold only letters, digits and underscores, so everything else is replaced: "CR LF
// line end" becomes "CR_LF_line_end".
std::string case_name(const testing::TestParamInfo<ReadCase>& info) {
    std::string name;
    // The cast matters because std::isalnum is undefined for a negative char.
    for (const char* p = info.param.what; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Console, ConsoleReads, testing::ValuesIn(read_cases), case_name);

// With empty input the word read fails first, then x ends the program. The prompt and the failed
// read must still reach standard output, while the question's name goes to standard error.
TEST(Console, InputEndedNamesTheQuestionAndEndsWithStatusOne) {
    ProgramRun run = probe("p w8 x", "");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "ask> [w:end]");
    EXPECT_NE(run.err.find("probe question"), std::string::npos) << run.err;
}

TEST(Console, SjisModeWritesTheBytesAsTheyAre) {
    ProgramRun run = probe("s", "");
    EXPECT_EQ(run.out, "K\x87\x55\x81\x40\x82\xA0\n");
}

TEST(Console, Utf8ModeConvertsIncludingTheNecRomanNumeral) {
    ProgramRun run = probe("s", "", {{"PC98_CONSOLE", "utf-8"}});
    // The three characters are U+2161, U+3000 and U+3042, each three bytes in UTF-8.
    EXPECT_EQ(run.out, "K\xE2\x85\xA1\xE3\x80\x80\xE3\x81\x82\n");
}

// A Shift-JIS lead byte that no trail byte follows: the replacement mark, and
// the byte after it stays a character of its own.
struct LeadByteCase {
    const char* what;
    // Each b operation is one write, so the blanks in the script decide where the output is split:
    // "b810a41" writes 81 0A 41 at once, "b81 b40" writes two single bytes.
    const char* script;
    const char* expected;
};

class ConsoleUtf8 : public testing::TestWithParam<LeadByteCase> {};

TEST_P(ConsoleUtf8, ALeadByteWithoutItsTrailByteSwallowsNothing) {
    const LeadByteCase& c = GetParam();
    ProgramRun run = probe(c.script, "", {{"PC98_CONSOLE", "utf-8"}});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.expected);
}

// EF BF BD is U+FFFD, the replacement mark. A lead byte has to be kept between writes, since "b81
// b40" must give one full-width space, and an unfinished one must still come out at exit, as
// "b4181" shows. The expected text for the digit is split in two literals because a '1' right
// after \xBD would be read as part of the hex escape.
const LeadByteCase lead_byte_cases[] = {
    {"before a line end", "b810a41", "\xEF\xBF\xBD\nA"},
    {"before a blank", "b8220", "\xEF\xBF\xBD "},
    {"before a control byte", "bE01b", "\xEF\xBF\xBD\x1b"},
    {"before a digit", "b8131",
     "\xEF\xBF\xBD"
     "1"},
    {"at the end of the program's output", "b4181", "A\xEF\xBF\xBD"},
    // A character may still be written in two pieces.
    {"trail byte in the next write", "b81 b40", "\xE3\x80\x80"},
    {"whole characters around", "b82a081 b0a82a0", "\xE3\x81\x82\xEF\xBF\xBD\n\xE3\x81\x82"},
};

INSTANTIATE_TEST_SUITE_P(Console, ConsoleUtf8, testing::ValuesIn(lead_byte_cases),
                         [](const testing::TestParamInfo<LeadByteCase>& info) {
                             std::string name;
                             for (const char* p = info.param.what; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// Input without line ends, read for a word (or a line): the program keeps
// reading in the memory it had, however much comes.
struct EndlessCase {
    const char* program;
    std::vector<std::pair<std::string, std::string>> env;
};

class ConsoleEndlessInput : public testing::TestWithParam<EndlessCase> {};

// Looks through a /proc file of the process word by word and returns the number after key, which
// must include its colon. The result is -1 if the file can't be opened or the key is not in it.
long proc_value(int pid, const char* file, const std::string& key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    std::string word;
    while (in >> word)
        if (word == key) {
            long value = -1;
            in >> value;
            return value;
        }
    return -1;
}

TEST_P(ConsoleEndlessInput, StaysInConstantMemory) {
    const EndlessCase& c = GetParam();
    // A program that was not built is skipped rather than counted as a failure.
    if (!file_exists(program_path(c.program)))
        GTEST_SKIP() << c.program << " is not built";
    ProgramOptions options;
    options.env = c.env;
    options.stdin_file = "/dev/zero";
    // The program runs beside the test from here on and would never end by itself, so the test has
    // to kill it and wait for it.
    int pid = start_program(c.program, options);
    // Until it has read 256 MiB of zero bytes, one line that never ends.
    constexpr long enough = 256L << 20;
    long read = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // rchar counts the bytes the process has read so far. The loop ends when that reaches
    // 268435456, when the value can no longer be had, or after 120 seconds, so a stuck program
    // can't hang the test.
    while ((read = proc_value(pid, "io", "rchar:")) >= 0 && read < enough &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The peak must be read while the process lives, because its memory figures go away when it
    // ends.
    long peak_kb = proc_value(pid, "status", "VmHWM:");
    // Killing and reaping come before the checks: a failed ASSERT leaves the function at once and
    // would leave the program running.
    kill(pid, SIGKILL);
    int status;
    waitpid(pid, &status, 0);
    ASSERT_GE(read, enough) << "the program stopped reading";
    // A few megabytes of its own (more under the sanitizers), far from what
    // it has read.
    EXPECT_GT(peak_kb, 0);
    // VmHWM is in kB, so the limit of 65536 is 64 MiB, a quarter of the input. A program that
    // stored the whole line would go well past it.
    EXPECT_LT(peak_kb, 64L << 10) << "peak resident memory " << peak_kb << " kB";
}

INSTANTIATE_TEST_SUITE_P(Console, ConsoleEndlessInput,
                         testing::Values(EndlessCase{"console_probe", {{"PROBE_SCRIPT", "w12"}}},
                                         EndlessCase{"console_probe", {{"PROBE_SCRIPT", "l30"}}},
                                         EndlessCase{"flareplot", {{"PC98_SCREEN", "none"}}}),
                         [](const testing::TestParamInfo<EndlessCase>& info) {
                             // The index keeps the names apart, as console_probe is listed twice:
                             // console_probe_0 and console_probe_1.
                             return std::string(info.param.program) + "_" +
                                    std::to_string(info.index);
                         });

// Builds its own options because probe() would add PC98_CONSOLE, and the locale counts only
// without it. The same script gives UTF-8 under C.UTF-8 and plain Shift-JIS bytes under C.
TEST(Console, EncodingFollowsTheLocaleWhenUnset) {
    ProgramOptions options;
    options.env = {{"PROBE_SCRIPT", "s"}, {"LC_ALL", "C.UTF-8"}};
    EXPECT_EQ(run_program("console_probe", options).out, "K\xE2\x85\xA1\xE3\x80\x80\xE3\x81\x82\n");
    options.env = {{"PROBE_SCRIPT", "s"}, {"LC_ALL", "C"}};
    EXPECT_EQ(run_program("console_probe", options).out, "K\x87\x55\x81\x40\x82\xA0\n");
}

TEST(Console, MalformedEncodingIsRefusedBeforeAnythingElse) {
    ProgramRun run = probe("p", "", {{"PC98_CONSOLE", "latin1"}});
    EXPECT_EQ(run.status, 2);
    // The script begins with a prompt, so empty output shows that the setting was refused before
    // the script ran.
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("PC98_CONSOLE"), std::string::npos) << run.err;
}

TEST(ProgramStart, AnswersHelpAndVersionAndRefusesOtherArguments) {
    ProgramOptions options;
    options.args = {"--help"};
    ProgramRun help = run_program("console_probe", options);
    EXPECT_EQ(help.status, 0);
    // The program's own text, its options, then the settings of its devices.
    EXPECT_EQ(help.out.rfind("console_probe: test driver\n\nOptions:\n"
                             "  --help     print this help and exit\n"
                             "  --version  print the program's name and version and exit\n"
                             "\nSettings (environment):\n"
                             "  PC98_CONSOLE  sjis or utf-8",
                             0),
              0u)
        << help.out;

    options.args = {"--version"};
    ProgramRun version = run_program("console_probe", options);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "console_probe " STATION_VERSION_TEXT "\n"
                           "Copyright (C) 2026 The station programs authors.\n"
                           "License MIT: <https://opensource.org/licenses/MIT>.\n"
                           "This is free software: you are free to change and redistribute it.\n"
                           "There is NO WARRANTY, to the extent permitted by law.\n");

    const std::string try_help = "Try 'console_probe --help' for more information.\n";
    struct Bad {
        std::vector<std::string> args;
        std::string first_line;
    };
    for (const Bad& bad_case :
         {Bad{{"--bogus"}, "unrecognized option '--bogus'"}, Bad{{"x"}, "extra operand 'x'"},
          Bad{{"--bogus", "--version"}, "unrecognized option '--bogus'"},
          Bad{{"--version=2"}, "option '--version' doesn't allow an argument"}}) {
        options.args = bad_case.args;
        ProgramRun bad = run_program("console_probe", options);
        EXPECT_EQ(bad.status, 2);
        EXPECT_EQ(bad.out, "");
        EXPECT_EQ(bad.err, "console_probe: " + bad_case.first_line + "\n" + try_help);
    }
}

// Sets no input, because the terminal tests type their keys through PtySession while the program
// runs.
ProgramOptions terminal_probe(const std::string& script) {
    ProgramOptions options;
    options.env = {{"PROBE_SCRIPT", script}, {"PC98_CONSOLE", "sjis"}};
    return options;
}

TEST(ConsoleTerminal, KeyNeedsNoEnterIsNotEchoedAndTheTerminalIsRestored) {
    PtySession pty("console_probe", terminal_probe("p k p e"));
    // The prompt is on the terminal before any key is typed.
    ASSERT_TRUE(pty.wait_for("ask> "));
    // No line end is sent, so the key arrives only if the program has taken the terminal out of
    // line mode.
    pty.send("1");
    ASSERT_TRUE(pty.wait_for("[k:31]"));
    // Position 0 means that nothing stands between the prompt and the report, so the '1' was not
    // echoed. The second key is read with echo, and its 'Y' must appear there.
    EXPECT_EQ(pty.output().find("ask> [k:31]"), 0u) << pty.output();
    pty.send("Y");
    ASSERT_TRUE(pty.wait_for("[e:59]"));
    EXPECT_NE(pty.output().find("ask> Y[e:59]"), std::string::npos) << pty.output();
    EXPECT_EQ(pty.wait_exit(), 0);
    // The flags are read after the program has ended, so they show the state it leaves to the next
    // user of the terminal: line editing and echo on.
    unsigned flags = pty.local_flags();
    EXPECT_TRUE(flags & ICANON);
    EXPECT_TRUE(flags & ECHO);
}

TEST(ConsoleTerminal, TheCursorIsLeftAtTheStartOfALine) {
    PtySession pty("console_probe", terminal_probe("p k"));
    ASSERT_TRUE(pty.wait_for("ask> "));
    pty.send("1");
    EXPECT_EQ(pty.wait_exit(), 0);
    // The script writes no line end after the key, so this one is added at exit. The terminal
    // turns "\n" into "\r\n" on output.
    EXPECT_EQ(pty.output(), "ask> [k:31]\r\n");
    // A line end already there is not doubled.
    PtySession ended("console_probe", terminal_probe("s"));
    EXPECT_EQ(ended.wait_exit(), 0);
    EXPECT_EQ(ended.output(), "K\x87\x55\x81\x40\x82\xA0\r\n");
}

// What a terminal sends for keys that are no character: each is one key,
// answered as 256, never echoed, and what follows it stays for the next key.
struct SequenceCase {
    const char* name;
    const char* bytes;
    bool alone; // Esc itself: nothing may follow it at once
};

class ConsoleTerminalSequence : public testing::TestWithParam<SequenceCase> {};

TEST_P(ConsoleTerminalSequence, IsOneKeyThatIsNoCharacter) {
    const SequenceCase& c = GetParam();
    // The first sequence is read with echo, the second without, and a plain key between them shows
    // that nothing was lost or left over.
    PtySession pty("console_probe", terminal_probe("p e k p k"));
    ASSERT_TRUE(pty.wait_for("ask> "));
    // Esc is also the first byte of the other sequences, so it counts as a key of its own only
    // when nothing follows. Its answer is awaited before the '1' is typed; the longer sequences
    // are sent together with the '1' to show where they end.
    if (c.alone) {
        pty.send(c.bytes);
        ASSERT_TRUE(pty.wait_for("[e:100]")) << pty.output();
        pty.send("1");
    } else {
        pty.send(std::string(c.bytes) + "1");
    }
    ASSERT_TRUE(pty.wait_for("[k:31]ask> ")) << pty.output();
    pty.send(c.bytes);
    EXPECT_EQ(pty.wait_exit(), 0);
    // Hex 100 is 256, beyond any byte value. Comparing the whole output also catches a sequence
    // byte echoed by the e read.
    EXPECT_EQ(pty.output(), "ask> [e:100][k:31]ask> [k:100]\r\n");
    EXPECT_TRUE(pty.local_flags() & ICANON);
}

// These names are used unchanged as test names, so they may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Keys, ConsoleTerminalSequence,
    testing::Values(SequenceCase{"escape", "\x1b", true}, SequenceCase{"arrow_up", "\x1b[A", false},
                    SequenceCase{"arrow_in_application_mode", "\x1bOB", false},
                    SequenceCase{"f1", "\x1bOP", false}, SequenceCase{"f5", "\x1b[15~", false},
                    SequenceCase{"ctrl_right", "\x1b[1;5C", false},
                    SequenceCase{"linux_console_f1", "\x1b[[A", false},
                    SequenceCase{"alt_y", "\x1by", false},
                    SequenceCase{"alt_shift_y", "\x1bY", false},
                    SequenceCase{"alt_arrow", "\x1b\x1b[D", false},
                    SequenceCase{"delete", "\x1b[3~", false}),
    [](const testing::TestParamInfo<SequenceCase>& info) { return std::string(info.param.name); });

// Input from a pipe is not joined into sequences: Esc, '[', 'A' and '1' are four keys, and the e
// read echoes the Esc byte as it is.
TEST(ConsoleTerminal, PipedEscapeIsOneByteAsBefore) {
    ProgramRun run = probe("e k k k", "\x1b[A1");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "\x1b[e:1B][k:5B][k:41][k:31]");
}

TEST(ConsoleTerminal, InterruptDuringAKeyRestoresTheTerminal) {
    PtySession pty("console_probe", terminal_probe("p k"));
    ASSERT_TRUE(pty.wait_for("ask> "));
    // Byte 3 is Ctrl-C, typed while the program waits for a key with the terminal's settings
    // changed.
    pty.send("\x03");
    // 128 + 2 is the usual status for an end by signal 2, SIGINT.
    EXPECT_EQ(pty.wait_exit(), 128 + 2);
    unsigned flags = pty.local_flags();
    EXPECT_TRUE(flags & ICANON);
    EXPECT_TRUE(flags & ECHO);
}

TEST(ConsoleTerminal, LineReadsUseTheTerminalsOwnEditing) {
    PtySession pty("console_probe", terminal_probe("p l30 k"));
    ASSERT_TRUE(pty.wait_for("ask> "));
    // 0x7F is the erase key: it removes the 'x', so the line read is "abc". The literal is split
    // because "\x7fc" would be taken as one hex escape.
    pty.send("abx\x7f"
             "c\n");
    ASSERT_TRUE(pty.wait_for("[l:abc]"));
    // After the line read a single key must again arrive without Enter, so the program has to
    // switch modes between the two reads.
    pty.send("n");
    ASSERT_TRUE(pty.wait_for("[k:6E]"));
    EXPECT_EQ(pty.wait_exit(), 0);
}

// The state letter of a process in /proc ('T' when stopped), or 0.
char process_state(int pid) {
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    std::size_t paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() ? stat[paren + 2] : 0;
}

// Waits until the process's state is the one given; false when it does not
// come within five seconds.
bool reaches_state(int pid, char state) {
    for (int i = 0; i < 500; ++i) {
        if (process_state(pid) == state)
            return true;
        usleep(10000);
    }
    return false;
}

struct StopCase {
    const char* name;
    const char* script;
    bool key_mode;        // the question is a key read
    const char* answer;   // typed after fg
    const char* answered; // what the probe then writes
};

void PrintTo(const StopCase& c, std::ostream* out) {
    *out << c.name;
}

class ConsoleStop : public testing::TestWithParam<StopCase> {};

// Ctrl-Z at a question, then fg: while stopped the terminal is as the shell
// had it; after fg the question's mode is back, its prompt drawn again where
// the shell left the cursor, and the next key (or line) answers it.
TEST_P(ConsoleStop, LeavesTheTerminalAsFoundAndAsksAgainAfterFg) {
    const StopCase& c = GetParam();
    ProgramOptions options = terminal_probe(c.script);
    options.job_control = true;
    PtySession pty("console_probe", options);
    ASSERT_TRUE(pty.wait_for("ask> "));
    const unsigned found = ICANON | ECHO;
    EXPECT_EQ(pty.local_flags() & found, c.key_mode ? 0u : found);
    // Once it waits for the answer (asleep in its wait, past the prompt's flush).
    ASSERT_TRUE(reaches_state(pty.pid(), 'S'));
    pty.send("\x1a"); // Ctrl-Z
    ASSERT_TRUE(reaches_state(pty.pid(), 'T')) << "not stopped";
    EXPECT_EQ(pty.local_flags() & found, found) << "the shell's terminal is left changed";
    kill(pty.pid(), SIGCONT);
    // In a line read the terminal itself has echoed ^Z.
    ASSERT_TRUE(pty.wait_for(c.key_mode ? "ask> \rask> " : "ask> ^Z\rask> ")) << pty.output();
    EXPECT_EQ(pty.local_flags() & found, c.key_mode ? 0u : found);
    pty.send(c.answer);
    ASSERT_TRUE(pty.wait_for(c.answered)) << pty.output();
    EXPECT_EQ(pty.wait_exit(), 0) << pty.error_output();
    EXPECT_EQ(pty.local_flags() & found, found);
}

INSTANTIATE_TEST_SUITE_P(Questions, ConsoleStop,
                         testing::Values(StopCase{"key", "p k", true, "1", "[k:31]"},
                                         StopCase{"key_with_echo", "p e", true, "Y", "Y[e:59]"},
                                         StopCase{"line", "p l30", false, "abc\n", "[l:abc]"}),
                         [](const testing::TestParamInfo<StopCase>& info) {
                             return std::string(info.param.name);
                         });

// A character typed on a UTF-8 terminal at a key question: its bytes are one
// key, its Shift-JIS byte when it has a one-byte code (echoed as the
// character), else a key that is no character; the key after it answers the
// next question.
struct Utf8KeyCase {
    const char* name;
    const char* typed;
    const char* answered; // what the probe writes for the key with echo
};

void PrintTo(const Utf8KeyCase& c, std::ostream* out) {
    *out << c.name;
}

class ConsoleUtf8Key : public testing::TestWithParam<Utf8KeyCase> {};

TEST_P(ConsoleUtf8Key, IsOneKey) {
    const Utf8KeyCase& c = GetParam();
    ProgramOptions options;
    options.env = {{"PROBE_SCRIPT", "p e p k"}, {"PC98_CONSOLE", "utf-8"}};
    PtySession pty("console_probe", options);
    ASSERT_TRUE(pty.wait_for("ask> "));
    pty.send(std::string(c.typed) + "1");
    EXPECT_EQ(pty.wait_exit(), 0) << pty.output();
    EXPECT_EQ(pty.output(), std::string("ask> ") + c.answered + "ask> [k:31]\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Characters, ConsoleUtf8Key,
    testing::Values(Utf8KeyCase{"two_bytes", "\xC3\xA9", "[e:100]"},
                    Utf8KeyCase{"kanji", "\xE6\xBC\xA2", "[e:100]"},
                    Utf8KeyCase{"four_bytes", "\xF0\x9F\x98\x80", "[e:100]"},
                    Utf8KeyCase{"half_width_katakana", "\xEF\xBD\xB1", "\xEF\xBD\xB1[e:B1]"},
                    Utf8KeyCase{"cut_short", "\xE6\xBC", "[e:100]"}),
    [](const testing::TestParamInfo<Utf8KeyCase>& info) { return std::string(info.param.name); });

} // namespace
