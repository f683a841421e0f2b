// A new screenshot is written as a temporary in its folder and linked to its
// name, which fails when a file stands there; the temporary is then linked
// to the next number's name, and removed once one link holds.
#include "platform/graphics/screenshot.h"

#include "platform/graphics/planes_png.h"
#include "platform/graphics/vector_picture.h"
#include "platform/util/name_pattern.h"
#include "platform/util/output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <unistd.h>

namespace {

bool append_bytes(void* user, const void* bytes, std::size_t count) {
    static_cast<std::string*>(user)->append(static_cast<const char*>(bytes), count);
    return true;
}

bool ends_with(std::string_view name, const char* extension) {
    std::size_t n = std::strlen(extension);
    return name.size() >= n && strncasecmp(name.data() + name.size() - n, extension, n) == 0;
}

// The screenshot's bytes; false with the reason.
bool screenshot_bytes(const ShotOptions& options, std::string& bytes, std::string& why) {
    if (options.kind == ShotKind::png || !options.picture)
        return planes_to_png(append_bytes, &bytes, why);
    VectorOptions colours = vector_options_from_screen(options.print_colours);
    return vector_picture_render(*options.picture,
                                 options.kind == ShotKind::pdf ? VECTOR_PDF : VECTOR_SVG, colours,
                                 bytes, why);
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
    std::string bytes;
    return screenshot_bytes(options, bytes, why) && write_whole_file(path, bytes, why);
}

bool screenshot_write_new(const std::string& pattern, long& number, const ShotOptions& options,
                          std::string& path, std::string& why) {
    std::string bytes;
    if (!screenshot_bytes(options, bytes, why))
        return false;
    path = name_pattern_expand(pattern, number);
    OutputFile file;
    if (!output_open(file, path, why))
        return false;
    if (!output_write(file, bytes.data(), bytes.size(), why)) {
        output_discard(file);
        return false;
    }
    if (file.temporary.empty()) // a device or FIFO at the name takes it
        return output_commit(file, why);
    if (::close(file.fd) != 0) {
        why = "cannot write to " + path + ": " + std::strerror(errno);
        file.fd = -1;
        output_discard(file);
        return false;
    }
    file.fd = -1;
    while (::link(file.temporary.c_str(), path.c_str()) != 0) {
        if (errno != EEXIST || number == __LONG_MAX__) {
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
