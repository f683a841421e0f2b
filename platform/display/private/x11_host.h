// What the window needs of the X server beyond the video library: a first
// contact with a time limit, a window shown without taking the keyboard, and
// word when the connection is lost. Kept apart from window.cpp because the X
// headers' names clash with the machine's.
#pragma once

#include <string>

struct SDL_Window;

// Whether the X server that display (as DISPLAY names it) names answers the
// first request of a connection within timeout_ms; meanwhile a signal that
// asks the program to end is handled as in any wait. False with the reason.
// A display named in a form not known here counts as answering.
bool x11_server_answers(const std::string& display, int timeout_ms, std::string& why);

// Shows window on X: the window manager is asked not to give it the keyboard
// focus (a user time of 0), and the window is mapped without waiting for the
// window manager to map it (the video library's own show waits for that
// without a limit, where no signal ends the wait; the video library learns
// of the window shown from the map's event). False on any other video
// driver, where the video library shows it.
bool x11_show_without_focus(SDL_Window* window);

// From now on a lost connection to the X server calls lost(context), where
// the X library would end the process. lost should not return; where it does
// (when the program is already finishing) the X library is let go on with
// the connection dead when it allows that, and ends the process otherwise.
// window's connection is the one taken care of.
void x11_when_lost(SDL_Window* window, void (*lost)(void* context), void* context);
