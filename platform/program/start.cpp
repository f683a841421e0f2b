#include "platform/program/start.h"

#include "platform/console/console.h"
#include "platform/util/report.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

} // namespace

void platform_start(const ProgramInfo& program, int argc, char** argv) {
    report_set_program(program.name);
    if (argc > 1) {
        if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
            print_help(program);
            std::exit(std::fflush(stdout) == 0 ? 0 : 1);
        }
        if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
            std::printf("%s %s\n", program.name, STATION_VERSION);
            std::exit(std::fflush(stdout) == 0 ? 0 : 1);
        }
        std::fprintf(stderr, "usage: %s [--help | --version]\n", program.name);
        std::exit(2);
    }

    program_devices = program.devices;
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

// The devices finish in the reverse order of their start, the console last.
void platform_exit(int status) {
    std::fflush(stdout);
    std::size_t count = 0;
    while (program_devices && program_devices[count])
        ++count;
    while (count-- > 0) {
        const Device* d = program_devices[count];
        if (d->finish && !d->finish() && status == 0)
            status = 1;
    }
    std::exit(status);
}

void program_input_ended(const char* question) {
    note("standard input ended at the question: %s", question);
    platform_exit(1);
}
