// The printer device on the host, chosen by PC98_PRINTER.
//
//   file:PATH        appended to PATH, opened at the first byte
//   pipe:COMMAND     /bin/sh -c COMMAND, started at the first byte with the
//                    bytes on its standard input (a pipe of 4096 bytes, so a
//                    command that stops reading makes the printer not ready
//                    soon); closed and waited for at the end; an exit status
//                    other than 0 is a failure
//   pdf:PATH         captured in memory; at the end the virtual printer
//   png:PATH         prnview, found beside the running program, is run
//                    without a shell as "prnview --format KIND -o PATH -"
//                    with the capture on its standard input (its standard
//                    output goes to our standard error); it not being there,
//                    or an exit status other than 0, is a failure
//   PC98_PRINTER_RAW with pdf: and png:, the raw stream is also written to
//                    this path (replacing it), as it comes
//   (unset)          prn-YYYYMMDD-HHMMSS.prn made in the current directory at
//                    the first byte (never an existing file: -2, -3, ... is
//                    added), its name said on standard error
//
//   ready            files and captures always; a pipe when it takes bytes;
//                    a destination that failed takes bytes and drops them
//   failures         reported once; later bytes are dropped (a capture keeps
//                    them); a pipe that takes nothing for 10 seconds has failed
//                    and its command is sent SIGTERM at the end
//
// Not implemented: the printer's own status lines (paper out, select).
#include "printer.h"

#include "util/report.h"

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
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

enum class Kind { spool, file, pipe, pdf, png };

constexpr std::size_t buffer_capacity = 512;
constexpr int pipe_capacity = 4096;
constexpr int stall_limit_ms = 10000;

const char accepted_forms[] = "accepted: file:PATH, pipe:COMMAND, pdf:PATH, png:PATH, or unset "
                              "for a spool file prn-YYYYMMDD-HHMMSS.prn";

struct Printer {
    Kind kind = Kind::spool;
    std::string target; // the path or the command
    std::string raw_path;
    bool started = false;
    bool failed = false;
    bool raw_failed = false;
    bool stalled = false; // the command took nothing for stall_limit_ms
    int fd = -1;
    int raw_fd = -1;
    pid_t child = -1;
    std::vector<std::uint8_t> capture;
    std::uint8_t buffer[buffer_capacity];
    std::size_t used = 0;
};

Printer printer;

void fail(const char* format, ...) __attribute__((format(printf, 1, 2)));
void fail(const char* format, ...) {
    if (printer.failed)
        return;
    printer.failed = true;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    note("printer: %s", text);
}

bool starts_with(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool blank(const std::string& text) {
    return text.find_first_not_of(" \t") == std::string::npos;
}

int write_all(int fd, const std::uint8_t* bytes, std::size_t count) {
    while (count > 0) {
        ssize_t n = ::write(fd, bytes, count);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
    return 0;
}

// What became of a command that closed its input: its status when it has
// ended within a moment, for the message.
std::string command_end() {
    for (int i = 0; i < 20; ++i) {
        int status;
        if (waitpid(printer.child, &status, WNOHANG) == printer.child) {
            printer.child = -1;
            char text[64];
            if (WIFEXITED(status))
                std::snprintf(text, sizeof text, " (it ended with status %d)", WEXITSTATUS(status));
            else
                std::snprintf(text, sizeof text, " (it was ended by signal %d)", WTERMSIG(status));
            return text;
        }
        usleep(10000);
    }
    return {};
}

void report_pipe_error(int error) {
    if (error == EPIPE)
        fail("the command '%s' stopped taking bytes%s", printer.target.c_str(),
             command_end().c_str());
    else
        fail("cannot write to the command '%s': %s", printer.target.c_str(), std::strerror(error));
}

// Writes to the pipe, waiting while it is full; gives up when it has taken
// nothing for stall_limit_ms.
void pipe_write(const std::uint8_t* bytes, std::size_t count) {
    auto last_progress = std::chrono::steady_clock::now();
    while (count > 0 && !printer.failed) {
        ssize_t n = ::write(printer.fd, bytes, count);
        if (n > 0) {
            bytes += n;
            count -= static_cast<std::size_t>(n);
            last_progress = std::chrono::steady_clock::now();
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN) {
            report_pipe_error(errno);
            return;
        }
        auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - last_progress)
                          .count();
        if (waited >= stall_limit_ms) {
            printer.stalled = true;
            fail("the command '%s' has taken no bytes for %d seconds", printer.target.c_str(),
                 stall_limit_ms / 1000);
            return;
        }
        pollfd p = {printer.fd, POLLOUT, 0};
        poll(&p, 1, static_cast<int>(stall_limit_ms - waited));
    }
}

void deliver(const std::uint8_t* bytes, std::size_t count) {
    switch (printer.kind) {
    case Kind::pdf:
    case Kind::png:
        printer.capture.insert(printer.capture.end(), bytes, bytes + count);
        if (printer.raw_fd >= 0 && !printer.raw_failed) {
            if (int error = write_all(printer.raw_fd, bytes, count)) {
                printer.raw_failed = true;
                note("printer: cannot write to %s: %s", printer.raw_path.c_str(),
                     std::strerror(error));
            }
        }
        return;
    case Kind::pipe:
        pipe_write(bytes, count);
        return;
    case Kind::file:
    case Kind::spool:
        if (printer.failed)
            return;
        if (int error = write_all(printer.fd, bytes, count))
            fail("cannot write to %s: %s", printer.target.c_str(), std::strerror(error));
        return;
    }
}

void flush_buffer() {
    if (printer.used > 0)
        deliver(printer.buffer, printer.used);
    printer.used = 0;
}

void open_spool_file() {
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
        printer.fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (printer.fd >= 0) {
            printer.target = name;
            note("printer output goes to %s", name.c_str());
            return;
        }
        if (errno != EEXIST) {
            fail("cannot make the spool file %s: %s", name.c_str(), std::strerror(errno));
            return;
        }
    }
    fail("cannot make a spool file: every name %s*.prn is taken", stamp);
}

void start_command() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        fail("cannot start the command '%s': %s", printer.target.c_str(), std::strerror(errno));
        return;
    }
    fcntl(ends[1], F_SETPIPE_SZ, pipe_capacity);
    // A command that ends early is a failure to report, not the end of us.
    std::signal(SIGPIPE, SIG_IGN);
    pid_t pid = fork();
    if (pid < 0) {
        close(ends[0]);
        close(ends[1]);
        fail("cannot start the command '%s': %s", printer.target.c_str(), std::strerror(errno));
        return;
    }
    if (pid == 0) {
        std::signal(SIGPIPE, SIG_DFL);
        dup2(ends[0], STDIN_FILENO);
        execl("/bin/sh", "sh", "-c", printer.target.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ends[0]);
    fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK);
    printer.fd = ends[1];
    printer.child = pid;
}

void start() {
    printer.started = true;
    switch (printer.kind) {
    case Kind::spool:
        open_spool_file();
        return;
    case Kind::file:
        printer.fd =
            ::open(printer.target.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
        if (printer.fd < 0)
            fail("cannot open %s: %s", printer.target.c_str(), std::strerror(errno));
        return;
    case Kind::pipe:
        start_command();
        return;
    case Kind::pdf:
    case Kind::png:
        if (printer.raw_path.empty())
            return;
        printer.raw_fd =
            ::open(printer.raw_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (printer.raw_fd < 0) {
            printer.raw_failed = true;
            note("printer: cannot open %s: %s", printer.raw_path.c_str(), std::strerror(errno));
        }
        return;
    }
}

void take(const std::uint8_t* bytes, std::size_t count) {
    if (!printer.started)
        start();
    if (printer.used + count > buffer_capacity)
        flush_buffer();
    if (count >= buffer_capacity) {
        deliver(bytes, count);
        return;
    }
    std::memcpy(printer.buffer + printer.used, bytes, count);
    printer.used += count;
}

// One write of what the buffer holds, without waiting.
void try_flush_pipe() {
    if (printer.used == 0)
        return;
    ssize_t n;
    do
        n = ::write(printer.fd, printer.buffer, printer.used);
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        if (errno != EAGAIN)
            report_pipe_error(errno);
        return;
    }
    printer.used -= static_cast<std::size_t>(n);
    std::memmove(printer.buffer, printer.buffer + n, printer.used);
}

void close_fd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// The virtual printer beside the running program.
std::string renderer_path() {
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return "prnview";
    std::string path(self, static_cast<std::size_t>(n));
    std::size_t slash = path.rfind('/');
    return path.substr(0, slash == std::string::npos ? 0 : slash + 1) + "prnview";
}

// Runs the virtual printer on the capture; a failure is reported once.
void render_capture() {
    std::string renderer = renderer_path();
    const char* what = printer.kind == Kind::pdf ? "PDF" : "PNG";
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        fail("cannot make the %s pages %s: %s", what, printer.target.c_str(), std::strerror(errno));
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
    // Standard output is the program's dialogue: nothing of prnview's goes there.
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    std::string format = printer.kind == Kind::pdf ? "pdf" : "png";
    std::string format_option = "--format", output_option = "-o", from_stdin = "-";
    char* argv[] = {
        renderer.data(),       format_option.data(), format.data(), output_option.data(),
        printer.target.data(), from_stdin.data(),    nullptr};
    pid_t pid = -1;
    int error = posix_spawn(&pid, renderer.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(ends[0]);
    if (error != 0) {
        ::close(ends[1]);
        fail("cannot make the %s pages %s: the virtual printer %s cannot be run: %s", what,
             printer.target.c_str(), renderer.c_str(), std::strerror(error));
        return;
    }

    // A renderer that ends early is a failure told by its status.
    struct sigaction ignore = {}, previous = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previous);
    write_all(ends[1], printer.capture.data(), printer.capture.size());
    ::close(ends[1]);
    sigaction(SIGPIPE, &previous, nullptr);

    int status = 0;
    pid_t waited;
    while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (waited < 0)
        fail("cannot make the %s pages %s: the virtual printer %s: %s", what,
             printer.target.c_str(), renderer.c_str(), std::strerror(errno));
    else if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        fail("cannot make the %s pages %s: the virtual printer %s ended with status %d", what,
             printer.target.c_str(), renderer.c_str(), WEXITSTATUS(status));
    else if (WIFSIGNALED(status))
        fail("cannot make the %s pages %s: the virtual printer %s was ended by signal %d", what,
             printer.target.c_str(), renderer.c_str(), WTERMSIG(status));
}

const char* failed_setting = "PC98_PRINTER";

} // namespace

const char* prn_failed_setting() {
    return failed_setting;
}

bool prn_configure(char* message, unsigned size) {
    failed_setting = "PC98_PRINTER";
    close_fd(printer.fd);
    close_fd(printer.raw_fd);
    printer.kind = Kind::spool;
    printer.target.clear();
    printer.raw_path.clear();
    printer.started = printer.failed = printer.raw_failed = printer.stalled = false;
    printer.child = -1;
    printer.capture.clear();
    printer.used = 0;

    const char* value = std::getenv("PC98_PRINTER");
    if (value) {
        struct Scheme {
            const char* prefix;
            Kind kind;
        };
        static const Scheme schemes[] = {
            {"file:", Kind::file}, {"pipe:", Kind::pipe}, {"pdf:", Kind::pdf}, {"png:", Kind::png}};
        const Scheme* found = nullptr;
        for (const Scheme& s : schemes)
            if (starts_with(value, s.prefix))
                found = &s;
        if (!found) {
            std::snprintf(message, size, "'%s' is not a printer destination; %s", value,
                          accepted_forms);
            return false;
        }
        printer.kind = found->kind;
        printer.target = value + std::strlen(found->prefix);
        if (printer.target.empty() || (printer.kind == Kind::pipe && blank(printer.target))) {
            std::snprintf(message, size, "'%s' names no %s; %s", value,
                          printer.kind == Kind::pipe ? "command" : "file", accepted_forms);
            return false;
        }
    }
    if (const char* raw = std::getenv("PC98_PRINTER_RAW")) {
        if (!*raw) {
            failed_setting = "PC98_PRINTER_RAW";
            std::snprintf(message, size,
                          "empty; it names the file for the raw stream of pdf: and png:");
            return false;
        }
        if (printer.kind == Kind::pdf || printer.kind == Kind::png)
            printer.raw_path = raw;
    }
    return true;
}

void prn_write(const void* bytes, std::size_t count) {
    if (count > 0)
        take(static_cast<const std::uint8_t*>(bytes), count);
}

bool prn_ready(int wait_ms) {
    if (printer.kind != Kind::pipe || !printer.started || printer.failed)
        return true;
    try_flush_pipe();
    if (printer.used < buffer_capacity || printer.failed)
        return true;
    pollfd p = {printer.fd, POLLOUT, 0};
    poll(&p, 1, wait_ms < 0 ? 0 : wait_ms);
    try_flush_pipe();
    return printer.used < buffer_capacity || printer.failed;
}

void prn_give_up() {
    printer.failed = true;
    printer.stalled = true;
    printer.used = 0;
}

void prn_put_byte(std::uint8_t byte) {
    take(&byte, 1);
}

bool prn_failed() {
    return printer.failed || printer.raw_failed;
}

bool prn_finish() {
    if (!printer.started)
        return !prn_failed();
    flush_buffer();
    switch (printer.kind) {
    case Kind::file:
    case Kind::spool:
        if (printer.fd >= 0 && ::close(printer.fd) != 0)
            fail("cannot write to %s: %s", printer.target.c_str(), std::strerror(errno));
        printer.fd = -1;
        break;
    case Kind::pipe:
        close_fd(printer.fd);
        // A command that stopped reading may never end by itself.
        if (printer.child > 0 && printer.stalled)
            kill(printer.child, SIGTERM);
        if (printer.child > 0) {
            int status = 0;
            while (waitpid(printer.child, &status, 0) < 0 && errno == EINTR) {
            }
            printer.child = -1;
            if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
                fail("the command '%s' ended with status %d", printer.target.c_str(),
                     WEXITSTATUS(status));
            else if (WIFSIGNALED(status))
                fail("the command '%s' was ended by signal %d", printer.target.c_str(),
                     WTERMSIG(status));
        }
        break;
    case Kind::pdf:
    case Kind::png:
        if (printer.raw_fd >= 0 && ::close(printer.raw_fd) != 0 && !printer.raw_failed) {
            printer.raw_failed = true;
            note("printer: cannot write to %s: %s", printer.raw_path.c_str(), std::strerror(errno));
        }
        printer.raw_fd = -1;
        if (!printer.capture.empty())
            render_capture();
        printer.capture.clear();
        printer.capture.shrink_to_fit();
        break;
    }
    printer.started = false;
    return !prn_failed();
}
