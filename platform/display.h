// How the graphics screen is shown on the host, chosen by PC98_SCREEN:
// window (an SDL2 window), terminal (sixel or kitty images in the terminal),
// none. Screenshots per PC98_SCREENSHOT.
//
// The graphics library calls display_graphics_shown and display_graphics_hidden
// when a video mode shows or hides the planes; the console calls
// display_wait_for_input before it blocks on standard input.
#pragma once

bool display_configure(char* message, unsigned size);
const char* display_failed_setting();

// Title of the window: the program's name and what it shows.
void display_set_title(const char* title);

// The planes are shown (a graphics mode was set).
void display_graphics_shown();
// The planes are hidden (text mode); the graph as it stands is saved as a
// screenshot where screenshots are asked for.
void display_graphics_hidden();

// Waits until fd is readable and returns -1, or, when want_key is true, until a
// key is typed into the window and returns its byte. Shows the planes while it
// waits. Returns -1 at once when nothing is shown.
int display_wait_for_input(int fd, bool want_key);

// At the end of the program: a graph still shown gets its screenshot; the
// window is closed.
void display_finish();
