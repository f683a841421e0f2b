#include "platform/console/console.h"

#include "platform/console/console_state.h"
#include "platform/program/machine.h"

#include "platform/util/report.h"
#include "platform/util/signals.h"
#include "platform/util/sjis.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <iterator>
#include <langinfo.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

// How long the rest of a terminal's escape sequence may take after its ESC:
// a terminal sends it in one go, a user types no two keys this fast.
constexpr int escape_sequence_ms = 100;
// The longest escape sequence read as one key; a longer one ends there.
constexpr int escape_sequence_max = 32;

Console& con = machine.console;
using Encoding = ConsoleEncoding;

void emit(const char* bytes, std::size_t count) {
    if (std::fwrite(bytes, 1, count, stdout) < count)
        stdout_write_failed(errno);
    // The prompt line keeps what follows the last line feed, its first 1024 bytes.
    std::size_t start = count;
    while (start > 0 && bytes[start - 1] != '\n')
        --start;
    if (start > 0)
        con.prompt_line.clear();
    constexpr std::size_t prompt_kept = 1024;
    std::size_t room = prompt_kept - std::min(con.prompt_line.size(), prompt_kept);
    con.prompt_line.append(bytes + start, std::min(count - start, room));
}

// One Shift-JIS character (one or two bytes) as UTF-8.
void emit_converted(const char* sjis, std::size_t count) {
    char out[16];
    char* in_ptr = const_cast<char*>(sjis);
    std::size_t in_left = count;
    char* out_ptr = out;
    std::size_t out_left = sizeof out;
    if (!con.to_utf8 || iconv(con.to_utf8, &in_ptr, &in_left, &out_ptr, &out_left) ==
                            static_cast<std::size_t>(-1)) {
        if (con.to_utf8)
            iconv(con.to_utf8, nullptr, nullptr, nullptr, nullptr);
        emit("\xEF\xBF\xBD", 3); // no such character: the replacement mark
        return;
    }
    emit(out, sizeof out - out_left);
}

void restore_terminal() {
    if (con.termios_changed) {
        tcsetattr(STDIN_FILENO, TCSANOW, &con.saved_termios);
        con.termios_changed = 0;
    }
}

// After a stop (Ctrl-Z and fg), in the signal handler: the key mode again
// for a key read that waits, and the prompt drawn again on the line where
// the shell has left the cursor.
void resume_console(bool continued) {
    if (con.key_read) {
        tcsetattr(STDIN_FILENO, TCSANOW, &con.key_termios);
        con.termios_changed = 1;
    }
    if (continued && con.waiting && con.output_terminal) {
        ssize_t ignored = write(STDOUT_FILENO, "\r", 1);
        if (!con.prompt_line.empty())
            ignored = write(STDOUT_FILENO, con.prompt_line.data(), con.prompt_line.size());
        (void)ignored;
    }
}

// Waits until standard input is readable or a signal asks the program to
// end; the latter goes to the program's handler.
void wait_for_stream() {
    for (;;) {
        termination_check();
        pollfd wait[2] = {{STDIN_FILENO, POLLIN, 0}, {termination_fd(), POLLIN, 0}};
        int r = poll(wait, termination_fd() >= 0 ? 2 : 1, -1);
        termination_check();
        if (r > 0 && wait[0].revents != 0)
            return;
        if (r < 0 && errno != EINTR)
            return;
    }
}

// Waits for standard input and reads what is there into the stream.
// Returns a key typed into a graphics window (when want_key), -1 when bytes
// arrived, -2 at the end of input.
int wait_and_read(bool want_key) {
    for (;;) {
        if (con.input_wait.wait) {
            int key = con.input_wait.wait(con.input_wait.user, STDIN_FILENO, want_key);
            if (key >= 0)
                return key;
        }
        // A key read on a terminal takes one byte only, so that what follows
        // stays for the line reads.
        std::size_t want = (want_key && con.termios_changed) ? 1 : sizeof con.stream;
        wait_for_stream();
        ssize_t n = read(STDIN_FILENO, con.stream, want);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            con.stream_ended = true;
            return -2;
        }
        con.stream_pos = 0;
        con.stream_len = static_cast<std::size_t>(n);
        return -1;
    }
}

// The same, once the prompt is flushed and unless the stream has ended; while
// it waits, a stop and fg draw the prompt again.
int fill_stream(bool want_key) {
    // The prompt line stands whole from here on (it is being flushed).
    con.waiting = 1;
    con_flush();
    if (con.stream_ended) {
        con.waiting = 0;
        return -2;
    }
    int got = wait_and_read(want_key);
    con.waiting = 0;
    return got;
}

// Refills the line buffer with the next whole line of the stream: its first
// bytes as far as the buffer takes them, with room kept for the line end;
// the rest of the line is dropped as it is read. False at the end of input
// with nothing read.
bool fill_line() {
    con.line_len = 0;
    con.line_pos = 0;
    bool read_any = false;
    for (;;) {
        if (con.stream_pos == con.stream_len && fill_stream(false) == -2)
            return read_any;
        char c = con.stream[con.stream_pos++];
        read_any = true;
        if (c == '\n') {
            con.line[con.line_len++] = c;
            if (con.echo_lines) {
                con_write(con.line, con.line_len);
                con_flush();
            }
            return true;
        }
        if (con.line_len + 1 < sizeof con.line)
            con.line[con.line_len++] = c;
    }
}

// The next byte of a terminal's escape sequence, if it comes within the
// sequence's time; false when none does (the key was Esc itself).
bool escape_sequence_byte(unsigned char& byte) {
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(escape_sequence_ms);
    for (;;) {
        termination_check();
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        if (left < 0)
            return false;
        pollfd wait[2] = {{STDIN_FILENO, POLLIN, 0}, {termination_fd(), POLLIN, 0}};
        int r = poll(wait, termination_fd() >= 0 ? 2 : 1, static_cast<int>(left));
        termination_check();
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0 || wait[0].revents == 0)
            return false;
        ssize_t n = read(STDIN_FILENO, &byte, 1);
        if (n < 0 && errno == EINTR)
            continue;
        return n == 1;
    }
}

// The rest of the escape sequence whose ESC a key read on a terminal took:
//   ESC [ parameters final     CSI: arrows, editing and function keys; the
//                              Linux console's F1 to F5 are ESC [ [ letter
//   ESC O letter               SS3: arrows and F1 to F4 in application mode
//   ESC byte                   Alt with a key
//   ESC ESC ...                Alt with one of the above
// Only the bytes of the sequence are taken; what follows stays in the stream.
void read_escape_sequence() {
    unsigned char byte;
    if (!escape_sequence_byte(byte))
        return;
    if (byte == 0x1B && !escape_sequence_byte(byte))
        return;
    if (byte == 'O') {
        escape_sequence_byte(byte);
    } else if (byte == '[') {
        for (int n = 0; n < escape_sequence_max && escape_sequence_byte(byte); ++n) {
            if (n == 0 && byte == '[') {
                escape_sequence_byte(byte);
                return;
            }
            if (byte < 0x20 || byte > 0x3F)
                return; // the final byte (or one that belongs to no sequence)
        }
    }
}

// The next byte of a character whose first byte a key read took: from the
// stream, else, on a terminal in the key mode, if it comes at once (a
// terminal sends a character's bytes in one go).
bool next_key_byte(unsigned char& byte) {
    if (con.stream_pos < con.stream_len) {
        byte = static_cast<unsigned char>(con.stream[con.stream_pos++]);
        return true;
    }
    return con.termios_changed && escape_sequence_byte(byte);
}

// A byte read that belongs to the next key goes back to the stream.
void put_back(unsigned char byte) {
    if (con.stream_pos > 0) {
        con.stream[--con.stream_pos] = static_cast<char>(byte);
    } else {
        con.stream[0] = static_cast<char>(byte);
        con.stream_len = 1;
    }
}

// A character typed as UTF-8 on a terminal, its first byte taken: the rest
// of its bytes are read with it, and it is one key: its byte when it has a
// one-byte Shift-JIS code (a half-width katakana), else CON_KEY_NO_CHARACTER
// (no question waits for a character of two bytes).
int utf8_key(unsigned char lead) {
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    char bytes[4] = {static_cast<char>(lead)};
    std::size_t n = 1;
    unsigned char byte;
    while (n < length && next_key_byte(byte)) {
        if ((byte & 0xC0) != 0x80) {
            put_back(byte);
            break;
        }
        bytes[n++] = static_cast<char>(byte);
    }
    if (n < length)
        return CON_KEY_NO_CHARACTER;
    if (!con.from_utf8) {
        iconv_t opened = iconv_open("CP932", "UTF-8");
        if (opened == reinterpret_cast<iconv_t>(-1))
            return CON_KEY_NO_CHARACTER;
        con.from_utf8 = opened;
    }
    char out[4];
    char* in_ptr = bytes;
    std::size_t in_left = n;
    char* out_ptr = out;
    std::size_t out_left = sizeof out;
    std::size_t converted = iconv(con.from_utf8, &in_ptr, &in_left, &out_ptr, &out_left);
    iconv(con.from_utf8, nullptr, nullptr, nullptr, nullptr);
    if (converted == static_cast<std::size_t>(-1) || sizeof out - out_left != 1)
        return CON_KEY_NO_CHARACTER;
    return static_cast<unsigned char>(out[0]);
}

// Whether a key read takes this byte as the first of a UTF-8 character: on
// a terminal whose encoding is UTF-8 (piped keys stay bare bytes).
bool utf8_lead(int key) {
    return con.input_terminal && con.encoding == Encoding::utf8 && key >= 0xC2 && key <= 0xF4;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool read_console_setting(void*, const char*, const char* value, std::string& why) {
    con.output_terminal = isatty(STDOUT_FILENO) != 0;
    con.input_terminal = isatty(STDIN_FILENO) != 0;
    if (con.input_terminal)
        termination_resume(resume_console);
    if (value) {
        if (std::strcmp(value, "sjis") == 0) {
            con.encoding = Encoding::sjis;
        } else if (std::strcmp(value, "utf-8") == 0) {
            con.encoding = Encoding::utf8;
        } else {
            why = std::string("'") + value + "' is not sjis or utf-8";
            return false;
        }
    } else {
        const char* old = std::setlocale(LC_CTYPE, nullptr);
        std::string saved = old ? old : "C";
        std::setlocale(LC_CTYPE, "");
        const char* codeset = nl_langinfo(CODESET);
        con.encoding =
            (codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0))
                ? Encoding::utf8
                : Encoding::sjis;
        std::setlocale(LC_CTYPE, saved.c_str());
    }
    if (con.encoding == Encoding::utf8 && !con.to_utf8) {
        iconv_t opened = iconv_open("UTF-8", "CP932");
        if (opened != reinterpret_cast<iconv_t>(-1))
            con.to_utf8 = opened;
        if (!con.to_utf8) {
            why = "utf-8: this system cannot convert CP932";
            return false;
        }
    }
    return true;
}

// At the end: a lead byte still waiting, the cursor at the start of a line
// on a terminal, the terminal as a key read found it; false when standard
// output could not be written.
bool finish_console(void*) {
    if (con.pending_lead >= 0) {
        con.pending_lead = -1;
        emit("\xEF\xBF\xBD", 3);
    }
    if (con.output_terminal && !con.prompt_line.empty())
        emit("\n", 1);
    bool written = stdout_report();
    restore_terminal();
    return written;
}

const Setting console_settings[] = {
    {"PC98_CONSOLE", false,
     "sjis or utf-8: the console's encoding (default: utf-8 when the\n"
     "locale's codeset is UTF-8, otherwise sjis)",
     read_console_setting},
};

} // namespace

const Device console_device = {console_settings, std::size(console_settings), nullptr,
                               finish_console};

void con_echo_lines(bool echo) {
    con.echo_lines = echo;
}

void con_set_input_wait(const ConsoleInputWait* wait) {
    con.input_wait = wait ? *wait : ConsoleInputWait{nullptr, nullptr};
}

bool con_output_is_terminal() {
    return con.output_terminal;
}

void con_write(const char* bytes, std::size_t count) {
    if (con.encoding == Encoding::sjis) {
        emit(bytes, count);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (con.pending_lead >= 0 && sjis_trail_byte(b)) {
            char pair[2] = {static_cast<char>(con.pending_lead), static_cast<char>(b)};
            con.pending_lead = -1;
            emit_converted(pair, 2);
            continue;
        }
        if (con.pending_lead >= 0) {
            // A lead byte without its trail byte: the replacement mark, and
            // this byte is a character of its own.
            con.pending_lead = -1;
            emit("\xEF\xBF\xBD", 3);
        }
        if (sjis_lead_byte(b)) {
            con.pending_lead = b;
        } else if (b < 0x80) {
            emit(reinterpret_cast<const char*>(&bytes[i]), 1);
        } else {
            emit_converted(reinterpret_cast<const char*>(&bytes[i]), 1);
        }
    }
}

void con_puts(const char* text) {
    con_write(text, std::strlen(text));
}

void con_printf(const char* format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0)
        return;
    if (static_cast<std::size_t>(n) < sizeof buffer) {
        con_write(buffer, static_cast<std::size_t>(n));
        return;
    }
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    va_start(args, format);
    std::vsnprintf(big.data(), big.size(), format, args);
    va_end(args);
    con_write(big.data(), static_cast<std::size_t>(n));
}

void con_flush() {
    stdout_flush();
}

std::size_t con_prompt_line(char* out, std::size_t size) {
    if (size == 0)
        return 0;
    std::size_t n = con.prompt_line.size() < size - 1 ? con.prompt_line.size() : size - 1;
    std::memcpy(out, con.prompt_line.data(), n);
    out[n] = '\0';
    return n;
}

bool con_read_word(char* out, std::size_t size) {
    con_flush();
    // Skip blanks and line ends, refilling the line buffer as it is used up.
    for (;;) {
        while (con.line_pos < con.line_len && is_blank(con.line[con.line_pos]))
            ++con.line_pos;
        if (con.line_pos < con.line_len)
            break;
        if (!fill_line())
            return false;
    }
    std::size_t kept = 0;
    while (con.line_pos < con.line_len && !is_blank(con.line[con.line_pos])) {
        if (kept + 1 < size)
            out[kept++] = con.line[con.line_pos];
        ++con.line_pos;
    }
    if (size > 0)
        out[kept] = '\0';
    return true;
}

bool con_read_line(char* out, std::size_t size) {
    con_flush();
    if (con.line_pos >= con.line_len && !fill_line())
        return false;
    std::size_t kept = 0;
    while (con.line_pos < con.line_len) {
        char c = con.line[con.line_pos++];
        if (c == '\n')
            break;
        if (kept + 1 < size)
            out[kept++] = c;
    }
    // A line typed on a DOS console ends at CR; a CR LF pair from a host file
    // ends the same way.
    if (kept > 0 && out[kept - 1] == '\r')
        --kept;
    if (size > 0)
        out[kept] = '\0';
    return true;
}

void con_unread(const char* bytes, std::size_t count) {
    std::size_t waiting = con.stream_len - con.stream_pos;
    std::size_t kept = std::min(count, sizeof con.stream - waiting);
    std::memmove(con.stream + kept, con.stream + con.stream_pos, waiting);
    std::memcpy(con.stream, bytes, kept);
    con.stream_pos = 0;
    con.stream_len = kept + waiting;
}

int con_read_key(bool echo) {
    int key;
    if (con.stream_pos < con.stream_len) {
        con_flush();
        key = static_cast<unsigned char>(con.stream[con.stream_pos++]);
        if (utf8_lead(key))
            key = utf8_key(static_cast<unsigned char>(key));
    } else {
        // The terminal is switched before the prompt is shown, so that a key
        // typed as soon as it appears is not echoed by the terminal.
        if (con.input_terminal) {
            struct termios raw;
            if (tcgetattr(STDIN_FILENO, &con.saved_termios) == 0) {
                termination_restore(restore_terminal);
                raw = con.saved_termios;
                raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
                raw.c_cc[VMIN] = 1;
                raw.c_cc[VTIME] = 0;
                con.key_termios = raw;
                con.key_read = 1;
                con.termios_changed = 1;
                tcsetattr(STDIN_FILENO, TCSANOW, &raw);
            }
        }
        int got = fill_stream(true);
        if (got == -1) {
            key = static_cast<unsigned char>(con.stream[con.stream_pos++]);
            if (key == 0x1B && con.termios_changed) {
                read_escape_sequence();
                key = CON_KEY_NO_CHARACTER;
            } else if (utf8_lead(key)) {
                key = utf8_key(static_cast<unsigned char>(key));
            }
        } else {
            key = got;
        }
        con.key_read = 0;
        restore_terminal();
        if (got == -2)
            return -1;
    }
    if (echo && key <= 0xFF) {
        char c = static_cast<char>(key);
        con_write(&c, 1);
        con_flush();
    }
    return key;
}

void con_blank_text_screen() {
    if (con.output_terminal) {
        emit("\x1b[H\x1b[2J", 7);
        con.prompt_line.clear();
        con_flush();
    }
}
