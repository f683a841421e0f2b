// prnview: renders a captured printer stream (obslog's observation sheet,
// flareplot's hard copy) as the station's dot-matrix printer printed it.
#include "platform/util/output_file.h"
#include "platform/util/report.h"
#include "prnview/vprinter.h"

#include <fcntl.h>
#include <getopt.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// Reads a captured stream from a file or standard input and feeds it to a Vprinter, which draws it
// as a PDF or as PNG pages. The command line becomes a VprinterOptions, an output kind and a path,
// and the options are checked against the kind before the input is opened. Then the signal handler
// goes in, the printer starts, and blocks are fed to it until the input ends or it takes no more.
// Argument errors leave with status 2, while failures in reading or writing return 1 from main.
const char* const help_text =
    "Usage: prnview [OPTION]... IN -o OUT.pdf\n"
    "  or:  prnview [OPTION]... IN -o OUT-%d.png\n"
    "Render a captured printer stream as the station's dot-matrix printer printed\n"
    "it: one-byte and Shift-JIS characters, ruled lines, line feeds, form feeds and\n"
    "8-dot bit images, on fanfold pages.\n"
    "\n"
    "  prnview IN -o OUT.pdf       all pages in one PDF, its characters searchable\n"
    "  prnview IN -o OUT-%d.png    one PNG a page, %d the page number from 1\n"
    "IN may be - for standard input. Each page is written as soon as its form feed\n"
    "is read. Without %d a PNG name takes the only page, or \"-N\" before .png when\n"
    "there are several; %% is a percent sign. A PNG name that is a device or a FIFO\n"
    "takes every page in turn. A file is written beside its name and put in place\n"
    "when it is complete, so a failure leaves what was there.\n"
    "\n"
    "Options (defaults in brackets):\n"
    "  -o, --output OUT  the file to write; .pdf or .png decides the kind\n"
    "  --format KIND     pdf or png, whatever the output's name ends in\n"
    "  --cpi N           one-byte characters an inch; two-byte characters and ruled\n"
    "                    lines are one and a half times as wide [10]\n"
    "  --band-dots N     the 8 dots of a bit-image band are 1/N inch apart; 60 makes\n"
    "                    the bands of a hard copy touch at 16/120 inch a line [60]\n"
    "  --paper SIZE      WIDTHxHEIGHT in inches, or fanfold (8.5x11), letter\n"
    "                    (8.5x11), legal (8.5x14), a4, a3, b4, b5 (JIS) [fanfold]\n"
    "  --margin IN       left margin, inches; the right margin is the same [0.25]\n"
    "  --dpi N           PNG pixels an inch [320]\n"
    "  --title TEXT      the PDF's title [the input's file name]\n"
    "  --help            show this help and exit\n"
    "  --version         show the version and exit\n"
    "\n"
    "A character that would print past the right margin starts the next line;\n"
    "blanks past it are lost, as on the printer; a bit image is clipped there.\n"
    "Problems in the stream (unknown or cut-off escape sequences, bytes that are no\n"
    "character) are reported once each on standard error with their byte offset,\n"
    "and skipped. At most 10000 pages are rendered.\n"
    "\n"
    "Environment: SOURCE_DATE_EPOCH, when set, is the PDF's creation date (seconds\n"
    "since 1970) instead of the time of the run.\n"
    "\n"
    "Exit status: 0 written; 1 input unreadable, output not written, or the stream\n"
    "more than can be rendered (the pages before that are written); 2 bad\n"
    "arguments.\n";

// Ends the program with status 2. Because it never returns, a caller can use it as the last branch
// of a choice, as main does when it settles the output kind, without giving a value afterwards.
[[noreturn]] void usage(const std::string& problem) {
    note("%s", problem.c_str());
    std::fprintf(stderr, "Try '%s --help' for more information.\n", report_program());
    std::exit(2);
}

// Takes the whole text or nothing: an empty string, trailing characters as in "10cpi" and a value
// strtod finds out of range all end in usage(). Whether the value suits its option is not looked
// at here, so "-3" comes back as -3.
double number(const char* option, const char* text) {
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it otherwise, so a stale value would
    // make a good number look bad.
    errno = 0;
    double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || errno != 0)
        usage(std::string(option) + " wants a number, not \"" + text + "\"");
    return value;
}

struct PaperName {
    const char* name;
    double width_in, height_in;
};

// Inches in a millimetre: a4's 210 * mm is about 8.27 inches.
constexpr double mm = 1 / 25.4;
const PaperName paper_names[] = {
    {"fanfold", 8.5, 11},       {"letter", 8.5, 11},        {"legal", 8.5, 14},
    {"a4", 210 * mm, 297 * mm}, {"a3", 297 * mm, 420 * mm}, {"b4", 257 * mm, 364 * mm},
    {"b5", 182 * mm, 257 * mm},
};

// Tries the names first, then splits at the first x: "8.5x11" has it at index 3 and gives 8.5 and
// 11. A missing side, as in "8.5x", reaches number() as an empty string and is refused there.
void paper(const char* text, VprinterOptions& options) {
    for (const PaperName& paper : paper_names)
        if (strcasecmp(text, paper.name) == 0) {
            options.paper_width_in = paper.width_in;
            options.paper_height_in = paper.height_in;
            return;
        }
    std::string size = text;
    std::size_t cross = size.find_first_of("xX");
    if (cross == std::string::npos)
        usage("--paper wants WIDTHxHEIGHT in inches, such as 8.5x11, or a paper's name "
              "(fanfold, letter, legal, a4, a3, b4, b5), not \"" +
              size + "\"");
    options.paper_width_in = number("--paper", size.substr(0, cross).c_str());
    options.paper_height_in = number("--paper", size.substr(cross + 1).c_str());
}

// The path must be longer than the extension, so a bare ".pdf" does not count, and the pointer to
// the tail cannot fall before the start of the string.
bool has_extension(const std::string& path, const char* extension) {
    std::size_t n = std::strlen(extension);
    return path.size() > n && strcasecmp(path.c_str() + path.size() - n, extension) == 0;
}

std::string base_name(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The creation date: SOURCE_DATE_EPOCH when it is set (for output that is
// the same from run to run), else now; ISO 8601 in UTC.
std::string creation_date() {
    std::time_t when = std::time(nullptr);
    // A value that is empty, negative, out of range or followed by other characters is ignored
    // without a message, and the current time stands. Zero is accepted and gives
    // 1970-01-01T00:00:00Z.
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) {
        char* end = nullptr;
        errno = 0;
        long long seconds = std::strtoll(epoch, &end, 10);
        if (end != epoch && *end == '\0' && errno == 0 && seconds >= 0)
            when = static_cast<std::time_t>(seconds);
    }
    std::tm utc{};
    gmtime_r(&when, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// A fatal signal removes the temporaries and then ends the program as the
// signal would have.
void end_by_signal(int signal) {
    output_remove_temporaries();
    // The default action must be back before the raise, or the signal would run this handler
    // again.
    std::signal(signal, SIG_DFL);
    // The signal is blocked while its own handler runs, so this one stays pending and takes effect
    // when the handler returns. The parent process then sees a death by signal, not an ordinary
    // exit.
    std::raise(signal);
}

void remove_temporaries_on_fatal_signals() {
    struct sigaction action = {};
    action.sa_handler = end_by_signal;
    // With the mask full, a SIGTERM that arrives while SIGINT is being handled waits, and cannot
    // start a second removal in the middle of the first.
    sigfillset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

} // namespace

int main(int argc, char** argv) {
    report_set_program("prnview");
    // getopt_long's own messages begin with argv[0].
    argv[0] = const_cast<char*>("prnview");
    VprinterOptions options;
    const char* out_path = nullptr;
    const char* format = nullptr;
    const char* title = nullptr;
    // The values start at 256, above the character codes, so a long option cannot be mistaken for
    // 'o' or for the '?' that getopt_long returns on an error.
    enum { CPI = 256, FORMAT, BAND_DOTS, PAPER, MARGIN, DPI, TITLE, HELP, VERSION };
    static const option long_options[] = {
        {"output", required_argument, nullptr, 'o'},
        {"cpi", required_argument, nullptr, CPI},
        {"format", required_argument, nullptr, FORMAT},
        {"band-dots", required_argument, nullptr, BAND_DOTS},
        {"paper", required_argument, nullptr, PAPER},
        {"margin", required_argument, nullptr, MARGIN},
        {"dpi", required_argument, nullptr, DPI},
        {"title", required_argument, nullptr, TITLE},
        {"help", no_argument, nullptr, HELP},
        {"version", no_argument, nullptr, VERSION},
        {nullptr, 0, nullptr, 0},
    };
    int choice;
    // A repeated option replaces the earlier one. --help and --version act at once, so bad
    // arguments after them are not seen.
    while ((choice = getopt_long(argc, argv, "o:", long_options, nullptr)) != -1) {
        switch (choice) {
        case 'o':
            out_path = optarg;
            break;
        case FORMAT:
            if (std::strcmp(optarg, "pdf") != 0 && std::strcmp(optarg, "png") != 0)
                usage(std::string("--format wants pdf or png, not \"") + optarg + "\"");
            format = optarg;
            break;
        case CPI:
            options.chars_per_inch = number("--cpi", optarg);
            break;
        case BAND_DOTS: {
            double per_inch = number("--band-dots", optarg);
            // Dots an inch become inches between dots, so 60 gives 1/60. Zero or less becomes -1,
            // which avoids dividing by zero and leaves the verdict to vprinter_check_options.
            options.band_dot_spacing_in = per_inch > 0 ? 1 / per_inch : -1;
            break;
        }
        case PAPER:
            paper(optarg, options);
            break;
        case MARGIN:
            options.left_margin_in = number("--margin", optarg);
            break;
        case DPI:
            options.png_dpi = number("--dpi", optarg);
            break;
        case TITLE:
            title = optarg;
            break;
        case HELP:
            // Printed with fputs because the text holds %d and %%, which a printf format would
            // interpret.
            std::fputs(help_text, stdout);
            // A write error, such as a full disk, may show only when the buffer is flushed, so the
            // flush decides the status.
            return std::fflush(stdout) == 0 ? 0 : 1;
        case VERSION:
            std::printf("prnview %s\n", STATION_VERSION);
            return std::fflush(stdout) == 0 ? 0 : 1;
        default: // getopt_long has said what is wrong
            std::fprintf(stderr, "Try '%s --help' for more information.\n", report_program());
            return 2;
        }
    }
    // getopt_long leaves optind at the first argument that is not an option, and exactly one such
    // argument must remain.
    if (optind >= argc)
        usage("no input named");
    if (optind + 1 < argc)
        usage("one input only");
    if (!out_path)
        usage("no output named (-o OUT.pdf or -o OUT-%d.png)");
    std::string in_path = argv[optind];

    VprinterOutput kind;
    // --format goes before the name's ending: "-o page.dat --format png" selects PNG, and without
    // --format the same name is refused.
    if (format)
        kind = std::strcmp(format, "pdf") == 0 ? VPRINTER_PDF : VPRINTER_PNG;
    else if (has_extension(out_path, ".pdf"))
        kind = VPRINTER_PDF;
    else if (has_extension(out_path, ".png"))
        kind = VPRINTER_PNG;
    else
        usage("the output's name must end in .pdf or .png (or give --format)");
    if (const char* problem = vprinter_check_options(options, kind))
        usage(problem);
    bool from_stdin = in_path == "-";
    // A title given on the command line counts even when it is empty. Standard input has no file
    // name to offer, so its default is empty, and the PDF writer then sets no title.
    options.title = title ? title : from_stdin ? "" : base_name(in_path);
    options.creation_date = creation_date();

    // Installed before the printer starts, so the handler is already in place when output files
    // begin to be made.
    remove_temporaries_on_fatal_signals();
    // Opened before the printer starts, so an input that cannot be opened ends the run before any
    // output is begun.
    int in = from_stdin ? STDIN_FILENO : ::open(in_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        note("cannot read %s: %s", in_path.c_str(), std::strerror(errno));
        return 1;
    }
    Vprinter printer(options, kind, out_path);
    if (!printer.start()) {
        note("%s", printer.error().c_str());
        return 1;
    }
    static std::uint8_t buffer[1 << 16];
    for (;;) {
        ssize_t got = ::read(in, buffer, sizeof buffer);
        // An interrupted read has consumed nothing, so it is simply tried again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // abandon() and note() may make calls that change errno, so the reason is saved first.
            int error = errno;
            printer.abandon();
            note("cannot read %s: %s", in_path.c_str(), std::strerror(error));
            return 1;
        }
        // The end of the input and a refused block both go on to finish(), whose result tells
        // whether the output was written.
        if (got == 0 || !printer.feed(buffer, static_cast<std::size_t>(got)))
            break;
    }
    bool written = printer.finish();
    // Noted before the result is looked at, so problems in the stream are reported even when the
    // output failed.
    for (const std::string& problem : printer.problems())
        note("%s", problem.c_str());
    if (!written) {
        note("%s", printer.error().c_str());
        return 1;
    }
    // The output is complete as far as it goes, but a stream that was more than could be rendered
    // still gives status 1.
    return printer.overflowed() ? 1 : 0;
}
