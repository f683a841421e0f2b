// obslog: lists one observing day's frame file and prints its observation log
// sheet.
#include "obslog.h"

#include "platform/console/console.h"
#include "platform/files/dosfile.h"
#include "platform/printer/printer.h"
#include "platform/program/start.h"
#include "platform/util/numbers.h"

#include <cstring>
#include <iterator>

namespace {

// Runs the program from start to exit status: the options are taken first, then the frame file is
// found, counted, listed and, if wanted, printed. Options do not bypass the dialogue. Their
// handlers store values in one BatchAnswers, and batch_answers turns these into the lines that the
// same prompts read in an interactive run. The listing and the sheet each open the file by its
// path again, so what passes between the steps is the path, the date and the frame count.
const char about[] = "Usage: obslog [OPTION]...\n"
                     "\n"
                     "Lists the frames of one observing day's frame file (ipYYMMDD.dat, 24-byte\n"
                     "records) with the number of frames per line (Ha, 5303A, D3, 6374A), and on\n"
                     "request prints the observation log sheet, forty frames a page, on the\n"
                     "printer. It asks for the directory (empty: b:\\ipd\\; end it with a\n"
                     "backslash or give a bare drive such as a:) and the date (yymmdd).\n"
                     "\n"
                     "Batch run: --date (with --dir and --print) answers the dialogue, which then\n"
                     "asks nothing and prints the sheet or not as it would with the same answers.\n"
                     "A frame file that cannot be opened ends the run with one line, status 1. A\n"
                     "value that is bad or missing is refused before anything runs: one line\n"
                     "naming the option, status 2.\n";

// Batch runs: the options answer the dialogue, each value checked here and
// kept as given (the command line lives as long as the program).
struct BatchAnswers {
    // Left empty, this becomes an empty answer line, for which ask_frame_file puts in its default
    // directory.
    const char* directory = "";
    // Null means that no date was given, which batch_answers refuses.
    const char* date = nullptr;
    bool print = false;
};

// Like the other handlers, returns null when the value is accepted and otherwise the text of the
// complaint; user is the BatchAnswers in main.
const char* take_directory(void* user, const char* value) {
    BatchAnswers& batch = *static_cast<BatchAnswers*>(user);
    // 29 characters and the NUL fill the dialogue's buffer of 30. A CR or LF inside the value
    // could split it into two answers, and the date prompt would then read the rest of the
    // directory.
    if (std::strlen(value) >= directory_size || std::strpbrk(value, "\r\n"))
        return "not a directory of at most 29 characters on one line";
    batch.directory = value;
    return nullptr;
}

const char* take_date(void* user, const char* value) {
    BatchAnswers& batch = *static_cast<BatchAnswers*>(user);
    if (!date_yymmdd(value))
        return "not a date YYMMDD";
    batch.date = value;
    return nullptr;
}

const char* take_print(void* user, const char*) {
    BatchAnswers& batch = *static_cast<BatchAnswers*>(user);
    batch.print = true;
    return nullptr;
}

const ProgramOption options[] = {
    {"dir", "DIRECTORY", "the directory of the frame files (default: b:\\ipd\\)", OPTION_ANSWER,
     take_directory, nullptr},
    {"date", "YYMMDD", "the date: names the frame file ipYYMMDD.dat", OPTION_ANSWER, take_date,
     nullptr},
    {"print", nullptr, "print the sheet (default: not)", OPTION_ANSWER, take_print, nullptr},
    {"verbose", nullptr,
     "write the dialogue and the listing on standard output\n"
     "(default: nowhere)",
     OPTION_VERBOSE, nullptr, nullptr},
};

// The answers of the whole dialogue: the directory, the date, the print
// answer.
const char* batch_answers(void* user, BatchInput* input) {
    const BatchAnswers& batch = *static_cast<const BatchAnswers*>(user);
    if (!batch.date)
        return "--date is missing: a batch run needs --date";
    // The order must be that of the prompts: directory and date in ask_frame_file, then the print
    // answer in print_sheet. A new prompt needs its line at the matching place here.
    batch_answer_line(input, batch.directory);
    batch_answer_line(input, batch.date);
    batch_answer_line(input, batch.print ? "y" : "n");
    return nullptr;
}

const char exit_status[] =
    "Exit status:\n"
    "  0  done\n"
    "  1  standard input ended before an answer, the frame file is not a file\n"
    "     (a directory, a FIFO, a device), could not be opened (in a batch run),\n"
    "     opened again or read, or has shrunk since it was counted, or the\n"
    "     printer failed (what could be written was written)\n"
    "  2  a bad argument or a malformed setting\n";

// The null entry ends the list, so new devices go before it.
const Device* const devices[] = {&console_device, &files_device, &printer_device, nullptr};

} // namespace

int main(int argc, char** argv) {
    BatchAnswers batch = {};
    platform_start(
        {"obslog", about, exit_status, devices, options, std::size(options), batch_answers, &batch},
        argc, argv);

    char path[frame_path_size];
    char date[date_size];
    DosFile* file = ask_frame_file(path, date);
    // "obslog " takes 7 characters and the date at most 9, so with the NUL 17 of the 18 bytes are
    // used.
    char title[date_size + 8];
    std::strcpy(title, "obslog ");
    std::strcat(title, date);
    // Set here because the date is known only after the dialogue, and the title should be in place
    // before the sheet is written.
    prn_set_job_title(title);
    // This closes the file, so the pointer must not be used afterwards.
    long frame_count = count_frames(file, path);
    WaveTally tally;
    // A listing that fails ends the run before the print question is asked. Its tally is not
    // handed on, as the sheet counts again during its own pass.
    if (!list_frames(path, frame_count, &tally, program_shows_dialogue()))
        platform_exit(1);
    // Declining to print also returns true, so that run ends with status 0.
    if (!print_sheet(path, date, frame_count))
        platform_exit(1);
    platform_exit(0);
}
