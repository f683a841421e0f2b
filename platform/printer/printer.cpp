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
// Not implemented: the printer's own status lines (paper out, select).
#include "platform/printer/printer.h"

#include "platform/printer/cups_queue.h"
#include "platform/program/machine.h"

#include "platform/util/name_pattern.h"
#include "platform/util/report.h"
#include "platform/util/signals.h"
#include "platform/util/spawn.h"
#include "platform/util/write_all.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <iterator>
#include <poll.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int pipe_capacity = 4096;
// How long a command's process group has between SIGTERM and SIGKILL.
constexpr int kill_grace_ms = 1000;

const char accepted_forms[] = "accepted: file:PATH, pipe:COMMAND, pdf:PATH, png:PATH, cups:QUEUE "
                              "(cups: for the default queue), or unset for a spool file "
                              "prn-YYYYMMDD-HHMMSS.prn";

} // namespace

// What a kind of destination does: starts at the first byte, takes bytes
// (as many as it can without waiting: all of them, but for a pipe that is
// full), and completes the output at the end.
struct PrinterDestination {
    const char* prefix;   // of the setting's value; null for the spool file
    const char* names;    // what the rest of the value names
    const char* renderer; // the virtual printer's format, or null
    void (*start)(Printer&);
    std::size_t (*deliver)(Printer&, const std::uint8_t*, std::size_t);
    void (*finish)(Printer&);
    bool waits; // can be full: then its descriptor is polled until it takes bytes
};

namespace {

using Destination = PrinterDestination;
using Clock = std::chrono::steady_clock;
constexpr std::size_t buffer_capacity = printer_buffer_capacity;

void fail(Printer& printer, const char* format, ...) __attribute__((format(printf, 2, 3)));
void fail(Printer& printer, const char* format, ...) {
    if (printer.failed)
        return;
    printer.failed = true;
    // Whole, however long the path or the command in it.
    va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    note("printer: %s", text.c_str());
}

void close_fd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// ---- files and the spool file ----

// Opened for appending without waiting for a reader (a FIFO that no one
// reads is ENXIO), then written as any file is. Empty when it opened.
std::string open_appending(const std::string& path, int& fd) {
    if (fd >= 0)
        return {}; // a FIFO, opened when the setting was read
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno == ENXIO ? path + " is a FIFO that no one reads" : std::strerror(errno);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return {};
}

// A regular file is the job's from its first byte to the end: a second run
// printing to it waits until the first has ended, so that each job stands
// whole, one after the other. Waiting for it is being not ready. False
// when the file did not come free (then the job has failed) or a signal
// asks the program to end.
bool lock_for_job(Printer& p, int fd, const std::string& path, bool raw) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return true;
    auto began = Clock::now();
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return true; // a file system without locks: written as before
        auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began).count();
        if (waited >= printer_stall_limit_ms) {
            if (raw) {
                p.raw_failed = true;
                note("printer: %s has been printed to by another run for %d seconds; the raw "
                     "stream is not written to it",
                     path.c_str(), printer_stall_limit_ms / 1000);
            } else {
                fail(p,
                     "%s has been printed to by another run for %d seconds; what follows is "
                     "dropped",
                     path.c_str(), printer_stall_limit_ms / 1000);
            }
            return false;
        }
        if (termination_signal())
            return false;
        pollfd wake = {termination_fd(), POLLIN, 0};
        poll(&wake, termination_fd() >= 0 ? 1 : 0, 50);
    }
}

void start_file(Printer& p) {
    std::string problem = open_appending(p.target, p.fd);
    if (!problem.empty()) {
        fail(p, "cannot open %s: %s", p.target.c_str(), problem.c_str());
        return;
    }
    if (!lock_for_job(p, p.fd, p.target, false) && !p.failed) {
        // A signal came while another run had the file.
        termination_check();
        fail(p, "%s was printed to by another run until the program was ended", p.target.c_str());
    }
}

void start_spool_file(Printer& p) {
    char stamp[32];
    std::time_t now = std::time(nullptr);
    std::tm local;
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "prn-%Y%m%d-%H%M%S", &local);
    for (int suffix = 1; suffix < 1000; ++suffix) {
        std::string name = stamp;
        if (suffix > 1)
            name += "-" + std::to_string(suffix);
        name += ".prn";
        p.fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (p.fd >= 0) {
            p.target = name;
            note("printer output goes to %s", name.c_str());
            return;
        }
        if (errno != EEXIST) {
            fail(p, "cannot make the spool file %s: %s", name.c_str(), std::strerror(errno));
            return;
        }
    }
    fail(p, "cannot make a spool file: every name %s*.prn is taken", stamp);
}

std::size_t deliver_to_file(Printer& p, const std::uint8_t* bytes, std::size_t count) {
    if (p.fd >= 0 && !p.failed)
        if (int error = write_all(p.fd, bytes, count))
            fail(p, "cannot write to %s: %s", p.target.c_str(), std::strerror(error));
    return count;
}

void finish_file(Printer& p) {
    if (p.fd >= 0 && ::close(p.fd) != 0)
        fail(p, "cannot write to %s: %s", p.target.c_str(), std::strerror(errno));
    p.fd = -1;
}

// ---- a command ----

// What became of a command that closed its input: how it ended, when it has
// within a moment, for the message.
std::string command_end(Printer& p) {
    for (int i = 0; i < 20; ++i) {
        int status;
        if (waitpid(p.child, &status, WNOHANG) == p.child) {
            p.child = -1;
            return " (it " + wait_status_text(status) + ")";
        }
        usleep(10000);
    }
    return {};
}

void start_command(Printer& p) {
    std::string shell = "/bin/sh", flag = "-c";
    char* argv[] = {shell.data(), flag.data(), p.target.data(), nullptr};
    SpawnOptions options;
    options.pipe_capacity = pipe_capacity;
    options.input_nonblocking = true;
    options.own_process_group = true;
    // Standard output is the program's dialogue: nothing of the command's goes there.
    options.output_to_error = true;
    SpawnedChild child;
    std::string why;
    if (!spawn_with_input(shell.c_str(), argv, options, child, why)) {
        fail(p, "cannot start the command '%s': %s", p.target.c_str(), why.c_str());
        return;
    }
    p.fd = child.input;
    p.child = child.pid;
}

std::size_t deliver_to_command(Printer& p, const std::uint8_t* bytes, std::size_t count) {
    if (p.failed)
        return count;
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = ::write(p.fd, bytes + done, count - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            break;
        int error = n < 0 ? errno : EIO;
        if (error == EPIPE)
            fail(p, "the command '%s' stopped taking bytes%s", p.target.c_str(),
                 command_end(p).c_str());
        else
            fail(p, "cannot write to the command '%s': %s", p.target.c_str(), std::strerror(error));
        return count;
    }
    return done;
}

// Its input closed, the command has printer_stall_limit_ms to end; one that
// stopped reading, or does not end in that time, is ended with all it
// started, so that nothing of it outlives the program.
void finish_command(Printer& p) {
    close_fd(p.fd);
    if (p.child <= 0)
        return;
    int status = 0;
    if (p.stalled) {
        end_process_group(p.child, kill_grace_ms, status);
    } else if (!wait_for_child_within(p.child, printer_stall_limit_ms, status)) {
        fail(p, "the command '%s' did not end within %d seconds of its input's end; it was ended",
             p.target.c_str(), printer_stall_limit_ms / 1000);
        end_process_group(p.child, kill_grace_ms, status);
    } else {
        // Whatever the shell left running in its group ends with it.
        kill(-p.child, SIGKILL);
    }
    p.child = -1;
    if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0))
        fail(p, "the command '%s' %s", p.target.c_str(), wait_status_text(status).c_str());
}

// ---- pages rendered by the virtual printer ----

// The stream is spooled to a temporary file, removed from its folder at
// once, so that a long stream costs no memory and leaves no file behind.
void start_capture(Printer& p) {
    std::string pattern = p.spool_folder + "/prn-spool-XXXXXX";
    p.spool_fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (p.spool_fd < 0)
        fail(p, "cannot spool the printer stream in %s: %s", p.spool_folder.c_str(),
             std::strerror(errno));
    else
        ::unlink(pattern.c_str());
    if (p.raw_path.empty())
        return;
    // Appended, as file: is, so that no other run's capture is cut short.
    std::string problem = open_appending(p.raw_path, p.raw_fd);
    if (!problem.empty()) {
        p.raw_failed = true;
        note("printer: cannot open %s: %s", p.raw_path.c_str(), problem.c_str());
        return;
    }
    if (!lock_for_job(p, p.raw_fd, p.raw_path, true) && !p.raw_failed) {
        termination_check();
        p.raw_failed = true;
    }
}

std::size_t deliver_to_capture(Printer& p, const std::uint8_t* bytes, std::size_t count) {
    if (p.spool_fd >= 0 && !p.failed) {
        if (int error = write_all(p.spool_fd, bytes, count))
            fail(p, "cannot spool the printer stream: %s", std::strerror(error));
        else
            p.spooled += count;
    }
    if (p.raw_fd >= 0 && !p.raw_failed) {
        if (int error = write_all(p.raw_fd, bytes, count)) {
            p.raw_failed = true;
            note("printer: cannot write to %s: %s", p.raw_path.c_str(), std::strerror(error));
        }
    }
    return count;
}

bool executable_file(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The virtual printer: beside the running program, else on PATH. Empty when
// it is in none of them, with the places tried.
std::string find_renderer(const Printer& p, std::string& tried) {
    std::vector<std::string> places;
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        std::string path(self, static_cast<std::size_t>(n));
        places.push_back(path.substr(0, path.rfind('/') + 1) + "prnview");
    }
    if (p.search_path_set) {
        const std::string& folders = p.search_path;
        std::size_t from = 0;
        for (;;) {
            std::size_t colon = folders.find(':', from);
            std::string folder = folders.substr(from, colon - from);
            places.push_back((folder.empty() ? "." : folder) + "/prnview");
            if (colon == std::string::npos)
                break;
            from = colon + 1;
        }
    }
    std::vector<std::string> seen;
    for (const std::string& place : places) {
        if (executable_file(place))
            return place;
        if (std::find(seen.begin(), seen.end(), place) != seen.end())
            continue;
        seen.push_back(place);
        tried += (tried.empty() ? "" : ", ") + place;
    }
    return {};
}

// Runs the virtual printer on the spool, making output; false when it
// failed (reported once).
bool render_capture(Printer& p, std::string output) {
    const char* what = p.destination->renderer[1] == 'd' ? "PDF" : "PNG";
    std::string tried;
    std::string renderer = find_renderer(p, tried);
    if (renderer.empty()) {
        fail(p, "cannot make the %s pages %s: the virtual printer prnview was not found (tried %s)",
             what, output.c_str(), tried.c_str());
        return false;
    }
    // The pages are titled with the program that printed them.
    std::string format = p.destination->renderer, format_option = "--format", output_option = "-o",
                title_option = "--title", title = std::string(report_program()) + " printer output",
                from_stdin = "-";
    char* argv[] = {renderer.data(),      format_option.data(), format.data(),
                    output_option.data(), output.data(),        title_option.data(),
                    title.data(),         from_stdin.data(),    nullptr};
    SpawnOptions options;
    // Standard output is the program's dialogue: nothing of prnview's goes there.
    options.output_to_error = true;
    options.input_from = p.spool_fd;
    SpawnedChild child;
    std::string why;
    if (lseek(p.spool_fd, 0, SEEK_SET) != 0 ||
        !spawn_with_input(renderer.c_str(), argv, options, child, why)) {
        fail(p, "cannot make the %s pages %s: the virtual printer %s cannot be run: %s", what,
             output.c_str(), renderer.c_str(), why.empty() ? std::strerror(errno) : why.c_str());
        return false;
    }
    int status = 0;
    bool made = false;
    if (!wait_for_child(child.pid, status))
        fail(p, "cannot make the %s pages %s: the virtual printer %s: %s", what, output.c_str(),
             renderer.c_str(), std::strerror(errno));
    else if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0))
        fail(p, "cannot make the %s pages %s: the virtual printer %s %s", what, output.c_str(),
             renderer.c_str(), wait_status_text(status).c_str());
    else
        made = true;
    return made;
}

void finish_raw(Printer& p) {
    if (p.raw_fd >= 0 && ::close(p.raw_fd) != 0 && !p.raw_failed) {
        p.raw_failed = true;
        note("printer: cannot write to %s: %s", p.raw_path.c_str(), std::strerror(errno));
    }
    p.raw_fd = -1;
}

void finish_capture(Printer& p) {
    finish_raw(p);
    if (p.spooled > 0 && !p.failed)
        render_capture(p, p.target);
    close_fd(p.spool_fd);
}

// ---- a print server's queue ----

// The pages are rendered as for pdf: into a PDF in the spool folder and
// submitted as one job. Once the server has the job the file goes (the
// server keeps its own copy); a job refused, or aborted or cancelled within
// printer_stall_limit_ms, leaves the file, its name said, and so does a
// server that stops answering about it.
void finish_queue(Printer& p) {
    finish_raw(p);
    if (p.spooled == 0 || p.failed) {
        close_fd(p.spool_fd);
        return;
    }
    std::string pdf = p.spool_folder + "/" + report_program() + "-pages-XXXXXX.pdf";
    int fd = mkostemps(pdf.data(), 4, O_CLOEXEC);
    if (fd < 0) {
        fail(p, "cannot make the PDF pages for the queue %s in %s: %s", p.queue.c_str(),
             p.spool_folder.c_str(), std::strerror(errno));
        close_fd(p.spool_fd);
        return;
    }
    ::close(fd);
    bool made = render_capture(p, pdf);
    close_fd(p.spool_fd);
    if (!made) {
        ::unlink(pdf.c_str());
        return;
    }
    std::string title = p.job_title.empty() ? std::string(report_program()) : p.job_title;
    CupsSubmission job = cups_submit_file(p.queue, pdf, title);
    if (job.job_id <= 0) {
        fail(p, "%s; the pages are kept in %s", job.error.c_str(), pdf.c_str());
        return;
    }
    note("printer: \"%s\" is job %d on the queue %s", title.c_str(), job.job_id, p.queue.c_str());
    CupsJobStatus status = cups_wait_job(job.job_id, printer_stall_limit_ms);
    if (status.state == CupsJobState::unknown) {
        // The job was taken; whether it printed cannot be told.
        note("printer: %s; the pages are also kept in %s", status.message.c_str(), pdf.c_str());
        return;
    }
    if (status.state != CupsJobState::aborted && status.state != CupsJobState::canceled) {
        ::unlink(pdf.c_str());
        return;
    }
    fail(p, "job %d on the queue %s was %s%s%s; the pages are kept in %s", job.job_id,
         p.queue.c_str(), cups_job_state_name(status.state), status.message.empty() ? "" : ": ",
         status.message.c_str(), pdf.c_str());
}

const Destination destinations[] = {
    {"file:", "file", nullptr, start_file, deliver_to_file, finish_file, false},
    {"pipe:", "command", nullptr, start_command, deliver_to_command, finish_command, true},
    {"pdf:", "file", "pdf", start_capture, deliver_to_capture, finish_capture, false},
    {"png:", "file", "png", start_capture, deliver_to_capture, finish_capture, false},
    {"cups:", "queue", "pdf", start_capture, deliver_to_capture, finish_queue, false},
};
const Destination spool_file = {nullptr,         "file",      nullptr, start_spool_file,
                                deliver_to_file, finish_file, false};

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
        fail(printer, "the command '%s' has not been ready for %d seconds; what follows is dropped",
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
    fail(printer, "the command '%s' did not take the last %zu bytes before the program was ended",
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
    return open_appending(path, fd);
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

bool read_printer(const char*, const char* value, std::string& why) {
    return printer_choose(&machine.printer, value, why);
}

bool read_raw(const char*, const char* value, std::string& why) {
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

bool read_spool_folder(const char*, const char* value, std::string&) {
    Printer& printer = machine.printer;
    printer.spool_folder = value && *value ? value : "/tmp";
    return true;
}

bool read_search_path(const char*, const char* value, std::string&) {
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

const Device printer_device = {printer_settings, std::size(printer_settings), nullptr, prn_finish};

bool printer_choose(Printer* p, const char* value, std::string& why) {
    Printer& printer = *p;
    close_fd(printer.fd);
    close_fd(printer.raw_fd);
    close_fd(printer.spool_fd);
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
