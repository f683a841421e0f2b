// Preloaded into a program under test (LD_PRELOAD): reads of one file fail
// with EIO, as a failing disk's would, once some of its bytes have been read.
//
//   READ_ERROR_FILE    the file, known by its device and inode, so that any
//                      path to it and every descriptor on it count
//   READ_ERROR_AFTER   how many of its bytes the program gets, over all its
//                      reads, before they fail (default 0)
//   READ_ERROR_ENDS    when set, the reads then find the end of the file
//                      instead, as in a file cut short since its length was
//                      taken
//
// Other files read as usual.
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

using ReadFunction = ssize_t (*)(int, void*, std::size_t);

bool looked = false;
bool have_file = false;
dev_t file_device;
ino_t file_inode;
unsigned long long allowed = 0;
unsigned long long given = 0;
bool ends = false;

void look_up_file() {
    looked = true;
    const char* path = std::getenv("READ_ERROR_FILE");
    struct stat st;
    if (!path || stat(path, &st) != 0)
        return;
    have_file = true;
    file_device = st.st_dev;
    file_inode = st.st_ino;
    if (const char* after = std::getenv("READ_ERROR_AFTER"))
        allowed = std::strtoull(after, nullptr, 10);
    ends = std::getenv("READ_ERROR_ENDS") != nullptr;
}

bool is_the_file(int fd) {
    if (!looked)
        look_up_file();
    struct stat st;
    return have_file && fstat(fd, &st) == 0 && st.st_dev == file_device && st.st_ino == file_inode;
}

} // namespace

extern "C" ssize_t read(int fd, void* buffer, std::size_t count) {
    static ReadFunction next = reinterpret_cast<ReadFunction>(dlsym(RTLD_NEXT, "read"));
    if (!is_the_file(fd))
        return next(fd, buffer, count);
    if (given >= allowed) {
        if (ends)
            return 0;
        errno = EIO;
        return -1;
    }
    if (count > allowed - given)
        count = static_cast<std::size_t>(allowed - given);
    ssize_t n = next(fd, buffer, count);
    if (n > 0)
        given += static_cast<unsigned long long>(n);
    return n;
}

extern "C" ssize_t __read_chk(int fd, void* buffer, std::size_t count, std::size_t) {
    return read(fd, buffer, count);
}
