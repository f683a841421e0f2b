// The graphics screen as an SDL2 window.
//
//   size     640 x 400 at the largest whole scale n that fits the display's
//            usable area (n at least 1); square pixels, so the 400-line screen
//            shows at 16:10, each graphics pixel an even n x n block
//   redraw   while the program waits for an answer, whenever the planes
//            changed or the window was exposed
//   keys     typed into the window, they answer single-key questions: the
//            text typed (ASCII), Enter as CR, Escape, Backspace and Tab;
//            keys typed while a line is read are dropped
//   close    hides the window; it comes back with the next graph
//   library  libSDL2-2.0.so.0, opened at run time when the window is chosen
//            and kept open to the end; only its headers are used at build
//            time
//
// Not implemented: resizing, the text screen drawn into the window (the
// questions stay in the terminal), keys other than the ones above.
#include "platform/display/private/backend.h"

#include "platform/graphics/gvram.h"
#include "platform/util/dynamic_library.h"
#include "platform/util/signals.h"

#include <SDL.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <iterator>
#include <poll.h>
#include <string>

namespace {

// The functions of the video library used here, each SDL_<name>.
// clang-format off
#define SDL_FUNCTIONS(X) \
    X(SetHint) X(InitSubSystem) X(GetError) X(GetDisplayUsableBounds) \
    X(CreateWindow) X(DestroyWindow) X(SetWindowTitle) X(ShowWindow) \
    X(HideWindow) X(RaiseWindow) X(GetWindowSurface) X(UpdateWindowSurface) \
    X(MapRGB) X(FillRect) X(LockSurface) X(UnlockSurface) X(PumpEvents) \
    X(FlushEvents) X(PollEvent) X(WaitEventTimeout)
// clang-format on

struct SdlFunctions {
#define SDL_SLOT(name) decltype(&::SDL_##name) name = nullptr;
    SDL_FUNCTIONS(SDL_SLOT)
#undef SDL_SLOT
};

SdlFunctions sdl;

#define SDL_NAME(name) "SDL_" #name,
const char* const sdl_function_names[] = {SDL_FUNCTIONS(SDL_NAME) nullptr};
#undef SDL_NAME

LazyLibrary sdl_library("libSDL2-2.0.so.0");
bool sdl_started = false;

// How long one wait for window events lasts before standard input is looked
// at again.
constexpr int event_wait_ms = 20;

SDL_Window* window = nullptr;
bool window_up = false;
int scale = 1;
unsigned drawn_generation = 0;
bool needs_draw = true;
std::deque<int> typed_keys;

int fitting_scale() {
    SDL_Rect usable;
    if (sdl.GetDisplayUsableBounds(0, &usable) != 0)
        return 1;
    // Room for a title bar and a frame.
    int n_wide = (usable.w - 16) / GVRAM_WIDTH;
    int n_high = (usable.h - 48) / GVRAM_HEIGHT;
    int n = n_wide < n_high ? n_wide : n_high;
    return n < 1 ? 1 : n;
}

void draw() {
    SDL_Surface* surface = sdl.GetWindowSurface(window);
    if (!surface)
        return;
    static std::uint8_t indices[GVRAM_WIDTH * GVRAM_HEIGHT];
    std::uint8_t rgb[16][3];
    gvram_to_indices(indices);
    gvram_palette_rgb(rgb);
    Uint32 colour[16];
    for (int c = 0; c < 16; ++c)
        colour[c] = sdl.MapRGB(surface->format, rgb[c][0], rgb[c][1], rgb[c][2]);

    sdl.FillRect(surface, nullptr, colour[0]);
    int width = surface->w / scale < GVRAM_WIDTH ? surface->w / scale : GVRAM_WIDTH;
    int height = surface->h / scale < GVRAM_HEIGHT ? surface->h / scale : GVRAM_HEIGHT;
    if (surface->format->BytesPerPixel == 4) {
        if (SDL_MUSTLOCK(surface))
            sdl.LockSurface(surface);
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* row = indices + y * GVRAM_WIDTH;
            for (int sy = 0; sy < scale; ++sy) {
                auto* out = reinterpret_cast<Uint32*>(static_cast<std::uint8_t*>(surface->pixels) +
                                                      (y * scale + sy) * surface->pitch);
                for (int x = 0; x < width; ++x)
                    for (int sx = 0; sx < scale; ++sx)
                        *out++ = colour[row[x]];
            }
        }
        if (SDL_MUSTLOCK(surface))
            sdl.UnlockSurface(surface);
    } else {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                SDL_Rect block = {x * scale, y * scale, scale, scale};
                sdl.FillRect(surface, &block, colour[indices[y * GVRAM_WIDTH + x]]);
            }
    }
    sdl.UpdateWindowSurface(window);
    drawn_generation = gvram.generation;
    needs_draw = false;
}

void take_text(const char* text) {
    for (const char* p = text; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c < 0x7F)
            typed_keys.push_back(c);
    }
}

void handle(const SDL_Event& event) {
    switch (event.type) {
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
            sdl.HideWindow(window);
            window_up = false;
        } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                   event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                   event.window.event == SDL_WINDOWEVENT_SHOWN) {
            needs_draw = true;
        }
        break;
    case SDL_TEXTINPUT:
        take_text(event.text.text);
        break;
    case SDL_KEYDOWN:
        switch (event.key.keysym.sym) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            typed_keys.push_back('\r');
            break;
        case SDLK_ESCAPE:
            typed_keys.push_back(0x1B);
            break;
        case SDLK_BACKSPACE:
            typed_keys.push_back(0x08);
            break;
        case SDLK_TAB:
            typed_keys.push_back('\t');
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
}

bool input_ready(int fd) {
    pollfd p = {fd, POLLIN, 0};
    int r = poll(&p, 1, 0);
    return r > 0 && p.revents != 0;
}

// Loads the video library and its functions (once).
bool load_sdl(std::string& why) {
    static_assert(std::size(sdl_function_names) == sizeof sdl / sizeof(void*) + 1);
    return library_load_into(sdl_library, sdl_function_names, sdl, why);
}

bool display_server_named() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

// The window is chosen when a display server is named and the video library
// loads; its video subsystem starts at the first graph.
bool choose_window(std::string& why) {
    if (!display_server_named()) {
        why = "no display server (DISPLAY and WAYLAND_DISPLAY are unset)";
        return false;
    }
    std::string reason;
    if (!load_sdl(reason)) {
        why = "no window can be opened (" + reason + ")";
        return false;
    }
    return true;
}

bool start_sdl(std::string& why) {
    if (sdl_started)
        return true;
    // Ctrl-C in the terminal must keep ending the program, and a plot on the
    // screen is no reason to keep the screen saver away.
    sdl.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    sdl.SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    sdl.SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // Only a display server that is named may answer; without one SDL would
    // go on to drivers that draw to no screen anyone sees.
    std::string drivers;
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (x && *x)
        drivers = "x11";
    if (wayland && *wayland)
        drivers += drivers.empty() ? "wayland" : ",wayland";
    sdl.SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    if (sdl.InitSubSystem(SDL_INIT_VIDEO) != 0) {
        why = std::string("no window can be opened (") + sdl.GetError() + ")";
        return false;
    }
    sdl_started = true;
    return true;
}

void set_window_title(const char* title) {
    if (window)
        sdl.SetWindowTitle(window, title);
}

// Opens the window or brings it back.
bool show_window(const char* title, std::string& why) {
    if (!start_sdl(why))
        return false;
    if (!window) {
        scale = fitting_scale();
        window = sdl.CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  GVRAM_WIDTH * scale, GVRAM_HEIGHT * scale, SDL_WINDOW_SHOWN);
        if (!window) {
            why = std::string("no window can be opened (") + sdl.GetError() + ")";
            return false;
        }
    } else {
        sdl.SetWindowTitle(window, title);
        sdl.ShowWindow(window);
        sdl.RaiseWindow(window);
    }
    window_up = true;
    // Keys typed for an earlier graph answer nothing now.
    sdl.PumpEvents();
    sdl.FlushEvents(SDL_KEYDOWN, SDL_TEXTINPUT);
    typed_keys.clear();
    needs_draw = true;
    draw();
    return true;
}

void hide_window() {
    if (window && window_up)
        sdl.HideWindow(window);
    window_up = false;
    if (sdl_started)
        sdl.PumpEvents();
}

// While the window is up: its events, its keys, its redraws, until fd is
// readable or (when want_key) a key is typed into it; -1 at once when the
// user has closed it.
int wait_in_window(int fd, bool want_key) {
    for (;;) {
        SDL_Event event;
        while (window_up && sdl.PollEvent(&event))
            handle(event);
        if (!window_up)
            return -1;
        if (want_key && !typed_keys.empty()) {
            int key = typed_keys.front();
            typed_keys.pop_front();
            return key;
        }
        if (!want_key)
            typed_keys.clear();
        if (needs_draw || gvram.generation != drawn_generation)
            draw();
        if (input_ready(fd) || termination_signal())
            return -1;
        sdl.WaitEventTimeout(nullptr, event_wait_ms);
    }
}

// Called as the program ends, or when the window cannot be shown. SDL itself
// is left as it is: ending the process closes the connection, and unloading
// the video libraries first would only lose track of what they hold.
void stop_window() {
    if (window)
        sdl.DestroyWindow(window);
    window = nullptr;
    window_up = false;
    if (sdl_started)
        sdl.PumpEvents();
}

} // namespace

const ScreenBackend window_backend = {"window",       choose_window,    show_window, hide_window,
                                      wait_in_window, set_window_title, stop_window};
