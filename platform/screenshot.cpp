// Placeholder until the PNG writer lands.
#include "screenshot.h"

#include <cstdio>

bool screenshot_write_png(const char*, char* message, unsigned size) {
    std::snprintf(message, size, "no PNG writer yet");
    return false;
}
