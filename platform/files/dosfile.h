// MS-DOS file services on host directories.
//
//   drives   PC98_DRIVE_A .. PC98_DRIVE_Z name the host directory of each
//            drive; an unset drive is the current directory; an empty value
//            or one that is not an existing directory is refused
//   paths    "X:\dir\name.ext"; no drive letter means drive A; '\' and '/'
//            both separate; each component matches case-insensitively (an
//            exact match first, but where the path goes on a directory before
//            a name that is not one); ".." never climbs above the drive's
//            directory
//   modes    "r" text: a CR before LF is dropped, a Ctrl-Z byte ends the file;
//            "rb" binary: every byte passes
//   files    only regular files open (symbolic links are followed): a
//            directory, a FIFO, a device or a socket is refused without
//            being waited on, and dos_open_error says what it is
//   errors   a read that fails ends the reads as the end of the file would;
//            dos_error tells the one from the other
//
// Not implemented: writing, current directories other than each drive's root,
// wildcards, file attributes.
#pragma once

#include "platform/util/device.h"

#include <cstddef>
#include <string>

struct DosFile;

// Reads PC98_DRIVE_A .. PC98_DRIVE_Z.
extern const Device files_device;

// Why the last dos_open that failed did not open its file, like the DOS
// extended error: the host's error number, or what the path names when that
// is not a file.
struct DosOpenError {
    int error;        // ENOENT, EACCES, ... (ENOENT also for a directory on
                      // the way that is not there); 0 when kind is set
    const char* kind; // "a directory", "a FIFO", "a character device", "a
                      // block device", "a socket"; null for a host error
};

// The drive table (each drive's host folder, empty for a drive not set) and
// why the last open failed. The calls below without one work on the
// machine's (machine.h), which PC98_DRIVE_A .. PC98_DRIVE_Z set.
struct Drives {
    std::string root[26];
    DosOpenError open_error = {0, nullptr};
    const char* open_error_words = nullptr; // for a kind
};

// Sets drive letter ('A' .. 'Z') to the folder value, as its setting does:
// null (unset) is the current folder; false with the reason when value is
// empty or no folder.
bool dos_set_drive(Drives* drives, char letter, const char* value, std::string& why);

// The host path that a DOS path resolves to (the existing file where a
// case-insensitive match found one). False when it cannot be resolved.
bool dos_host_path(const Drives& drives, const char* dos_path, char* host_path, std::size_t size);
bool dos_host_path(const char* dos_path, char* host_path, std::size_t size);

// Opens for reading; mode is "r" or "rb". Null when the file cannot be
// opened; dos_open_error then says why.
DosFile* dos_open(Drives* drives, const char* dos_path, const char* mode);
DosFile* dos_open(const char* dos_path, const char* mode);

DosOpenError dos_open_error(const Drives& drives);
DosOpenError dos_open_error();
// The same as words to follow the file's name: "it is a FIFO, not a file",
// or the system's text ("No such file or directory").
const char* dos_open_error_text(const Drives& drives);
const char* dos_open_error_text();

// The next byte (after text-mode translation), -1 at the end of the file or
// after a read error.
int dos_getc(DosFile* file);
// Up to count bytes (after text-mode translation); fewer only at the end or
// at a read error.
std::size_t dos_read(DosFile* file, void* out, std::size_t count);
// The host's error number of the read that failed (EIO, ...), 0 while every
// read has succeeded. No read is tried after one failed.
int dos_error(const DosFile* file);
// The file's length in bytes, as the directory gives it (no translation).
long dos_file_length(DosFile* file);
void dos_close(DosFile* file);
