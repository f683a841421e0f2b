// The graphics screen as an image in the terminal on standard output.
//
//   asking   at start-up, with the terminal in non-canonical mode without
//            echo and the usual signals held: kitty's graphics query (a 1 x 1
//            image, id 31), then, when the window-size ioctl gives no size in
//            pixels, the text area's size in pixels (CSI 14 t), the cell's
//            (CSI 16 t) and the text area's in cells (CSI 18 t), then the
//            largest sixel image, its current and its maximum size
//            (CSI ? 2 ; 1 S and CSI ? 2 ; 4 S), then the primary
//            device-attributes request ESC [ c; every terminal answers the
//            last, and in order, so its answer ends the wait; an attribute 4
//            in it means sixel. 200 ms at most. Every byte that came and is
//            no answer (keys typed ahead) goes to the console's input, first
//            of all it reads. When input is already waiting (the answer could
//            not be told apart from the keys) or the program runs in the
//            background, nothing is asked and no images are shown.
//   size     the image and the prompt line below it fit the terminal's rows
//            (one row to spare for where the terminal leaves the cursor):
//            the largest whole scale of 640 x 400 that fits (at most 8), or
//            below 1 the largest size with the screen's proportions (at least
//            160 x 100). Scaled down, each image pixel takes the colour drawn most in the
//            part of the screen it stands for, the background only where
//            nothing is drawn, so that no line of the graph is lost. With no
//            cell size known (the ioctl gives none, the terminal does not
//            answer) the image is 640 x 400. A sixel image stays within the
//            largest that the terminal answered, 1000 x 1000 when it did not
//            (a larger image is dropped by the terminal without a word).
//   drawing  when the program waits for an answer while a graph is shown and
//            the planes, the prompt line or the image's size changed: the
//            terminal is cleared, the image drawn at the top, the prompt line
//            rewritten below it; also when the terminal is resized (SIGWINCH)
//            while the program waits. kitty: a PNG in base64 chunks, answers
//            suppressed; sixel: the 16 colours as they are, through libsixel.
//   between  tmux and screen answer the questions themselves: images are
//            shown when the multiplexer says that it shows sixel images (a
//            tmux built with them); otherwise one line on standard error says
//            that images need a direct terminal. Nothing is passed through to
//            the terminal outside, which could not say where the image is.
//   library  libsixel.so.1, opened at run time only when the terminal
//            answers that it shows sixel images; kitty images are PNGs made
//            with the library that writes the screenshots
#include "platform/display/private/backend.h"
#include "platform/display/private/screen_state.h"

#include "platform/console/console.h"
#include "platform/graphics/gvram.h"
#include "platform/graphics/planes_png.h"
#include "platform/program/machine.h"
#include "platform/util/dynamic_library.h"
#include "platform/util/report.h"
#include "platform/util/signals.h"
#include "platform/util/write_all.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sixel.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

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

#define SIXEL_NAME(name) "sixel_" #name,
const char* const sixel_function_names[] = {SIXEL_FUNCTIONS(SIXEL_NAME) nullptr};
#undef SIXEL_NAME

// The sixel encoder's functions, once load_sixel loaded it.
const SixelFunctions& sixel() {
    return library_functions<SixelFunctions>(Library::sixel_encoder);
}

constexpr int answer_wait_ms = 200;
constexpr const char* kitty_query = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
constexpr const char* size_queries = "\x1b[14t\x1b[16t\x1b[18t";
constexpr const char* graphics_queries = "\x1b[?2;1S\x1b[?2;4S";
constexpr const char* attributes_query = "\x1b[c";
// The largest sixel image where the terminal does not say.
constexpr int sixel_default_limit = 1000;

TerminalScreen& term = machine.terminal;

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

// The report CSI which ; a ; b t in what the terminal sent.
bool find_size_report(const std::string& got, int which, int& a, int& b) {
    std::string start = "\x1b[" + std::to_string(which) + ";";
    for (std::size_t pos = got.find(start); pos != std::string::npos;
         pos = got.find(start, pos + 1)) {
        const char* p = got.c_str() + pos + start.size();
        char* end = nullptr;
        long first = std::strtol(p, &end, 10);
        if (end == p || *end != ';')
            continue;
        p = end + 1;
        long second = std::strtol(p, &end, 10);
        if (end == p || *end != 't' || first <= 0 || second <= 0 || first > 100000 ||
            second > 100000)
            continue;
        a = static_cast<int>(first);
        b = static_cast<int>(second);
        return true;
    }
    return false;
}

// The smallest sixel size of the answers CSI ? 2 ; 0 ; width ; height S in
// what the terminal sent (a status other than 0 is a refusal).
void find_graphics_limit(const std::string& got, int& width, int& height) {
    const std::string start = "\x1b[?2;0;";
    for (std::size_t pos = got.find(start); pos != std::string::npos;
         pos = got.find(start, pos + 1)) {
        const char* p = got.c_str() + pos + start.size();
        char* end = nullptr;
        long w = std::strtol(p, &end, 10);
        if (end == p || *end != ';')
            continue;
        p = end + 1;
        long h = std::strtol(p, &end, 10);
        if (end == p || *end != 'S' || w <= 0 || h <= 0 || w > 100000 || h > 100000)
            continue;
        if (width == 0 || w < width)
            width = static_cast<int>(w);
        if (height == 0 || h < height)
            height = static_cast<int>(h);
    }
}

void take_size_answers(const std::string& got) {
    find_size_report(got, 4, term.answered.area_height, term.answered.area_width);
    find_size_report(got, 6, term.answered.cell_height, term.answered.cell_width);
    find_size_report(got, 8, term.answered.rows, term.answered.columns);
    find_graphics_limit(got, term.answered.graphics_width, term.answered.graphics_height);
}

// What the terminal sent without its answers: the keys typed meanwhile. An
// answer is an APC string (kitty's), a report CSI ... t, or CSI ? ... c or
// CSI ? ... S; no key sends one of these. A sequence cut off at the end is
// an answer that did not come whole in time.
std::string typed_ahead(const std::string& got) {
    std::string typed;
    std::size_t i = 0;
    while (i < got.size()) {
        if (got[i] != '\x1b' || i + 1 >= got.size() || (got[i + 1] != '_' && got[i + 1] != '[')) {
            typed += got[i++];
            continue;
        }
        if (got[i + 1] == '_') {
            std::size_t end = got.find("\x1b\\", i + 2);
            if (end == std::string::npos)
                break;
            i = end + 2;
            continue;
        }
        std::size_t j = i + 2;
        bool is_private = j < got.size() && got[j] == '?';
        while (j < got.size() && got[j] >= 0x20 && got[j] <= 0x3F)
            ++j;
        if (j >= got.size())
            break;
        char final = got[j];
        bool answer = is_private ? final == 'c' || final == 'S' : final == 't';
        if (!answer)
            typed.append(got, i, j + 1 - i);
        i = j + 1;
    }
    return typed;
}

// Whether standard input is the terminal behind fd, so that what was typed
// there is the program's input.
bool input_is_terminal(int fd) {
    struct stat in, asked;
    return isatty(STDIN_FILENO) && fstat(STDIN_FILENO, &in) == 0 && fstat(fd, &asked) == 0 &&
           in.st_rdev == asked.st_rdev;
}

// The terminal multiplexer between the program and the terminal, or null.
const char* multiplexer(const ScreenConfig& config) {
    if (!config.tmux.empty())
        return "tmux";
    if (!config.sty.empty())
        return "screen";
    if (config.term.starts_with("tmux") || config.term.starts_with("screen"))
        return "tmux or screen";
    return nullptr;
}

// The terminal's rows and columns now, and a cell's size in pixels (0 when
// unknown).
struct TerminalSize {
    int rows = 0, columns = 0;
    int cell_width = 0, cell_height = 0;
};

TerminalSize terminal_size() {
    TerminalSize t;
    struct winsize ws = {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0) {
        t.rows = ws.ws_row;
        t.columns = ws.ws_col;
        if (ws.ws_xpixel > 0 && ws.ws_ypixel > 0 && t.rows > 0 && t.columns > 0) {
            t.cell_width = ws.ws_xpixel / t.columns;
            t.cell_height = ws.ws_ypixel / t.rows;
        }
    }
    if (t.rows <= 0 || t.columns <= 0) {
        t.rows = term.answered.rows;
        t.columns = term.answered.columns;
    }
    if (t.cell_width <= 0 || t.cell_height <= 0) {
        if (term.answered.cell_width > 0) {
            t.cell_width = term.answered.cell_width;
            t.cell_height = term.answered.cell_height;
        } else if (term.answered.area_width > 0) {
            // The area and its cells, as the terminal counted them together.
            int rows = term.answered.rows > 0 ? term.answered.rows : t.rows;
            int columns = term.answered.columns > 0 ? term.answered.columns : t.columns;
            if (rows > 0 && columns > 0) {
                t.cell_width = term.answered.area_width / columns;
                t.cell_height = term.answered.area_height / rows;
            }
        }
    }
    return t;
}

// The image's size: the largest that leaves the prompt line of prompt_bytes
// bytes (one column each at most) and a row to spare below it visible.
void image_size(std::size_t prompt_bytes, int& width, int& height) {
    width = GVRAM_WIDTH;
    height = GVRAM_HEIGHT;
    // The room: 640 x 400 where the terminal's pixels are not known.
    long room_width = GVRAM_WIDTH, room_height = GVRAM_HEIGHT;
    TerminalSize t = terminal_size();
    if (t.cell_width > 0 && t.cell_height > 0 && t.columns > 0) {
        long prompt_rows =
            prompt_bytes == 0
                ? 1
                : static_cast<long>((prompt_bytes + static_cast<std::size_t>(t.columns) - 1) /
                                    static_cast<std::size_t>(t.columns));
        long free_rows = t.rows - prompt_rows - 1;
        room_height = free_rows * t.cell_height;
        room_width = static_cast<long>(t.columns) * t.cell_width;
    }
    // Only sixel images have a limit.
    bool limited = term.images == TerminalImages::sixel;
    long limit_width = 0, limit_height = 0;
    if (limited) {
        bool answered = term.answered.graphics_width > 0 && term.answered.graphics_height > 0;
        limit_width = answered ? term.answered.graphics_width : sixel_default_limit;
        limit_height = answered ? term.answered.graphics_height : sixel_default_limit;
        room_width = std::min(room_width, limit_width);
        room_height = std::min(room_height, limit_height);
    }
    if (room_width >= GVRAM_WIDTH && room_height >= GVRAM_HEIGHT) {
        long n = std::min(room_width / GVRAM_WIDTH, room_height / GVRAM_HEIGHT);
        n = std::min(n, 8L);
        width = static_cast<int>(GVRAM_WIDTH * n);
        height = static_cast<int>(GVRAM_HEIGHT * n);
        return;
    }
    long h = std::min(room_height, room_width * GVRAM_HEIGHT / GVRAM_WIDTH);
    h = std::max(h, static_cast<long>(GVRAM_HEIGHT / 4));
    // Never over the terminal's limit, not even for the smallest image.
    if (limited)
        h = std::max(1L, std::min({h, limit_height, limit_width * GVRAM_HEIGHT / GVRAM_WIDTH}));
    height = static_cast<int>(h);
    width = static_cast<int>(std::max(1L, h * GVRAM_WIDTH / GVRAM_HEIGHT));
}

// The screen's indices at width x height. Each image pixel stands for a box
// of screen pixels (one pixel, or part of one, when enlarged) and takes the
// colour that is drawn most in it, the background colour 0 only when nothing
// is; ties go to the lower colour.
void scaled_indices(const std::uint8_t* screen, int width, int height,
                    std::vector<std::uint8_t>& out) {
    out.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    if (width % GVRAM_WIDTH == 0 && height == width / GVRAM_WIDTH * GVRAM_HEIGHT) {
        // A whole scale: each pixel an n x n block.
        int n = width / GVRAM_WIDTH;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                out[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                    static_cast<std::size_t>(x)] = screen[y / n * GVRAM_WIDTH + x / n];
        return;
    }
    for (int y = 0; y < height; ++y) {
        int top = y * GVRAM_HEIGHT / height;
        int bottom = std::max(top + 1, (y + 1) * GVRAM_HEIGHT / height);
        for (int x = 0; x < width; ++x) {
            int left = x * GVRAM_WIDTH / width;
            int right = std::max(left + 1, (x + 1) * GVRAM_WIDTH / width);
            int count[16] = {};
            for (int sy = top; sy < bottom; ++sy)
                for (int sx = left; sx < right; ++sx)
                    ++count[screen[sy * GVRAM_WIDTH + sx]];
            int best = 0;
            for (int c = 1; c < 16; ++c)
                if (count[c] > 0 && (best == 0 || count[c] > count[best]))
                    best = c;
            out[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(best);
        }
    }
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
bool kitty_image(const std::uint8_t* indices, int width, int height, std::string& out) {
    std::string png, why;
    if (!indices_to_png(indices, width, height, append_png, &png, why))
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

bool sixel_image(std::uint8_t* indices, int width, int height, std::string& out) {
    if (!library_loaded(Library::sixel_encoder))
        return false;
    sixel_output_t* output = nullptr;
    sixel_dither_t* dither = nullptr;
    if (SIXEL_FAILED(sixel().output_new(&output, append_sixel, &out, nullptr)))
        return false;
    bool ok = false;
    if (SIXEL_SUCCEEDED(sixel().dither_new(&dither, 16, nullptr))) {
        std::uint8_t rgb[16][3];
        gvram_palette_rgb(rgb);
        sixel().dither_set_palette(dither, &rgb[0][0]);
        sixel().dither_set_pixelformat(dither, SIXEL_PIXELFORMAT_PAL8);
        ok = SIXEL_SUCCEEDED(sixel().encode(indices, width, height, 8, dither, output));
        sixel().dither_unref(dither);
    }
    sixel().output_unref(output);
    return ok;
}

// Loads the sixel encoder and its functions (once).
bool load_sixel(std::string& why) {
    return library_load<SixelFunctions>(Library::sixel_encoder, sixel_function_names, why);
}

// What the terminal sent until it answered the device-attributes request,
// or answer_wait_ms passed.
std::string read_answers(int fd) {
    std::string got, parameters;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(answer_wait_ms);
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
    return got;
}

// The questions asked of the terminal behind fd, in non-canonical mode, and
// what its answers say it shows.
TerminalImages ask_terminal(int fd) {
    int waiting = 0;
    if (ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0)
        return TerminalImages::not_asked;
    std::fflush(stdout);
    struct winsize ws = {};
    bool pixels_known = ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_xpixel > 0 && ws.ws_ypixel > 0;
    write_all(STDOUT_FILENO, std::string(kitty_query) + (pixels_known ? "" : size_queries) +
                                 graphics_queries + attributes_query);
    std::string got = read_answers(fd), parameters;
    take_size_answers(got);
    std::string typed = typed_ahead(got);
    if (!typed.empty() && input_is_terminal(fd))
        con_unread(typed.data(), typed.size());
    if (kitty_answered(got))
        return TerminalImages::kitty;
    if (find_attributes(got, parameters) && lists_sixel(parameters))
        return TerminalImages::sixel;
    return TerminalImages::none;
}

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
    TerminalImages result = ask_terminal(fd);
    tcsetattr(fd, TCSANOW, &saved);
    close(fd);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    return result;
}

// The terminal is chosen when it answers that it shows images (and, for
// sixel, the encoder loads). Behind a multiplexer that shows none, the user
// learns why even when the terminal was not asked for by name.
bool choose_terminal(const ScreenConfig& config, std::string& why, bool named) {
    if (!con_output_is_terminal()) {
        why = "standard output is not a terminal";
        return false;
    }
    term.images = terminal_probe();
    std::string reason;
    if (term.images == TerminalImages::sixel && !load_sixel(reason)) {
        why = "sixel images cannot be drawn (" + reason + ")";
        return false;
    }
    if (term.images == TerminalImages::sixel || term.images == TerminalImages::kitty)
        return true;
    if (term.images == TerminalImages::not_asked) {
        why = "the terminal could not be asked whether it shows images (input was waiting)";
    } else if (const char* between = multiplexer(config)) {
        why = std::string("images need a direct terminal: ") + between +
              " is in between and shows no sixel or kitty images";
        if (!named)
            note("%s", why.c_str());
    } else {
        why = "the terminal does not show sixel or kitty images";
    }
    return false;
}

// A change of the terminal's size wakes the wait for input: a byte on the
// pipe (async-signal-safe).
void terminal_resized(int) {
    int saved = errno;
    char byte = 1;
    ssize_t ignored = write(term.resized[1], &byte, 1);
    (void)ignored;
    errno = saved;
}

// Takes the wake-ups of the resizes so far; true when there was one.
bool take_resizes() {
    char bytes[64];
    bool any = false;
    while (term.resized[0] >= 0 && read(term.resized[0], bytes, sizeof bytes) > 0)
        any = true;
    return any;
}

// From the first graph on; a new graph is drawn afresh, so a resize before
// it is forgotten.
void watch_resizes() {
    take_resizes();
    if (term.resized[0] >= 0 || pipe2(term.resized, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction action = {};
    action.sa_handler = terminal_resized;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, nullptr);
}

void stop_terminal() {
    if (term.resized[0] < 0)
        return;
    signal(SIGWINCH, SIG_DFL);
    close(term.resized[0]);
    close(term.resized[1]);
    term.resized[0] = term.resized[1] = -1;
}

bool show_in_terminal(const char*, std::string&) {
    term.shown = true;
    watch_resizes();
    return true;
}

// Draws the planes at the top of the cleared terminal and rewrites the prompt
// line below them, when the planes, the prompt or the image's size changed
// since the last draw; nothing while no graph is shown.
void draw_in_terminal() {
    if (!term.shown)
        return;
    char prompt[1024];
    std::size_t prompt_bytes = con_prompt_line(prompt, sizeof prompt);
    int width, height;
    image_size(prompt_bytes, width, height);
    if (term.drawn && term.drawn_generation == machine.gvram.generation &&
        term.drawn_prompt == prompt && term.drawn_width == width && term.drawn_height == height)
        return;
    term.screen.resize(GVRAM_WIDTH * GVRAM_HEIGHT);
    std::uint8_t* screen = term.screen.data();
    gvram_to_indices(screen);
    std::vector<std::uint8_t> scaled;
    std::uint8_t* indices = screen;
    if (width != GVRAM_WIDTH || height != GVRAM_HEIGHT) {
        scaled_indices(screen, width, height, scaled);
        indices = scaled.data();
    }
    std::string out = "\x1b[H\x1b[2J";
    if (term.images == TerminalImages::kitty) {
        out += "\x1b_Ga=d,q=2\x1b\\";
        if (!kitty_image(indices, width, height, out))
            return;
    } else {
        if (!sixel_image(indices, width, height, out))
            return;
    }
    out += "\n"; // the line end of the console, ONLCR adds the CR
    out += prompt;
    std::fflush(stdout);
    write_all(STDOUT_FILENO, out);
    term.drawn = true;
    term.drawn_generation = machine.gvram.generation;
    term.drawn_prompt = prompt;
    term.drawn_width = width;
    term.drawn_height = height;
}

// The console's input wait: while a graph is shown, draws it and waits for
// input, drawing it afresh each time the terminal is resized; returns when
// input came or a signal asks the program to end.
int wait_in_terminal(int fd, bool) {
    for (;;) {
        draw_in_terminal();
        if (!term.shown || term.resized[0] < 0)
            return -1;
        int ending = termination_fd();
        pollfd wait[3] = {{fd, POLLIN, 0}, {term.resized[0], POLLIN, 0}, {ending, POLLIN, 0}};
        int r = poll(wait, ending >= 0 ? 3 : 2, -1);
        if ((r < 0 && errno != EINTR) || termination_signal() != 0)
            return -1;
        if (r > 0 && wait[1].revents != 0) {
            if (take_resizes())
                term.drawn = false;
            continue;
        }
        if (r > 0)
            return -1;
    }
}

// The graph is no longer shown: the next wait draws afresh.
void forget_terminal_image() {
    term.shown = false;
    if (term.drawn && term.images == TerminalImages::kitty) {
        std::fflush(stdout);
        write_all(STDOUT_FILENO, std::string("\x1b_Ga=d,q=2\x1b\\"));
    }
    term.drawn = false;
}

void no_title(const char*) {}

} // namespace

const ScreenBackend terminal_backend = {
    "terminal",       choose_terminal, show_in_terminal, forget_terminal_image,
    wait_in_terminal, no_title,        stop_terminal};
