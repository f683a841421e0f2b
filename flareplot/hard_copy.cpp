// Placeholder until the hard copy lands: sends nothing.
#include "hard_copy.h"

void hard_copy_screen() {}
void printer_put_byte(std::int16_t) {}
void printer_put_string(const char*) {}
