// The PC-9801's real-mode address space, held in the file PC98_MEMORY (default
// /dev/shm/pc98-memory) from linear address 0, the interrupt vector table first.
//
//   address   linear = segment * 16 + offset; offsets are 16-bit and wrap
//             inside their segment (0xFFFF + 1 is offset 0 of the same segment)
//   mapping   the file is mapped shared, so a process that keeps a resident
//             program in it sees every change at once
//   writes    one atomic read-modify-write per change: bits that another
//             process sets or clears in the same byte at the same moment are
//             kept
//   absent    no file, or a file too short for a byte: that byte does not
//             exist, and reads of it fail
//   read-only a file that cannot be opened for writing, or whose permission
//             bits allow nobody to write it: reads work, writes are refused
//   lost      a file cut short while it is mapped, or a sparse one whose
//             file system has no room for a page that is read or written:
//             that access fails, which is said once, and the memory counts
//             as failed from then on (no further access succeeds)
//
// Not implemented: the address line 20 gate (addresses past 1 MiB are taken
// as they are, up to 0x10FFEF), memory-mapped devices, a file that grows
// while it is mapped.
#pragma once

#include "platform/util/device.h"

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr const char* default_memory_path = "/dev/shm/pc98-memory";

// The memory as mapped from its file (PC98_MEMORY).
struct RealMemory {
    struct Image {
        bool opened = false;   // an attempt was made
        bool failed = false;   // the file exists but could not be used
        bool writable = false; // mapped read-write
        bool told_read_only = false;
        std::uint8_t* bytes = nullptr;
        std::size_t size = 0;
    };
    Image image;
    bool path_given = false; // PC98_MEMORY was set, to path
    std::string path;
};

// Reads PC98_MEMORY.
extern const Device memory_device;

constexpr std::uint32_t real_linear(std::uint16_t segment, std::uint16_t offset) {
    return static_cast<std::uint32_t>(segment) * 16u + offset;
}

// The file that holds the memory (PC98_MEMORY's value); null: the default.
// It is opened at the first access.
void realmem_set_path(RealMemory* memory, const char* path);

// The byte at segment:offset. False when the memory holds no such byte.
bool real_read_byte(RealMemory* memory, std::uint16_t segment, std::uint16_t offset,
                    std::uint8_t* value);

// True when the memory exists but could not be opened or mapped, or lost
// bytes while in use; that was said once on standard error.
bool real_memory_failed(RealMemory* memory);

// True when bytes of the memory can be changed. When they cannot, says so
// once on standard error.
bool real_memory_writable(RealMemory* memory);

// Sets the bits of mask in the byte at segment:offset by one atomic
// read-modify-write; the byte's other bits stay as they are. False (and
// nothing changed) when the byte does not exist or cannot be written.
bool real_or_byte(RealMemory* memory, std::uint16_t segment, std::uint16_t offset,
                  std::uint8_t mask);

// True when the byte exists and can be written, and the file system holds
// it (a sparse file's page is had); changes nothing. What real_or_byte then
// does to it can fail only if the file changes in between.
bool real_byte_writable(RealMemory* memory, std::uint16_t segment, std::uint16_t offset);

// Unmaps the memory; the next access opens the file afresh.
void realmem_close(RealMemory* memory);

// The same on the machine's memory (machine.h), which PC98_MEMORY names.
bool real_read_byte(std::uint16_t segment, std::uint16_t offset, std::uint8_t* value);
bool real_memory_failed();
bool real_memory_writable();
bool real_or_byte(std::uint16_t segment, std::uint16_t offset, std::uint8_t mask);
bool real_byte_writable(std::uint16_t segment, std::uint16_t offset);
void realmem_close();
