// make_monitor_log: a synthetic flare-monitor log, one record per line with
// CR LF line ends, as the flare monitor writes them.
//
//   make_monitor_log [--records N] [--form FORM] [OUT]   (--help for more)
//
// Without --records: the sample day 07/15/89, 09:30:00 to 12:30:00, a record
// every 4 to 6 seconds, with a flare that rises from 10:25, peaks near 10:40
// and fades by 11:30. With --records N: N records 2 seconds apart from
// 06:00:00, the same flare in them (for benchmarks). OUT defaults to standard
// output.
//
// --form writes the same records as other monitors' printf would:
//   plain      the form below (the default)
//   decimals   the last field with six decimals, as %f writes it (1.014712)
//   percent    the last field in percent with six decimals (101.471234)
//   exponents  fields 8 and 9 as %.0e (1e+02), the last field as %e
//   signs      signs and padding: %+5d, %5d, %+4d, %-+6d, %+5.1f, %+9.4f
//   tabs       one tab between fields, a tab before the line end
//
// The fields, and the FLAREPLOT_FIELDS sources that fit them:
//   1  disc centre x, pixels (about 240)           centre_x=f1
//   2  time of day hh:mm:ss
//   3  flare position x, pixels (about 312)
//   4  flare position y, pixels (about 208)
//   5  disc radius, pixels (about 220)             radius=f5
//   6  disc centre y, pixels (about 280)           centre_y=f6
//   7  apparent flare area (0 to about 210)
//   8  central intensity (about 100)               central_intensity=f8
//   9  local intensity (about 75, up to 110)       local_intensity=f9
//  10  total flare brightness over local intensity (1.0 quiet, up to
//      about 170 at the flare's peak)
//
// The numbers come from a small generator of its own, so the output is the
// same on every machine.
#include "platform/util/command_line.h"
#include "platform/util/numbers.h"
#include "platform/util/report.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Noise {
    std::uint64_t state = 0x0715198907151989ull;
    // Uniform in [0, 1).
    double next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    }
    // Uniform in [-1, 1).
    double jitter() { return 2.0 * next() - 1.0; }
};

// The flare's strength, 0 to 1, at a time of day in seconds: a quick rise
// from 10:25, the peak near 10:40, an exponential fade.
double flare(double t) {
    const double rise_start = 10 * 3600 + 25 * 60;
    const double peak = 10 * 3600 + 40 * 60;
    if (t < rise_start)
        return 0.0;
    if (t < peak) {
        double x = (t - rise_start) / (peak - rise_start);
        return x * x * (3.0 - 2.0 * x);
    }
    return std::exp(-(t - peak) / 900.0);
}

// A value in five characters at most, as the monitor writes fields 8 and 9.
std::string five_characters(double v) {
    char text[32];
    std::snprintf(text, sizeof text, v < 99.995 ? "%.2f" : "%.1f", v);
    return text;
}

// The same with a sign.
std::string five_signed(double v) {
    char text[32];
    std::snprintf(text, sizeof text, v < 99.95 ? "%+.1f" : "%+.0f", v);
    return text;
}

std::string format_text(const char* format, double v) {
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

enum class Form { plain, decimals, percent, exponents, signs, tabs };

std::string record(long t, Noise& noise, Form form) {
    double f = flare(static_cast<double>(t));
    double hours = (t - 9.0 * 3600.0) / 3600.0;
    // The image drifts slowly as the guiding wanders, the seeing swells the
    // disc a little.
    int centre_x =
        static_cast<int>(std::lround(240.0 + 12.0 * std::sin(hours * 1.3) + noise.jitter()));
    int centre_y =
        static_cast<int>(std::lround(280.0 + 15.0 * std::cos(hours * 0.9) + noise.jitter()));
    int radius =
        static_cast<int>(std::lround(220.0 + 6.0 * std::sin(hours * 2.1) + noise.jitter()));
    // The flare sits at a fixed place on the disc: west of the centre and
    // north of it, by fractions of the centre's coordinates.
    int pos_x = static_cast<int>(std::lround(centre_x * 1.3 + 2.0 * noise.jitter()));
    int pos_y = static_cast<int>(std::lround(centre_y * 0.75 + 2.0 * noise.jitter()));
    int area = static_cast<int>(std::lround(205.0 * f + 3.0 * f * noise.jitter()));
    if (area < 0)
        area = 0;
    double central = 100.0 + 1.5 * std::sin(hours * 0.7) + 0.4 * noise.jitter() - 6.0 * f;
    double local = 75.0 + 2.0 * std::sin(hours * 1.1) + 0.6 * noise.jitter() + 35.0 * f;
    // The brightest pixel over the local intensity, and the flare's
    // brightness above the local intensity summed over its area: about 1.0
    // on the quiet disc, up to about 170 at the peak.
    double brightest = 1.0 + 0.05 * (noise.next()) + 1.75 * f;
    double total = brightest + 0.45 * area * (brightest - 1.0);

    char time_text[64];
    std::snprintf(time_text, sizeof time_text, "%02ld:%02ld:%02ld", t / 3600, t / 60 % 60, t % 60);
    std::string central_text = five_characters(central), local_text = five_characters(local);
    std::string total_text = format_text("%.4f", total);
    const char* layout = "%d %s %3d %3d %3d %3d %d %s %s %s\r\n";
    switch (form) {
    case Form::plain:
        break;
    case Form::decimals:
        total_text = format_text("%f", total);
        break;
    case Form::percent:
        total_text = format_text("%f", 100.0 * total);
        break;
    case Form::exponents:
        central_text = format_text("%.0e", central);
        local_text = format_text("%.0e", local);
        total_text = format_text("%e", total);
        break;
    case Form::signs:
        layout = "%+5d %s %5d %5d %5d %+4d %-+6d %s %s %s\r\n";
        central_text = five_signed(central);
        local_text = five_signed(local);
        total_text = format_text("%+9.4f", total);
        break;
    case Form::tabs:
        layout = "%d\t%s\t%d\t%d\t%d\t%d\t%d\t%s\t%s\t%s\t\r\n";
        break;
    }
    char line[200];
    std::snprintf(line, sizeof line, layout, centre_x, time_text, pos_x, pos_y, radius, centre_y,
                  area, central_text.c_str(), local_text.c_str(), total_text.c_str());
    return line;
}

const char help_text[] =
    "Usage: %1$s [OPTION]... [OUT]\n"
    "\n"
    "Writes a synthetic flare-monitor log to OUT (default, or -: standard output),\n"
    "replacing it: ten fields a record, CR LF line ends. Without --records it is\n"
    "the sample day 07/15/89 from 09:30:00 to 12:30:00 (samples/a/MF890715.LST),\n"
    "a record every 4 to 6 seconds with a flare that peaks near 10:40.\n"
    "\n"
    "  --records N  N records 2 seconds apart from 06:00:00 instead (1 to 40000)\n"
    "  --form FORM  the numbers of --records written as another printf would:\n"
    "               plain (as the monitor does), decimals (six of them), percent\n"
    "               (the last field in percent, six decimals), exponents, signs\n"
    "               (signs and padding), tabs (tab-separated)\n"
    "  --help       this text\n"
    "  --version    the version\n"
    "\n"
    "Fields 1, 5 and 6 hold the disc's centre x, radius and centre y, so a\n"
    "flareplot reads them with FLAREPLOT_FIELDS=\"central_intensity=f8\n"
    "local_intensity=f9 radius=f5 centre_x=f1 centre_y=f6\".\n"
    "\n"
    "Exit status: 0 written, 1 the output could not be written, 2 bad usage.\n";

void print_help(const CommandLine& line) {
    std::printf(help_text, line.program);
}

std::string take_form(const char* value, Form& form) {
    const char* names[] = {"plain", "decimals", "percent", "exponents", "signs", "tabs"};
    for (int k = 0; k < 6; ++k)
        if (std::strcmp(value, names[k]) == 0) {
            form = static_cast<Form>(k);
            return "";
        }
    return std::string("--form takes plain, decimals, percent, exponents, signs or tabs, not '") +
           value + "'";
}

std::string take_records(const char* value, long& records) {
    if (whole_number(value, 1, 40000, &records))
        return "";
    return std::string("--records takes a whole number from 1 to 40000, not '") + value + "'";
}

} // namespace

int main(int argc, char** argv) {
    long records = -1;
    Form form = Form::plain;
    CommandLine line{command_name(argc, argv, "make_monitor_log"), {}, print_help};
    line.options = {
        {"records", "N", nullptr, [&records](const char* v) { return take_records(v, records); }},
        {"form", "FORM", nullptr, [&form](const char* v) { return take_form(v, form); }},
    };
    int first = command_line_parse(line, argc, argv);
    command_line_operands(line, argc, argv, first, 0, 1, "");
    const char* program = line.program;
    const char* out_path =
        first < argc && std::strcmp(argv[first], "-") != 0 ? argv[first] : nullptr;

    std::FILE* out = out_path ? std::fopen(out_path, "wb") : stdout;
    if (!out) {
        std::fprintf(stderr, "%s: %s: %s\n", program, out_path, std::strerror(errno));
        return 1;
    }
    Noise noise;
    if (records < 0) {
        long t = 9 * 3600 + 30 * 60;
        while (t <= 12 * 3600 + 30 * 60) {
            std::fputs(record(t, noise, form).c_str(), out);
            t += 4 + static_cast<long>(noise.next() * 3.0);
        }
    } else {
        long t = 6 * 3600;
        for (long i = 1; i <= records; ++i, t += 2)
            std::fputs(record(t, noise, form).c_str(), out);
    }
    if (!out_path) {
        report_set_program(program);
        return stdout_report() ? 0 : 1;
    }
    if (std::ferror(out) || std::fclose(out) != 0) {
        std::fprintf(stderr, "%s: %s: write failed\n", program, out_path);
        return 1;
    }
    return 0;
}
