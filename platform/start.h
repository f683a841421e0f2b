// Program start and end on the host.
//
// platform_start handles the command line (--help, --version, anything else
// refused with a usage line and status 2) and then reads every setting the
// program uses from the environment; a malformed setting is refused before
// anything else happens (one line naming it, status 2).
//
// platform_exit completes what the stand-ins still hold (printer output,
// screenshots, the terminal's state) and ends the process. A printer
// destination that failed turns a status of 0 into 1.
#pragma once

enum PlatformUses : unsigned {
    USES_CONSOLE = 1u << 0, // PC98_CONSOLE
    USES_FILES = 1u << 1,   // PC98_DRIVE_A .. PC98_DRIVE_Z
    USES_PRINTER = 1u << 2, // PC98_PRINTER
    USES_SCREEN = 1u << 3,  // PC98_SCREEN, PC98_SCREENSHOT
    USES_MEMORY = 1u << 4,  // PC98_MEMORY
};

struct ProgramInfo {
    const char* name;
    const char* help; // the --help text: what it does, settings, exit statuses
    unsigned uses;    // PlatformUses bits
};

// A check of one program-specific setting, run after the stand-ins' own.
// Returns false and fills message when the value is malformed.
using SettingCheck = bool (*)(char* message, unsigned size);

void platform_start(const ProgramInfo& program, int argc, char** argv,
                    const char* extra_setting = nullptr, SettingCheck extra_check = nullptr);

[[noreturn]] void platform_exit(int status);
