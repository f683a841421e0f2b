// pipe:COMMAND: the bytes on the standard input of a shell command in a
// process group of its own.
#include "platform/printer/private/destination.h"

#include "platform/util/spawn.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int pipe_capacity = 4096;
// How long a command's process group has between SIGTERM and SIGKILL.
constexpr int kill_grace_ms = 1000;

// What became of a command that closed its input: how it ended, when it has
// within a moment, for the message.
std::string command_end(Printer& p) {
    for (int i = 0; i < 20; ++i) {
        int status;
        if (waitpid(p.child, &status, WNOHANG) == p.child) {
            p.child = -1;
            return " (it " + wait_status_text(status) + ")";
        }
        usleep(10000);
    }
    return {};
}

} // namespace

void printer_start_command(Printer& p) {
    std::string shell = "/bin/sh", flag = "-c";
    char* argv[] = {shell.data(), flag.data(), p.target.data(), nullptr};
    SpawnOptions options;
    options.pipe_capacity = pipe_capacity;
    options.input_nonblocking = true;
    options.own_process_group = true;
    // Standard output is the program's dialogue: nothing of the command's goes there.
    options.output_to_error = true;
    SpawnedChild child;
    std::string why;
    if (!spawn_with_input(shell.c_str(), argv, options, child, why)) {
        printer_fail(p, "cannot start the command '%s': %s", p.target.c_str(), why.c_str());
        return;
    }
    p.fd = child.input;
    p.child = child.pid;
}

std::size_t printer_deliver_to_command(Printer& p, const std::uint8_t* bytes, std::size_t count) {
    if (p.failed)
        return count;
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = ::write(p.fd, bytes + done, count - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            break;
        int error = n < 0 ? errno : EIO;
        if (error == EPIPE)
            printer_fail(p, "the command '%s' stopped taking bytes%s", p.target.c_str(),
                         command_end(p).c_str());
        else
            printer_fail(p, "cannot write to the command '%s': %s", p.target.c_str(),
                         std::strerror(error));
        return count;
    }
    return done;
}

// Its input closed, the command has printer_stall_limit_ms to end; one that
// stopped reading, or does not end in that time, is ended with all it
// started, so that nothing of it outlives the program.
void printer_finish_command(Printer& p) {
    printer_close_fd(p.fd);
    if (p.child <= 0)
        return;
    int status = 0;
    if (p.stalled) {
        end_process_group(p.child, kill_grace_ms, status);
    } else if (!wait_for_child_within(p.child, printer_stall_limit_ms, status)) {
        printer_fail(
            p, "the command '%s' did not end within %d seconds of its input's end; it was ended",
            p.target.c_str(), printer_stall_limit_ms / 1000);
        end_process_group(p.child, kill_grace_ms, status);
    } else {
        // Whatever the shell left running in its group ends with it.
        kill(-p.child, SIGKILL);
    }
    p.child = -1;
    if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0))
        printer_fail(p, "the command '%s' %s", p.target.c_str(), wait_status_text(status).c_str());
}
