// How the graphics screen is shown on the host, chosen by PC98_SCREEN:
// window (an SDL2 window), terminal (sixel or kitty images in the terminal),
// none. Screenshots per PC98_SCREENSHOT.
//
// The device watches the graphics memory: when the planes are shown it keeps
// them on the screen while the console waits for input (and takes the keys
// typed into a window); when they are hidden the graph as it stands is saved
// as a screenshot where screenshots are asked for.
#pragma once

#include "platform/util/device.h"

// Reads PC98_SCREEN and PC98_SCREENSHOT, chooses the way of showing at
// start-up (asking the terminal, before any prompt), and at the end saves the
// screenshot of a graph still shown and closes the window.
extern const Device display_device;

// Title of the window: the program's name and what it shows.
void display_set_title(const char* title);
