/*
 * Empties a buffer into a descriptor by repeated writes: when 60 of 100 bytes are taken, the next
 * write offers the remaining 40.
 */
#include "write_all.h"

#include <cerrno>
#include <unistd.h>

int write_all(int fd, const void* bytes, std::size_t count) {
    const char* next = static_cast<const char*>(bytes);
    while (count > 0) {
        ssize_t n = ::write(fd, next, count);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return EIO;
        next += n;
        count -= static_cast<std::size_t>(n);
    }
    return 0;
}
