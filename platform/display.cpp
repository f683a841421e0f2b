// The graphics screen on the host: which way it is shown, screenshots, and
// the calls of the graphics library and the console passed on to it.
//
//   PC98_SCREEN      window    an SDL2 window (display_window.cpp)
//                    terminal  sixel or kitty images on standard output
//                              (display_terminal.cpp)
//                    none      nothing shown
//                    unset     window where DISPLAY or WAYLAND_DISPLAY is set
//                              and a window opens, else terminal where the
//                              terminal on standard output says it shows
//                              images, else none
//   PC98_SCREENSHOT  a PNG of each graph when it is hidden, %d its number;
//                    unset: none, except flareplot-%d.png when nothing is shown
//
// A forced choice that cannot work says so once on standard error and shows
// nothing (with the screenshots of none). The video library and the sixel
// encoder are loaded at run time, only once their way of showing is chosen
// (a missing one counts as no display server, or no image support); the
// window opens lazily, at the first graph; the terminal is asked at start-up,
// before any prompt.
#include "display.h"

#include "console.h"
#include "display_host.h"
#include "gvram.h"
#include "screenshot.h"
#include "util/report.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>

namespace {

enum class Screen { none, window, terminal };
enum class Request { automatic, none, window, terminal };

Request request = Request::automatic;
Screen screen = Screen::none;
TerminalImages terminal_kind = TerminalImages::none;
bool window_started = false;
bool screenshots_asked = false; // PC98_SCREENSHOT was set
std::string screenshot_pattern; // empty: no screenshots
std::string title;
const char* failed_setting = "PC98_SCREEN";
int graph_number = 0;
bool graph_shown = false;

// A screenshot name: %d is the graph's number, %% a percent sign; nothing else
// may follow a percent sign.
bool valid_pattern(const char* pattern) {
    if (*pattern == '\0')
        return false;
    for (const char* p = pattern; *p; ++p) {
        if (*p != '%')
            continue;
        ++p;
        if (*p != 'd' && *p != '%')
            return false;
    }
    return true;
}

std::string expand(const std::string& pattern, int number) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size()) {
            ++i;
            if (pattern[i] == 'd')
                out += std::to_string(number);
            else
                out += '%';
        } else {
            out += pattern[i];
        }
    }
    return out;
}

void save_screenshot() {
    if (screenshot_pattern.empty())
        return;
    std::string path = expand(screenshot_pattern, graph_number);
    char message[256];
    if (screenshot_write_png(path.c_str(), message, sizeof message))
        note("screenshot written: %s", path.c_str());
    else
        note("screenshot %s not written: %s", path.c_str(), message);
}

// Nothing is shown from here on; a graph must still be seen somewhere.
void show_nothing() {
    screen = Screen::none;
    if (!screenshots_asked)
        screenshot_pattern = std::string(report_program()) + "-%d.png";
}

bool display_server_named() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

// Asks the terminal on standard output; true when it shows images.
bool choose_terminal(bool forced) {
    if (!con_output_is_terminal()) {
        if (forced)
            note("PC98_SCREEN=terminal: standard output is not a terminal; showing nothing");
        return false;
    }
    terminal_kind = terminal_probe();
    char why[512];
    if (terminal_kind == TerminalImages::sixel && !terminal_load_sixel(why, sizeof why)) {
        if (forced)
            note("PC98_SCREEN=terminal: sixel images cannot be drawn (%s); showing nothing", why);
        return false;
    }
    if (terminal_kind == TerminalImages::sixel || terminal_kind == TerminalImages::kitty) {
        screen = Screen::terminal;
        return true;
    }
    if (forced && terminal_kind == TerminalImages::not_asked)
        note("PC98_SCREEN=terminal: the terminal could not be asked whether it shows images "
             "(input was waiting); showing nothing");
    else if (forced)
        note("PC98_SCREEN=terminal: the terminal does not show sixel or kitty images; "
             "showing nothing");
    return false;
}

// The window is chosen when a display server is named and the video library
// loads.
bool choose_window(bool forced) {
    if (!display_server_named()) {
        if (forced)
            note("PC98_SCREEN=window: no display server (DISPLAY and WAYLAND_DISPLAY are "
                 "unset); showing nothing");
        return false;
    }
    char why[512];
    if (!window_load(why, sizeof why)) {
        if (forced)
            note("PC98_SCREEN=window: no window can be opened (%s); showing nothing", why);
        return false;
    }
    screen = Screen::window;
    return true;
}

// The window is opened at the first graph; when it cannot be, the automatic
// choice goes on to the terminal.
bool start_window() {
    if (window_started)
        return true;
    char why[256];
    if (window_start(why, sizeof why)) {
        window_started = true;
        return true;
    }
    if (request == Request::window)
        note("PC98_SCREEN=window: no window can be opened (%s); showing nothing", why);
    if (request != Request::automatic || !choose_terminal(false))
        show_nothing();
    return false;
}

} // namespace

bool library_load(LazyLibrary& library, const char* name, LibraryLookUp look_up, char* why,
                  std::size_t size) {
    if (!library.tried) {
        library.tried = true;
        char reason[512] = "";
        void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* error = dlerror();
            std::snprintf(reason, sizeof reason, "%s", error ? error : name);
        } else if (look_up(handle, reason, sizeof reason)) {
            library.loaded = true;
        } else {
            dlclose(handle);
        }
        if (!library.loaded)
            library.failure = reason;
    }
    if (!library.loaded)
        std::snprintf(why, size, "%s", library.failure.c_str());
    return library.loaded;
}

void* library_function(void* library, const char* name, char* why, std::size_t size) {
    dlerror();
    void* function = dlsym(library, name);
    if (!function) {
        const char* error = dlerror();
        std::snprintf(why, size, "%s", error ? error : name);
    }
    return function;
}

bool display_configure(char* message, unsigned size) {
    const char* value = std::getenv("PC98_SCREEN");
    failed_setting = "PC98_SCREEN";
    if (value && std::strcmp(value, "none") != 0 && std::strcmp(value, "window") != 0 &&
        std::strcmp(value, "terminal") != 0) {
        std::snprintf(message, size, "'%s' is not window, terminal or none", value);
        return false;
    }
    const char* shots = std::getenv("PC98_SCREENSHOT");
    if (shots && !valid_pattern(shots)) {
        failed_setting = "PC98_SCREENSHOT";
        std::snprintf(message, size, "'%s' is not a file name (%%d for the graph's number)", shots);
        return false;
    }
    screenshots_asked = shots != nullptr;
    if (shots)
        screenshot_pattern = shots;
    title = report_program();

    if (!value)
        request = Request::automatic;
    else if (std::strcmp(value, "window") == 0)
        request = Request::window;
    else if (std::strcmp(value, "terminal") == 0)
        request = Request::terminal;
    else
        request = Request::none;

    switch (request) {
    case Request::none:
        show_nothing();
        break;
    case Request::window:
        if (!choose_window(true))
            show_nothing();
        break;
    case Request::terminal:
        if (!choose_terminal(true))
            show_nothing();
        break;
    case Request::automatic:
        if (!choose_window(false) && !choose_terminal(false))
            show_nothing();
        break;
    }
    return true;
}

const char* display_failed_setting() {
    return failed_setting;
}

void display_set_title(const char* text) {
    title = text;
    if (screen == Screen::window && window_started)
        window_set_title(text);
}

void display_graphics_shown() {
    if (graph_shown)
        return;
    graph_shown = true;
    ++graph_number;
    char why[256];
    if (screen == Screen::window && start_window() &&
        !window_show(title.c_str(), why, sizeof why)) {
        if (request == Request::window)
            note("PC98_SCREEN=window: no window can be opened (%s); showing nothing", why);
        window_stop();
        window_started = false;
        show_nothing();
    }
}

void display_graphics_hidden() {
    if (!graph_shown)
        return;
    save_screenshot();
    graph_shown = false;
    if (screen == Screen::window && window_started)
        window_hide();
    else if (screen == Screen::terminal)
        terminal_forget(terminal_kind);
}

int display_wait_for_input(int fd, bool want_key) {
    if (!graph_shown)
        return -1;
    if (screen == Screen::window && window_started)
        return window_wait(fd, want_key);
    if (screen == Screen::terminal)
        terminal_draw(terminal_kind);
    return -1;
}

void display_finish() {
    display_graphics_hidden();
    if (window_started) {
        window_stop();
        window_started = false;
    }
}
