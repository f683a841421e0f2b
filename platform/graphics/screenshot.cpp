// A new screenshot is written as a temporary in its folder and linked to its
// name, which fails when a file stands there; the temporary is then linked
// to the next number's name, and removed once one link holds.
#include "platform/graphics/screenshot.h"

#include "platform/graphics/planes_png.h"
#include "platform/graphics/vector_picture.h"
#include "platform/util/name_pattern.h"
#include "platform/util/output_file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <unistd.h>

namespace {

struct ShotFile {
    OutputFile file;
    std::string error;
};

bool write_to_file(void* user, const void* bytes, std::size_t count) {
    auto* shot = static_cast<ShotFile*>(user);
    return output_write(shot->file, bytes, count, shot->error);
}

bool ends_with(std::string_view name, const char* extension) {
    std::size_t n = std::strlen(extension);
    return name.size() >= n && strncasecmp(name.data() + name.size() - n, extension, n) == 0;
}

// The screenshot opened at path and written into it (a PNG as it is made);
// false with the reason, and then nothing is left of it.
bool write_open(ShotFile& shot, const std::string& path, const ShotOptions& options,
                std::string& why) {
    std::string picture;
    if (options.kind != ShotKind::png && options.picture &&
        !vector_picture_render(*options.picture,
                               options.kind == ShotKind::pdf ? VECTOR_PDF : VECTOR_SVG,
                               vector_options_from_screen(options.print_colours), picture, why))
        return false;
    if (!output_open(shot.file, path, why))
        return false;
    bool written = options.kind != ShotKind::png && options.picture
                       ? output_write(shot.file, picture.data(), picture.size(), why)
                       : planes_to_png(write_to_file, &shot, why);
    if (!written) {
        if (!shot.error.empty())
            why = shot.error;
        output_discard(shot.file);
    }
    return written;
}

} // namespace

ShotKind screenshot_kind(std::string_view name) {
    if (ends_with(name, ".pdf"))
        return ShotKind::pdf;
    if (ends_with(name, ".svg"))
        return ShotKind::svg;
    return ShotKind::png;
}

bool screenshot_write(const std::string& path, const ShotOptions& options, std::string& why) {
    ShotFile shot;
    return write_open(shot, path, options, why) && output_commit(shot.file, why);
}

bool screenshot_write_new(const std::string& pattern, long& number, const ShotOptions& options,
                          std::string& path, std::string& why) {
    path = name_pattern_expand(pattern, number);
    ShotFile shot;
    if (!write_open(shot, path, options, why))
        return false;
    OutputFile& file = shot.file;
    if (file.temporary.empty()) // a device or FIFO at the name takes it
        return output_commit(file, why);
    int closed = ::close(file.fd);
    file.fd = -1;
    if (closed != 0) {
        why = "cannot write to " + path + ": " + std::strerror(errno);
        output_discard(file);
        return false;
    }
    while (::link(file.temporary.c_str(), path.c_str()) != 0) {
        if (errno != EEXIST || number == LONG_MAX) {
            why = "cannot put the file in place at " + path + ": " + std::strerror(errno);
            output_discard(file);
            return false;
        }
        path = name_pattern_expand(pattern, ++number);
    }
    output_discard(file); // the temporary's name only: the file stays at path
    return true;
}

bool screenshot_write_png(const char* path, char* message, unsigned size) {
    std::string why;
    bool written = screenshot_write(path, ShotOptions{}, why);
    if (!written)
        std::snprintf(message, size, "%s", why.c_str());
    return written;
}
