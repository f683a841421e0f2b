// MS-DOS console services on a host terminal or pipe.
//
//   output   the programs' bytes are Shift-JIS; PC98_CONSOLE=sjis passes them
//            as they are, utf-8 converts them (CP932 with the PC-9801's
//            row 13, so 0x87 0x55 is the Roman numeral two)
//            (a lead byte without its trail byte comes out as U+FFFD)
//   lines    word, number and line reads take their characters from a line
//            buffer, which is refilled with the next whole line of standard
//            input when it is used up; it keeps the first
//            con_line_kept - 1 bytes of a line and drops the rest as it
//            reads, so that input without line ends needs no more memory
//   keys     a single-key read takes the next byte of standard input that is
//            not in the line buffer; on a terminal it switches to
//            non-canonical mode without echo for that one key only (before
//            the prompt is shown, so that no key typed after it is echoed),
//            and a terminal's escape sequence (Esc, an arrow, a function key,
//            Alt with a key) is read whole as one key, CON_KEY_NO_CHARACTER; in
//            utf-8 mode a character typed on a terminal is read whole as one
//            key too: its Shift-JIS byte when it has a one-byte code (a
//            half-width katakana), else CON_KEY_NO_CHARACTER
//   end      on a terminal, the cursor is left at the start of a line
//
// Not implemented: the text screen's attributes, cursor addressing, the
// function-key row. A video mode change that blanks the text screen clears the
// terminal when standard output is one, and writes nothing otherwise.
#pragma once

#include "platform/util/device.h"

#include <cstddef>

// The size of the line buffer: a line keeps at most this many bytes, its
// line end included.
constexpr std::size_t con_line_kept = 4096;

// Reads PC98_CONSOLE; restores the terminal at the end. Every program has it,
// first among its devices.
extern const Device console_device;

bool con_output_is_terminal();

// Whoever shows the graphics screen may have to keep it up to date while the
// program waits for an answer, and may take keys of its own: before every
// wait for standard input the console calls wait (see con_set_input_wait).
struct ConsoleInputWait {
    // Waits until fd is readable and returns -1, or, when want_key is true,
    // until a key of its own comes and returns that key's byte (or
    // CON_KEY_NO_CHARACTER).
    int (*wait)(void* user, int fd, bool want_key);
    void* user;
};
// Installs the wait (copied); null goes back to plain waits on the stream.
void con_set_input_wait(const ConsoleInputWait* wait);

// Output: Shift-JIS bytes, converted to the console's encoding.
void con_write(const char* bytes, std::size_t count);
void con_puts(const char* text); // no line feed added
void con_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void con_flush();
// The bytes written since the last line feed, in the console's encoding (what
// stands on the prompt line), for a display that must redraw it. Returns the
// length; out is NUL-terminated.
std::size_t con_prompt_line(char* out, std::size_t size);

// A batch run that shows its dialogue: each line of answers read is written
// to the console as a terminal echoes what is typed, so that the dialogue
// reads as a person saw it (keys show as a key read with echo shows them).
void con_echo_lines(bool echo);

// Line input. Each returns false when standard input has ended before an answer.
// A word is the next run of non-blank characters, skipping blanks and line ends
// before it; at most size - 1 characters are kept, the rest of the word is
// dropped. What follows the word stays in the line buffer.
bool con_read_word(char* out, std::size_t size);
// The rest of the current line, or the next whole line when the buffer is used
// up, without its line end; at most size - 1 characters are kept, the rest of
// the line is dropped.
bool con_read_line(char* out, std::size_t size);

// A key that is no character: Esc, an arrow, a function key, Alt with a key
// (on a terminal, the whole escape sequence it sends), or such a key typed
// into a window. It is no byte, so it is neither 'Y' nor any other character
// that a question waits for, and it is never echoed.
constexpr int CON_KEY_NO_CHARACTER = 0x100;

// Bytes of standard input that another device read before the program read
// anything (keys typed ahead while the terminal was asked its questions):
// every read takes them first, in their order. What does not fit the
// console's stream (4096 bytes) is dropped.
void con_unread(const char* bytes, std::size_t count);

// Single key: its byte, CON_KEY_NO_CHARACTER, or -1 when standard input has
// ended. With echo a byte is written to the console. Keys that the input wait
// hands over answer too.
int con_read_key(bool echo);

// The text screen was blanked by a video mode change.
void con_blank_text_screen();
