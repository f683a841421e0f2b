// Placeholder until the DOS file stand-in lands: opens the path as a host
// path relative to the current directory.
#include "dosfile.h"

#include <cstdio>
#include <cstring>
#include <string>

struct DosFile {
    std::FILE* file;
};

bool dos_configure(char*, unsigned) {
    return true;
}
const char* dos_failed_setting() {
    return "PC98_DRIVE_A";
}

bool dos_host_path(const char* dos_path, char* host_path, std::size_t size) {
    std::string p = dos_path;
    // Whatever letter stands before the colon is cut, so all drives share one tree: "B:DATA\X"
    // gives "DATA/X".
    if (p.size() >= 2 && p[1] == ':')
        p = p.substr(2);
    for (char& c : p)
        if (c == '\\')
            c = '/';
    std::snprintf(host_path, size, "%s", p.c_str());
    return true;
}

// The mode argument is ignored: the file opens as binary, so CR and Ctrl-Z bytes reach the caller.
// Null when fopen fails; otherwise the caller owns the result until dos_close.
DosFile* dos_open(const char* dos_path, const char*) {
    char host[4096];
    dos_host_path(dos_path, host, sizeof host);
    std::FILE* f = std::fopen(host, "rb");
    return f ? new DosFile{f} : nullptr;
}

int dos_getc(DosFile* file) {
    return std::fgetc(file->file);
}
std::size_t dos_read(DosFile* file, void* out, std::size_t count) {
    return std::fread(out, 1, count, file->file);
}
// Measured by seeking to the end; the saved position is put back so that the next read goes on
// where it was.
long dos_file_length(DosFile* file) {
    long here = std::ftell(file->file);
    std::fseek(file->file, 0, SEEK_END);
    long length = std::ftell(file->file);
    std::fseek(file->file, here, SEEK_SET);
    return length;
}
void dos_close(DosFile* file) {
    std::fclose(file->file);
    delete file;
}
