// The two ways of showing the graphics planes on the host, behind display.cpp:
// an SDL2 window and images drawn into the terminal. display.cpp chooses one
// and calls it; neither writes anything to standard output unless it is the
// terminal that shows the image.
#pragma once

#include <cstddef>
#include <string>

// A shared library opened when it is first needed, so that a program that
// shows nothing never loads it.
struct LazyLibrary {
    bool tried = false;
    bool loaded = false;
    std::string failure; // why it could not be loaded
};
// Looks up every function that the library must have; false with the reason
// at the first one missing.
using LibraryLookUp = bool (*)(void* library, char* why, std::size_t size);
// Loads the library and its functions on the first call; false with the
// reason (then and on every later call) when either is missing.
bool library_load(LazyLibrary& library, const char* name, LibraryLookUp look_up, char* why,
                  std::size_t size);
// One function of an open library: null with the reason when it lacks it.
void* library_function(void* library, const char* name, char* why, std::size_t size);

// The window. window_load loads the video library (once), window_start
// initialises its video subsystem (once); each false with the reason when a
// window cannot be had: the library or one of its functions missing, no
// display server answering.
bool window_load(char* why, std::size_t size);
bool window_start(char* why, std::size_t size);
void window_set_title(const char* title);
// Opens the window or brings it back; false with the reason when it cannot.
bool window_show(const char* title, char* why, std::size_t size);
void window_hide();
// As display_wait_for_input, while the window is up; -1 at once when the
// user has closed it.
int window_wait(int fd, bool want_key);
void window_stop();

// The terminal's image support, asked of the terminal on standard output.
enum class TerminalImages { none, sixel, kitty, not_asked };
// not_asked: input was waiting to be read, so the answer could not be told
// apart from what the user typed.
TerminalImages terminal_probe();
// Loads the sixel encoder (once); false with the reason when it or one of its
// functions is missing. kitty images need nothing more.
bool terminal_load_sixel(char* why, std::size_t size);
// Draws the planes at the top of the cleared terminal and rewrites the prompt
// line below them, when the planes or the prompt changed since the last draw.
void terminal_draw(TerminalImages kind);
// The graph is no longer shown: the next wait draws afresh.
void terminal_forget(TerminalImages kind);
