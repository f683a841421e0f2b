// The graphics screen as an SDL2 window.
//
//   opens    with the first graph, and stays open until the program ends,
//            showing the last graph between graphs; a user who closes it
//            hides it until the next graph
//   size     resizable; it opens at the largest whole scale n (at least 1)
//            at which the window fits the display's usable area
//   picture  at the largest whole scale that fits the window, centred, the
//            rest of the window black (letter-boxed): every graphics pixel
//            is n pixels wide. PC98_ASPECT=square shows each pixel n high
//            (the 640 x 400 screen at 16:10), 4:3 shows the screen 480 n
//            high as the PC-9801's 4:3 monitor did (each graphics row 1.2 n
//            rows high, rounded row by row)
//   redraw   while the program waits for an answer, whenever the planes
//            changed or the window was exposed or resized
//   keys     typed into the window while it has the focus, they answer
//            single-key questions: the text typed (ASCII), Enter as CR,
//            Backspace and Tab; Escape, the arrows, the function keys and
//            the editing keys as CON_KEY_NO_CHARACTER. Keys typed while a
//            line is read are dropped
//   focus    the window opens and comes back without taking the keyboard
//            focus (on X, a user time of 0 for the window manager), so that
//            what is typed in the terminal stays there
//   server   an X server is first asked with a time limit whether it
//            answers at all, signals handled meanwhile; one that does not is
//            a window that cannot be opened. A connection lost later (the
//            window killed, the server gone) ends the program as a hang-up
//            does, every output completed, with a line that says so
//   drawing  into the window's surface, scaled here; on X11 SDL is told not
//            to put an OpenGL texture behind it, which would start a
//            renderer (on a machine without a graphics card, Mesa's software
//            one with a thread for every processor) for a picture that
//            changes once a graph
//   library  libSDL2-2.0.so.0, opened at run time when the window is chosen
//            and kept open to the end; only its headers are used at build
//            time
//
// Not implemented: the text screen drawn into the window (the questions stay
// in the terminal).
#include "platform/display/private/backend.h"
#include "platform/display/private/screen_state.h"
#include "platform/display/private/x11_host.h"

#include "platform/console/console.h"
#include "platform/graphics/gvram.h"
#include "platform/program/machine.h"
#include "platform/util/dynamic_library.h"
#include "platform/util/report.h"
#include "platform/util/signals.h"

#include <SDL.h>
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <vector>

namespace {

// The functions of the video library used here, each SDL_<name>.
// clang-format off
#define SDL_FUNCTIONS(X) \
    X(SetHint) X(InitSubSystem) X(GetError) X(GetDisplayUsableBounds) \
    X(CreateWindow) X(DestroyWindow) X(SetWindowTitle) X(ShowWindow) \
    X(HideWindow) X(GetWindowSurface) X(UpdateWindowSurface) \
    X(MapRGB) X(FillRect) X(LockSurface) X(UnlockSurface) X(PumpEvents) \
    X(FlushEvents) X(PollEvent) X(WaitEventTimeout) X(SetWindowMinimumSize) \
    X(GetCurrentVideoDriver)
// clang-format on

struct SdlFunctions {
#define SDL_SLOT(name) decltype(&::SDL_##name) name = nullptr;
    SDL_FUNCTIONS(SDL_SLOT)
#undef SDL_SLOT
};

#define SDL_NAME(name) "SDL_" #name,
const char* const sdl_function_names[] = {SDL_FUNCTIONS(SDL_NAME) nullptr};
#undef SDL_NAME

// How long the X server may take to answer a new connection.
constexpr int x_server_answer_ms = 5000;

// How long one wait for window events lasts before standard input is looked
// at again.
constexpr int event_wait_ms = 20;

// The video library's functions, once load_sdl loaded it.
const SdlFunctions& sdl() {
    return library_functions<SdlFunctions>(Library::video);
}

WindowScreen& win = machine.window;

// The height of the picture at scale n.
int picture_height(int n) {
    return (win.config.aspect == ScreenAspect::monitor ? GVRAM_WIDTH * 3 / 4 : GVRAM_HEIGHT) * n;
}

// The largest whole scale at which the picture fits width x height, at least 1.
int scale_fitting(int width, int height) {
    int n_wide = width / GVRAM_WIDTH;
    int n_high = height / picture_height(1);
    int n = n_wide < n_high ? n_wide : n_high;
    return n < 1 ? 1 : n;
}

// The usable area of the display, or 0 x 0 when it is not known.
SDL_Rect usable_area() {
    SDL_Rect usable = {0, 0, 0, 0};
    if (sdl().GetDisplayUsableBounds(0, &usable) != 0)
        usable = {0, 0, 0, 0};
    return usable;
}

// The largest scale whose window fits the usable area.
int first_scale() {
    SDL_Rect usable = usable_area();
    if (usable.w <= 0 || usable.h <= 0)
        return 1;
    return scale_fitting(usable.w, usable.h);
}

// The picture in a window of width x height: at the largest whole scale that
// fits, centred; in a window too small even for scale 1, from the top left.
struct PicturePlace {
    int x, y, width, height, scale;
};

PicturePlace place_picture(int width, int height) {
    PicturePlace p;
    p.scale = scale_fitting(width, height);
    p.width = GVRAM_WIDTH * p.scale;
    p.height = picture_height(p.scale);
    p.x = width > p.width ? (width - p.width) / 2 : 0;
    p.y = height > p.height ? (height - p.height) / 2 : 0;
    return p;
}

void draw() {
    SDL_Surface* surface = sdl().GetWindowSurface(win.window);
    if (!surface)
        return;
    win.indices.resize(GVRAM_WIDTH * GVRAM_HEIGHT);
    std::uint8_t* indices = win.indices.data();
    std::uint8_t rgb[16][3];
    gvram_to_indices(indices);
    gvram_palette_rgb(rgb);
    Uint32 colour[16];
    for (int c = 0; c < 16; ++c)
        colour[c] = sdl().MapRGB(surface->format, rgb[c][0], rgb[c][1], rgb[c][2]);

    sdl().FillRect(surface, nullptr, sdl().MapRGB(surface->format, 0, 0, 0));
    PicturePlace p = place_picture(surface->w, surface->h);
    int n = p.scale;
    // Row r of the picture shows graphics row r * 400 / height.
    if (surface->format->BytesPerPixel == 4) {
        int left = p.x, right = p.x + p.width < surface->w ? p.x + p.width : surface->w;
        std::vector<Uint32> row(static_cast<std::size_t>(p.width));
        if (SDL_MUSTLOCK(surface))
            sdl().LockSurface(surface);
        int made = -1;
        for (int r = 0; r < p.height && p.y + r < surface->h; ++r) {
            int source = r * GVRAM_HEIGHT / p.height;
            if (source != made) {
                const std::uint8_t* from = indices + source * GVRAM_WIDTH;
                for (int x = 0; x < p.width; ++x)
                    row[static_cast<std::size_t>(x)] = colour[from[x / n]];
                made = source;
            }
            auto* out = reinterpret_cast<Uint32*>(static_cast<std::uint8_t*>(surface->pixels) +
                                                  (p.y + r) * surface->pitch);
            std::copy(row.begin(), row.begin() + (right - left), out + left);
        }
        if (SDL_MUSTLOCK(surface))
            sdl().UnlockSurface(surface);
    } else {
        for (int source = 0; source < GVRAM_HEIGHT; ++source) {
            // The rows r with r * 400 / height == source.
            int top = (source * p.height + GVRAM_HEIGHT - 1) / GVRAM_HEIGHT;
            int bottom = ((source + 1) * p.height + GVRAM_HEIGHT - 1) / GVRAM_HEIGHT;
            for (int x = 0; x < GVRAM_WIDTH; ++x) {
                SDL_Rect block = {p.x + x * n, p.y + top, n, bottom - top};
                sdl().FillRect(surface, &block, colour[indices[source * GVRAM_WIDTH + x]]);
            }
        }
    }
    sdl().UpdateWindowSurface(win.window);
    win.drawn_generation = machine.gvram.generation;
    win.needs_draw = false;
}

void take_text(const char* text) {
    for (const char* p = text; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c < 0x7F)
            win.typed_keys.push_back(c);
    }
}

// Escape, the arrows, the function keys and the editing keys: keys that
// type no character (the modifiers alone are no keys at all).
bool is_no_character(const SDL_Keysym& key) {
    if ((key.scancode >= SDL_SCANCODE_F1 && key.scancode <= SDL_SCANCODE_F12) ||
        (key.scancode >= SDL_SCANCODE_F13 && key.scancode <= SDL_SCANCODE_F24))
        return true;
    switch (key.sym) {
    case SDLK_ESCAPE:
    case SDLK_UP:
    case SDLK_DOWN:
    case SDLK_LEFT:
    case SDLK_RIGHT:
    case SDLK_HOME:
    case SDLK_END:
    case SDLK_PAGEUP:
    case SDLK_PAGEDOWN:
    case SDLK_INSERT:
    case SDLK_DELETE:
        return true;
    default:
        return false;
    }
}

void handle(const SDL_Event& event) {
    switch (event.type) {
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
            sdl().HideWindow(win.window);
            win.window_up = false;
        } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                   event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                   event.window.event == SDL_WINDOWEVENT_RESIZED ||
                   event.window.event == SDL_WINDOWEVENT_SHOWN) {
            win.needs_draw = true;
        }
        break;
    case SDL_TEXTINPUT:
        take_text(event.text.text);
        break;
    case SDL_KEYDOWN:
        if (is_no_character(event.key.keysym)) {
            win.typed_keys.push_back(CON_KEY_NO_CHARACTER);
            break;
        }
        switch (event.key.keysym.sym) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            win.typed_keys.push_back('\r');
            break;
        case SDLK_BACKSPACE:
            win.typed_keys.push_back(0x08);
            break;
        case SDLK_TAB:
            win.typed_keys.push_back('\t');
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
    return library_load<SdlFunctions>(Library::video, sdl_function_names, why);
}

// The window is chosen when a display server is named and the video library
// loads; its video subsystem starts at the first graph.
bool choose_window(const ScreenConfig& screen, std::string& why, bool) {
    win.config = screen;
    if (win.config.x_display.empty() && win.config.wayland_display.empty()) {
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
    if (win.video_started)
        return true;
    // Ctrl-C in the terminal must keep ending the program, and a plot on the
    // screen is no reason to keep the screen saver away.
    sdl().SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    sdl().SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    sdl().SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // The keyboard stays where the user types the answers.
    sdl().SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, "1");
    // Only a display server that is named may answer; without one SDL would
    // go on to drivers that draw to no screen anyone sees. An X server that
    // takes the connection and never answers would hold the video library in
    // its first contact, beyond any signal: it is asked first.
    std::string drivers, silent;
    if (!win.config.x_display.empty() &&
        x11_server_answers(win.config.x_display, x_server_answer_ms, silent))
        drivers = "x11";
    if (drivers.empty() && win.config.wayland_display.empty()) {
        why = "no window can be opened (" + silent + ")";
        return false;
    }
    if (!win.config.wayland_display.empty())
        drivers += drivers.empty() ? "wayland" : ",wayland";
    sdl().SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    if (sdl().InitSubSystem(SDL_INIT_VIDEO) != 0) {
        why = std::string("no window can be opened (") + sdl().GetError() + ")";
        return false;
    }
    win.video_started = true;
    // On X11 the window's own surface (shared memory images), not an OpenGL
    // texture behind it; Wayland has no surface of its own in SDL 2, so
    // there the texture stays.
    const char* driver = sdl().GetCurrentVideoDriver();
    if (driver && std::strcmp(driver, "x11") == 0)
        sdl().SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    return true;
}

// The X library found the connection gone: ended as on a hang-up, what the
// program holds completed first. While the program is already finishing it
// goes on finishing, the window left alone.
void connection_lost(void*) {
    if (!win.lost)
        note("the connection to the X server %s was lost; ending as on a hang-up",
             win.config.x_display.c_str());
    win.lost = true;
    win.window_up = false;
    if (machine.finishing)
        return;
    raise(SIGHUP);
    termination_check();
    termination_die(SIGHUP);
}

void set_window_title(const char* title) {
    if (win.window && !win.lost)
        sdl().SetWindowTitle(win.window, title);
}

// Opens the window at the first graph, or brings it back at a later one
// when the user closed it.
//
// The window never takes the keyboard focus from the terminal where the
// answers are typed: the lines typed there would be lost to the window.
bool show_window(const char* title, std::string& why) {
    if (win.lost) {
        why = "the connection to the X server was lost";
        return false;
    }
    if (!start_sdl(why))
        return false;
    if (!win.window) {
        int n = first_scale();
        win.window = sdl().CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        GVRAM_WIDTH * n, picture_height(n),
                                        SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
        if (!win.window) {
            why = std::string("no window can be opened (") + sdl().GetError() + ")";
            return false;
        }
        x11_when_lost(win.window, connection_lost, nullptr);
        sdl().SetWindowMinimumSize(win.window, GVRAM_WIDTH, picture_height(1));
        if (!x11_show_without_focus(win.window))
            sdl().ShowWindow(win.window);
    } else if (!win.window_up) {
        sdl().SetWindowTitle(win.window, title);
        if (!x11_show_without_focus(win.window))
            sdl().ShowWindow(win.window);
    } else {
        sdl().SetWindowTitle(win.window, title);
    }
    win.window_up = true;
    // Keys typed for an earlier graph answer nothing now.
    sdl().PumpEvents();
    sdl().FlushEvents(SDL_KEYDOWN, SDL_TEXTINPUT);
    win.typed_keys.clear();
    win.needs_draw = true;
    draw();
    return true;
}

// The graph ended: the window stays, showing the planes as they are.
void graph_ended() {
    if (win.video_started && !win.lost)
        sdl().PumpEvents();
}

// While the window is up, whether a graph is shown or not: its events, its
// keys, its redraws, until fd is readable or (when want_key) a key is typed
// into it; -1 at once when it is not open or the user has closed it.
int wait_in_window(int fd, bool want_key) {
    for (;;) {
        SDL_Event event;
        while (win.window_up && sdl().PollEvent(&event))
            handle(event);
        if (!win.window_up)
            return -1;
        if (want_key && !win.typed_keys.empty()) {
            int key = win.typed_keys.front();
            win.typed_keys.erase(win.typed_keys.begin());
            return key;
        }
        if (!want_key)
            win.typed_keys.clear();
        if (win.needs_draw || machine.gvram.generation != win.drawn_generation)
            draw();
        if (input_ready(fd) || termination_signal())
            return -1;
        sdl().WaitEventTimeout(nullptr, event_wait_ms);
    }
}

// Called as the program ends, or when the window cannot be shown. SDL itself
// is left as it is: ending the process closes the connection, and unloading
// the video libraries first would only lose track of what they hold.
void stop_window() {
    if (win.lost)
        return;
    if (win.window)
        sdl().DestroyWindow(win.window);
    win.window = nullptr;
    win.window_up = false;
    if (win.video_started)
        sdl().PumpEvents();
}

} // namespace

const ScreenBackend window_backend = {"window",       choose_window,    show_window, graph_ended,
                                      wait_in_window, set_window_title, stop_window};
