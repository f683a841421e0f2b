// prnview: renders a captured printer stream (obslog's observation sheet,
// flareplot's hard copy) as the station's dot-matrix printer printed it.
#include "platform/util/report.h"
#include "prnview/vprinter.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t max_input = 64u << 20;

const char* const usage_line =
    "usage: prnview [--format pdf|png] [--cpi N] [--band-dots N] [--paper WxH] [--margin IN] "
    "[--dpi N] IN -o OUT.pdf|OUT-%d.png\n";

const char* const help_text =
    "prnview renders a captured printer stream as the station's dot-matrix printer\n"
    "printed it: one-byte and Shift-JIS characters, ruled lines, line feeds, form\n"
    "feeds and 8-dot bit images, on fanfold pages.\n"
    "\n"
    "  prnview IN -o OUT.pdf       all pages in one PDF\n"
    "  prnview IN -o OUT-%d.png    one PNG a page, %d the page number from 1\n"
    "IN may be - for standard input. Without %d a PNG name takes the only page, or\n"
    "\"-N\" before .png when there are several.\n"
    "\n"
    "Options (defaults in brackets):\n"
    "  -o, --output OUT  the file to write; .pdf or .png decides the kind\n"
    "  --format KIND     pdf or png, whatever the output's name ends in\n"
    "  --cpi N           one-byte characters an inch; two-byte characters and ruled\n"
    "                    lines are one and a half times as wide [10]\n"
    "  --band-dots N     the 8 dots of a bit-image band are 1/N inch apart; 60 makes\n"
    "                    the bands of a hard copy touch at 16/120 inch a line [60]\n"
    "  --paper WxH       paper width and height, inches [8.5x11]\n"
    "  --margin IN       left margin, inches; the right margin is the same [0.25]\n"
    "  --dpi N           PNG pixels an inch [320]\n"
    "  --help, --version\n"
    "\n"
    "Lines longer than the paper wrap onto the next line; a bit image is clipped at\n"
    "the right margin. Problems in the stream (unknown or cut-off escape sequences,\n"
    "bytes that are no character) are reported once each on standard error with\n"
    "their byte offset, and skipped.\n"
    "\n"
    "Exit status: 0 written, 1 input unreadable or output not written, 2 bad\n"
    "arguments.\n";

[[noreturn]] void usage(const char* problem) {
    if (problem)
        note("%s", problem);
    std::fputs(usage_line, stderr);
    std::exit(2);
}

double number(const char* option, const char* text) {
    char* end = nullptr;
    errno = 0;
    double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || errno != 0) {
        std::string problem = std::string(option) + " wants a number, not \"" + text + "\"";
        usage(problem.c_str());
    }
    return value;
}

bool has_extension(const std::string& path, const char* extension) {
    std::size_t n = std::strlen(extension);
    if (path.size() <= n)
        return false;
    return strcasecmp(path.c_str() + path.size() - n, extension) == 0;
}

// The whole input; false with errno set when it cannot be read.
bool read_input(const char* name, std::vector<std::uint8_t>& bytes, bool& too_large) {
    bool from_stdin = std::strcmp(name, "-") == 0;
    std::FILE* file = from_stdin ? stdin : std::fopen(name, "rb");
    if (!file)
        return false;
    too_large = false;
    std::uint8_t buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        if (bytes.size() + got > max_input) {
            too_large = true;
            break;
        }
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    bool failed = std::ferror(file);
    int error = errno;
    if (!from_stdin)
        std::fclose(file);
    errno = error;
    return !failed;
}

} // namespace

int main(int argc, char** argv) {
    report_set_program("prnview");
    VprinterOptions options;
    const char* out_path = nullptr;

    const char* format = nullptr;
    enum { CPI = 256, FORMAT, BAND_DOTS, PAPER, MARGIN, DPI, HELP, VERSION };
    static const option long_options[] = {
        {"output", required_argument, nullptr, 'o'},
        {"cpi", required_argument, nullptr, CPI},
        {"format", required_argument, nullptr, FORMAT},
        {"band-dots", required_argument, nullptr, BAND_DOTS},
        {"paper", required_argument, nullptr, PAPER},
        {"margin", required_argument, nullptr, MARGIN},
        {"dpi", required_argument, nullptr, DPI},
        {"help", no_argument, nullptr, HELP},
        {"version", no_argument, nullptr, VERSION},
        {nullptr, 0, nullptr, 0},
    };
    opterr = 0;
    int choice;
    while ((choice = getopt_long(argc, argv, ":o:", long_options, nullptr)) != -1) {
        switch (choice) {
        case 'o':
            out_path = optarg;
            break;
        case FORMAT:
            if (std::strcmp(optarg, "pdf") != 0 && std::strcmp(optarg, "png") != 0) {
                std::string problem =
                    std::string("--format wants pdf or png, not \"") + optarg + "\"";
                usage(problem.c_str());
            }
            format = optarg;
            break;
        case CPI:
            options.chars_per_inch = number("--cpi", optarg);
            break;
        case BAND_DOTS: {
            double per_inch = number("--band-dots", optarg);
            options.band_dot_spacing_in = per_inch > 0 ? 1 / per_inch : -1;
            break;
        }
        case PAPER: {
            std::string text = optarg;
            std::size_t cross = text.find_first_of("xX");
            if (cross == std::string::npos)
                usage("--paper wants WIDTHxHEIGHT in inches, such as 8.5x11");
            options.paper_width_in = number("--paper", text.substr(0, cross).c_str());
            options.paper_height_in = number("--paper", text.substr(cross + 1).c_str());
            break;
        }
        case MARGIN:
            options.left_margin_in = number("--margin", optarg);
            break;
        case DPI:
            options.png_dpi = number("--dpi", optarg);
            break;
        case HELP:
            std::fputs(help_text, stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        case VERSION:
            std::printf("prnview %s\n", STATION_VERSION);
            return std::fflush(stdout) == 0 ? 0 : 1;
        case ':': {
            std::string problem = std::string(argv[optind - 1]) + " wants a value";
            usage(problem.c_str());
        }
        default: {
            std::string problem = std::string("unknown option ") + argv[optind - 1];
            usage(problem.c_str());
        }
        }
    }
    if (optind >= argc)
        usage("no input named");
    if (optind + 1 < argc)
        usage("one input only");
    if (!out_path)
        usage("no output named (-o OUT.pdf or -o OUT-%d.png)");
    const char* in_path = argv[optind];

    VprinterOutput kind;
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

    std::vector<std::uint8_t> stream;
    bool too_large = false;
    if (!read_input(in_path, stream, too_large)) {
        note("cannot read %s: %s", in_path, std::strerror(errno));
        return 1;
    }
    if (too_large) {
        note("%s is larger than %zu MiB: not rendered", in_path, max_input >> 20);
        return 1;
    }

    char message[512];
    if (!vprinter_render_with(options, stream.data(), stream.size(), kind, out_path, message,
                              sizeof message)) {
        note("%s", message);
        return 1;
    }
    return 0;
}
