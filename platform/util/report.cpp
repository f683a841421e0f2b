/*
 * Writes messages to standard error and keeps the first failure of standard output in
 * process.report. Both note and stdout_report flush standard output first, so earlier output goes
 * out before the message. A recorded failure is not cleared here, so later flushes keep returning
 * false.
 */
#include "platform/util/report.h"

#include "platform/util/process.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// Keeps the pointer, not a copy: the name must outlive every later message.
void report_set_program(const char* name) {
    process.report.program = name;
}

const char* report_program() {
    return process.report.program;
}

void note(const char* format, ...) {
    stdout_flush();
    std::fprintf(stderr, "%s: ", process.report.program);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void stdout_write_failed(int error) {
    // An error of 0 is stored as EIO, because 0 in this field means that no write failed.
    if (process.report.stdout_error == 0)
        process.report.stdout_error = error != 0 ? error : EIO;
}

bool stdout_flush() {
    // A failure inside an earlier call that nobody kept left its errno, as
    // far as nothing has changed it since.
    int saved = errno;
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        stdout_write_failed(errno);
    errno = saved;
    return process.report.stdout_error == 0;
}

bool stdout_report() {
    if (stdout_flush())
        return true;
    if (!process.report.stdout_said) {
        process.report.stdout_said = true;
        std::fprintf(stderr, "%s: write error: %s\n", process.report.program,
                     std::strerror(process.report.stdout_error));
        std::fflush(stderr);
    }
    return false;
}
