// The graphics planes as a PNG: 640 x 400, indexed colour of 4 bits a pixel,
// the 16 entries of the palette that the graphics library set (levels 0..15
// spread over 0..255).
#pragma once

#include "platform/graphics/gvram.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Takes the next bytes of the PNG; false when they cannot be kept.
using PngSink = bool (*)(void* user, const void* bytes, std::size_t count);

// Encodes the planes as they stand. False with the reason when compressing or
// the sink fails; the sink gets the whole file in one call.
bool planes_to_png(PngSink sink, void* user, std::string& why);

// A picture of width x height colour indices 0..15 (one byte a pixel, row by
// row) in the palette that the graphics library set, as a PNG the same way.
bool indices_to_png(const std::uint8_t* indices, int width, int height, PngSink sink, void* user,
                    std::string& why);

// The same with the planes and the palette of the graphics memory given
// instead of the machine's (machine.h).
bool planes_to_png(const GraphicsMemory& memory, PngSink sink, void* user, std::string& why);
bool indices_to_png(const GraphicsMemory& memory, const std::uint8_t* indices, int width,
                    int height, PngSink sink, void* user, std::string& why);
