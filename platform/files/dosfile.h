// MS-DOS file services on host directories.
//
//   drives   PC98_DRIVE_A .. PC98_DRIVE_Z name the host directory of each
//            drive; an unset drive is the current directory; an empty value
//            or one that is not an existing directory is refused
//   paths    "X:\dir\name.ext"; no drive letter means drive A; '\' and '/'
//            both separate; each component matches case-insensitively (an
//            exact match first); ".." never climbs above the drive's directory
//   modes    "r" text: a CR before LF is dropped, a Ctrl-Z byte ends the file;
//            "rb" binary: every byte passes
//
// Not implemented: writing, current directories other than each drive's root,
// wildcards, file attributes.
#pragma once

#include "platform/util/device.h"

#include <cstddef>

struct DosFile;

// Reads PC98_DRIVE_A .. PC98_DRIVE_Z.
extern const Device files_device;

// The host path that a DOS path resolves to (the existing file where a
// case-insensitive match found one). False when it cannot be resolved.
bool dos_host_path(const char* dos_path, char* host_path, std::size_t size);

// Opens for reading; mode is "r" or "rb". Null when the file cannot be opened.
DosFile* dos_open(const char* dos_path, const char* mode);
// The next byte (after text-mode translation), -1 at the end of the file.
int dos_getc(DosFile* file);
// Up to count bytes (after text-mode translation); fewer only at the end.
std::size_t dos_read(DosFile* file, void* out, std::size_t count);
// The file's length in bytes, as the directory gives it (no translation).
long dos_file_length(DosFile* file);
void dos_close(DosFile* file);
