// Starting a child process that reads what we write to it.
#pragma once

#include <string>
#include <sys/types.h>

struct SpawnOptions {
    bool output_to_error = false;   // its standard output is our standard error
    bool own_process_group = false; // it leads a process group of its own
    int input_from = -1;            // a descriptor to read as its standard input; -1: a new pipe
    int pipe_capacity = 0;          // bytes its input pipe holds; 0: the system's default
    bool input_nonblocking = false; // writes to its input return at once when the pipe is full
};

struct SpawnedChild {
    pid_t pid = -1;
    int input = -1; // the write end of its standard input's pipe
};

// Runs path (argv[0] first in argv, null at the end) with its standard input
// on a new pipe (or input_from). SIGPIPE is ignored in this process from then
// on, so that a child that stops reading shows as EPIPE on a write, and has
// its default in the child. False with the system's error text in why when
// it cannot start.
bool spawn_with_input(const char* path, char* const argv[], const SpawnOptions& options,
                      SpawnedChild& child, std::string& why);

// Waits for the child to end and gives its wait status; false when there is
// no such child.
bool wait_for_child(pid_t pid, int& status);
// Waits at most wait_ms for the child to end; false when it has not.
bool wait_for_child_within(pid_t pid, int wait_ms, int& status);
// Ends the child's process group: SIGTERM, and SIGKILL when it has not ended
// grace_ms later. Gives the child's wait status.
void end_process_group(pid_t leader, int grace_ms, int& status);
// The status as words: "ended with status 3", "was ended by signal 15".
std::string wait_status_text(int status);
