/*
 * Encodes the planes into an output file through a sink callback, then commits the file on success
 * or discards it on failure, leaving the reason in the caller's message.
 */
#include "platform/graphics/screenshot.h"

#include "platform/graphics/planes_png.h"
#include "platform/util/output_file.h"

#include <cstdio>

namespace {

struct ShotFile {
    OutputFile file;
    std::string error;
};

bool write_to_file(void* user, const void* bytes, std::size_t count) {
    auto* shot = static_cast<ShotFile*>(user);
    return output_write(shot->file, bytes, count, shot->error);
}

} // namespace

bool screenshot_write_png(const char* path, char* message, unsigned size) {
    ShotFile shot;
    std::string why;
    bool written = output_open(shot.file, path, why);
    if (written) {
        written = planes_to_png(write_to_file, &shot, why);
        // The sink hands shot.error to output_write, so a reason found there concerns the file
        // itself and replaces the encoder's.
        if (!written && !shot.error.empty())
            why = shot.error;
        if (written)
            written = output_commit(shot.file, why);
        else
            output_discard(shot.file);
    }
    if (!written)
        std::snprintf(message, size, "%s", why.c_str());
    return written;
}
