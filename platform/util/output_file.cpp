/*
 * Sends output to a temporary file that a rename puts in place, or straight to the path when
 * something other than a regular file stands there. An OutputFile goes through output_open, any
 * number of output_write calls, then output_commit or output_discard. An empty temporary name
 * marks direct writing, and the later steps go by it. Each temporary is also listed in
 * process.temporaries, where output_remove_temporaries finds it without the OutputFile.
 */
#include "output_file.h"

#include "platform/util/process.h"
#include "write_all.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Returns the slot taken, or -1 when the path does not fit or no slot is free; forget_temporary
// then has no slot to release.
int remember_temporary(const std::string& path) {
    if (path.size() >= PATH_MAX)
        return -1;
    for (int slot = 0; slot < max_open_outputs; ++slot) {
        if (process.temporaries.in_use[slot])
            continue;
        std::memcpy(process.temporaries.path[slot], path.c_str(), path.size() + 1);
        // The name is whole before a handler can see the slot in use.
        std::atomic_signal_fence(std::memory_order_seq_cst);
        process.temporaries.in_use[slot] = 1;
        return slot;
    }
    return -1;
}

void forget_temporary(OutputFile& file) {
    if (file.slot >= 0)
        process.temporaries.in_use[file.slot] = 0;
    file.slot = -1;
}

std::string system_error(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

// The umask can be read only by setting it, so the second call puts it back. A mask of 022 gives
// 0644.
mode_t default_mode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

} // namespace

bool output_open(OutputFile& file, const std::string& path, std::string& error) {
    // Whatever the record held is dropped without being closed, so an earlier output in it must be
    // committed or discarded first.
    file = OutputFile{};
    file.path = path;
    struct stat st;
    bool exists = stat(path.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) {
            error = path + " is a directory";
            return false;
        }
        // A FIFO is opened without waiting for a reader: with none it is
        // refused at once; the writes then wait as on any pipe.
        bool fifo = S_ISFIFO(st.st_mode);
        file.fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (fifo ? O_NONBLOCK : 0));
        if (file.fd < 0) {
            if (fifo && errno == ENXIO)
                error = "cannot open " + path + ": it is a FIFO that no process reads";
            else
                error = system_error("cannot open " + path, errno);
            return false;
        }
        if (fifo) {
            int flags = fcntl(file.fd, F_GETFL);
            if (flags < 0 || fcntl(file.fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
                error = system_error("cannot open " + path, errno);
                ::close(file.fd);
                file.fd = -1;
                return false;
            }
        }
        return true;
    }
    if (exists) {
        // Through a link, the file it leads to is replaced.
        char resolved[PATH_MAX];
        if (realpath(path.c_str(), resolved))
            file.path = resolved;
    }
    // The temporary goes in the target's own folder because a rename cannot cross file systems:
    // "out/graph.png" gives "out/.graph.png.XXXXXX". The eight added bytes are two dots and the
    // six characters that mkostemp replaces.
    std::size_t slash = file.path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : file.path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? file.path : file.path.substr(slash + 1);
    // A name too long for the eight bytes more takes a short temporary.
    std::string temporary = (slash == std::string::npos ? std::string() : folder) +
                            (name.size() + 8 > NAME_MAX ? std::string(".") : "." + name + ".") +
                            "XXXXXX";
    // The temporary is made and listed with the signals that end a program
    // held, so that none can come between and leave it behind.
    sigset_t held, previous;
    sigemptyset(&held);
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&held, s);
    sigprocmask(SIG_BLOCK, &held, &previous);
    file.fd = mkostemp(temporary.data(), O_CLOEXEC);
    // Kept at once, since the calls before the message is built may change errno.
    int made = errno;
    if (file.fd >= 0)
        file.slot = remember_temporary(temporary);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (file.fd < 0) {
        error = system_error("cannot write in " + folder, made);
        return false;
    }
    file.temporary = temporary;
    // mkostemp creates the file with mode 0600, so the mode of the replaced file, or the default
    // for a new one, has to be set here.
    fchmod(file.fd, exists ? (st.st_mode & 07777) : default_mode());
    return true;
}

// After a failure the output stays open and its temporary stays listed; the caller still has to
// call output_discard.
bool output_write(OutputFile& file, const void* bytes, std::size_t count, std::string& error) {
    if (int failure = write_all(file.fd, bytes, count)) {
        error = system_error("cannot write to " + file.path, failure);
        return false;
    }
    return true;
}

bool output_commit(OutputFile& file, std::string& error) {
    int fd = file.fd;
    // Cleared before the close, so that output_discard after a failure does not close the same
    // number again, which may by then belong to another file.
    file.fd = -1;
    if (::close(fd) != 0) {
        error = system_error("cannot write to " + file.path, errno);
        output_discard(file);
        return false;
    }
    if (file.temporary.empty())
        return true;
    if (std::rename(file.temporary.c_str(), file.path.c_str()) != 0) {
        error = system_error("cannot put the file in place at " + file.path, errno);
        output_discard(file);
        return false;
    }
    // The slot is released only after the rename. A signal before the rename still finds the
    // temporary listed; one just after it tries to unlink a name that is gone, which does no harm.
    forget_temporary(file);
    file.temporary.clear();
    return true;
}

// May be called more than once, or after a commit: each step checks whether there is still
// something to close, unlink or release.
void output_discard(OutputFile& file) {
    if (file.fd >= 0)
        ::close(file.fd);
    file.fd = -1;
    if (!file.temporary.empty())
        ::unlink(file.temporary.c_str());
    file.temporary.clear();
    forget_temporary(file);
}

// Reads only the flags and the fixed paths and calls unlink, which a signal handler may do. The
// slots stay marked and the descriptors stay open.
void output_remove_temporaries() {
    for (int slot = 0; slot < max_open_outputs; ++slot)
        if (process.temporaries.in_use[slot])
            ::unlink(process.temporaries.path[slot]);
}

bool write_whole_file(const std::string& path, const std::string& bytes, std::string& error) {
    OutputFile file;
    // A failed open leaves no descriptor and no temporary, so there is nothing to discard.
    if (!output_open(file, path, error))
        return false;
    if (!output_write(file, bytes.data(), bytes.size(), error)) {
        output_discard(file);
        return false;
    }
    return output_commit(file, error);
}
