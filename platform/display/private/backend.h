// The ways of showing the graphics planes on the host, behind display.cpp:
// one table of functions each, so that display.cpp chooses one and never asks
// which it has. None of them writes to standard output unless it is the
// terminal that shows the image.
#pragma once

#include <string>

// The shape of the 640 x 400 picture in the window (PC98_ASPECT): square
// pixels, or as the 4:3 monitor showed it, each pixel 1.2 times as high as
// wide.
enum class ScreenAspect { square, monitor };

// The screen's settings, read once at start, and the host's variables that
// the ways of showing look at.
struct ScreenConfig {
    const char* request = nullptr;              // PC98_SCREEN, or null for the automatic choice
    ScreenAspect aspect = ScreenAspect::square; // PC98_ASPECT
    bool screenshots_asked = false;             // PC98_SCREENSHOT was set
    std::string screenshot_pattern;             // its value
    std::string x_display;                      // DISPLAY
    std::string wayland_display;                // WAYLAND_DISPLAY
    std::string tmux, sty, term;                // TMUX, STY, TERM: a multiplexer in between
};

struct ScreenBackend {
    const char* name; // as PC98_SCREEN names it
    // Whether it can show the planes here, asked once at start-up; false with
    // the reason, which is said when the user asked for this way by name
    // (named; a reason worth saying otherwise too the way says itself).
    // The config stays as it is to the end.
    bool (*choose)(const ScreenConfig& config, std::string& why, bool named);
    // The planes are shown (a graph begins); false with the reason when they
    // cannot be shown this way after all.
    bool (*show)(const char* title, std::string& why);
    // The planes are hidden (the graph ends).
    void (*hide)();
    // As the console's input wait (console.h), from the start to the end,
    // whether a graph is shown or not.
    int (*wait)(int fd, bool want_key);
    void (*set_title)(const char* title);
    // The program ends.
    void (*stop)();
};

extern const ScreenBackend window_backend;
extern const ScreenBackend terminal_backend;
