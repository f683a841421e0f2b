/*
 * Keeps the program's name and writes messages under it.
 */
#include "platform/util/report.h"

#include <cstdarg>
#include <cstdio>

static const char* program_name = "station";

void report_set_program(const char* name) {
    // Only the pointer is kept, so the string must outlive every later note.
    program_name = name;
}

const char* report_program() {
    return program_name;
}

void note(const char* format, ...) {
    // Puts earlier dialogue out before the message.
    std::fflush(stdout);
    std::fprintf(stderr, "%s: ", program_name);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}
