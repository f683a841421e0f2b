// Placeholder until the virtual printer lands.
#include "vprinter.h"

#include <cstdio>

bool vprinter_render(const std::uint8_t*, std::size_t, VprinterOutput, const char*, char* message,
                     unsigned size) {
    std::snprintf(message, size, "the virtual printer is not built yet");
    return false;
}
