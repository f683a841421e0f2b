// The state of the graphics screen and of its ways of showing, members of
// the machine (machine.h). The host's libraries that the window and the
// terminal load stay in their files: they are loaded once for the process.
#pragma once

#include "platform/display/private/backend.h"
#include "platform/graphics/screenshot.h"

#include <cstdint>
#include <string>
#include <vector>

struct SDL_Window;

// The screen: its settings, the way it is shown, and the screenshots.
struct Display {
    ScreenConfig config;
    const ScreenBackend* screen = nullptr; // null: nothing is shown
    std::string screenshot_pattern;        // empty: no screenshots
    bool default_names = false;            // PROGRAM-N.png, never overwriting
    ShotKind shot_kind = ShotKind::png;    // as the pattern's extension asks
    bool print_colours = false;            // PC98_SCREENSHOT_COLOURS=print
    bool screenshot_failed = false;
    std::string title;
    int graph_number = 0;
    bool graph_shown = false;
};

// What the terminal answered about its size: the text area in pixels
// (CSI 4 ; height ; width t), a cell in pixels (CSI 6 ; height ; width t),
// the text area in cells (CSI 8 ; rows ; columns t), the largest sixel
// image (CSI ? 2 ; 0 ; width ; height S, the smaller of the current and the
// maximum size); 0 where it did not.
struct SizeAnswers {
    int area_height = 0, area_width = 0;
    int cell_height = 0, cell_width = 0;
    int rows = 0, columns = 0;
    int graphics_width = 0, graphics_height = 0;
};

enum class TerminalImages { none, sixel, kitty, not_asked };

// The terminal as a screen: what it answered, what it shows, and the image
// last drawn (with the planes' generation, the prompt and the size it was
// drawn at), and the pipe by which a change of the terminal's size
// (SIGWINCH) wakes the wait for input.
struct TerminalScreen {
    SizeAnswers answered;
    TerminalImages images = TerminalImages::none;
    bool shown = false;
    bool drawn = false;
    unsigned drawn_generation = 0;
    std::string drawn_prompt;
    int drawn_width = 0, drawn_height = 0;
    std::vector<std::uint8_t> screen; // the planes as indices, for the drawing
    int resized[2] = {-1, -1};        // read end, write end; -1: not watched
};

// The window as a screen: the config it was chosen with, the window, the
// keys typed into it and the planes as indices for the drawing.
struct WindowScreen {
    ScreenConfig config;
    bool video_started = false; // the video library's video subsystem
    SDL_Window* window = nullptr;
    bool window_up = false; // open and not closed by the user
    bool lost = false;      // the connection to the display server was lost
    unsigned drawn_generation = 0;
    bool needs_draw = true;
    std::vector<int> typed_keys;
    std::vector<std::uint8_t> indices;
};
