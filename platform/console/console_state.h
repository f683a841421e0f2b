// The console's state, a member of the machine (machine.h).
#pragma once

#include "platform/console/console.h"

#include <csignal>
#include <cstddef>
#include <iconv.h>
#include <string>
#include <termios.h>

enum class ConsoleEncoding { sjis, utf8 };

// The console: its encoding and what it knows of its streams, the output's
// state, the input's state and the terminal's settings while a key read has
// changed them.
struct Console {
    ConsoleEncoding encoding = ConsoleEncoding::utf8;
    bool output_terminal = false;
    bool input_terminal = false;

    // Output: a Shift-JIS lead byte waiting for its trail byte, and the
    // converted text of the current prompt line.
    iconv_t to_utf8 = nullptr;   // null: none opened
    iconv_t from_utf8 = nullptr; // for a key typed as UTF-8; null: none opened
    int pending_lead = -1;
    std::string prompt_line;

    // Input: bytes read from standard input and not yet taken (the stream),
    // and the line buffer that word and line reads take from.
    char stream[4096] = {};
    std::size_t stream_pos = 0, stream_len = 0;
    bool stream_ended = false;
    char line[con_line_kept] = {};
    std::size_t line_len = 0, line_pos = 0;
    bool echo_lines = false; // con_echo_lines

    // Reached by the restore that runs on a fatal signal too, and by the
    // resume after a stop: the terminal as found, the key mode, whether the
    // terminal is in it, whether a key read wants it, and whether the program
    // waits for input (its prompt then stands whole on the prompt line).
    struct termios saved_termios = {};
    struct termios key_termios = {};
    volatile sig_atomic_t termios_changed = 0;
    volatile sig_atomic_t key_read = 0;
    volatile sig_atomic_t waiting = 0;

    ConsoleInputWait input_wait = {nullptr, nullptr};
};
