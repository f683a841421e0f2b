/*
 * Runs a private cupsd out of one temporary folder, so that tests can print through real filters
 * and read back the document that would have gone to a device. start() lays out the folder, writes
 * both configuration files, launches the server and polls its socket until it answers. After that
 * add_capture_queue() makes a queue whose backend stores each job as a file, and captured() gives
 * that file's path. Client commands and the server share the socket path kept in socket_, which
 * start() sets, so start() has to come first. pid_ is negative when there is no server to end, and
 * stop() and the destructor rely on that.
 */
#include "support/cupsd_fixture.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Where the system's print server keeps its programs and data (Debian's
// ServerBin and DataDir).
const std::string system_serverbin = "/usr/lib/cups";
const std::string system_datadir = "/usr/share/cups";

// Upper bounds rather than fixed delays: the waits poll every 10 or 20 ms and return as soon as
// the process ends or the server answers.
constexpr int start_limit_ms = 5000;
constexpr int stop_limit_ms = 5000;
constexpr int client_limit_ms = 10000;

// The capture backend: with no arguments it names its device; given a job
// it writes the document (the file named, else standard input) to the folder
// of its URI, capture:FOLDER, as job-ID, and the job's title as job-ID.title.
const char capture_backend[] = R"(#!/bin/sh
if [ $# -eq 0 ]; then
  echo 'direct capture "Unknown" "Station capture printer"'
  exit 0
fi
folder=${DEVICE_URI#capture:}
printf '%s' "$3" > "$folder/job-$1.title" || exit 1
if [ $# -ge 6 ]; then cat "$6"; else cat; fi > "$folder/.job-$1" || exit 1
mv "$folder/.job-$1" "$folder/job-$1"
)";

// Gives the full path of a command, or an empty string when no folder holds an executable of that
// name. The system folders are added after PATH because an ordinary user's PATH often lacks the
// sbin ones, where cupsd and lpadmin can be.
std::string find_command(const std::string& name) {
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    path += ":/usr/sbin:/sbin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(':', start);
        if (end == std::string::npos)
            end = path.size();
        std::string candidate = path.substr(start, end - start) + "/" + name;
        // An empty PATH entry (end equal to start) would give "/name" in the root folder, so it is
        // passed over.
        if (end > start && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        // For the last entry end is path.size(), so start becomes one more than that and the loop
        // ends.
        start = end + 1;
    }
    return "";
}

// Tells whether a server accepts connections on the socket. Connecting is proof enough: no request
// is sent and the connection is closed at once.
bool answers(const std::string& socket_path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // copy() writes no terminator; the zeroed address supplies it, since at most one byte less
    // than the array is copied.
    socket_path.copy(address.sun_path, sizeof address.sun_path - 1);
    bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// Waits for the child at most limit_ms; its status as in ProgramRun, or -1
// while it still runs.
int wait_child(int pid, int limit_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    for (;;) {
        int raw = 0;
        // WNOHANG makes waitpid return 0 while the child runs. A limit of 0 therefore polls once
        // and returns, which start() uses to notice a dead server.
        int done = waitpid(pid, &raw, WNOHANG);
        // An exit with 3 gives 3, and an end by SIGKILL (9) gives 137, as a shell reports it. The
        // child is reaped here, so its pid must not be waited for or signalled again.
        if (done == pid)
            return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        // An error from waitpid also gives -1, without waiting for the deadline.
        if (done < 0 || std::chrono::steady_clock::now() >= deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Starts a command with CUPS_SERVER set, standard output and error to files.
int spawn(const std::vector<std::string>& args, const std::string& server, const std::string& out,
          const std::string& err) {
    // The parent returns at once with the child's pid, or -1 when fork failed; the rest runs in
    // the child.
    int pid = fork();
    if (pid != 0)
        return pid;
    // Set after the fork, so the test process keeps its own environment.
    setenv("CUPS_SERVER", server.c_str(), 1);
    int in = open("/dev/null", O_RDONLY);
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The child leaves by _exit, which runs none of the exit handlers and flushes none of the
    // buffers copied from the test process. 126 means the redirection failed, 127 below that the
    // command could not be executed.
    if (in < 0 || o < 0 || e < 0 || dup2(in, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0)
        _exit(126);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // execv does not search PATH, so args[0] must already be a path, as find_command() gives it.
    execv(argv[0], argv.data());
    _exit(127);
}

} // namespace

// Names the first thing lacking, or returns an empty string when all is there. start() does not
// repeat these checks.
std::string CupsServer::missing() {
    for (const char* command : {"cupsd", "lpadmin", "lp"})
        if (find_command(command).empty())
            return std::string(command) + " is not installed (Debian packages cups, cups-client)";
    if (access((system_serverbin + "/daemon/cups-exec").c_str(), X_OK) != 0)
        return system_serverbin + "/daemon/cups-exec is missing (Debian package cups-daemon)";
    if (access((system_serverbin + "/filter/pdftopdf").c_str(), X_OK) != 0)
        return "the PDF filters are missing (Debian package cups-filters)";
    return "";
}

CupsServer::~CupsServer() {
    // This runs before the members are destroyed, so the server has ended while dir_ still exists.
    stop();
}

bool CupsServer::start(std::string& error) {
    const std::string& root = dir_.path();
    socket_ = root + "/cups.sock";
    // The server's own user (lp) runs the filters, which read and write in
    // the spool below this folder.
    fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    for (const char* folder : {"etc", "serverbin/filter", "serverbin/backend", "spool/tmp", "cache",
                               "state", "log", "captured"})
        fs::create_directories(root + "/" + folder);
    // The server runs every filter through its cups-exec.
    fs::create_directory_symlink(system_serverbin + "/daemon", root + "/serverbin/daemon");
    // The system's filters, and the build tree's station filter in place of
    // an installed one.
    std::string station_filter = fs::path(STATION_CUPS_BUILD_FILTER).filename().string();
    // The station filter's name is left out here because create_symlink throws when the link
    // already exists, and the build tree's link takes that name below.
    for (const fs::directory_entry& filter : fs::directory_iterator(system_serverbin + "/filter"))
        if (filter.path().filename() != station_filter)
            fs::create_symlink(filter.path(),
                               root + "/serverbin/filter/" + filter.path().filename().string());
    fs::create_symlink(STATION_CUPS_BUILD_FILTER, root + "/serverbin/filter/" + station_filter);
    for (const char* mime : {STATION_CUPS_TYPES, STATION_CUPS_CONVS})
        fs::copy_file(mime, root + "/etc/" + fs::path(mime).filename().string());
    // A backend only its owner may run is run as root, so it may write here.
    std::string backend = root + "/serverbin/backend/capture";
    write_file(backend, capture_backend);
    fs::permissions(backend, fs::perms::owner_all);

    // The server listens on this socket and on no network port, so it does not compete with a
    // system print server for one. The debug level fills the error log that log() returns.
    write_file(
        root + "/etc/cupsd.conf",
        "Listen " + socket_ +
            "\n"
            "LogLevel debug\n"
            "Browsing Off\n"
            "WebInterface No\n"
            "DefaultAuthType None\n"
            // A job whose backend fails ends as aborted; the queue goes on.
            "ErrorPolicy abort-job\n"
            "PreserveJobHistory Yes\n"
            "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
            "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
    // The server's paths lie below the root except DataDir, which is the system's.
    // SOURCE_DATE_EPOCH gives the filters that honour it a fixed time, so their output does not
    // change with the clock.
    write_file(root + "/etc/cups-files.conf", "User lp\nGroup lp\nSystemGroup root\n"
                                              "ServerRoot " +
                                                  root +
                                                  "/etc\n"
                                                  "ServerBin " +
                                                  root +
                                                  "/serverbin\n"
                                                  "DataDir " +
                                                  system_datadir +
                                                  "\n"
                                                  "RequestRoot " +
                                                  root +
                                                  "/spool\n"
                                                  "TempDir " +
                                                  root +
                                                  "/spool/tmp\n"
                                                  "CacheDir " +
                                                  root +
                                                  "/cache\n"
                                                  "StateDir " +
                                                  root +
                                                  "/state\n"
                                                  "ErrorLog " +
                                                  root +
                                                  "/log/error_log\n"
                                                  "AccessLog " +
                                                  root +
                                                  "/log/access_log\n"
                                                  "PageLog " +
                                                  root +
                                                  "/log/page_log\n"
                                                  "SetEnv SOURCE_DATE_EPOCH 0\n");

    std::string cupsd = find_command("cupsd");
    // With -f cupsd stays in the foreground, so pid_ is the server itself and not a parent that
    // exits after starting it.
    pid_ = spawn({cupsd, "-f", "-c", root + "/etc/cupsd.conf", "-s", root + "/etc/cups-files.conf"},
                 socket_, root + "/log/cupsd.out", root + "/log/cupsd.err");
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(start_limit_ms);
    while (!answers(socket_)) {
        int status = wait_child(pid_, 0);
        if (status >= 0 || std::chrono::steady_clock::now() >= deadline) {
            error = status >= 0
                        ? "cupsd ended with status " + std::to_string(status)
                        : "cupsd did not answer within " + std::to_string(start_limit_ms) + " ms";
            // The ended server has been reaped, and stop() must not signal a pid that the system
            // may give to another process. After a timeout pid_ is kept, so stop() still ends the
            // server.
            if (status >= 0)
                pid_ = -1;
            error += "\n" + read_file(root + "/log/cupsd.err") + log();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void CupsServer::stop() {
    if (pid_ < 0)
        return;
    kill(pid_, SIGTERM);
    if (wait_child(pid_, stop_limit_ms) < 0) {
        // A server that outlasts the limit is killed, then waited for without a limit so that no
        // zombie remains.
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
}

// After -p, the -E option enables the queue and lets it accept jobs; before it, lpadmin would read
// -E as a request for encryption.
bool CupsServer::add_capture_queue(const std::string& name, std::string& error) {
    ProgramRun run =
        client({"lpadmin", "-p", name, "-E", "-v", "capture:" + dir_.path() + "/captured", "-P",
                std::string(STATION_SOURCE_DIR) + "/tests/support/cups_capture.ppd"});
    if (run.status != 0)
        error = "lpadmin failed (" + std::to_string(run.status) + "): " + run.err;
    return run.status == 0;
}

// Job 12 gives captured/job-12. The path is returned whether or not the file exists yet; the
// backend renames the document to it only after writing it all, so a file found there is complete.
std::string CupsServer::captured(int job_id) const {
    return dir_.path() + "/captured/job-" + std::to_string(job_id);
}

// Runs one client command to its end, with args[0] a bare name looked up here. Each call
// overwrites the same two output files, so calls on one server must not overlap.
ProgramRun CupsServer::client(const std::vector<std::string>& args) const {
    ProgramRun run;
    std::vector<std::string> command = args;
    command[0] = find_command(args[0]);
    if (command[0].empty()) {
        run.err = args[0] + " is not installed";
        return run;
    }
    std::string out = dir_.file("client.out"), err = dir_.file("client.err");
    int pid = spawn(command, socket_, out, err);
    run.status = wait_child(pid, client_limit_ms);
    if (run.status < 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        // 128 + 9, the status wait_child() would have given for a child ended by SIGKILL.
        run.status = 137;
    }
    run.out = read_file(out);
    run.err = read_file(err);
    return run;
}

std::string CupsServer::log() const {
    std::string path = dir_.path() + "/log/error_log";
    return file_exists(path) ? read_file(path) : "(no log)";
}
