/*
 * Writes prefixed message lines to standard error, with note forwarding to vnote.
 */
#include "report.h"

#include <cstdio>

static const char* program_name = "station";

// Only the pointer is kept; the string must stay alive.
void report_set_program(const char* name) {
    program_name = name;
}

const char* report_program() {
    return program_name;
}

void vnote(const char* format, va_list args) {
    // Pushes out earlier dialogue so the message follows it.
    std::fflush(stdout);
    std::fprintf(stderr, "%s: ", program_name);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void note(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vnote(format, args);
    va_end(args);
}
