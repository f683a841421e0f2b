#include "platform/program/start.h"

#include "platform/console/console.h"
#include "platform/program/machine.h"
#include "platform/util/report.h"
#include "platform/util/signals.h"
#include "platform/util/write_all.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <getopt.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

// What the command line asked for beyond the dialogue.
struct CommandLine {
    bool batch = false;   // options answer the dialogue
    bool verbose = false; // and the dialogue is still written
    std::string answers;  // the bytes the dialogue reads, in order
    // Options that stand for a setting, with their values; the last one
    // given of each counts.
    std::vector<std::pair<const ProgramOption*, const char*>> settings;
};

CommandLine command_line;

// The codes that getopt_long gives for --help, --version and the program's
// own options (the table's position added); below them are its refusals.
enum : int { OPTION_HELP = 0x100, OPTION_VERSION, OPTION_TABLE };

// "  --NAME VALUE  help" lines, as the settings' lines are.
void print_options(const ProgramInfo& program) {
    std::vector<HelpRow> rows;
    for (std::size_t i = 0; i < program.option_count; ++i) {
        const ProgramOption& o = program.options[i];
        rows.push_back(
            {std::string("--") + o.name + (o.value ? std::string(" ") + o.value : ""), o.help});
    }
    rows.push_back({"--help", "print this help and exit"});
    rows.push_back({"--version", "print the program's name and version and exit"});
    help_rows(stdout, rows);
}

void print_help(const ProgramInfo& program) {
    std::fputs(program.about, stdout);
    std::fputs("\nOptions:\n", stdout);
    print_options(program);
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
int finish_devices(int status) {
    machine.finishing = true;
    std::fflush(stdout);
    std::size_t count = 0;
    while (machine.devices && machine.devices[count])
        ++count;
    while (count-- > 0) {
        const Device* d = machine.devices[count];
        if (d->finish && !d->finish() && status == 0)
            status = 1;
    }
    return status;
}

// A signal asks the program to end: what the devices hold is completed, then
// the program ends by that signal.
// A signal that comes while they finish lets them finish first.
void end_by_signal(int signal) {
    if (machine.finishing)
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

[[noreturn]] void try_help(const ProgramInfo& program) {
    std::fprintf(stderr, "Try '%s --help' for more information.\n", program.name);
    std::exit(2);
}

// The command line through getopt_long, whose own refusals (an unknown or
// ambiguous option, a value missing or not wanted) say the program's name.
// --help and --version are answered at once; a bad value, an operand and
// any refusal end the program with status 2 before anything else happens.
void take_command_line(const ProgramInfo& program, int argc, char** argv) {
    std::vector<option> options;
    for (std::size_t i = 0; i < program.option_count; ++i) {
        const ProgramOption& o = program.options[i];
        options.push_back({o.name, o.value ? required_argument : no_argument, nullptr,
                           OPTION_TABLE + static_cast<int>(i)});
    }
    options.push_back({"help", no_argument, nullptr, OPTION_HELP});
    options.push_back({"version", no_argument, nullptr, OPTION_VERSION});
    options.push_back({nullptr, 0, nullptr, 0});
    if (argc < 1)
        return;
    argv[0] = const_cast<char*>(program.name);
    opterr = 1;
    for (int choice; (choice = getopt_long(argc, argv, "", options.data(), nullptr)) != -1;) {
        if (choice == OPTION_HELP) {
            print_help(program);
            exit_after_writing();
        }
        if (choice == OPTION_VERSION) {
            std::printf("%s %s\n", program.name, STATION_VERSION);
            exit_after_writing();
        }
        if (choice < OPTION_TABLE)
            try_help(program);
        const ProgramOption& o = program.options[choice - OPTION_TABLE];
        switch (o.role) {
        case OPTION_ANSWER:
            command_line.batch = true;
            if (const char* refused = o.take(optarg)) {
                note("--%s: '%s' is %s", o.name, optarg ? optarg : "", refused);
                std::exit(2);
            }
            break;
        case OPTION_VERBOSE:
            command_line.batch = command_line.verbose = true;
            break;
        case OPTION_SETTING:
            command_line.settings.emplace_back(&o, optarg);
            break;
        }
    }
    if (optind < argc) {
        note("extra operand '%s'", argv[optind]);
        try_help(program);
    }
}

bool has_setting(const ProgramInfo& program, const char* name) {
    for (const Device* const* d = program.devices; *d; ++d)
        for (std::size_t i = 0; i < (*d)->setting_count; ++i)
            if (std::strcmp((*d)->settings[i].name, name) == 0)
                return true;
    return false;
}

[[noreturn]] void batch_failed(const char* what) {
    note("the answers of the batch run: %s: %s", what, std::strerror(errno));
    std::exit(1);
}

// The answers become standard input: an unlinked file in memory, read from
// its start as any piped input is. Standard output goes nowhere unless the
// dialogue is wanted, and nothing pops up to show a graph unless
// PC98_SCREEN asks for it.
void start_batch(const ProgramInfo& program, SettingSource& source) {
    const char* refused = program.batch ? program.batch() : "this program has no batch run";
    if (refused) {
        note("%s", refused);
        std::exit(2);
    }
    int answers = memfd_create("batch-answers", MFD_CLOEXEC);
    if (answers < 0)
        batch_failed("memfd_create");
    if (int error = write_all(answers, command_line.answers.data(), command_line.answers.size())) {
        errno = error;
        batch_failed("write");
    }
    if (lseek(answers, 0, SEEK_SET) != 0 || dup2(answers, STDIN_FILENO) < 0)
        batch_failed("standard input");
    close(answers);
    if (!command_line.verbose) {
        int null = open("/dev/null", O_WRONLY);
        if (null < 0 || dup2(null, STDOUT_FILENO) < 0)
            batch_failed("/dev/null");
        close(null);
    }
    if (has_setting(program, "PC98_SCREEN"))
        source.set_default("PC98_SCREEN", "none");
}

// A setting refused: named by the option when its value came from one.
[[noreturn]] void setting_refused(const std::string& name, const std::string& why) {
    const ProgramOption* from = nullptr;
    for (const auto& [option, value] : command_line.settings)
        if (name == option->setting)
            from = option;
    if (from)
        note("--%s: %s", from->name, why.c_str());
    else
        note("%s: %s", name.c_str(), why.c_str());
    std::exit(2);
}

} // namespace

void batch_answer_line(const char* text) {
    command_line.answers += text;
    command_line.answers += '\n';
}

void batch_answer_key(char key) {
    command_line.answers += key;
}

bool program_is_batch() {
    return command_line.batch;
}

void platform_start(const ProgramInfo& program, int argc, char** argv) {
    fill_standard_descriptors();
    report_set_program(program.name);
    take_command_line(program, argc, argv);
    SettingSource source = SettingSource::environment();
    if (command_line.batch)
        start_batch(program, source);
    for (const auto& [option, value] : command_line.settings)
        source.set(option->setting, value);

    machine.devices = program.devices;
    termination_catch(end_by_signal);
    for (const Device* const* d = program.devices; *d; ++d) {
        std::string failed, why;
        if (!settings_read((*d)->settings, (*d)->setting_count, source, failed, why))
            setting_refused(failed, why);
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
