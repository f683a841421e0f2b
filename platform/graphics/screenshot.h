// A screenshot of the graphics screen: the PNG of the planes (planes_png.h),
// or the picture of what was drawn (vector_picture.h) as PDF or SVG, the
// kind picked by the name's extension. Written whole or not at all (a
// failure leaves whatever stood at the path).
#pragma once

#include <string>
#include <string_view>

struct VectorPicture;

enum class ShotKind { png, pdf, svg };

// The kind a name asks for: .pdf or .svg (in any case) at its end, else PNG.
ShotKind screenshot_kind(std::string_view name);

struct ShotOptions {
    ShotKind kind = ShotKind::png;
    bool print_colours = false;             // a PDF or SVG in black on white
    const VectorPicture* picture = nullptr; // what a PDF or SVG shows
};

// The screenshot at path, replacing what stood there; false with the reason.
bool screenshot_write(const std::string& path, const ShotOptions& options, std::string& why);

// The screenshot as a new file, never replacing one: at the pattern's name
// for number, or, while a file stands at that name (also one put there
// meanwhile by another program), for the next number. On success number
// and path are those written; false with the reason.
bool screenshot_write_new(const std::string& pattern, long& number, const ShotOptions& options,
                          std::string& path, std::string& why);

// False with a message when the file cannot be written (the PNG).
bool screenshot_write_png(const char* path, char* message, unsigned size);
