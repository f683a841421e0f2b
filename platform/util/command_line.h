// Command lines the GNU way, for the programs, prnview and the tools: one
// table of options parsed by getopt_long, so that a long option may be
// abbreviated while it stays unambiguous and may take its value as
// "--NAME=VALUE" or as the next word; --help and --version are answered on
// standard output with status 0; anything wrong is refused on standard error
// with status 2:
//
//   make_frames: unrecognized option '--bogus'
//   Try 'make_frames --help' for more information.
//
// When standard output cannot take the text of --help or --version, the
// status is 1 with "PROG: write error: REASON" (report.h); SIGPIPE is
// ignored from the parse on, so that a reader that went away is such an
// error too. Operands follow the options
// or stand between them; after "--" every word is one. Whether a program
// takes operands, and how many, is its own call (command_line_operands).
#pragma once

#include "platform/util/settings.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

struct CommandOption {
    const char* name;  // the long option, without its dashes
    const char* value; // the name of its value in --help; null: it takes none
    const char* help;  // what --help says of it (command_line_help_rows)
    // Takes the value (null for an option without one): empty when it is
    // good, else the line that refuses it.
    std::function<std::string(const char* value)> take;
    char short_name = 0; // its one-letter form, or none
};

struct CommandLine {
    const char* program; // the name in every message, getopt_long's too
    std::vector<CommandOption> options;
    // Writes the text of --help on standard output.
    std::function<void(const CommandLine& line)> help;
    // A value refused: "PROG: LINE", then the pointer to --help unless this
    // is false.
    bool refusal_tries_help = true;
    // What the rows of --help say of --help and --version.
    const char* help_help = "print this help and exit";
    const char* version_help = "print the program's name and version and exit";
};

// The program's name as it was started (argv[0] without its directory), or
// fallback when there is none.
const char* command_name(int argc, char** argv, const char* fallback);

// Takes the options of argv in order, each through its take; --help,
// --version and every refusal end the program here. Returns the index of
// the first operand (getopt_long gathers them behind the options).
int command_line_parse(const CommandLine& line, int argc, char** argv);

// The operands from first: refused when fewer than least (missing is then
// the line, "missing file operand") or more than most ("extra operand
// 'WORD'"). Returns how many there are.
int command_line_operands(const CommandLine& line, int argc, char** argv, int first, int least,
                          int most, const char* missing);

// "PROG: PROBLEM", the pointer to --help, status 2.
[[noreturn]] void command_line_refuse(const char* program, const std::string& problem);
// The pointer to --help alone (after a line already written), status 2.
[[noreturn]] void command_line_try_help(const char* program);

// The rows of the options for help_rows: "--NAME VALUE" (with "-N, " before
// it for a short form) and its help, then --help and --version.
std::vector<HelpRow> command_line_help_rows(const CommandLine& line);

// The text of --version: the name and version, the copyright and the licence.
void write_version(std::FILE* out, const char* program);

// After --help or --version: status 0 when standard output took the text,
// else status 1 with "PROG: write error: REASON".
[[noreturn]] void exit_after_writing(const char* program);
