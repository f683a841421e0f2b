// A screenshot of the graphics planes: the PNG of planes_png.h in a file,
// written whole or not at all (a failure leaves whatever stood at the path).
#pragma once

// False with a message when the file cannot be written.
bool screenshot_write_png(const char* path, char* message, unsigned size);
