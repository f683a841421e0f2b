// obslog: lists one observing day's frame file and prints its observation log
// sheet.
#include "obslog.h"

#include "platform/console/console.h"
#include "platform/files/dosfile.h"
#include "platform/printer/printer.h"
#include "platform/program/start.h"

static const char about[] =
    "Usage: obslog [--help | --version]\n"
    "\n"
    "Lists the frames of one observing day's frame file (ipYYMMDD.dat, 24-byte\n"
    "records) with the number of frames per line (Ha, 5303A, D3, 6374A), and on\n"
    "request prints the observation log sheet, forty frames a page, on the\n"
    "printer. It asks for the directory (empty: b:\\ipd\\; end it with a\n"
    "backslash or give a bare drive such as a:) and the date (yymmdd).\n";

static const char exit_status[] =
    "Exit status:\n"
    "  0  done\n"
    "  1  standard input ended before an answer, the frame file is not a file\n"
    "     (a directory, a FIFO, a device), could not be opened again or could not\n"
    "     be read, or the printer failed (what could be written was written)\n"
    "  2  a bad argument or a malformed setting\n";

static const Device* const devices[] = {&console_device, &files_device, &printer_device, nullptr};

int main(int argc, char** argv) {
    platform_start({"obslog", about, exit_status, devices}, argc, argv);

    char path[frame_path_size];
    char date[date_size];
    DosFile* file = ask_frame_file(path, date);
    long frame_count = count_frames(file, path);
    WaveTally tally;
    if (!list_frames(path, frame_count, &tally))
        platform_exit(1);
    if (!print_sheet(path, date, frame_count))
        platform_exit(1);
    platform_exit(0);
}
