/*
 * Starts programs as child processes with a controlled environment and gathers what they print.
 * Each way of starting one builds the environment in the parent, forks, wires descriptors 0 to 2
 * in the child and ends in one shared exec step that never returns. A piped run is driven by a
 * single poll loop until both outputs close, then reaped; a terminal session leaves the program
 * running, and its waiting calls read the output into buffers as they go.
 */
#include "run_program.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char** environ;

namespace {

std::vector<std::string> child_environment(const ProgramOptions& options) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
            entry.rfind("TMUX=", 0) == 0 || entry.rfind("STY=", 0) == 0 ||
            entry.rfind("PC98_", 0) == 0 || entry.rfind("FLAREPLOT_", 0) == 0)
            continue;
        // A variable the options set replaces the inherited one.
        bool replaced = false;
        // The "=" is part of the match, so setting PATH drops "PATH=/bin" but keeps "PATHS=x".
        for (const auto& [name, value] : options.env)
            replaced = replaced || entry.rfind(name + "=", 0) == 0;
        if (replaced)
            continue;
        env.push_back(entry);
    }
    // Added after the filter, so a PC98_ or FLAREPLOT_ variable given in the options does reach
    // the program.
    for (const auto& [name, value] : options.env)
        env.push_back(name + "=" + value);
    return env;
}

// Runs in the forked child. Status 126 means that the setup failed, 127 that the exec did. _exit
// skips the exit handlers and the unflushed stdio buffers that fork copied from the test.
[[noreturn]] void exec_child(const std::string& name, const ProgramOptions& options,
                             const std::vector<std::string>& env) {
    // Changing directory comes first, so a relative stdout_file is created in options.directory.
    if (!options.directory.empty() && chdir(options.directory.c_str()) != 0)
        _exit(126);
    if (!options.stdout_file.empty()) {
        int fd = open(options.stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0)
            _exit(126);
        close(fd);
    }
    if (options.stdout_broken_pipe) {
        int ends[2];
        if (pipe(ends) != 0 || dup2(ends[1], STDOUT_FILENO) < 0)
            _exit(126);
        // Descriptor 1 is left as the pipe's only end and has no reader, so a write to it raises
        // SIGPIPE or fails with EPIPE.
        close(ends[0]);
        close(ends[1]);
    }
    // Done after the redirections, so listing 1 here also closes a redirected standard output.
    for (int fd : options.closed_fds)
        close(fd);
    // The program starts with SIGPIPE as a shell gives it, whatever this
    // process ignores.
    std::signal(SIGPIPE, SIG_DFL);
    // argv and envp only point into path, options.args and env, which must stay alive and
    // unchanged until execve has copied them.
    std::string path = program_path(name);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& a : options.args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    execve(path.c_str(), argv.data(), envp.data());
    _exit(127);
}

// A program killed by SIGKILL (9) gives 128 + 9 = 137.
int decode_status(int raw) {
    if (WIFEXITED(raw))
        return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw))
        return 128 + WTERMSIG(raw);
    return -1;
}

} // namespace

std::string program_path(const std::string& name) {
    return std::string(STATION_BIN_DIR) + "/" + name;
}

std::string source_path(const std::string& relative) {
    return std::string(STATION_SOURCE_DIR) + "/" + relative;
}

// A setup failure in the child is not thrown here; it shows as status 126 or 127 to whoever waits
// for the process. options.input and options.timeout_ms have no effect.
int start_program(const std::string& name, const ProgramOptions& options) {
    std::vector<std::string> env = child_environment(options);
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Opened before exec_child changes directory, so a relative stdin_file is resolved against
        // the test's own directory.
        int in =
            open(options.stdin_file.empty() ? "/dev/null" : options.stdin_file.c_str(), O_RDONLY);
        int null = open("/dev/null", O_WRONLY);
        if (in < 0 || null < 0)
            _exit(126);
        dup2(in, 0);
        dup2(null, 1);
        dup2(null, 2);
        close(in);
        close(null);
        exec_child(name, options, env);
    }
    return pid;
}

ProgramRun run_program(const std::string& name, const ProgramOptions& options) {
    std::vector<std::string> env = child_environment(options);
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe(in_pipe) || pipe(out_pipe) || pipe(err_pipe))
        throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        // The child must drop its copy of in_pipe[1] too, or its standard input would never reach
        // end of file.
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
            close(fd);
        exec_child(name, options, env);
    }
    // With the child's write ends still open here, the reads below would never see end of file and
    // the loop would not finish.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    // A program that ends without reading its input then makes write fail with EPIPE instead of
    // killing the test. The setting is process-wide and stays after the return.
    std::signal(SIGPIPE, SIG_IGN);

    ProgramRun run;
    std::size_t written = 0;
    int in_fd = in_pipe[1];
    if (options.input.empty()) {
        close(in_fd);
        in_fd = -1;
    }
    int out_fd = out_pipe[0], err_fd = err_pipe[0];
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeout_ms);
    bool killed = false;
    // Ends at end of file on both outputs, not at the program's exit, so bytes still in the pipes
    // are collected.
    while (out_fd >= 0 || err_fd >= 0) {
        int wait_ms = -1;
        if (options.timeout_ms > 0 && !killed) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
            // After the kill the loop goes on without a time limit, to read what the program had
            // already written.
            if (left <= 0) {
                kill(pid, SIGKILL);
                killed = true;
            } else {
                wait_ms = static_cast<int>(left);
            }
        }
        pollfd fds[3];
        int n = 0;
        if (in_fd >= 0)
            fds[n++] = {in_fd, POLLOUT, 0};
        if (out_fd >= 0)
            fds[n++] = {out_fd, POLLIN, 0};
        if (err_fd >= 0)
            fds[n++] = {err_fd, POLLIN, 0};
        if (poll(fds, n, wait_ms) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < n; ++i) {
            // Any event counts, not just the one asked for: a closed pipe may report only POLLHUP,
            // and the read must still run to return 0 and close the descriptor.
            if (!fds[i].revents)
                continue;
            int fd = fds[i].fd;
            if (fd == in_fd) {
                ssize_t w =
                    write(fd, options.input.data() + written, options.input.size() - written);
                if (w > 0)
                    written += static_cast<std::size_t>(w);
                // Closing after the last byte gives the program its end of input. A failed write
                // also ends the input, while the outputs are still read.
                if (w < 0 || written == options.input.size()) {
                    close(in_fd);
                    in_fd = -1;
                }
            } else {
                char buffer[65536];
                ssize_t r = read(fd, buffer, sizeof buffer);
                if (r > 0) {
                    (fd == out_fd ? run.out : run.err).append(buffer, static_cast<std::size_t>(r));
                } else {
                    close(fd);
                    (fd == out_fd ? out_fd : err_fd) = -1;
                }
            }
        }
    }
    // Reached when the program closed both outputs before taking all its input; closing first lets
    // it see end of input before the wait below.
    if (in_fd >= 0)
        close(in_fd);
    int raw = 0;
    waitpid(pid, &raw, 0);
    run.status = decode_status(raw);
    return run;
}

// The parent keeps slave_ open as well, so the terminal outlives the program and its mode can
// still be read afterwards.
PtySession::PtySession(const std::string& name, const ProgramOptions& options) {
    std::vector<std::string> env = child_environment(options);
    struct winsize size = {options.rows, options.columns, options.width_pixels,
                           options.height_pixels};
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0)
        throw std::runtime_error("openpty failed");
    int err_pipe[2], job_pipe[2];
    if (pipe(err_pipe) || pipe(job_pipe))
        throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Only a session leader without a controlling terminal can take one, so setsid must
        // precede TIOCSCTTY.
        setsid();
        ioctl(slave_, TIOCSCTTY, 0);
        dup2(slave_, 0);
        dup2(slave_, 1);
        dup2(err_pipe[1], 2);
        close(master_);
        close(slave_);
        close(err_pipe[0]);
        close(err_pipe[1]);
        close(job_pipe[0]);
        if (options.job_control) {
            // The session's leader stays, as a shell does, and ends as its job did.
            pid_t job = fork();
            if (job == 0) {
                close(job_pipe[1]);
                // The job's new group is still in the background, where tcsetpgrp would raise
                // SIGTTOU and stop it. An ignored signal stays ignored across exec, hence the
                // reset afterwards.
                std::signal(SIGTTOU, SIG_IGN);
                setpgid(0, 0);
                tcsetpgrp(STDIN_FILENO, getpid());
                std::signal(SIGTTOU, SIG_DFL);
                exec_child(name, options, env);
            }
            ssize_t told = write(job_pipe[1], &job, sizeof job);
            (void)told;
            int raw = 0;
            // Without WUNTRACED a job stopped by Ctrl-Z does not end this wait; only its end does.
            while (waitpid(job, &raw, 0) < 0 && errno == EINTR) {
            }
            // The leader dies of the job's signal, so wait_exit sees the same status: SIGTERM (15)
            // gives 143.
            if (WIFSIGNALED(raw)) {
                std::signal(WTERMSIG(raw), SIG_DFL);
                kill(getpid(), WTERMSIG(raw));
            }
            _exit(WIFEXITED(raw) ? WEXITSTATUS(raw) : 126);
        }
        close(job_pipe[1]);
        exec_child(name, options, env);
    }
    pid_ = pid;
    close(job_pipe[1]);
    if (options.job_control) {
        pid_t job = -1;
        // Blocks until the leader reports, so pid() names the job once the constructor returns. If
        // the leader ends without writing, the read returns 0 and job_ stays -1.
        if (read(job_pipe[0], &job, sizeof job) == sizeof job)
            job_ = job;
    }
    close(job_pipe[0]);
    close(err_pipe[1]);
    err_pipe_ = err_pipe[0];
    // pump reads until nothing is left, which would block on a blocking descriptor.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    fcntl(err_pipe_, F_SETFL, fcntl(err_pipe_, F_GETFL) | O_NONBLOCK);
}

PtySession::~PtySession() {
    // A negative status_ means the child has not been reaped, so pid_ still belongs to it.
    if (pid_ > 0 && status_ < 0) {
        if (job_ > 0)
            kill(job_, SIGKILL);
        kill(pid_, SIGKILL);
        int raw;
        waitpid(pid_, &raw, 0);
    }
    for (int fd : {master_, slave_, err_pipe_})
        if (fd >= 0)
            close(fd);
}

void PtySession::send(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t w = write(master_, bytes.data() + done, bytes.size() - done);
        if (w > 0)
            done += static_cast<std::size_t>(w);
        else if (errno != EAGAIN && errno != EINTR)
            break;
    }
}

// Waits for the first bytes on either descriptor, then drains both; output_ and err_ grow only
// here.
void PtySession::pump(int timeout_ms) {
    pollfd fds[2] = {{master_, POLLIN, 0}, {err_pipe_, POLLIN, 0}};
    if (poll(fds, 2, timeout_ms) <= 0)
        return;
    char buffer[4096];
    ssize_t r;
    while ((r = read(master_, buffer, sizeof buffer)) > 0)
        output_.append(buffer, static_cast<std::size_t>(r));
    while ((r = read(err_pipe_, buffer, sizeof buffer)) > 0)
        err_.append(buffer, static_cast<std::size_t>(r));
}

// Searches everything since the start and consumes nothing, so text that arrived before the call
// matches at once.
bool PtySession::wait_for(const std::string& text, int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (output_.find(text) == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0)
            return false;
        pump(static_cast<int>(left < 50 ? left : 50));
    }
    return true;
}

// Pumps while waiting, so a program does not stall on a full terminal buffer. On timeout it
// returns -1 and leaves the program running; once reaped, the status is kept for later calls.
int PtySession::wait_exit(int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (status_ < 0) {
        int raw = 0;
        pid_t r = waitpid(pid_, &raw, WNOHANG);
        if (r == pid_) {
            status_ = decode_status(raw);
            break;
        }
        if (std::chrono::steady_clock::now() > deadline)
            return -1;
        pump(20);
    }
    // Picks up what was written between the last pump and the exit.
    pump(0);
    return status_;
}

std::string PtySession::error_output() {
    pump(0);
    return err_;
}

// Returns 0 also when the mode cannot be read.
unsigned PtySession::local_flags() const {
    struct termios t;
    if (tcgetattr(slave_, &t) != 0)
        return 0;
    return static_cast<unsigned>(t.c_lflag);
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "station-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable, terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = buffer.data();
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Gives the owner access again in case a test took it from the folder, since removal needs it.
    // The error codes keep the destructor from throwing.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

// A file that cannot be opened reads as an empty string, like an empty file.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool file_exists(const std::string& path) {
    return std::filesystem::exists(path);
}
