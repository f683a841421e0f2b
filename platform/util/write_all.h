// Writing a whole buffer to a file descriptor, whatever the kernel takes at
// a time.
#pragma once

#include <cstddef>

// Writes every byte, going on after interrupted and partial writes. Returns
// 0, or the errno of the write that failed (a descriptor that takes nothing
// more counts as EIO).
int write_all(int fd, const void* bytes, std::size_t count);
