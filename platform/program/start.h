// Program start and end on the host.
//
// A program names the stand-ins it uses as a list of devices. platform_start
// handles the command line (--help, --version, anything else refused with a
// usage line and status 2), reads the settings of every device from the
// environment (a malformed one is refused before anything else happens: one
// line naming it, status 2) and starts the devices in order.
//
// platform_exit finishes the devices in the reverse order (printer output,
// screenshots, the terminal's state) and ends the process. A device that
// failed turns a status of 0 into 1.
#pragma once

#include "platform/util/device.h"

struct ProgramInfo {
    const char* name;
    const char* about;            // the --help text up to the settings
    const char* exit_status;      // the --help text after them
    const Device* const* devices; // null at the end; the console is always the first
};

void platform_start(const ProgramInfo& program, int argc, char** argv);

[[noreturn]] void platform_exit(int status);

// For a read that standard input ended: one line on standard error naming the
// question, and the program ends with status 1 (what the devices hold is
// completed first).
[[noreturn]] void program_input_ended(const char* question);
