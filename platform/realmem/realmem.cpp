// Real-mode memory as a shared mapping of the file PC98_MEMORY.
//
//   setting      PC98_MEMORY, default /dev/shm/pc98-memory; empty is refused
//   mapped       the first min(file size, 0x10FFF0) bytes, shared
//   opened       at the first access, read-write when the file allows it,
//                otherwise read-only
//
// Not implemented: growing the file, watching it for changes of size.
#include "platform/realmem/realmem.h"

#include "platform/program/machine.h"

#include "platform/util/report.h"

#include <atomic>
#include <cerrno>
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
    return linear < image.size ? image.bytes + linear : nullptr;
}

} // namespace

namespace {

bool read_memory_setting(const char*, const char* value, std::string& why) {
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
    const std::uint8_t* byte = byte_at(*memory, segment, offset);
    if (!byte)
        return false;
    *value = __atomic_load_n(byte, __ATOMIC_SEQ_CST);
    return true;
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
    if (!byte || !memory->image.writable)
        return false;
    std::atomic_ref<std::uint8_t>(*byte).fetch_or(mask);
    return true;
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

void realmem_close() {
    realmem_close(&machine.memory);
}
