/*
 * Brings a program up and down: platform_start answers the command line, then configures the
 * console and whatever the uses bits select, and platform_exit finishes console, display and
 * printer. Both share program_uses, stored before the first configure call. A refused argument or
 * setting exits with status 2 at once, without the finishing steps.
 */
#include "start.h"

#include "console.h"
#include "display.h"
#include "dosfile.h"
#include "printer.h"
#include "realmem.h"
#include "util/report.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

static unsigned program_uses = 0;

static void refuse_setting(const char* setting, const char* message) {
    note("%s: %s", setting, message);
    std::exit(2);
}

void platform_start(const ProgramInfo& program, int argc, char** argv, const char* extra_setting,
                    SettingCheck extra_check) {
    report_set_program(program.name);
    if (argc > 1) {
        if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
            std::fputs(program.help, stdout);
            // The flush reveals a failed write, which gives status 1.
            std::exit(std::fflush(stdout) == 0 ? 0 : 1);
        }
        if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
            std::printf("%s %s\n", program.name, STATION_VERSION);
            std::exit(std::fflush(stdout) == 0 ? 0 : 1);
        }
        std::fprintf(stderr, "usage: %s [--help | --version]\n", program.name);
        std::exit(2);
    }

    char message[256];
    program_uses = program.uses;
    // The console is always set up: every program writes to it.
    if (!con_configure(message, sizeof message))
        refuse_setting("PC98_CONSOLE", message);
    // The bit is tested first, so settings of a subsystem the program does not use cannot refuse
    // the start.
    if ((program.uses & USES_FILES) && !dos_configure(message, sizeof message))
        refuse_setting(dos_failed_setting(), message);
    if ((program.uses & USES_PRINTER) && !prn_configure(message, sizeof message))
        refuse_setting(prn_failed_setting(), message);
    if ((program.uses & USES_SCREEN) && !display_configure(message, sizeof message))
        refuse_setting(display_failed_setting(), message);
    if ((program.uses & USES_MEMORY) && !realmem_configure(message, sizeof message))
        refuse_setting("PC98_MEMORY", message);
    if (extra_check && !extra_check(message, sizeof message))
        refuse_setting(extra_setting, message);
}

void platform_exit(int status) {
    con_flush();
    if (program_uses & USES_SCREEN)
        display_finish();
    // prn_finish runs whatever the status is; its failure turns 0 into 1, while a status of 3
    // stays 3.
    if ((program_uses & USES_PRINTER) && !prn_finish() && status == 0)
        status = 1;
    con_finish();
    // Comes after con_finish, so a failure to write what is still buffered can also change the
    // status.
    if (std::fflush(stdout) != 0 && status == 0)
        status = 1;
    std::exit(status);
}
