// MS-DOS console services on a host terminal or pipe.
//
//   output   the programs' bytes are Shift-JIS; PC98_CONSOLE=sjis passes them
//            as they are, utf-8 converts them (CP932 with the PC-9801's
//            row 13, so 0x87 0x55 is the Roman numeral two)
//   lines    word, number and line reads take their characters from a line
//            buffer, which is refilled with the next whole line of standard
//            input when it is used up
//   keys     a single-key read takes the next byte of standard input that is
//            not in the line buffer; on a terminal it switches to
//            non-canonical mode without echo for that one key only
//
// Not implemented: the text screen's attributes, cursor addressing, the
// function-key row. A video mode change that blanks the text screen clears the
// terminal when standard output is one, and writes nothing otherwise.
#pragma once

#include <cstddef>

// Reads PC98_CONSOLE. False with a message when it is malformed.
bool con_configure(char* message, unsigned size);
bool con_output_is_terminal();

// Output: Shift-JIS bytes, converted to the console's encoding.
void con_write(const char* bytes, std::size_t count);
void con_puts(const char* text); // no line feed added
void con_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void con_flush();
// The bytes written since the last line feed, in the console's encoding (what
// stands on the prompt line), for a display that must redraw it. Returns the
// length; out is NUL-terminated.
std::size_t con_prompt_line(char* out, std::size_t size);

// Line input. Each returns false when standard input has ended before an answer.
// A word is the next run of non-blank characters, skipping blanks and line ends
// before it; at most size - 1 characters are kept, the rest of the word is
// dropped. What follows the word stays in the line buffer.
bool con_read_word(char* out, std::size_t size);
// The rest of the current line, or the next whole line when the buffer is used
// up, without its line end; at most size - 1 characters are kept, the rest of
// the line is dropped.
bool con_read_line(char* out, std::size_t size);

// Single key, -1 when standard input has ended. With echo the key is written to
// the console. Keys typed into a graphics window answer too (see display.h).
int con_read_key(bool echo);

// For a read that standard input ended: one line on standard error naming the
// question, and the program ends with status 1 (printer output and
// screenshots are completed first).
[[noreturn]] void con_input_ended(const char* question);

// The text screen was blanked by a video mode change.
void con_blank_text_screen();

// Restores the terminal if a key read left it changed. Called at exit.
void con_finish();
