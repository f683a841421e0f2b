// MS-DOS file services on host directories.
//
//   PC98_DRIVE_A .. Z   host directory of the drive; unset: the current
//                       directory; empty or not an existing directory: refused
//   "X:" prefix         drive letter in either case; none: drive A
//   separators          '\' and '/'; empty components are skipped, so "a:x"
//                       and "a:\x" are the same (each drive's current
//                       directory is its root)
//   components          exact name first, else a case-insensitive match of
//                       the ASCII letters (a directory preferred where the
//                       path goes on, even to an exact name that is not
//                       one, then the smallest name); "." ignored,
//                       ".." stops at the drive's directory
//   "r" / "rt"          text: CR before LF dropped, Ctrl-Z ends the file
//   "rb"                binary: every byte passes
//
//   files               regular files only; the path is looked at before it
//                       is opened (and opened without waiting, then looked
//                       at again), so that a FIFO, a device, a socket or a
//                       directory is refused at once with what it is
//   read errors         remembered (dos_error); the reads stop there
//
// Not implemented: writing (modes with w, a or + are refused), 8.3 name
// truncation, device names (PRN, CON, NUL), wildcards, attributes. Symbolic
// links are followed as the host has them.
#include "platform/files/dosfile.h"

#include "platform/program/machine.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <iterator>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t block_size = 16384;
constexpr unsigned char ctrl_z = 0x1A;

char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_ignoring_case(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (ascii_lower(*a) != ascii_lower(*b))
            return false;
    return *a == *b;
}

bool is_directory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The name in directory dir that stands for component: the exact name when it
// exists and fits, else a case-insensitive match. Where the path goes on, a
// directory fits: an exact name that is not one does not hide a case-variant
// that is, and is taken only when none is. Empty when there is no match.
std::string match_component(const std::string& dir, const std::string& component,
                            bool want_directory) {
    bool exact = exists(dir + "/" + component);
    if (exact && (!want_directory || is_directory(dir + "/" + component)))
        return component;
    DIR* d = opendir(dir.c_str());
    if (!d)
        return {};
    std::string best;
    bool best_fits = false;
    while (dirent* entry = readdir(d)) {
        if (!same_ignoring_case(entry->d_name, component.c_str()))
            continue;
        std::string name = entry->d_name;
        bool fits = !want_directory || is_directory(dir + "/" + name);
        if (best.empty() || (fits && !best_fits) || (fits == best_fits && name < best)) {
            best = name;
            best_fits = fits;
        }
    }
    closedir(d);
    return exact && !best_fits ? component : best;
}

// Resolves a DOS path to a host path. The directories on the way must exist;
// a last component with no match is kept as written.
bool resolve(const Drives& drives, const char* dos_path, std::string& host) {
    int drive = 0;
    const char* p = dos_path;
    if (((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) && p[1] == ':') {
        drive = ascii_lower(p[0]) - 'a';
        p += 2;
    }
    std::vector<std::string> components;
    while (*p) {
        const char* end = p;
        while (*end && *end != '\\' && *end != '/')
            ++end;
        std::string component(p, end);
        if (component == "..") {
            if (!components.empty())
                components.pop_back();
        } else if (!component.empty() && component != ".") {
            components.push_back(component);
        }
        p = *end ? end + 1 : end;
    }
    host = drives.root[drive];
    for (std::size_t i = 0; i < components.size(); ++i) {
        bool last = i + 1 == components.size();
        std::string name = match_component(host, components[i], !last);
        if (name.empty()) {
            if (!last)
                return false;
            name = components[i];
        }
        host += "/" + name;
    }
    return true;
}

} // namespace

struct DosFile {
    int fd = -1;
    bool text = false;
    bool ended = false;   // no more bytes: end of the host file, a Ctrl-Z, an error
    bool cr_held = false; // a CR at the end of the last block, its next byte not yet seen
    int error = 0;        // of the read that failed
    long length = 0;
    std::size_t pos = 0;
    std::size_t len = 0;
    unsigned char buf[block_size];
    unsigned char raw[block_size];
};

namespace {

// One read of the host file; its end, or a failure (remembered), ends the
// file's bytes.
ssize_t read_block(DosFile* f, unsigned char* out, std::size_t count) {
    for (;;) {
        ssize_t n = ::read(f->fd, out, count);
        if (n > 0)
            return n;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            f->error = errno;
        f->ended = true;
        return n;
    }
}

// Copies raw[i..) up to the first CR before limit to out; the CR's place, or
// limit. Thirty-two bytes go at a time while no CR is among them; such a
// store may run up to thirty-two bytes past the bytes kept, never past
// raw + limit + 1 in out's terms (out is at most one byte ahead of raw + i),
// which every output buffer holds: it has room for a byte more than the raw
// bytes read into it.
[[gnu::always_inline]] inline std::size_t copy_to_cr(const unsigned char* raw, std::size_t i,
                                                     std::size_t limit, unsigned char* out) {
    std::size_t j = i;
#ifdef __SSE2__
    const __m128i cr = _mm_set1_epi8('\r');
    for (; j + 32 <= limit; j += 32) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + j));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + j + 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (j - i)), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (j - i) + 16), b);
        __m128i found = _mm_or_si128(_mm_cmpeq_epi8(a, cr), _mm_cmpeq_epi8(b, cr));
        if (_mm_movemask_epi8(found)) {
            unsigned at = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, cr))) |
                          static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, cr))) << 16;
            return j + static_cast<std::size_t>(__builtin_ctz(at));
        }
    }
    for (; j + 16 <= limit; j += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + j));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (j - i)), v);
        if (int found = _mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)))
            return j + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(found)));
    }
#endif
    const void* at = std::memchr(raw + j, '\r', limit - j);
    std::size_t end =
        at ? static_cast<std::size_t>(static_cast<const unsigned char*>(at) - raw) : limit;
    std::memcpy(out + (j - i), raw + j, end - j);
    return end;
}

// Reads up to raw_count (< block_size) bytes of a text file and translates
// them into out, which has room for raw_count + 1 bytes; the number of bytes
// put there, which may be 0 before the end (a lone CR held over).
std::size_t translate(DosFile* f, unsigned char* out, std::size_t raw_count) {
    ssize_t n = read_block(f, f->raw, raw_count);
    std::size_t put = 0;
    if (n <= 0) {
        // A CR at the very end of the file stays; after a failed read
        // nothing more comes.
        if (f->cr_held && n == 0)
            out[put++] = '\r';
        f->cr_held = false;
        return put;
    }
    std::size_t limit = static_cast<std::size_t>(n);
    bool stop = false;
    if (const void* z = std::memchr(f->raw, ctrl_z, limit)) {
        limit = static_cast<std::size_t>(static_cast<const unsigned char*>(z) - f->raw);
        stop = true;
    }
    std::size_t i = 0;
    if (f->cr_held) {
        f->cr_held = false;
        if (limit == 0 || f->raw[0] != '\n')
            out[put++] = '\r';
    }
    while (i < limit) {
        std::size_t j = copy_to_cr(f->raw, i, limit, out + put);
        put += j - i;
        if (j == limit)
            break;
        if (j + 1 < limit) {
            if (f->raw[j + 1] != '\n')
                out[put++] = '\r';
        } else if (stop) {
            out[put++] = '\r';
        } else {
            f->cr_held = true;
        }
        i = j + 1;
    }
    if (stop)
        f->ended = true;
    return put;
}

// Fills buf with the next translated block; buf stays empty only at the end.
void refill(DosFile* f) {
    f->pos = 0;
    f->len = 0;
    while (f->len == 0 && !f->ended) {
        if (!f->text) {
            ssize_t n = read_block(f, f->buf, block_size);
            if (n > 0)
                f->len = static_cast<std::size_t>(n);
            continue;
        }
        // One byte of room for a CR held over from the last block.
        f->len = translate(f, f->buf, block_size - 1);
    }
}

} // namespace

namespace {

bool read_drive(void*, const char* name, const char* value, std::string& why) {
    return dos_set_drive(&machine.drives, name[std::strlen(name) - 1], value, why);
}

const Setting drive_settings[] = {
    {"PC98_DRIVE_A", true, "the directory that stands for each drive (default: the\ncurrent one)",
     read_drive},
};

} // namespace

const Device files_device = {drive_settings, std::size(drive_settings), nullptr, nullptr};

bool dos_set_drive(Drives* drives, char letter, const char* value, std::string& why) {
    std::string& root = drives->root[letter - 'A'];
    if (!value) {
        root = ".";
        return true;
    }
    if (!*value) {
        // Appended piece by piece: GCC 12 at link time takes the sum of a
        // literal and a character for an overflow that cannot happen.
        why = "empty; name the directory that stands for drive ";
        why += letter;
        why += ':';
        return false;
    }
    if (!is_directory(value)) {
        why = std::string("'") + value + "' is not a directory";
        return false;
    }
    root = value;
    return true;
}

bool dos_host_path(const Drives& drives, const char* dos_path, char* host_path, std::size_t size) {
    std::string host;
    if (!resolve(drives, dos_path, host) || host.size() + 1 > size)
        return false;
    std::memcpy(host_path, host.c_str(), host.size() + 1);
    return true;
}

namespace {

struct FileKind {
    mode_t type;
    const char* kind;
    const char* text;
};

const FileKind other_kinds[] = {
    {S_IFDIR, "a directory", "it is a directory, not a file"},
    {S_IFIFO, "a FIFO", "it is a FIFO, not a file"},
    {S_IFCHR, "a character device", "it is a character device, not a file"},
    {S_IFBLK, "a block device", "it is a block device, not a file"},
    {S_IFSOCK, "a socket", "it is a socket, not a file"},
};
const FileKind unknown_kind = {0, "not a file", "it is not a file"};

const FileKind& kind_of(mode_t mode) {
    for (const FileKind& k : other_kinds)
        if ((mode & S_IFMT) == k.type)
            return k;
    return unknown_kind;
}

DosFile* open_failed(Drives* drives, int error) {
    drives->open_error = {error, nullptr};
    return nullptr;
}

DosFile* not_a_file(Drives* drives, mode_t mode) {
    const FileKind& k = kind_of(mode);
    drives->open_error = {0, k.kind};
    drives->open_error_words = k.text;
    return nullptr;
}

} // namespace

DosFile* dos_open(Drives* drives, const char* dos_path, const char* mode) {
    bool text;
    if (std::strcmp(mode, "r") == 0 || std::strcmp(mode, "rt") == 0)
        text = true;
    else if (std::strcmp(mode, "rb") == 0)
        text = false;
    else
        return open_failed(drives, EINVAL);
    std::string host;
    if (!resolve(*drives, dos_path, host))
        return open_failed(drives, ENOENT);
    // Looked at before it is opened, so that a device is not even opened;
    // opened without waiting (a FIFO without a writer would block), and
    // looked at again in case the path changed in between.
    struct stat st;
    if (stat(host.c_str(), &st) != 0)
        return open_failed(drives, errno);
    if (!S_ISREG(st.st_mode))
        return not_a_file(drives, st.st_mode);
    int fd = ::open(host.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return open_failed(drives, errno);
    if (fstat(fd, &st) != 0) {
        int error = errno;
        ::close(fd);
        return open_failed(drives, error);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return not_a_file(drives, st.st_mode);
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        int error = errno;
        ::close(fd);
        return open_failed(drives, error);
    }
    DosFile* file = new DosFile;
    file->fd = fd;
    file->text = text;
    file->length = static_cast<long>(st.st_size);
    return file;
}

int dos_getc(DosFile* file) {
    if (file->pos >= file->len) {
        refill(file);
        if (file->len == 0)
            return -1;
    }
    return file->buf[file->pos++];
}

std::size_t dos_read(DosFile* file, void* out, std::size_t count) {
    unsigned char* to = static_cast<unsigned char*>(out);
    std::size_t done = 0;
    while (done < count) {
        if (file->pos < file->len) {
            std::size_t n = std::min(count - done, file->len - file->pos);
            std::memcpy(to + done, file->buf + file->pos, n);
            file->pos += n;
            done += n;
            continue;
        }
        if (file->ended)
            break;
        if (!file->text && count - done >= block_size) {
            ssize_t n = read_block(file, to + done, count - done);
            if (n > 0)
                done += static_cast<std::size_t>(n);
            continue;
        }
        // Translated straight into the caller's buffer while it has room for
        // a raw byte and a held CR; the last bytes of a large read come a few
        // at a time that way, so that buf stays empty for the next call.
        if (file->text && count - done >= 2) {
            std::size_t raw_count = std::min(count - done - 1, block_size - 1);
            done += translate(file, to + done, raw_count);
            continue;
        }
        if (file->text) {
            // One byte wanted: buf gets the translation of one raw byte.
            file->pos = file->len = 0;
            while (file->len == 0 && !file->ended)
                file->len = translate(file, file->buf, 1);
            continue;
        }
        refill(file);
    }
    return done;
}

DosOpenError dos_open_error(const Drives& drives) {
    return drives.open_error;
}

const char* dos_open_error_text(const Drives& drives) {
    const DosOpenError& e = drives.open_error;
    return e.kind ? drives.open_error_words : std::strerror(e.error);
}

bool dos_host_path(const char* dos_path, char* host_path, std::size_t size) {
    return dos_host_path(machine.drives, dos_path, host_path, size);
}

DosFile* dos_open(const char* dos_path, const char* mode) {
    return dos_open(&machine.drives, dos_path, mode);
}

DosOpenError dos_open_error() {
    return dos_open_error(machine.drives);
}

const char* dos_open_error_text() {
    return dos_open_error_text(machine.drives);
}

int dos_error(const DosFile* file) {
    return file->error;
}

long dos_file_length(DosFile* file) {
    struct stat st;
    if (fstat(file->fd, &st) == 0)
        file->length = static_cast<long>(st.st_size);
    return file->length;
}

void dos_close(DosFile* file) {
    if (!file)
        return;
    ::close(file->fd);
    delete file;
}
