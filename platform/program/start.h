// Program start and end on the host.
//
// A program names the stand-ins it uses as a list of devices. platform_start
// takes the command line the GNU way (getopt_long: --help, --version, the
// program's own options, long options abbreviated while they stay
// unambiguous; anything else refused on standard error with a pointer to
// --help and status 2), reads the settings of every device from the
// environment (a malformed one is refused before anything else happens: one
// line naming it, status 2) and starts the devices in order.
//
// Batch runs: options that answer the dialogue turn into the very bytes that
// a user would type (lines and keys, see batch_answer_line), which become
// standard input before the devices start; standard output goes to
// /dev/null unless the program's verbose option is given (the dialogue then
// shows each line of answers as a terminal echoes it), and PC98_SCREEN is
// none unless it is set. The dialogue then runs as ever, so a batch run
// draws and prints what the dialogue with the same answers does.
//
// platform_exit finishes the devices in the reverse order (printer output,
// screenshots, the terminal's state) and ends the process. A device that
// failed turns a status of 0 into 1.
#pragma once

#include "platform/util/device.h"

#include <cstddef>

enum OptionRole {
    // Answers the dialogue: given, the run is a batch run. take checks the
    // value and keeps it.
    OPTION_ANSWER,
    // A batch option too, that keeps the dialogue on standard output.
    OPTION_VERBOSE,
    // Gives its value to a setting, as if the environment held
    // SETTING=VALUE; a dialogue run may have it too.
    OPTION_SETTING,
};

// An option of a program beyond --help and --version, in the table that
// both parses the command line and writes the options part of --help.
// The bytes a batch run's dialogue reads, gathered by batch_answer_line and
// batch_answer_key.
struct BatchInput;

struct ProgramOption {
    const char* name;  // the long option, without its dashes
    const char* value; // the name of its value in --help; null: it takes none
    const char* help;  // what --help says of it: lines, '\n' between them
    OptionRole role;
    // OPTION_ANSWER: takes the value (null for an option without one) into
    // the program's record (ProgramInfo::user); null when it is good, else
    // what it is not ("not a date MM/DD/YY").
    const char* (*take)(void* user, const char* value);
    const char* setting; // OPTION_SETTING: the variable
};

struct ProgramInfo {
    const char* name;
    const char* about;            // the --help text up to the options
    const char* exit_status;      // the --help text after the settings
    const Device* const* devices; // null at the end; the console is always the first
    const ProgramOption* options = nullptr;
    std::size_t option_count = 0;
    // A batch run, once every option is taken: gives the whole dialogue's
    // answers (batch_answer_line, batch_answer_key) and returns null, or
    // returns the line that refuses the options ("--start is missing ...").
    const char* (*batch)(void* user, BatchInput* input) = nullptr;
    // The program's own record, from its start to its end: handed to take
    // and batch, and to every setting's read and every device's start and
    // finish (the finish at the end also on a signal).
    void* user = nullptr;
};

void platform_start(const ProgramInfo& program, int argc, char** argv);

// The answers of a batch run, in the order the dialogue reads them: a line
// (a line feed is added) for a word, number or line read, a byte for a key.
void batch_answer_line(BatchInput* input, const char* text);
void batch_answer_key(BatchInput* input, char key);

// True when the options answer the dialogue: what the dialogue would ask
// again (an answer it refuses) ends the program instead.
bool program_is_batch();
// False in a batch run without the program's verbose option: standard
// output then goes nowhere, and nobody sees the dialogue.
bool program_shows_dialogue();

[[noreturn]] void platform_exit(int status);

// For a read that standard input ended: one line on standard error naming the
// question, and the program ends with status 1 (what the devices hold is
// completed first).
[[noreturn]] void program_input_ended(const char* question);
