/*
 * Turns a table of options into the arrays that getopt_long wants, lets it walk argv, and maps
 * each code it returns back to the table entry whose take receives the value. A long option comes
 * back as OPTION_TABLE plus its position and a short one as its letter, so the two kinds never
 * collide. Help, version and refusals end the process inside the parse. Otherwise the caller gets
 * the index of the first operand, to pass to command_line_operands as first.
 */
#include "platform/util/command_line.h"

#include "platform/util/report.h"

#include <getopt.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {

// The codes that getopt_long gives for --help, --version and the table's
// options (the position added); below them are its refusals and short forms.
enum : int { OPTION_HELP = 0x100, OPTION_VERSION, OPTION_TABLE };

// The entry at position i gets the code 0x102 + i, so the third option answers 0x104. The names
// are borrowed from line, not copied.
std::vector<option> long_options(const CommandLine& line) {
    std::vector<option> options;
    for (std::size_t i = 0; i < line.options.size(); ++i) {
        const CommandOption& o = line.options[i];
        options.push_back({o.name, o.value ? required_argument : no_argument, nullptr,
                           OPTION_TABLE + static_cast<int>(i)});
    }
    options.push_back({"help", no_argument, nullptr, OPTION_HELP});
    options.push_back({"version", no_argument, nullptr, OPTION_VERSION});
    // getopt_long finds the end of the array by this zeroed entry.
    options.push_back({nullptr, 0, nullptr, 0});
    return options;
}

// A colon marks a letter that needs a value: -o with one and -v without give "o:v".
std::string short_options(const CommandLine& line) {
    std::string letters;
    for (const CommandOption& o : line.options)
        if (o.short_name) {
            letters += o.short_name;
            if (o.value)
                letters += ':';
        }
    return letters;
}

// The table's option for a code of getopt_long, or null for a refusal.
const CommandOption* chosen(const CommandLine& line, int choice) {
    // Code 0x103 picks options[1]. Smaller codes are compared with the short letters below.
    if (choice >= OPTION_TABLE && choice - OPTION_TABLE < static_cast<int>(line.options.size()))
        return &line.options[static_cast<std::size_t>(choice - OPTION_TABLE)];
    for (const CommandOption& o : line.options)
        if (o.short_name && o.short_name == choice)
            return &o;
    return nullptr;
}

} // namespace

// "/usr/bin/prnview" gives "prnview"; a name ending in a slash is returned whole. The result
// points into argv or at fallback.
const char* command_name(int argc, char** argv, const char* fallback) {
    if (argc < 1 || !argv[0] || !*argv[0])
        return fallback;
    const char* slash = std::strrchr(argv[0], '/');
    return slash && slash[1] ? slash + 1 : argv[0];
}

int command_line_parse(const CommandLine& line, int argc, char** argv) {
    // A reader of standard output that went away is a write error like any
    // other, said at the end; children get the default action back (spawn.h).
    std::signal(SIGPIPE, SIG_IGN);
    if (argc < 1)
        return 0;
    std::vector<option> options = long_options(line);
    std::string letters = short_options(line);
    // getopt_long starts its own messages with argv[0], so this makes them carry the same name as
    // the ones written here.
    argv[0] = const_cast<char*>(line.program);
    // getopt_long must print its refusals itself, because the loop adds only the pointer to
    // --help.
    opterr = 1;
    for (int choice;
         (choice = getopt_long(argc, argv, letters.c_str(), options.data(), nullptr)) != -1;) {
        if (choice == OPTION_HELP) {
            line.help(line);
            exit_after_writing(line.program);
        }
        if (choice == OPTION_VERSION) {
            write_version(stdout, line.program);
            exit_after_writing(line.program);
        }
        const CommandOption* o = chosen(line, choice);
        if (!o) // getopt_long has said what is wrong
            command_line_try_help(line.program);
        // An option without a take is accepted and has no effect.
        std::string refused = o->take ? o->take(optarg) : std::string();
        if (refused.empty())
            continue;
        std::fprintf(stderr, "%s: %s\n", line.program, refused.c_str());
        if (line.refusal_tries_help)
            command_line_try_help(line.program);
        std::exit(2);
    }
    // optind is global to the process and is not reset here, so the parse is meant to run once.
    return optind;
}

// With first 3, most 2 and argc 6 there are three operands, and the message names argv[5], the
// first one too many.
int command_line_operands(const CommandLine& line, int argc, char** argv, int first, int least,
                          int most, const char* missing) {
    int count = argc - first;
    if (count < least)
        command_line_refuse(line.program, missing);
    if (count > most)
        command_line_refuse(line.program,
                            std::string("extra operand '") + argv[first + most] + "'");
    return count;
}

void command_line_refuse(const char* program, const std::string& problem) {
    std::fprintf(stderr, "%s: %s\n", program, problem.c_str());
    command_line_try_help(program);
}

void command_line_try_help(const char* program) {
    std::fprintf(stderr, "Try '%s --help' for more information.\n", program);
    std::exit(2);
}

// An option o/output with the value FILE gives "-o, --output FILE". Rows keep the table's order.
std::vector<HelpRow> command_line_help_rows(const CommandLine& line) {
    std::vector<HelpRow> rows;
    for (const CommandOption& o : line.options) {
        std::string left;
        if (o.short_name)
            left = std::string("-") + o.short_name + ", ";
        left += std::string("--") + o.name;
        if (o.value)
            left += std::string(" ") + o.value;
        rows.push_back({left, o.help});
    }
    rows.push_back({"--help", line.help_help});
    rows.push_back({"--version", line.version_help});
    return rows;
}

void write_version(std::FILE* out, const char* program) {
    std::fprintf(out,
                 "%s %s\n"
                 "Copyright (C) 2026 The station programs authors.\n"
                 "License MIT: <https://opensource.org/licenses/MIT>.\n"
                 "This is free software: you are free to change and redistribute it.\n"
                 "There is NO WARRANTY, to the extent permitted by law.\n",
                 program, STATION_VERSION);
}

// The name is set first so that a write error found by stdout_report is told under it.
void exit_after_writing(const char* program) {
    report_set_program(program);
    std::exit(stdout_report() ? 0 : 1);
}
