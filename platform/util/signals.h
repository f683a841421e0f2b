// The signals that end a program, and the one teardown that runs on them.
//
//   SIGINT, SIGTERM, SIGHUP   ask the program to end: caught, so that it ends
//                             in its own time: a wait for input or for the
//                             printer sees the signal and calls the handler,
//                             which completes what the program holds and then
//                             ends it by the same signal
//   SIGQUIT, SIGSEGV, SIGBUS, end it at once; what must not be left behind
//   SIGFPE, SIGILL, SIGABRT   (the terminal's mode) is restored first
//   SIGTSTP                   (Ctrl-Z) the restore runs, then the program
//                             stops as by the default action; when it goes on
//   SIGCONT                   the resume puts back what the restore undid
//
// What a signal handler reaches is the SignalReach below, kept in the
// process's record (platform/util/process.h) and touched only here and in
// signals.cpp: the signal that came, the descriptor that wakes a wait, the
// handler, the restore and the resume.
#pragma once

#include <csignal>

struct SignalReach {
    volatile sig_atomic_t caught = 0;
    int wake[2] = {-1, -1};
    void (*handler)(int) = nullptr;
    bool handling = false;
    void (*cleanup)() = nullptr; // termination_catch_at_once
    void (*restore)() = nullptr;
    bool fatal_caught = false;
    void (*resume)(bool continued) = nullptr;
    volatile sig_atomic_t stopping = 0;  // in the SIGTSTP handler, stopped or about to be
    volatile sig_atomic_t continued = 0; // SIGCONT came since
};

// Installs the catchers and the handler that termination_check calls.
void termination_catch(void (*handler)(int signal));
// For a program that completes nothing but has things to remove: the
// signals that ask it to end run cleanup at once, in the catcher (so only
// async-signal-safe work), and end it by the signal.
void termination_catch_at_once(void (*cleanup)());
// The signal that came, 0 while none did.
int termination_signal();
// A descriptor that becomes readable once one came, for poll; -1 before
// termination_catch.
int termination_fd();
// When a signal came: calls the handler (once; a second call while it runs
// returns at once).
void termination_check();
// What must be put back however the program ends (async-signal-safe): run
// at exit, before a fatal signal ends the program, and by termination_die.
// One restore; a second call replaces it.
void termination_restore(void (*restore)());
// What the program puts back when it goes on after a stop (async-signal-safe):
// continued is true when it was stopped and continued, false when the stop
// did not happen (a process group that no shell controls is not stopped by
// SIGTSTP). One resume; a second call replaces it.
void termination_resume(void (*resume)(bool continued));
// Ends the process by the signal, as its default action does, the restore
// run first.
[[noreturn]] void termination_die(int signal);
