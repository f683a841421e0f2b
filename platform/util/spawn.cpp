/*
 * Starts child processes with posix_spawn and waits for or ends them. The caller of
 * spawn_with_input owns the returned pid and pipe end: it closes the input to signal the end of
 * data, then collects the child with one of the wait functions, whose status wait_status_text puts
 * into words.
 */
#include "spawn.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

bool spawn_with_input(const char* path, char* const argv[], const SpawnOptions& options,
                      SpawnedChild& child, std::string& why) {
    child = SpawnedChild{};
    int ends[2] = {options.input_from, -1};
    // With input_from given, no pipe is made and child.input stays -1.
    if (options.input_from < 0) {
        if (pipe2(ends, O_CLOEXEC) != 0) {
            why = std::strerror(errno);
            return false;
        }
        if (options.pipe_capacity > 0)
            fcntl(ends[1], F_SETPIPE_SZ, options.pipe_capacity);
    }
    std::signal(SIGPIPE, SIG_IGN);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy made by dup2 loses close-on-exec, while the pipe's own two ends close in the child;
    // a write end left open there would keep it from seeing end of input.
    posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
    if (options.output_to_error)
        posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    // An ignored signal stays ignored across exec, so SIGPIPE must be reset for the child by name.
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    short flags = POSIX_SPAWN_SETSIGDEF;
    if (options.own_process_group) {
        posix_spawnattr_setpgroup(&attributes, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attributes, flags);
    pid_t pid = -1;
    int error = posix_spawn(&pid, path, &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // With the parent's read end gone, writes fail once the child has stopped reading. A
    // descriptor from input_from stays the caller's to close.
    if (options.input_from < 0)
        ::close(ends[0]);
    if (error != 0) {
        if (ends[1] >= 0)
            ::close(ends[1]);
        why = std::strerror(error);
        return false;
    }
    if (options.input_nonblocking && ends[1] >= 0)
        fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK);
    child.pid = pid;
    child.input = ends[1];
    return true;
}

bool wait_for_child(pid_t pid, int& status) {
    pid_t waited;
    while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    return waited == pid;
}

bool wait_for_child_within(pid_t pid, int wait_ms, int& status) {
    // Counts the sleeps, not the clock: with wait_ms 25 it looks at 0, 10, 20 and 30, and with 0
    // it looks once.
    for (int waited = 0;; waited += 10) {
        pid_t got = waitpid(pid, &status, WNOHANG);
        if (got == pid)
            return true;
        if (got < 0 && errno != EINTR)
            return false;
        if (waited >= wait_ms)
            return false;
        usleep(10000);
    }
}

void end_process_group(pid_t leader, int grace_ms, int& status) {
    // A negative pid addresses the whole group, so the leader must have been started with
    // own_process_group.
    kill(-leader, SIGTERM);
    if (wait_for_child_within(leader, grace_ms, status)) {
        kill(-leader, SIGKILL); // what the leader left behind
        return;
    }
    kill(-leader, SIGKILL);
    wait_for_child(leader, status);
}

std::string wait_status_text(int status) {
    if (WIFEXITED(status))
        return "ended with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "was ended by signal " + std::to_string(WTERMSIG(status));
    return "stopped";
}
