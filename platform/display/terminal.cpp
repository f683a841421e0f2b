// The graphics screen as an image in the terminal on standard output.
//
//   asking   at start-up, with the terminal in non-canonical mode without
//            echo and the usual signals held: kitty's graphics query (a 1 x 1
//            image, id 31) followed by the primary device-attributes request
//            ESC [ c; every terminal answers the second, so its answer ends
//            the wait; an attribute 4 in it means sixel. 200 ms at most.
//            When input is already waiting (the answer could not be told apart
//            from the keys) or the program runs in the background, nothing is
//            asked and no images are shown.
//   drawing  when the program waits for an answer while a graph is shown and
//            the planes or the prompt line changed: the terminal is cleared,
//            the 640 x 400 image drawn at the top, the prompt line rewritten
//            below it. kitty: a PNG in base64 chunks, answers suppressed;
//            sixel: the 16 colours as they are, through libsixel.
//   library  libsixel.so.1, opened at run time only when the terminal
//            answers that it shows sixel images; kitty images are PNGs made
//            with the library that writes the screenshots
//
// Not implemented: scaling the image to the terminal's cell size, terminal
// multiplexers' pass-through sequences.
#include "platform/display/private/backend.h"

#include "platform/console/console.h"
#include "platform/graphics/gvram.h"
#include "platform/graphics/planes_png.h"
#include "platform/util/dynamic_library.h"
#include "platform/util/write_all.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sixel.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The functions of the sixel encoder used here, each sixel_<name>.
// clang-format off
#define SIXEL_FUNCTIONS(X) \
    X(output_new) X(output_unref) X(dither_new) X(dither_unref) \
    X(dither_set_palette) X(dither_set_pixelformat) X(encode)
// clang-format on

struct SixelFunctions {
#define SIXEL_SLOT(name) decltype(&::sixel_##name) name = nullptr;
    SIXEL_FUNCTIONS(SIXEL_SLOT)
#undef SIXEL_SLOT
};

SixelFunctions sixel;

#define SIXEL_NAME(name) "sixel_" #name,
const char* const sixel_function_names[] = {SIXEL_FUNCTIONS(SIXEL_NAME) nullptr};
#undef SIXEL_NAME

LazyLibrary sixel_library("libsixel.so.1");

constexpr int answer_wait_ms = 200;
constexpr const char* kitty_query = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
constexpr const char* attributes_query = "\x1b[c";

bool drawn = false;
unsigned drawn_generation = 0;
std::string drawn_prompt;

void write_all(int fd, const std::string& bytes) {
    ::write_all(fd, bytes.data(), bytes.size());
}

// The answer of the device-attributes request, ESC [ ? Ps ; ... c, found in
// what the terminal sent: its parameters, or false while it is incomplete.
bool find_attributes(const std::string& got, std::string& parameters) {
    std::size_t start = got.find("\x1b[?");
    if (start == std::string::npos)
        return false;
    std::size_t end = got.find('c', start + 3);
    if (end == std::string::npos)
        return false;
    parameters = got.substr(start + 3, end - start - 3);
    return true;
}

bool lists_sixel(const std::string& parameters) {
    std::size_t pos = 0;
    while (pos <= parameters.size()) {
        std::size_t end = parameters.find(';', pos);
        if (end == std::string::npos)
            end = parameters.size();
        if (parameters.compare(pos, end - pos, "4") == 0)
            return true;
        pos = end + 1;
    }
    return false;
}

bool kitty_answered(const std::string& got) {
    std::size_t start = got.find("\x1b_Gi=31");
    if (start == std::string::npos)
        return false;
    std::size_t end = got.find("\x1b\\", start);
    if (end == std::string::npos)
        return false;
    return got.compare(start, end - start, "\x1b_Gi=31;OK") == 0;
}

// The device behind standard output, opened for reading its answers.
int open_terminal_input() {
    const char* name = ttyname(STDOUT_FILENO);
    if (name) {
        int fd = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0)
            return fd;
    }
    struct stat out, in;
    if (isatty(STDIN_FILENO) && fstat(STDOUT_FILENO, &out) == 0 && fstat(STDIN_FILENO, &in) == 0 &&
        out.st_rdev == in.st_rdev)
        return dup(STDIN_FILENO);
    return -1;
}

bool append_png(void* user, const void* bytes, std::size_t count) {
    static_cast<std::string*>(user)->append(static_cast<const char*>(bytes), count);
    return true;
}

std::string base64(const std::string& in) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((in.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        unsigned v = static_cast<unsigned char>(in[i]) << 16 |
                     static_cast<unsigned char>(in[i + 1]) << 8 |
                     static_cast<unsigned char>(in[i + 2]);
        out += digits[v >> 18 & 63];
        out += digits[v >> 12 & 63];
        out += digits[v >> 6 & 63];
        out += digits[v & 63];
    }
    if (i < in.size()) {
        unsigned v = static_cast<unsigned char>(in[i]) << 16;
        if (i + 1 < in.size())
            v |= static_cast<unsigned char>(in[i + 1]) << 8;
        out += digits[v >> 18 & 63];
        out += digits[v >> 12 & 63];
        out += i + 1 < in.size() ? digits[v >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

// kitty: transmit and show at the cursor, in chunks of at most 4096 base64
// characters, with the terminal's answers suppressed (q=2) so that none
// reaches the program's input.
bool kitty_image(std::string& out) {
    std::string png, why;
    if (!planes_to_png(append_png, &png, why))
        return false;
    std::string data = base64(png);
    constexpr std::size_t chunk = 4096;
    for (std::size_t pos = 0; pos < data.size(); pos += chunk) {
        bool last = pos + chunk >= data.size();
        out += "\x1b_G";
        if (pos == 0)
            out += "a=T,f=100,q=2,";
        out += last ? "m=0;" : "m=1;";
        out.append(data, pos, chunk);
        out += "\x1b\\";
    }
    return true;
}

int append_sixel(char* data, int size, void* priv) {
    static_cast<std::string*>(priv)->append(data, static_cast<std::size_t>(size));
    return 0;
}

bool sixel_image(std::uint8_t* indices, std::string& out) {
    if (!sixel_library.handle)
        return false;
    sixel_output_t* output = nullptr;
    sixel_dither_t* dither = nullptr;
    if (SIXEL_FAILED(sixel.output_new(&output, append_sixel, &out, nullptr)))
        return false;
    bool ok = false;
    if (SIXEL_SUCCEEDED(sixel.dither_new(&dither, 16, nullptr))) {
        std::uint8_t rgb[16][3];
        gvram_palette_rgb(rgb);
        sixel.dither_set_palette(dither, &rgb[0][0]);
        sixel.dither_set_pixelformat(dither, SIXEL_PIXELFORMAT_PAL8);
        ok = SIXEL_SUCCEEDED(sixel.encode(indices, GVRAM_WIDTH, GVRAM_HEIGHT, 8, dither, output));
        sixel.dither_unref(dither);
    }
    sixel.output_unref(output);
    return ok;
}

// Loads the sixel encoder and its functions (once).
bool load_sixel(std::string& why) {
    static_assert(std::size(sixel_function_names) == sizeof sixel / sizeof(void*) + 1);
    return library_load_into(sixel_library, sixel_function_names, sixel, why);
}

enum class TerminalImages { none, sixel, kitty, not_asked };

// What the terminal on standard output shows, asked of it. not_asked: input
// was waiting to be read, so the answer could not be told apart from what
// the user typed.
TerminalImages terminal_probe() {
    int fd = open_terminal_input();
    if (fd < 0)
        return TerminalImages::none;
    // A program in the background must leave the terminal to the one in
    // front: it is not asked.
    struct termios saved;
    if (tcgetpgrp(fd) != getpgrp() || tcgetattr(fd, &saved) != 0) {
        close(fd);
        return TerminalImages::none;
    }
    // Ctrl-C and the like wait until the terminal is as it was.
    sigset_t held, previous;
    sigemptyset(&held);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP})
        sigaddset(&held, s);
    sigprocmask(SIG_BLOCK, &held, &previous);

    struct termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &raw);

    TerminalImages result = TerminalImages::none;
    int waiting = 0;
    if (ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0) {
        result = TerminalImages::not_asked;
    } else {
        std::fflush(stdout);
        write_all(STDOUT_FILENO, std::string(kitty_query) + attributes_query);
        std::string got, parameters;
        auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(answer_wait_ms);
        while (!find_attributes(got, parameters)) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
            if (left <= 0)
                break;
            pollfd p = {fd, POLLIN, 0};
            int r = poll(&p, 1, static_cast<int>(left));
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                break;
            char buffer[256];
            ssize_t n = read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got.append(buffer, static_cast<std::size_t>(n));
        }
        if (kitty_answered(got))
            result = TerminalImages::kitty;
        else if (find_attributes(got, parameters) && lists_sixel(parameters))
            result = TerminalImages::sixel;
    }

    tcsetattr(fd, TCSANOW, &saved);
    close(fd);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    return result;
}

TerminalImages images = TerminalImages::none;

// The terminal is chosen when it answers that it shows images (and, for
// sixel, the encoder loads).
bool choose_terminal(std::string& why) {
    if (!con_output_is_terminal()) {
        why = "standard output is not a terminal";
        return false;
    }
    images = terminal_probe();
    std::string reason;
    if (images == TerminalImages::sixel && !load_sixel(reason)) {
        why = "sixel images cannot be drawn (" + reason + ")";
        return false;
    }
    if (images == TerminalImages::sixel || images == TerminalImages::kitty)
        return true;
    if (images == TerminalImages::not_asked)
        why = "the terminal could not be asked whether it shows images (input was waiting)";
    else
        why = "the terminal does not show sixel or kitty images";
    return false;
}

bool show_in_terminal(const char*, std::string&) {
    return true;
}

// Draws the planes at the top of the cleared terminal and rewrites the prompt
// line below them, when the planes or the prompt changed since the last draw.
int draw_in_terminal(int, bool) {
    char prompt[1024];
    con_prompt_line(prompt, sizeof prompt);
    if (drawn && drawn_generation == gvram.generation && drawn_prompt == prompt)
        return -1;
    std::string out = "\x1b[H\x1b[2J";
    if (images == TerminalImages::kitty) {
        out += "\x1b_Ga=d,q=2\x1b\\";
        if (!kitty_image(out))
            return -1;
    } else {
        static std::uint8_t indices[GVRAM_WIDTH * GVRAM_HEIGHT];
        gvram_to_indices(indices);
        if (!sixel_image(indices, out))
            return -1;
    }
    out += "\n"; // the line end of the console, ONLCR adds the CR
    out += prompt;
    std::fflush(stdout);
    write_all(STDOUT_FILENO, out);
    drawn = true;
    drawn_generation = gvram.generation;
    drawn_prompt = prompt;
    return -1;
}

// The graph is no longer shown: the next wait draws afresh.
void forget_terminal_image() {
    if (drawn && images == TerminalImages::kitty) {
        std::fflush(stdout);
        write_all(STDOUT_FILENO, std::string("\x1b_Ga=d,q=2\x1b\\"));
    }
    drawn = false;
}

void no_title(const char*) {}
void nothing_to_stop() {}

} // namespace

const ScreenBackend terminal_backend = {
    "terminal",       choose_terminal, show_in_terminal, forget_terminal_image,
    draw_in_terminal, no_title,        nothing_to_stop};
