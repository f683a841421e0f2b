/*
 * Maps two DOS calls onto the console layer and platform_exit.
 */
#include "platform/program/dos.h"

#include "platform/console/console.h"
#include "platform/program/start.h"

#include <cstring>

std::uint8_t dos_print_string(const char* text) {
    // Without a dollar sign, the whole string is written.
    const char* end = std::strchr(text, '$');
    con_write(text, end ? static_cast<std::size_t>(end - text) : std::strlen(text));
    con_flush();
    return '$';
}

void dos_terminate(int status) {
    platform_exit(status);
}
