// One way for the stand-ins and the virtual printer to tell the user
// something: a line on standard error, prefixed with the program's name.
// Standard output carries only the programs' own dialogue.
//
// Standard output that cannot be written (a full disk, a closed descriptor,
// a reader that went away) is said one way by every program and tool:
// "PROG: write error: REASON", and the status becomes 1. The reason is that
// of the first write that failed, kept as it failed, so that whatever the
// program does afterwards cannot put a stale one in its place.
//
// The name and what became of standard output are the Reporting below, kept
// in the process's record (platform/util/process.h) and touched only by
// report.cpp.
#pragma once

struct Reporting {
    const char* program = "station";
    int stdout_error = 0; // the errno of the first failed write, 0 while none
    bool stdout_said = false;
};

void report_set_program(const char* name);
const char* report_program();

// "program: text\n" on standard error.
void note(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A write to standard output failed with this errno (the first one counts).
void stdout_write_failed(int error);
// Flushes standard output; false when this or any earlier write to it failed.
bool stdout_flush();
// Flushes standard output and, when it failed at any time, says
// "PROG: write error: REASON" (once) and returns false.
bool stdout_report();
