#include "platform/util/report.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// The name every message begins with, and what became of standard output.
struct Reporting {
    const char* program = "station";
    int stdout_error = 0; // the errno of the first failed write, 0 while none
    bool stdout_said = false;
};

Reporting reporting;

} // namespace

void report_set_program(const char* name) {
    reporting.program = name;
}

const char* report_program() {
    return reporting.program;
}

void note(const char* format, ...) {
    stdout_flush();
    std::fprintf(stderr, "%s: ", reporting.program);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void stdout_write_failed(int error) {
    if (reporting.stdout_error == 0)
        reporting.stdout_error = error != 0 ? error : EIO;
}

bool stdout_flush() {
    // A failure inside an earlier call that nobody kept left its errno, as
    // far as nothing has changed it since.
    int saved = errno;
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        stdout_write_failed(errno);
    errno = saved;
    return reporting.stdout_error == 0;
}

bool stdout_report() {
    if (stdout_flush())
        return true;
    if (!reporting.stdout_said) {
        reporting.stdout_said = true;
        std::fprintf(stderr, "%s: write error: %s\n", reporting.program,
                     std::strerror(reporting.stdout_error));
        std::fflush(stderr);
    }
    return false;
}
