// Command lines of the tools, the GNU way: options through getopt_long (a
// long option may be abbreviated while it stays unambiguous), --help and
// --version answered on standard output with status 0, and anything wrong
// refused on standard error with a pointer to --help and status 2:
//
//   make_frames: unrecognized option '--bogus'
//   Try 'make_frames --help' for more information.
//
// The program's name in every message is the name it was started by, without
// its directory, so an installed copy under another name speaks of itself.
#pragma once

#include <getopt.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace command_line {

// The option codes of --help and --version in a tool's long option table.
enum : int { HELP = 0x100, VERSION };

inline const char* program = "tool";

// Takes the program's name from argv[0] and gives getopt_long the same name
// for its own messages (unrecognized, ambiguous, missing argument).
inline void start(int argc, char** argv, const char* fallback) {
    program = fallback;
    if (argc > 0 && argv[0] && *argv[0]) {
        const char* slash = std::strrchr(argv[0], '/');
        program = slash && slash[1] ? slash + 1 : argv[0];
        argv[0] = const_cast<char*>(program);
    }
    opterr = 1;
}

[[noreturn]] inline void try_help() {
    std::fprintf(stderr, "Try '%s --help' for more information.\n", program);
    std::exit(2);
}

// A problem with the operands or an option's value, then the pointer to --help.
[[noreturn]] inline void refuse(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline void refuse(const char* format, ...) {
    char problem[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(problem, sizeof problem, format, args);
    va_end(args);
    std::fprintf(stderr, "%s: %s\n", program, problem);
    try_help();
}

// --help: the text with "%1$s" standing for the program's name.
[[noreturn]] inline void help(const char* text) {
    std::printf(text, program);
    std::exit(std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1);
}

[[noreturn]] inline void version() {
    std::printf("%s %s\n", program, STATION_VERSION);
    std::exit(std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1);
}

// The next option, with --help, --version and getopt_long's refusals handled
// here; -1 when the options are done (operands start at optind).
inline int next_option(int argc, char** argv, const char* short_options, const option* options,
                       const char* help_text) {
    int choice = getopt_long(argc, argv, short_options, options, nullptr);
    if (choice == HELP)
        help(help_text);
    if (choice == VERSION)
        version();
    if (choice == '?' || choice == ':')
        try_help();
    return choice;
}

// For a tool whose only options are --help and --version: reads them.
inline void standard_options(int argc, char** argv, const char* help_text) {
    static const option options[] = {
        {"help", no_argument, nullptr, HELP},
        {"version", no_argument, nullptr, VERSION},
        {nullptr, 0, nullptr, 0},
    };
    while (next_option(argc, argv, "", options, help_text) != -1) {
    }
}

// The operands after the options, refused when there are more than most;
// when there are fewer than least, missing (for example "missing file
// operand") is the refusal. Returns how many there are; the first is
// argv[optind].
inline int operands(int argc, char** argv, int least, int most, const char* missing) {
    int count = argc - optind;
    if (count < least)
        refuse("%s", missing);
    if (count > most)
        refuse("extra operand '%s'", argv[optind + most]);
    return count;
}

} // namespace command_line
