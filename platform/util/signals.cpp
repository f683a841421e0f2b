/*
 * Turns the signals that end, stop or continue the process into calls of registered functions,
 * kept in process.signals because a handler is given only the signal's number. An ending signal is
 * either recorded by catcher, for termination_check to act on later in ordinary code, or handled
 * on the spot by at_once. Both ways claim the same three signals, so the later registration wins.
 * The at_once and fatal paths finish in termination_die, which runs the restore before the default
 * action.
 */
#include "platform/util/signals.h"

#include "platform/util/process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <initializer_list>
#include <unistd.h>

namespace {

void run_restore() {
    SignalReach& reach = process.signals;
    if (reach.restore)
        reach.restore();
}

void catcher(int signal) {
    SignalReach& reach = process.signals;
    // The first signal is kept: SIGTERM after SIGINT leaves SIGINT here, but still writes a byte.
    if (reach.caught == 0)
        reach.caught = signal;
    if (reach.wake[1] >= 0) {
        char byte = 1;
        // The pipe is non-blocking: when full, the write fails instead of hanging the handler, and
        // the reader has bytes waiting anyway.
        ssize_t ignored = write(reach.wake[1], &byte, 1);
        (void)ignored;
    }
}

void catch_ending(void (*with)(int), bool block_others) {
    struct sigaction action = {};
    action.sa_handler = with;
    if (block_others)
        sigfillset(&action.sa_mask);
    else
        sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a blocked read returns
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        sigaction(s, &action, nullptr);
}

void at_once(int signal) {
    SignalReach& reach = process.signals;
    if (reach.cleanup)
        reach.cleanup();
    termination_die(signal);
}

void on_fatal_signal(int signal) {
    termination_die(signal);
}

void on_continue(int) {
    SignalReach& reach = process.signals;
    reach.continued = 1;
    if (!reach.stopping && reach.resume) // stopped by SIGSTOP or SIGTTIN: nothing was restored
        reach.resume(true);
}

// Ctrl-Z: the restore, the stop itself by the default action, and once the
// program goes on, the resume.
void on_stop(int signal) {
    SignalReach& reach = process.signals;
    int saved_errno = errno;
    reach.stopping = 1;
    reach.continued = 0;
    run_restore();
    struct sigaction action = {}, ours = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, &ours);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    // A signal is blocked while its own handler runs; without this, raise would only leave it
    // pending.
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal); // stops here until SIGCONT, if it stops at all
    // Blocked again before the handler goes back in, so a second Ctrl-Z in between waits instead
    // of meeting the default action.
    sigprocmask(SIG_BLOCK, &set, nullptr);
    sigaction(signal, &ours, nullptr);
    reach.stopping = 0;
    if (reach.resume)
        reach.resume(reach.continued != 0);
    errno = saved_errno;
}

// A signal the program was started ignoring stays ignored.
void catch_one(int signal, void (*with)(int)) {
    struct sigaction found = {};
    if (sigaction(signal, nullptr, &found) == 0 && found.sa_handler == SIG_IGN)
        return;
    struct sigaction action = {};
    action.sa_handler = with;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a blocked read returns
    sigaction(signal, &action, nullptr);
}

} // namespace

void termination_catch(void (*handler)(int signal)) {
    SignalReach& reach = process.signals;
    reach.handler = handler;
    // A repeated call keeps the first pipe, so a descriptor already taken from termination_fd
    // stays valid.
    if (reach.wake[0] < 0 && pipe2(reach.wake, O_CLOEXEC | O_NONBLOCK) != 0)
        reach.wake[0] = reach.wake[1] = -1;
    catch_ending(catcher, false);
}

void termination_catch_at_once(void (*cleanup)()) {
    process.signals.cleanup = cleanup;
    catch_ending(at_once, true);
}

int termination_signal() {
    return process.signals.caught;
}

int termination_fd() {
    return process.signals.wake[0];
}

void termination_check() {
    SignalReach& reach = process.signals;
    if (reach.caught == 0 || reach.handling || !reach.handler)
        return;
    // Set before the call and not cleared after it, so the handler does not run again even if it
    // returns.
    reach.handling = true;
    reach.handler(reach.caught);
}

void termination_restore(void (*restore)()) {
    SignalReach& reach = process.signals;
    reach.restore = restore;
    // Later calls only swap the pointer, which run_restore reads when it runs.
    if (reach.fatal_caught)
        return;
    reach.fatal_caught = true;
    for (int s : {SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        std::signal(s, on_fatal_signal);
    std::atexit(run_restore);
}

void termination_resume(void (*resume)(bool continued)) {
    SignalReach& reach = process.signals;
    bool first = !reach.resume;
    reach.resume = resume;
    if (first) {
        catch_one(SIGCONT, on_continue);
        catch_one(SIGTSTP, on_stop);
    }
}

void termination_die(int signal) {
    run_restore();
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigaction(signal, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
    // Reached only if raise returns: signal 15 gives status 143, and _Exit skips the atexit run of
    // the restore.
    std::_Exit(128 + signal);
}
