/*
 * Records the first ending signal and wakes whoever polls the pipe; the real work waits until
 * termination_check runs outside the signal handler.
 */
#include "platform/util/signals.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <initializer_list>
#include <unistd.h>

namespace {

volatile sig_atomic_t caught = 0;
int wake[2] = {-1, -1};
void (*termination_handler)(int) = nullptr;
bool handling = false;

void catcher(int signal) {
    // A later signal does not replace the first, but still writes to the pipe.
    if (caught == 0)
        caught = signal;
    if (wake[1] >= 0) {
        char byte = 1;
        ssize_t ignored = write(wake[1], &byte, 1);
        (void)ignored;
    }
}

} // namespace

void termination_catch(void (*handler)(int signal)) {
    termination_handler = handler;
    // Nonblocking, so a full pipe cannot hang the catcher; without a pipe both ends stay -1 and
    // only the flag is set.
    if (wake[0] < 0 && pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0)
        wake[0] = wake[1] = -1;
    struct sigaction action = {};
    action.sa_handler = catcher;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a blocked read returns
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        sigaction(s, &action, nullptr);
}

int termination_signal() {
    return caught;
}

int termination_fd() {
    return wake[0];
}

void termination_check() {
    if (caught == 0 || handling || !termination_handler)
        return;
    // Never reset, so the handler runs at most once.
    handling = true;
    termination_handler(caught);
}

void termination_die(int signal) {
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigaction(signal, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    // A blocked signal would stay pending and raise would return.
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
    std::_Exit(128 + signal);
}
