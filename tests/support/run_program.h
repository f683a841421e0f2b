// Running the real programs from tests: piped standard input, captured
// standard output and error, a chosen environment; or a pseudo-terminal for
// what depends on a terminal.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct ProgramRun {
    int status = -1; // exit status, or 128 + signal
    std::string out;
    std::string err;
};

struct ProgramOptions {
    std::vector<std::string> args;
    // Set in the child after the inherited environment has lost DISPLAY,
    // WAYLAND_DISPLAY, TMUX, STY and every PC98_ and FLAREPLOT_ variable.
    std::vector<std::pair<std::string, std::string>> env;
    std::string input;           // standard input, then end of input
    std::string stdin_file;      // for start_program: standard input from this file
    std::string directory;       // working directory; empty: the test's own
    std::string stdout_file;     // when set, standard output goes to this file (opened to write)
    std::vector<int> closed_fds; // descriptors the program starts without
    bool stdout_broken_pipe = false; // standard output a pipe whose reader has gone
    // A PtySession's program runs as a shell's foreground job would: in a
    // process group of its own beside the session's leader, so that Ctrl-Z
    // (SIGTSTP) stops it.
    bool job_control = false;
    int timeout_ms = 0; // when set, a program still running then is killed (status 137)
    // A PtySession's terminal size: rows, columns and the text area in pixels
    // (0 x 0: unknown, as the window-size ioctl gives it).
    unsigned short rows = 25, columns = 80, width_pixels = 0, height_pixels = 0;
};

// The path of a built program (build/bin/NAME) and of a file in the source tree.
std::string program_path(const std::string& name);
std::string source_path(const std::string& relative);

ProgramRun run_program(const std::string& name, const ProgramOptions& options);

// Starts a program and returns its process id at once: standard input from
// options.stdin_file (or /dev/null), standard output to options.stdout_file
// (or /dev/null), standard error to /dev/null. The caller waits for it.
int start_program(const std::string& name, const ProgramOptions& options);

// A program on a pseudo-terminal: its standard input and output are the
// terminal, its standard error a pipe.
class PtySession {
  public:
    PtySession(const std::string& name, const ProgramOptions& options);
    ~PtySession();
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    void send(const std::string& bytes);
    // Reads the terminal until its output holds text (true) or the time runs out.
    bool wait_for(const std::string& text, int timeout_ms = 20000);
    // Everything the program wrote to the terminal so far.
    const std::string& output() const { return output_; }
    // Waits for the program to end; its status as in ProgramRun.
    int wait_exit(int timeout_ms = 10000);
    std::string error_output();
    // The terminal's local mode flags as the program left them.
    unsigned local_flags() const;
    int slave_fd() const { return slave_; }
    // The program's process id (with job_control, the job's, not its leader's).
    int pid() const { return job_ > 0 ? job_ : pid_; }

  private:
    void pump(int timeout_ms);
    int master_ = -1;
    int slave_ = -1;
    int err_pipe_ = -1;
    int pid_ = -1;
    int job_ = -1;
    int status_ = -1;
    std::string output_;
    std::string err_;
};

// A fresh directory that is removed with everything in it.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
bool file_exists(const std::string& path);
