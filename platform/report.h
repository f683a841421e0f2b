// One way for the stand-ins to tell the user something: a line on standard
// error, prefixed with the program's name. Standard output carries only the
// programs' own dialogue.
#pragma once

#include <cstdarg>

void report_set_program(const char* name);
const char* report_program();

// "program: text\n" on standard error.
void note(const char* format, ...) __attribute__((format(printf, 1, 2)));
void vnote(const char* format, va_list args);
