// A file written whole or not at all.
//
//   regular file   (or nothing yet at the path) written as a temporary file
//                  in the same folder, ".NAME.XXXXXX" (".XXXXXX" for a name
//                  too long for that), and renamed into place
//                  once complete; a failure removes only the temporary, so
//                  whatever stood at the path stays as it was. A file that is
//                  replaced keeps its permission bits; a new one gets 0666
//                  less the umask.
//   symbolic link  the file it leads to is the one replaced; the link stays
//   anything else  a device, a FIFO, a terminal: written directly, and never
//                  removed, whatever happens; a FIFO that no process reads
//                  is refused at once instead of waited on
//
// The temporaries of files still open are removed by
// output_remove_temporaries, which a handler of a fatal signal may call;
// their list is the OpenTemporaries below, kept in the process's record
// (platform/util/process.h) and touched only by output_file.cpp.
#pragma once

#include <climits>
#include <csignal>
#include <cstddef>
#include <string>

// The temporaries that a signal would leave behind; fixed storage, so that a
// signal handler can walk it.
constexpr int max_open_outputs = 8;
struct OpenTemporaries {
    char path[max_open_outputs][PATH_MAX];
    volatile sig_atomic_t in_use[max_open_outputs];
};

struct OutputFile {
    int fd = -1;
    std::string path;      // where the output goes in the end
    std::string temporary; // empty when written directly
    int slot = -1;         // in the list of temporaries to remove on a signal
};

// Opens the output for path. False with the reason (the system's error text
// after what was tried) when it cannot be.
bool output_open(OutputFile& file, const std::string& path, std::string& error);
// Writes all the bytes; false with the reason.
bool output_write(OutputFile& file, const void* bytes, std::size_t count, std::string& error);
// Closes the output and puts it in place; false with the reason, and then
// nothing changed at the path (but for what was written to a device).
bool output_commit(OutputFile& file, std::string& error);
// Closes the output and removes what was written of it (unless it went
// directly to a device or FIFO, which stays).
void output_discard(OutputFile& file);

// Opens, writes all the bytes and commits: the whole file in place, or
// nothing changed at the path; false with the reason.
bool write_whole_file(const std::string& path, const std::string& bytes, std::string& error);

// Removes the temporaries of every output still open. Safe to call from a
// signal handler.
void output_remove_temporaries();
