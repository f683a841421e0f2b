// A screenshot of the graphics planes: a 640 x 400 indexed PNG in the palette
// that the graphics library set.
#pragma once

// False with a message when the file cannot be written.
bool screenshot_write_png(const char* path, char* message, unsigned size);
