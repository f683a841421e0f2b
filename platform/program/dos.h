// MS-DOS services called directly (INT 21h).
#pragma once

#include <cstdint>

// Function 09h: writes the text up to the dollar sign (not written) to the
// console; returns what the service leaves in AL, the dollar sign's code.
std::uint8_t dos_print_string(const char* text);

// Function 4Ch: ends the program with the status.
[[noreturn]] void dos_terminate(int status);
