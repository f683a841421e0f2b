// The printer device on the host, chosen by PC98_PRINTER: one entry of the
// table of destinations below.
//
//   file:PATH        appended to PATH, opened at the first byte
//   pipe:COMMAND     /bin/sh -c COMMAND, started at the first byte in a
//                    process group of its own (so Ctrl-C at the terminal
//                    leaves it to finish its work) with the bytes on its
//                    standard input (a pipe of 4096 bytes, so a command that
//                    stops reading makes the printer not ready soon) and its
//                    standard output on our standard error; at the end its
//                    input is closed and it has printer_stall_limit_ms to end;
//                    an exit status other than 0 is a failure
//   pdf:PATH         spooled to a temporary file; at the end the virtual
//   png:PATH         printer prnview, found beside the running program or
//                    else on PATH, is run without a shell as "prnview
//                    --format KIND -o PATH --title TITLE -" (TITLE: "PROGRAM
//                    printer output") with the spool on its standard input
//                    (its standard output goes to our standard error); it not
//                    being found, or an exit status other than 0, is a failure
//   cups:QUEUE       rendered as for pdf: into a PDF in the spool folder
//   cups:            and printed as one job on the print server's queue QUEUE
//                    (or its default queue), titled as the program said
//                    (prn_set_job_title), else with its name; the job's id
//                    is said; the server has printer_stall_limit_ms to say
//                    the job ended; a job refused, aborted or cancelled is a
//                    failure that keeps the PDF and says its name
//   PC98_PRINTER_RAW with pdf:, png: and cups:, the raw stream is also
//                    appended to this path, as it comes (never truncated:
//                    another run's capture may be there)
//   (unset)          prn-YYYYMMDD-HHMMSS.prn made in the current directory at
//                    the first byte (never an existing file: -2, -3, ... is
//                    added), its name said on standard error
//
//   at start         a file:, pdf: or png: path (and PC98_PRINTER_RAW) that
//                    cannot be written is refused with the setting: a folder
//                    that is not there or cannot be written, a path that is
//                    a folder; a file written in place (file:, the raw
//                    stream) that exists must be writable; pdf: and png:
//                    files are replaced whole, so the folder of the file
//                    replaced (a link's target) must take a new file, and
//                    the name must leave room for its temporary name; the
//                    raw stream must not be the pages' file; unset, the
//                    current folder must take a new file; a FIFO is opened
//                    then, without waiting, and refused when no one reads
//                    it; cups: needs a server that answers and the queue
//
//   one job a file   a regular file (file:, the raw stream) is locked from
//                    the first byte to the end, so that two runs printing to
//                    it leave their jobs whole, one after the other; waiting
//                    for another run's lock is being not ready
//
//   ready            files and captures always; a pipe when it takes bytes;
//                    a destination that failed takes bytes and drops them
//   not ready        for printer_stall_limit_ms on end: the destination has
//                    failed; a command that stopped reading, or that does
//                    not end once its input is closed, has its process group
//                    sent SIGTERM at the end, and SIGKILL a moment later
//   a signal         that ends the program (signals.h): no wait goes on; what
//                    the destination takes at once is delivered, the rest is
//                    reported, and pdf:/png: pages are made of the spool
//   failures         reported once; later bytes are dropped (a capture keeps
//                    them)
//
// Here: the table of destinations, the buffer and the not-ready policy, and
// the settings. Each kind of destination is in a file of its own, behind
// private/destination.h, with what they share in printer_output.cpp.
//
// Not implemented: the printer's own status lines (paper out, select).
#include "platform/printer/printer.h"

#include "platform/printer/cups_queue.h"
#include "platform/printer/private/destination.h"
#include "platform/program/machine.h"

#include "platform/util/name_pattern.h"
#include "platform/util/signals.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <iterator>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char accepted_forms[] = "accepted: file:PATH, pipe:COMMAND, pdf:PATH, png:PATH, cups:QUEUE "
                              "(cups: for the default queue), or unset for a spool file "
                              "prn-YYYYMMDD-HHMMSS.prn";

using Destination = PrinterDestination;
using Clock = std::chrono::steady_clock;
constexpr std::size_t buffer_capacity = printer_buffer_capacity;

// The kinds of destination, as PC98_PRINTER's value begins.
const Destination destinations[] = {
    {"file:", "file", nullptr, printer_start_file, printer_deliver_to_file, printer_finish_file,
     false},
    {"pipe:", "command", nullptr, printer_start_command, printer_deliver_to_command,
     printer_finish_command, true},
    {"pdf:", "file", "pdf", printer_start_capture, printer_deliver_to_capture,
     printer_finish_capture, false},
    {"png:", "file", "png", printer_start_capture, printer_deliver_to_capture,
     printer_finish_capture, false},
    {"cups:", "queue", "pdf", printer_start_capture, printer_deliver_to_capture,
     printer_finish_queue, false},
};
const Destination spool_file = {nullptr,
                                "file",
                                nullptr,
                                printer_start_spool_file,
                                printer_deliver_to_file,
                                printer_finish_file,
                                false};

// ---- the buffer and the not-ready policy ----

// Hands the buffer on as far as the destination takes it without waiting.
void push_buffer(Printer& printer) {
    if (printer.used == 0)
        return;
    std::size_t taken = printer.destination->deliver(printer, printer.buffer, printer.used);
    if (taken > 0)
        printer.waiting = false;
    printer.used -= taken;
    std::memmove(printer.buffer, printer.buffer + taken, printer.used);
}

// The destination took nothing: waits at most wait_ms for it to be able to.
// One that has taken nothing for printer_stall_limit_ms has failed; what the
// buffer holds is dropped. False when no more waiting is to be done: it has
// failed, or a signal asks the program to end.
bool wait_while_not_ready(Printer& printer, int wait_ms) {
    if (!printer.waiting) {
        printer.waiting = true;
        printer.wait_began = Clock::now();
    }
    auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - printer.wait_began)
            .count();
    if (waited >= printer_stall_limit_ms) {
        printer.stalled = true;
        printer_fail(printer,
                     "the command '%s' has not been ready for %d seconds; what follows is dropped",
                     printer.target.c_str(), printer_stall_limit_ms / 1000);
        printer.used = 0;
        return false;
    }
    if (termination_signal())
        return false;
    long long left = printer_stall_limit_ms - waited;
    pollfd p[2] = {{printer.fd, POLLOUT, 0}, {termination_fd(), POLLIN, 0}};
    poll(p, termination_fd() >= 0 ? 2 : 1, static_cast<int>(wait_ms < left ? wait_ms : left));
    return !termination_signal();
}

// A signal came while bytes wait for a destination that takes none: the
// program ends now (the handler finishes the devices, this one among them),
// or, when it is already ending, the bytes are dropped and said to be.
void interrupted_with_bytes_left(Printer& printer) {
    termination_check();
    printer.stalled = true;
    printer_fail(printer,
                 "the command '%s' did not take the last %zu bytes before the program was ended",
                 printer.target.c_str(), printer.used);
    printer.used = 0;
}

void take(Printer& printer, const std::uint8_t* bytes, std::size_t count) {
    if (!printer.started) {
        printer.started = true;
        printer.destination->start(printer);
    }
    while (count > 0) {
        if (printer.used == buffer_capacity)
            push_buffer(printer);
        while (printer.used == buffer_capacity && !printer.failed) {
            if (!wait_while_not_ready(printer, printer_stall_limit_ms) && !printer.failed)
                interrupted_with_bytes_left(printer);
            push_buffer(printer);
        }
        if (printer.failed && printer.destination->renderer == nullptr)
            return;
        // A run longer than the buffer, with nothing held before it, goes
        // to the destination from the caller's bytes, as far as it takes
        // them without waiting; the rest goes through the buffer.
        if (printer.used == 0 && count >= buffer_capacity && !printer.failed) {
            std::size_t taken = printer.destination->deliver(printer, bytes, count);
            if (taken > 0)
                printer.waiting = false;
            bytes += taken;
            count -= taken;
            if (count == 0)
                return;
        }
        std::size_t n = std::min(count, buffer_capacity - printer.used);
        std::memcpy(printer.buffer + printer.used, bytes, n);
        printer.used += n;
        bytes += n;
        count -= n;
    }
}

// ---- settings ----

std::string folder_of(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Why a new file cannot be made in folder; empty when it can.
std::string folder_problem(const std::string& folder) {
    struct stat st;
    if (stat(folder.c_str(), &st) != 0)
        return errno == ENOENT ? "the folder " + folder + " does not exist"
                               : "the folder " + folder + ": " + std::strerror(errno);
    if (!S_ISDIR(st.st_mode))
        return folder + " is not a folder";
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        return "the folder " + folder + " cannot be written: " + std::strerror(errno);
    return {};
}

// Why output cannot go to path; empty when it can. In place: opened and
// written there (file:, the raw stream); otherwise a regular file is
// replaced whole by a new one made in its folder (pdf:, png:).
std::string output_problem(const std::string& path, bool in_place) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return folder_problem(folder_of(path));
        return path + ": " + std::strerror(errno);
    }
    if (S_ISDIR(st.st_mode))
        return path + " is a folder";
    if (in_place || !S_ISREG(st.st_mode)) {
        if (access(path.c_str(), W_OK) != 0)
            return path + " cannot be written: " + std::strerror(errno);
        return {};
    }
    char real[PATH_MAX];
    if (!realpath(path.c_str(), real))
        return path + ": " + std::strerror(errno);
    return folder_problem(folder_of(real));
}

// A FIFO is opened when its setting is read, so that one with no reader is
// refused before the first question and the reader does not see the end of
// a probe; anything else is opened at the first byte. Empty when it can be.
std::string open_fifo_now(const std::string& path, int& fd) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode))
        return {};
    return printer_open_appending(path, fd);
}

// Where a path leads: the file itself when it is there, else its folder's
// real path and its name; two paths that lead to one place name one file.
std::string place_of(const std::string& path) {
    char real[PATH_MAX];
    if (realpath(path.c_str(), real))
        return real;
    std::string folder = folder_of(path);
    std::string name = path.substr(path.find_last_of('/') + 1);
    if (!realpath(folder.c_str(), real))
        return path;
    return std::string(real) + "/" + name;
}

// pdf: and png: files are put in place from a temporary name in their
// folder that is 8 bytes longer ("." before, ".XXXXXX" after).
constexpr std::size_t temporary_name_extra = 8;

std::string name_length_problem(const std::string& path) {
    std::string name = path.substr(path.find_last_of('/') + 1);
    long longest = pathconf(folder_of(path).c_str(), _PC_NAME_MAX);
    if (longest <= 0)
        longest = NAME_MAX;
    std::size_t limit = static_cast<std::size_t>(longest) - temporary_name_extra;
    if (name.size() <= limit)
        return {};
    return "the name " + name.substr(0, 16) + "... has " + std::to_string(name.size()) +
           " bytes; a page file's name may have at most " + std::to_string(limit);
}

// cups: a server must answer and have the queue, so that a job is not
// refused only after the dialogue.
bool choose_queue(Printer& printer, const char* value, std::string& why) {
    CupsQueue queue = cups_find_queue(printer.target);
    if (queue.check == CupsQueueCheck::ready) {
        printer.queue = queue.name;
        return true;
    }
    why = std::string("cannot print to ") + value + ": " + queue.error;
    if (queue.check != CupsQueueCheck::no_server) {
        std::string names;
        for (const std::string& name : queue.queues)
            names += (names.empty() ? "" : ", ") + name;
        why += names.empty() ? "; it has no queues" : "; its queues: " + names;
    }
    return false;
}

bool read_printer(void*, const char*, const char* value, std::string& why) {
    return printer_choose(&machine.printer, value, why);
}

bool read_raw(void*, const char*, const char* value, std::string& why) {
    Printer& printer = machine.printer;
    if (!value)
        return true;
    if (!*value) {
        why = "empty; it names the file for the raw stream of pdf: and png:";
        return false;
    }
    if (!printer.destination->renderer)
        return true;
    std::string problem = output_problem(value, true);
    if (problem.empty() && printer.destination->names == std::string("file")) {
        std::string pages = printer.target;
        if (std::strcmp(printer.destination->renderer, "png") == 0 && name_pattern_numbered(pages))
            pages = name_pattern_expand(pages, 1);
        if (place_of(pages) == place_of(value))
            problem = std::string("it is the file of PC98_PRINTER's pages too");
    }
    if (problem.empty())
        problem = open_fifo_now(value, printer.raw_fd);
    if (!problem.empty()) {
        why = std::string("cannot write ") + value + ": " + problem;
        return false;
    }
    printer.raw_path = value;
    printer.files.raw = value;
    return true;
}

bool read_spool_folder(void*, const char*, const char* value, std::string&) {
    Printer& printer = machine.printer;
    printer.spool_folder = value && *value ? value : "/tmp";
    return true;
}

bool read_search_path(void*, const char*, const char* value, std::string&) {
    Printer& printer = machine.printer;
    printer.search_path_set = value != nullptr;
    printer.search_path = value ? value : "";
    return true;
}

const Setting printer_settings[] = {
    {"PC98_PRINTER", false,
     "where printer output goes: file:PATH (appended), pipe:COMMAND,\n"
     "pdf:PATH or png:PATH (pages rendered by prnview; %d in a PNG\n"
     "name is the page number), cups:QUEUE (the pages as for pdf:,\n"
     "printed as one job on the print server's QUEUE; cups: alone:\n"
     "the default queue) (default: a new prn-YYYYMMDD-HHMMSS.prn\n"
     "here)",
     read_printer},
    {"PC98_PRINTER_RAW", false,
     "with pdf:, png: or cups:, a file that also gets the raw stream\n(appended)", read_raw},
    {"TMPDIR", false, nullptr, read_spool_folder},
    {"PATH", false, nullptr, read_search_path},
};

} // namespace

const Device printer_device = {printer_settings, std::size(printer_settings), nullptr,
                               [](void*) { return prn_finish(); }};

bool printer_choose(Printer* p, const char* value, std::string& why) {
    Printer& printer = *p;
    printer_close_fd(printer.fd);
    printer_close_fd(printer.raw_fd);
    printer_close_fd(printer.spool_fd);
    printer = Printer{};
    printer.destination = &spool_file;
    if (!value) {
        std::string problem = folder_problem(".");
        if (problem.empty())
            return true;
        why = "unset, so printer output goes to a new prn-YYYYMMDD-HHMMSS.prn here, but " +
              problem + "; " + accepted_forms;
        return false;
    }
    for (const Destination& d : destinations)
        if (std::strncmp(value, d.prefix, std::strlen(d.prefix)) == 0)
            printer.destination = &d;
    if (printer.destination == &spool_file) {
        why = std::string("'") + value + "' is not a printer destination; " + accepted_forms;
        return false;
    }
    printer.target = value + std::strlen(printer.destination->prefix);
    if (std::strcmp(printer.destination->names, "queue") == 0)
        return choose_queue(printer, value, why);
    if (printer.target.find_first_not_of(" \t") == std::string::npos) {
        why = std::string("'") + value + "' names no " + printer.destination->names + "; " +
              accepted_forms;
        return false;
    }
    if (std::strcmp(printer.destination->names, "file") != 0)
        return true; // a command: looked for when it starts
    // The first page's name stands for the others: they share its folder.
    std::string path = printer.target;
    if (printer.destination->renderer && std::strcmp(printer.destination->renderer, "png") == 0 &&
        name_pattern_numbered(path))
        path = name_pattern_expand(path, 1);
    std::string problem = output_problem(path, printer.destination->renderer == nullptr);
    if (problem.empty() && printer.destination->renderer)
        problem = name_length_problem(path);
    if (problem.empty() && !printer.destination->renderer)
        problem = open_fifo_now(path, printer.fd);
    if (!problem.empty()) {
        why = std::string("cannot write ") + value + ": " + problem;
        return false;
    }
    printer.files.target = printer.target;
    printer.files.pages =
        printer.destination->renderer && std::strcmp(printer.destination->renderer, "png") == 0;
    return true;
}

void printer_set_job_title(Printer* printer, const char* title) {
    printer->job_title = title ? title : "";
}

void printer_write(Printer* printer, const void* bytes, std::size_t count) {
    take(*printer, static_cast<const std::uint8_t*>(bytes), count);
}

bool printer_ready(Printer* p, int wait_ms) {
    Printer& printer = *p;
    if (!printer.started || printer.failed || !printer.destination->waits)
        return true;
    push_buffer(printer);
    if (printer.used < buffer_capacity || printer.failed)
        return true;
    if (!wait_while_not_ready(printer, wait_ms < 0 ? 0 : wait_ms) && !printer.failed)
        termination_check();
    push_buffer(printer);
    return printer.used < buffer_capacity || printer.failed;
}

void printer_put_byte(Printer* printer, std::uint8_t byte) {
    take(*printer, &byte, 1);
}

bool printer_failed(const Printer* printer) {
    return printer->failed || printer->raw_failed;
}

bool printer_finish(Printer* p) {
    Printer& printer = *p;
    if (!printer.started)
        return !printer_failed(&printer);
    while (printer.used > 0 && !printer.failed) {
        push_buffer(printer);
        if (printer.used > 0 && !wait_while_not_ready(printer, printer_stall_limit_ms) &&
            !printer.failed)
            interrupted_with_bytes_left(printer);
    }
    printer.destination->finish(printer);
    printer.started = false;
    return !printer_failed(&printer);
}

void prn_write(const void* bytes, std::size_t count) {
    printer_write(&machine.printer, bytes, count);
}

bool prn_ready(int wait_ms) {
    return printer_ready(&machine.printer, wait_ms);
}

void prn_put_byte(std::uint8_t byte) {
    printer_put_byte(&machine.printer, byte);
}

bool prn_failed() {
    return printer_failed(&machine.printer);
}

bool prn_finish() {
    return printer_finish(&machine.printer);
}

void prn_set_job_title(const char* title) {
    printer_set_job_title(&machine.printer, title);
}
