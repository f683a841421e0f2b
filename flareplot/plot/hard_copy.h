// Screen hard copy: the graph on the graphics screen to the dot-matrix
// printer as 8-dot bit-image bands, through the printer interface's ports.
#pragma once

#include <cstdint>

void hard_copy_screen();
void printer_put_byte(std::int16_t value);
void printer_put_string(const char* text);
