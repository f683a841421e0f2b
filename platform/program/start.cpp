#include "platform/program/start.h"

#include "platform/console/console.h"
#include "platform/util/report.h"
#include "platform/util/signals.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

const Device* const* program_devices = nullptr;

void print_help(const ProgramInfo& program) {
    std::fputs(program.about, stdout);
    std::fputs("\nSettings (environment):\n", stdout);
    const Setting* tables[16];
    std::size_t counts[16];
    std::size_t n = 0;
    for (const Device* const* d = program.devices; *d && n < 16; ++d, ++n) {
        tables[n] = (*d)->settings;
        counts[n] = (*d)->setting_count;
    }
    settings_help(stdout, tables, counts, n);
    std::fputs("\n", stdout);
    std::fputs(program.exit_status, stdout);
}

// The devices finish in the reverse order of their start, the console last.
// Returns the status, 0 turned into 1 when a device failed.
bool finishing = false;

int finish_devices(int status) {
    finishing = true;
    std::fflush(stdout);
    std::size_t count = 0;
    while (program_devices && program_devices[count])
        ++count;
    while (count-- > 0) {
        const Device* d = program_devices[count];
        if (d->finish && !d->finish() && status == 0)
            status = 1;
    }
    return status;
}

// A signal asks the program to end: what the devices hold is completed, then
// the program ends by that signal.
// A signal that comes while they finish lets them finish first.
void end_by_signal(int signal) {
    if (finishing)
        return;
    finish_devices(0);
    termination_die(signal);
}

// A descriptor 0, 1 or 2 that the program was started without is opened on
// /dev/null, so that no file opened later (the printer's) takes its place.
void fill_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
            if (opened >= 0 && opened != fd) {
                dup2(opened, fd);
                close(opened);
            }
        }
}

// --help and --version: the text, and status 1 with a line when standard
// output cannot take it.
[[noreturn]] void exit_after_writing() {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        std::exit(0);
    note("write error: %s", std::strerror(errno));
    std::exit(1);
}

} // namespace

void platform_start(const ProgramInfo& program, int argc, char** argv) {
    fill_standard_descriptors();
    report_set_program(program.name);
    if (argc > 1) {
        if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
            print_help(program);
            exit_after_writing();
        }
        if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
            std::printf("%s %s\n", program.name, STATION_VERSION);
            exit_after_writing();
        }
        std::fprintf(stderr, "usage: %s [--help | --version]\n", program.name);
        std::exit(2);
    }

    program_devices = program.devices;
    termination_catch(end_by_signal);
    for (const Device* const* d = program.devices; *d; ++d) {
        std::string failed, why;
        if (!settings_read((*d)->settings, (*d)->setting_count, failed, why)) {
            note("%s: %s", failed.c_str(), why.c_str());
            std::exit(2);
        }
    }
    for (const Device* const* d = program.devices; *d; ++d)
        if ((*d)->start)
            (*d)->start();
}

void platform_exit(int status) {
    status = finish_devices(status);
    if (int signal = termination_signal())
        termination_die(signal);
    std::exit(status);
}

void program_input_ended(const char* question) {
    note("standard input ended at the question: %s", question);
    platform_exit(1);
}
