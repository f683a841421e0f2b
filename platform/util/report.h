// One way for the stand-ins and the virtual printer to tell the user
// something: a line on standard error, prefixed with the program's name.
// Standard output carries only the programs' own dialogue.
#pragma once

void report_set_program(const char* name);
const char* report_program();

// "program: text\n" on standard error.
void note(const char* format, ...) __attribute__((format(printf, 1, 2)));
