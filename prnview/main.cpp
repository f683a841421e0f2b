// prnview: renders a captured printer stream (obslog's observation sheet,
// flareplot's hard copy) as the station's dot-matrix printer printed it.
#include "platform/printer/cups_queue.h"
#include "platform/util/command_line.h"
#include "platform/util/numbers.h"
#include "platform/util/output_file.h"
#include "platform/util/report.h"
#include "platform/util/signals.h"
#include "prnview/vprinter.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Turns the command line into one rendering run. The words are parsed and checked into an
// Arguments, which settles the kind of output. The input is then read in pieces into a Vprinter
// that writes the pages, and with --print the finished PDF goes to a print queue as one job.
// Handlers for fatal signals are set after the arguments are accepted and before an output is
// begun. The exit status is the one the help text promises, so a stream that runs past the limits
// still gives 1 although its pages were written.
const char help_about[] =
    "Usage: prnview [OPTION]... IN -o OUT.pdf\n"
    "  or:  prnview [OPTION]... IN -o OUT-%d.png\n"
    "  or:  prnview [OPTION]... IN --print[=QUEUE]\n"
    "Render a captured printer stream as the station's dot-matrix printer printed\n"
    "it: one-byte and Shift-JIS characters, ruled lines, line feeds, form feeds and\n"
    "8-dot bit images, on fanfold pages.\n"
    "\n"
    "  prnview IN -o OUT.pdf       all pages in one PDF, its characters searchable\n"
    "  prnview IN -o OUT-%d.png    one PNG a page, %d the page number from 1\n"
    "  prnview IN --print          the PDF printed on the default queue of the print\n"
    "                              server (--print=QUEUE: on that queue)\n"
    "IN may be - for standard input, OUT - for standard output (a PDF, or with\n"
    "--format png every page's PNG in turn). Each page is written as soon as its\n"
    "form feed is read. Without %d a PNG name takes the only page, or \"-N\" before .png when\n"
    "there are several; %% is a percent sign. A PNG name that is a device or a FIFO\n"
    "takes every page in turn. A file is written beside its name and put in place\n"
    "when it is complete, so a failure leaves what was there.\n"
    "\n"
    "Options (defaults in brackets):\n";

// The limit of 10000 pages is layout_max_pages written out again, so the two have to be changed
// together.
const char help_after_options[] =
    "\n"
    "A character that would print past the right margin starts the next line,\n"
    "unless it and the rest of its line fit in the right margin; blanks past it\n"
    "are lost, as on the printer; a bit image is clipped there. A run of bit-image\n"
    "bands (a hard copy) that would not fit on the rest of its page starts the\n"
    "next one. Problems in the stream (unknown or cut-off escape sequences, bytes\n"
    "that are no character) are reported once each on standard error with their\n"
    "byte offset, and skipped. At most 10000 pages are rendered, and a stream\n"
    "that prints nothing for 16 MiB is not read further.\n"
    "\n"
    "Environment: SOURCE_DATE_EPOCH, when set, is the PDF's creation date (seconds\n"
    "since 1970) instead of the time of the run.\n"
    "\n"
    "Exit status: 0 written; 1 input unreadable, output not written, the stream\n"
    "more than can be rendered (the pages before that are written), or the job\n"
    "refused by the print server (the PDF is kept, its name said); 2 bad arguments,\n"
    "or no print server or no such queue for --print.\n";

// What the command line asks for.
struct Arguments {
    VprinterOptions options;
    // Null until -o is given. Past read_arguments it can be null only together with print, and
    // print_file then makes up a name.
    const char* out_path = nullptr;
    // Null leaves the choice to the output's name; a value here overrides that name.
    const char* format = nullptr;
    const char* title = nullptr;
    std::string in_path;
    bool print = false;
    std::string queue; // --print=QUEUE; empty: the default queue
};

// A number for the option, or the line that refuses it.
std::string number(const char* option, const char* text, double& value) {
    // An empty string means accepted, here and in the other option functions; any other string is
    // the message to show.
    if (real_number(text, &value))
        return "";
    return std::string(option) + " wants a number, not \"" + text + "\"";
}

struct PaperName {
    const char* name;
    double width_in, height_in;
};

// Inches in a millimetre, so that metric sizes can be written as they are known: 210 * mm is about
// 8.27 inches.
constexpr double mm = 1 / 25.4;
const PaperName paper_names[] = {
    {"fanfold", 8.5, 11},       {"letter", 8.5, 11},        {"legal", 8.5, 14},
    {"a4", 210 * mm, 297 * mm}, {"a3", 297 * mm, 420 * mm}, {"b4", 257 * mm, 364 * mm},
    {"b5", 182 * mm, 257 * mm},
};

// Names are compared before a size is looked for, without regard to case. For "8.5x11" no name
// matches, the x is found at index 3, and "8.5" and "11" are read as width and height.
std::string paper(const char* text, VprinterOptions& options) {
    for (const PaperName& paper : paper_names)
        if (strcasecmp(text, paper.name) == 0) {
            options.paper_width_in = paper.width_in;
            options.paper_height_in = paper.height_in;
            return "";
        }
    std::string size = text;
    // Only the first x splits the text, so "8x11x2" hands "11x2" on as the height.
    std::size_t cross = size.find_first_of("xX");
    if (cross == std::string::npos)
        return "--paper wants WIDTHxHEIGHT in inches, such as 8.5x11, or a paper's name "
               "(fanfold, letter, legal, a4, a3, b4, b5), not \"" +
               size + "\"";
    // The height is read only when the width was accepted, so one bad size gives one message.
    std::string refused = number("--paper", size.substr(0, cross).c_str(), options.paper_width_in);
    if (refused.empty())
        refused = number("--paper", size.substr(cross + 1).c_str(), options.paper_height_in);
    return refused;
}

std::string band_dots(const char* text, VprinterOptions& options) {
    double per_inch = 0;
    std::string refused = number("--band-dots", text, per_inch);
    // The option counts dots an inch while the options hold the distance between them: 60 becomes
    // 1/60 inch, and 8 such dots make a band of 16/120 inch. A count that is not above zero would
    // have no usable inverse and is stored as -1; the returned message speaks only of text that is
    // no number.
    options.band_dot_spacing_in = per_inch > 0 ? 1 / per_inch : -1;
    return refused;
}

std::string format(const char* text, Arguments& a) {
    if (std::strcmp(text, "pdf") != 0 && std::strcmp(text, "png") != 0)
        return std::string("--format wants pdf or png, not \"") + text + "\"";
    // The pointer is kept, not a copy, so the text has to outlive the Arguments.
    a.format = text;
    return "";
}

// The option handlers hold references to the caller's Arguments and write into it while the words
// are parsed, so it must outlive the CommandLine returned here. Handlers that cannot fail use the
// comma operator: the assignment is made first, then an empty string is returned to say the value
// was accepted.
CommandLine prnview_command_line(Arguments& a) {
    VprinterOptions& o = a.options;
    CommandLine line{"prnview", {}, {}};
    line.options = {
        {"output", "OUT", "the file to write; .pdf or .png decides the kind",
         [&a](const char* v) { return a.out_path = v, std::string(); }, 'o'},
        {"format", "KIND", "pdf or png, whatever the output's name ends in",
         [&a](const char* v) { return format(v, a); }},
        {"cpi", "N",
         "one-byte characters an inch; two-byte characters and ruled lines are one and a half "
         "times as wide [10]",
         [&o](const char* v) { return number("--cpi", v, o.chars_per_inch); }},
        {"band-dots", "N",
         "the 8 dots of a bit-image band are 1/N inch apart; 60 makes the bands of a hard copy "
         "touch at 16/120 inch a line [60]",
         [&o](const char* v) { return band_dots(v, o); }},
        {"paper", "SIZE",
         "WIDTHxHEIGHT in inches, or fanfold (8.5x11), letter (8.5x11), legal (8.5x14), a4, a3, "
         "b4, b5 (JIS) [fanfold]",
         [&o](const char* v) { return paper(v, o); }},
        {"margin", "IN", "left margin, inches; the right margin is the same [0.25]",
         [&o](const char* v) { return number("--margin", v, o.left_margin_in); }},
        {"dpi", "N", "PNG pixels an inch [320]",
         [&o](const char* v) { return number("--dpi", v, o.png_dpi); }},
        {"title", "TEXT", "the PDF's title [the input's file name]",
         [&a](const char* v) { return a.title = v, std::string(); }},
        {"print", nullptr,
         "print the PDF on the print server's default queue, or with --print=QUEUE on that "
         "queue, as the job \"prnview IN\"",
         [&a](const char*) { return a.print = true, std::string(); }},
    };
    line.help_help = "show this help and exit";
    line.version_help = "show the version and exit";
    line.help = [](const CommandLine& line) {
        // Written with fputs rather than as a printf format, so the %d and %% in the text appear
        // as they stand.
        std::fputs(help_about, stdout);
        std::vector<HelpRow> rows = command_line_help_rows(line);
        // The table declares --print without a value, because take_print_queue deals with the form
        // that has one. Its row is relabelled here so that the help shows both.
        for (HelpRow& row : rows)
            if (row.left == "--print")
                row.left = "--print[=QUEUE]";
        help_rows(stdout, rows);
        std::fputs(help_after_options, stdout);
    };
    return line;
}

bool has_extension(const std::string& path, const char* extension) {
    std::size_t n = std::strlen(extension);
    // The path must be longer than the extension, so a bare ".pdf" does not count as having one.
    // Case is ignored: "OUT.PDF" matches.
    return path.size() > n && strcasecmp(path.c_str() + path.size() - n, extension) == 0;
}

std::string base_name(const std::string& path) {
    std::size_t slash = path.rfind('/');
    // "in/obs.prn" gives "obs.prn", and a path that ends in a slash gives an empty name.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The creation date: SOURCE_DATE_EPOCH when it is set (for output that is
// the same from run to run), else now; ISO 8601 in UTC.
std::string creation_date() {
    std::time_t when = std::time(nullptr);
    long seconds = 0;
    // A value that whole_number refuses is passed over without a message, and the time of the run
    // stands.
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"))
        if (whole_number(epoch, 0, LONG_MAX, &seconds))
            when = static_cast<std::time_t>(seconds);
    std::tm utc{};
    gmtime_r(&when, &utc);
    // A date with a four-digit year takes 20 characters and the terminating null.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// The kind of output: --format, else the output's name (a PDF on standard
// output, or for the print server).
VprinterOutput output_kind(const Arguments& a) {
    if (a.format)
        return std::strcmp(a.format, "pdf") == 0 ? VPRINTER_PDF : VPRINTER_PNG;
    // This comes before the check for .png so that --print without -o, where there is no name to
    // look at, and "-", which has no ending, both give a PDF.
    if (!a.out_path || std::strcmp(a.out_path, "-") == 0 || has_extension(a.out_path, ".pdf"))
        return VPRINTER_PDF;
    if (!has_extension(a.out_path, ".png"))
        command_line_refuse("prnview",
                            "the output's name must end in .pdf or .png (or give --format)");
    return VPRINTER_PNG;
}

// "--print=QUEUE" (the parser takes options with a value or without, not
// both): taken out of the words before "--", its queue kept.
std::vector<char*> take_print_queue(int argc, char** argv, Arguments& a) {
    // A copy of the pointers, so words can be removed while the caller's argv stays as it was. The
    // strings themselves are still those of argv.
    std::vector<char*> words(argv, argv + argc);
    const char prefix[] = "--print=";
    for (std::size_t k = 1; k < words.size(); ++k) {
        // Words after "--" are operands, so an input may be called "--print=x" there.
        if (std::strcmp(words[k], "--") == 0)
            break;
        if (std::strncmp(words[k], prefix, sizeof prefix - 1) == 0) {
            a.print = true;
            // When the option is repeated, the last queue wins.
            a.queue = words[k] + sizeof prefix - 1;
            // An empty queue stands for the default one further on, so an empty name is refused
            // here rather than quietly printed there.
            if (a.queue.empty())
                command_line_refuse("prnview", "--print= wants the name of a queue");
            // Stepping back makes the loop look at the word that moved into the gap: with
            // "--print=lab" at 1 and IN at 2, k drops to 0, the loop raises it to 1, and IN is
            // looked at next. As k is at least 1 here, it cannot wrap below zero.
            words.erase(words.begin() + static_cast<std::ptrdiff_t>(k--));
        }
    }
    // Restores the null pointer that ends an argv; the caller leaves it out of its count.
    words.push_back(nullptr);
    return words;
}

// The command line, every check made; anything wrong ends the program.
VprinterOutput read_arguments(int argc, char** argv, Arguments& a) {
    CommandLine line = prnview_command_line(a);
    // Has to run before the parser, which knows --print only without a value. The vector lives to
    // the end of this function, while the pointers kept in a are to strings of the original argv
    // and stay valid after it.
    std::vector<char*> words = take_print_queue(argc, argv, a);
    argc = static_cast<int>(words.size()) - 1;
    argv = words.data();
    int first = command_line_parse(line, argc, argv);
    if (first >= argc)
        command_line_refuse(line.program, "no input named");
    if (first + 1 < argc)
        command_line_refuse(line.program, "one input only");
    if (!a.out_path && !a.print)
        command_line_refuse(line.program, "no output named (-o OUT.pdf, -o OUT-%d.png or --print)");
    a.in_path = argv[first];
    VprinterOutput kind = output_kind(a);
    // Reached with --format png, or with an output name ending in .png.
    if (a.print && kind != VPRINTER_PDF)
        command_line_refuse(line.program, "--print prints a PDF: its output must be one");
    // The print server is handed the PDF by its path, so there must be a file.
    if (a.print && a.out_path && std::strcmp(a.out_path, "-") == 0)
        command_line_refuse(line.program,
                            "--print keeps its PDF in a file, not on standard output");
    if (const char* problem = vprinter_check_options(a.options, kind))
        command_line_refuse(line.program, problem);
    bool from_stdin = a.in_path == "-";
    // An explicit title wins, even an empty one. Standard input has no file name to offer, so its
    // title is left empty.
    a.options.title = a.title ? a.title : from_stdin ? "" : base_name(a.in_path);
    a.options.creation_date = creation_date();
    return kind;
}

// A fatal signal removes the temporaries and then ends the program as the
// signal would have. It acts in the signal itself, so that a wait for input
// or for a FIFO that takes a page ends at once.
void end_by_signal(int signal) {
    output_remove_temporaries();
    termination_die(signal);
}

void remove_temporaries_on_fatal_signals() {
    struct sigaction action = {};
    action.sa_handler = end_by_signal;
    // The other signals are blocked while the handler runs, so a second one, such as SIGTERM after
    // SIGINT, cannot break into the removal.
    sigfillset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

// The stream from in fed to the printer until it ends (or the printer has
// taken all it can); false when it cannot be read.
bool feed_stream(int in, const std::string& in_path, Vprinter& printer) {
    std::vector<std::uint8_t> buffer(1 << 16);
    for (;;) {
        ssize_t got = ::read(in, buffer.data(), buffer.size());
        // A read interrupted by a signal before it got any data is no failure and is tried again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // Kept at once, since abandon may make system calls that change errno before the
            // message is written.
            int error = errno;
            printer.abandon();
            note("cannot read %s: %s", in_path.c_str(), std::strerror(error));
            return false;
        }
        // A printer that takes no more also returns true: the input was readable, and render
        // learns from finish and overflowed how the output fared.
        if (got == 0 || !printer.feed(buffer.data(), static_cast<std::size_t>(got)))
            return true;
    }
}

// The stream rendered to out_path: its exit status; written says whether the
// output was made (whole, or up to what could be rendered).
int render(const Arguments& a, VprinterOutput kind, const std::string& out_path, bool& written) {
    // Set first, so that each early return below reports that no output was made.
    written = false;
    bool from_stdin = a.in_path == "-";
    // Only the exact name "-" means standard input; a file of that name can be given as "./-". The
    // input is opened before the printer starts, so an unreadable one begins no output.
    int in = from_stdin ? STDIN_FILENO : ::open(a.in_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        note("cannot read %s: %s", a.in_path.c_str(), std::strerror(errno));
        return 1;
    }
    Vprinter printer(a.options, kind, out_path);
    if (!printer.start()) {
        note("%s", printer.error().c_str());
        return 1;
    }
    // feed_stream has already abandoned the output and given the reason.
    if (!feed_stream(in, a.in_path, printer))
        return 1;
    written = printer.finish();
    // Asked for after finish, so that what the end of the stream brings to light is included, and
    // listed even when the output failed.
    for (const std::string& problem : printer.problems())
        note("%s", problem.c_str());
    if (!written) {
        note("%s", printer.error().c_str());
        return 1;
    }
    // An overflowing stream gives 1 with written true: the pages before the limit exist, and print
    // still submits them.
    return printer.overflowed() ? 1 : 0;
}

// --print: the queue, found before anything is rendered; null (with the
// reason said) when there is none.
bool find_print_queue(const Arguments& a, CupsQueue& queue) {
    // The queue is filled in whatever the outcome; the return value says whether it can be used.
    queue = cups_find_queue(a.queue);
    if (queue.check == CupsQueueCheck::ready)
        return true;
    std::string names;
    // Joined with commas, as in "lab, office", to complete the message about a queue that cannot
    // be used.
    for (const std::string& name : queue.queues)
        names += (names.empty() ? "" : ", ") + name;
    if (queue.check == CupsQueueCheck::no_server)
        note("%s", queue.error.c_str());
    else if (names.empty())
        note("%s, and none at all", queue.error.c_str());
    else
        note("%s; its queues: %s", queue.error.c_str(), names.c_str());
    return false;
}

// Where the PDF to print is written: the output named, else a new file in
// the temporary folder, removed once the job is taken.
bool print_file(const Arguments& a, std::string& path, bool& temporary) {
    if (a.out_path) {
        path = a.out_path;
        // The named output belongs to the user, so print must not remove it afterwards.
        temporary = false;
        return true;
    }
    const char* folder = std::getenv("TMPDIR");
    path = std::string(folder && *folder ? folder : "/tmp") + "/prnview-XXXXXX.pdf";
    // mkstemps replaces the six X in path itself and creates the file, which reserves the name.
    // The 4 is the length of ".pdf", the part after the X that stays. Only the name is needed from
    // here on, so the descriptor is closed and render is given the path.
    int fd = ::mkstemps(path.data(), 4);
    if (fd < 0) {
        note("cannot make a file for the PDF in %s: %s", folder && *folder ? folder : "/tmp",
             std::strerror(errno));
        return false;
    }
    ::close(fd);
    temporary = true;
    return true;
}

// Renders the PDF and submits it as one job.
int print(const Arguments& a) {
    CupsQueue queue;
    // Done before rendering, so that a wrong queue costs no work and reads no input.
    if (!find_print_queue(a, queue))
        return 2;
    std::string path;
    bool temporary = false;
    if (!print_file(a, path, temporary))
        return 1;
    bool written = false;
    int status = render(a, VPRINTER_PDF, path, written);
    // Without an output there is nothing to submit, and the temporary file made to reserve the
    // name is removed.
    if (!written) {
        if (temporary)
            ::unlink(path.c_str());
        return status;
    }
    std::string title = "prnview " + (a.in_path == "-" ? std::string("-") : base_name(a.in_path));
    // Uses the name that was found rather than a.queue, which is empty when the default queue is
    // meant.
    CupsSubmission job = cups_submit_file(queue.name, path, title);
    // A job number of 0 means the job was not taken. The file then stays, even a temporary one, so
    // the rendered pages are not lost.
    if (job.job_id == 0) {
        note("%s; the pages are kept in %s", job.error.c_str(), path.c_str());
        return 1;
    }
    note("job %d on %s", job.job_id, queue.name.c_str());
    if (temporary)
        ::unlink(path.c_str());
    // The status of the rendering, not of the submission: a stream cut at the limits is printed as
    // far as it went and still ends with 1.
    return status;
}

} // namespace

int main(int argc, char** argv) {
    // Set before the arguments are read, ahead of every message this program reports.
    report_set_program("prnview");
    Arguments arguments;
    VprinterOutput kind = read_arguments(argc, argv, arguments);
    remove_temporaries_on_fatal_signals();
    // The kind need not be passed on, as read_arguments refuses --print with anything but a PDF.
    if (arguments.print)
        return print(arguments);
    bool written = false;
    // The output name cannot be null here, because read_arguments refuses a command line with
    // neither -o nor --print.
    return render(arguments, kind, arguments.out_path, written);
}
