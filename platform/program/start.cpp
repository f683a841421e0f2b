#include "platform/program/start.h"

#include "platform/console/console.h"
#include "platform/program/machine.h"
#include "platform/util/command_line.h"
#include "platform/util/report.h"
#include "platform/util/signals.h"
#include "platform/util/write_all.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

struct BatchInput {
    std::string bytes;
};

namespace {

// What the command line asked for beyond the dialogue, while the program
// starts (whether it is a batch run, and shows its dialogue, stays in the
// machine).
struct Asked {
    bool batch = false;   // options answer the dialogue
    bool verbose = false; // and the dialogue is still written
    // Options that stand for a setting, with their values; the last one
    // given of each counts.
    std::vector<std::pair<const ProgramOption*, const char*>> settings;
};

void print_help(const ProgramInfo& program, const CommandLine& line) {
    std::fputs(program.about, stdout);
    std::fputs("\nOptions:\n", stdout);
    help_rows(stdout, command_line_help_rows(line));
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
    stdout_flush();
    std::size_t count = 0;
    while (machine.devices && machine.devices[count])
        ++count;
    while (count-- > 0) {
        const Device* d = machine.devices[count];
        if (d->finish && !d->finish(machine.program) && status == 0)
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
// Standard output is opened for reading only: a write to it fails as a
// write to the closed descriptor would (EBADF), and is said as any write
// error to it is. (Standard error takes what it is given, as before.)
void fill_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            int opened = open("/dev/null", fd == 2 ? O_WRONLY : O_RDONLY);
            if (opened >= 0 && opened != fd) {
                dup2(opened, fd);
                close(opened);
            }
        }
}

// An option of the program's table as the command line takes it: an answer
// checked and kept, the verbose batch run, or a setting's value collected.
CommandOption command_option(const ProgramOption& o, void* user, Asked& asked) {
    auto take = [&o, user, &asked](const char* value) -> std::string {
        switch (o.role) {
        case OPTION_ANSWER:
            asked.batch = true;
            if (const char* refused = o.take(user, value))
                return std::string("--") + o.name + ": '" + (value ? value : "") + "' is " +
                       refused;
            break;
        case OPTION_VERBOSE:
            asked.batch = asked.verbose = true;
            break;
        case OPTION_SETTING:
            asked.settings.emplace_back(&o, value);
            break;
        }
        return "";
    };
    return {o.name, o.value, o.help, take};
}

// The command line through the one parser: --help and --version are
// answered at once; a bad value, an operand and any refusal end the program
// with status 2 before anything else happens (a bad value without the
// pointer to --help).
void take_command_line(const ProgramInfo& program, int argc, char** argv, Asked& asked) {
    CommandLine line{program.name, {}, {}};
    for (std::size_t i = 0; i < program.option_count; ++i)
        line.options.push_back(command_option(program.options[i], program.user, asked));
    line.help = [&program](const CommandLine& l) { print_help(program, l); };
    line.refusal_tries_help = false;
    int first = command_line_parse(line, argc, argv);
    command_line_operands(line, argc, argv, first, 0, 0, "");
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
void start_batch(const ProgramInfo& program, const Asked& asked, SettingSource& source) {
    BatchInput input;
    const char* refused =
        program.batch ? program.batch(program.user, &input) : "this program has no batch run";
    if (refused) {
        note("%s", refused);
        std::exit(2);
    }
    int answers = memfd_create("batch-answers", MFD_CLOEXEC);
    if (answers < 0)
        batch_failed("memfd_create");
    if (int error = write_all(answers, input.bytes.data(), input.bytes.size())) {
        errno = error;
        batch_failed("write");
    }
    if (lseek(answers, 0, SEEK_SET) != 0 || dup2(answers, STDIN_FILENO) < 0)
        batch_failed("standard input");
    close(answers);
    con_echo_lines(asked.verbose);
    if (!asked.verbose) {
        int null = open("/dev/null", O_WRONLY);
        if (null < 0 || dup2(null, STDOUT_FILENO) < 0)
            batch_failed("/dev/null");
        close(null);
    }
    if (has_setting(program, "PC98_SCREEN"))
        source.set_default("PC98_SCREEN", "none");
}

// A setting refused: named by the option when its value came from one.
[[noreturn]] void setting_refused(const Asked& asked, const std::string& name,
                                  const std::string& why) {
    const ProgramOption* from = nullptr;
    for (const auto& [option, value] : asked.settings)
        if (name == option->setting)
            from = option;
    if (from)
        note("--%s: %s", from->name, why.c_str());
    else
        note("%s: %s", name.c_str(), why.c_str());
    std::exit(2);
}

} // namespace

void batch_answer_line(BatchInput* input, const char* text) {
    input->bytes += text;
    input->bytes += '\n';
}

void batch_answer_key(BatchInput* input, char key) {
    input->bytes += key;
}

bool program_is_batch() {
    return machine.batch;
}

bool program_shows_dialogue() {
    return !machine.batch || machine.verbose;
}

void platform_start(const ProgramInfo& program, int argc, char** argv) {
    fill_standard_descriptors();
    report_set_program(program.name);
    Asked asked;
    take_command_line(program, argc, argv, asked);
    machine.batch = asked.batch;
    machine.verbose = asked.verbose;
    SettingSource source = SettingSource::environment();
    if (asked.batch)
        start_batch(program, asked, source);
    for (const auto& [option, value] : asked.settings)
        source.set(option->setting, value);

    machine.devices = program.devices;
    machine.program = program.user;
    termination_catch(end_by_signal);
    for (const Device* const* d = program.devices; *d; ++d) {
        std::string failed, why;
        if (!settings_read((*d)->settings, (*d)->setting_count, source, failed, why, program.user))
            setting_refused(asked, failed, why);
    }
    for (const Device* const* d = program.devices; *d; ++d)
        if ((*d)->start)
            (*d)->start(program.user);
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
