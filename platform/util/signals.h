// The signals that ask a program to end: SIGINT, SIGTERM and SIGHUP. They are
// caught, so that the program ends in its own time: a wait for input or for
// the printer sees the signal and calls the handler, which completes what the
// program holds and then ends it by the same signal.
#pragma once

// Installs the catchers and the handler that termination_check calls.
void termination_catch(void (*handler)(int signal));
// The signal that came, 0 while none did.
int termination_signal();
// A descriptor that becomes readable once one came, for poll; -1 before
// termination_catch.
int termination_fd();
// When a signal came: calls the handler (once; a second call while it runs
// returns at once).
void termination_check();
// Ends the process by the signal, as its default action does.
[[noreturn]] void termination_die(int signal);
