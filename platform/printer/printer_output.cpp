// What every destination's output shares: failing once, opening a file for
// appending, and the lock that keeps a job in a file whole.
#include "platform/printer/private/destination.h"

#include "platform/util/report.h"
#include "platform/util/signals.h"

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

} // namespace

void printer_fail(Printer& printer, const char* format, ...) {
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

void printer_close_fd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Opened for appending without waiting for a reader (a FIFO that no one
// reads is ENXIO), then written as any file is. Empty when it opened.
std::string printer_open_appending(const std::string& path, int& fd) {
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
bool printer_lock_for_job(Printer& p, int fd, const std::string& path, bool raw) {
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
                printer_fail(
                    p,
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
