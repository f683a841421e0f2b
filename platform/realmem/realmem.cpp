// Real-mode memory as a shared mapping of the file PC98_MEMORY.
//
//   setting      PC98_MEMORY, default /dev/shm/pc98-memory; empty is refused
//   mapped       the first min(file size, 0x10FFF0) bytes, shared
//   opened       at the first access, read-write when the file allows it,
//                otherwise read-only
//   faults       every access to the mapping runs with a handler of SIGBUS
//                that jumps back to it, so that a file cut short under the
//                mapping, or a page of a sparse file that a full file system
//                cannot give, fails the access (said once; the memory then
//                counts as failed) instead of ending the process. The
//                accesses stay single atomic loads and read-modify-writes on
//                the shared mapping, so a resident program writing the same
//                byte through its own mapping loses nothing. The handler is
//                there only for the access; the one before is put back after.
//
// Not implemented: growing the file, watching it for changes of size.
#include "platform/realmem/realmem.h"

#include "platform/program/machine.h"

#include "platform/util/report.h"

#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The highest linear address that segment:offset can form, plus one.
constexpr std::size_t REAL_ADDRESS_LIMIT = 0xFFFFu * 16u + 0xFFFFu + 1u;

const char* path(const RealMemory& memory) {
    return memory.path_given ? memory.path.c_str() : default_memory_path;
}

void open_image(RealMemory& memory) {
    RealMemory::Image& image = memory.image;
    if (image.opened)
        return;
    image.opened = true;
    const char* name = path(memory);
    int fd = open(name, O_RDWR | O_CLOEXEC);
    bool writable = fd >= 0;
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
        fd = open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT && errno != ENOTDIR) {
            note("%s: cannot open the real-mode memory: %s", name, std::strerror(errno));
            image.failed = true;
        }
        return;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        note("%s: not a file that can hold the real-mode memory", name);
        image.failed = true;
        close(fd);
        return;
    }
    // A file that nobody may write is taken as read-only, even by a user
    // whom the system would let write it anyway.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        writable = false;
    std::size_t size = static_cast<std::size_t>(st.st_size);
    if (size > REAL_ADDRESS_LIMIT)
        size = REAL_ADDRESS_LIMIT;
    if (size > 0) {
        int protection = PROT_READ | (writable ? PROT_WRITE : 0);
        void* mapped = mmap(nullptr, size, protection, MAP_SHARED, fd, 0);
        if (mapped == MAP_FAILED) {
            note("%s: cannot map the real-mode memory: %s", name, std::strerror(errno));
            image.failed = true;
            close(fd);
            return;
        }
        image.bytes = static_cast<std::uint8_t*>(mapped);
    }
    close(fd);
    image.size = size;
    image.writable = writable;
}

std::uint8_t* byte_at(RealMemory& memory, std::uint16_t segment, std::uint16_t offset) {
    open_image(memory);
    const RealMemory::Image& image = memory.image;
    std::uint32_t linear = real_linear(segment, offset);
    return !image.failed && linear < image.size ? image.bytes + linear : nullptr;
}

// Where a fault of this thread's access to the mapping returns to; null
// outside an access. A handler takes no argument, so it must be here, and
// one a thread, apart from the process's record: the fault comes to the
// thread that made the access.
thread_local sigjmp_buf* fault_return = nullptr;

void on_bus_fault(int) {
    if (fault_return)
        siglongjmp(*fault_return, 1);
    // Not an access of the memory's (another thread's fault): the fault
    // comes again with the default action.
    std::signal(SIGBUS, SIG_DFL);
}

enum class Access { load, set_bits };

// Loads the byte into value, or sets value's bits in it, each as one atomic
// operation; false when the mapping faulted, which fails the memory.
bool access_byte(RealMemory& memory, std::uint8_t* byte, Access access, std::uint8_t& value) {
    struct sigaction guard = {}, previous = {};
    guard.sa_handler = on_bus_fault;
    sigemptyset(&guard.sa_mask);
    sigaction(SIGBUS, &guard, &previous);
    sigjmp_buf here;
    volatile bool faulted = true;
    if (sigsetjmp(here, 1) == 0) {
        fault_return = &here;
        if (access == Access::load)
            value = __atomic_load_n(byte, __ATOMIC_SEQ_CST);
        else
            std::atomic_ref<std::uint8_t>(*byte).fetch_or(value);
        faulted = false;
    }
    fault_return = nullptr;
    sigaction(SIGBUS, &previous, nullptr);
    if (faulted) {
        note("%s: the real-mode memory lost bytes while in use: the file was cut short, or "
             "its file system has no room for them",
             path(memory));
        memory.image.failed = true;
    }
    return !faulted;
}

} // namespace

namespace {

bool read_memory_setting(void*, const char*, const char* value, std::string& why) {
    if (value && !*value) {
        why = "empty; expected the name of a file";
        return false;
    }
    realmem_set_path(&machine.memory, value);
    return true;
}

const Setting memory_settings[] = {
    {"PC98_MEMORY", false,
     "the file that holds the real-mode memory from linear address 0\n"
     "(default /dev/shm/pc98-memory); a missing file holds no byte, a\n"
     "short one none beyond its end",
     read_memory_setting},
};

} // namespace

const Device memory_device = {memory_settings, std::size(memory_settings), nullptr, nullptr};

void realmem_set_path(RealMemory* memory, const char* path) {
    memory->path_given = path != nullptr;
    memory->path = path ? path : "";
}

bool real_read_byte(RealMemory* memory, std::uint16_t segment, std::uint16_t offset,
                    std::uint8_t* value) {
    std::uint8_t* byte = byte_at(*memory, segment, offset);
    return byte && access_byte(*memory, byte, Access::load, *value);
}

bool real_memory_failed(RealMemory* memory) {
    open_image(*memory);
    return memory->image.failed;
}

bool real_memory_writable(RealMemory* memory) {
    open_image(*memory);
    RealMemory::Image& image = memory->image;
    if (image.writable)
        return true;
    if (!image.told_read_only && !image.failed) {
        note("%s: the real-mode memory is read-only; nothing was changed", path(*memory));
        image.told_read_only = true;
    }
    return false;
}

bool real_or_byte(RealMemory* memory, std::uint16_t segment, std::uint16_t offset,
                  std::uint8_t mask) {
    std::uint8_t* byte = byte_at(*memory, segment, offset);
    return byte && memory->image.writable && access_byte(*memory, byte, Access::set_bits, mask);
}

bool real_byte_writable(RealMemory* memory, std::uint16_t segment, std::uint16_t offset) {
    // Setting no bit writes the byte as it is, in one atomic operation: the
    // file system gives the page, or the access faults.
    return real_or_byte(memory, segment, offset, 0);
}

void realmem_close(RealMemory* memory) {
    RealMemory::Image& image = memory->image;
    if (image.bytes)
        munmap(image.bytes, image.size);
    image = RealMemory::Image{};
}

bool real_read_byte(std::uint16_t segment, std::uint16_t offset, std::uint8_t* value) {
    return real_read_byte(&machine.memory, segment, offset, value);
}

bool real_memory_failed() {
    return real_memory_failed(&machine.memory);
}

bool real_memory_writable() {
    return real_memory_writable(&machine.memory);
}

bool real_or_byte(std::uint16_t segment, std::uint16_t offset, std::uint8_t mask) {
    return real_or_byte(&machine.memory, segment, offset, mask);
}

bool real_byte_writable(std::uint16_t segment, std::uint16_t offset) {
    return real_byte_writable(&machine.memory, segment, offset);
}

void realmem_close() {
    realmem_close(&machine.memory);
}
