// The process's own state, as one record: what a signal handler, or a
// library's handler that takes no argument of ours, must reach, and what
// every part of the process shares whatever the machine.
//
//   member        what                                  its code
//   signals       the signal that came, the descriptor  platform/util/signals.h
//                 that wakes a wait, the handler, the
//                 restore and the resume
//   temporaries   the temporary files that a signal     platform/util/output_file.h
//                 handler removes
//   report        the name every message begins with,   platform/util/report.h
//                 the first write to standard output
//                 that failed
//   display_lost  what the X library's handler of a     platform/display/x11_host.cpp
//                 lost connection calls
//
// Each part is its owner's: only the file named touches it, behind its own
// functions. What the handlers read lies in fixed storage, so that they
// allocate nothing, and what they share with the program as it runs is
// volatile sig_atomic_t.
//
// Not here: where a fault of an access to the real-mode memory returns to
// (platform/realmem/realmem.cpp), one a thread, since the fault comes to the
// thread that made the access.
#pragma once

#include "platform/util/output_file.h"
#include "platform/util/report.h"
#include "platform/util/signals.h"

// A call to make later: call(context), unless call is null.
struct ProcessHook {
    void (*call)(void* context) = nullptr;
    void* context = nullptr;
};

struct Process {
    SignalReach signals;
    OpenTemporaries temporaries = {};
    Reporting report;
    ProcessHook display_lost;
};

// The process's record; defined alone in process.cpp, which calls nothing,
// so that its parts' owners reach it without a call from one file back to
// another.
extern Process process;
