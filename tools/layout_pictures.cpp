// layout_pictures DIR (--help for more): a PNG of every graph layout with a few made-up curves,
// for a person to look at.
//
//   single-C.png ... single-5.png   kinds 1 to 5, one per layout code, the
//                                   running-mean caption on 'C'
//   kind6.png, kind7.png            the panel layouts
//
// The curves run longer than the time axis, so the folded laps show in their
// own colours; a few samples come before the start of the window (grey).
#include "flareplot/plot/curve_plotting.h"
#include "flareplot/plot/graph_layouts.h"
#include "flareplot/plot/plot_primitives.h"
#include "platform/graphics/screenshot.h"
#include "platform/util/command_line.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr double pi = 3.14159265358979;
constexpr std::int16_t axis_minutes = 100;
// An axis and a third: the last third folds back in yellow.
constexpr double seconds_shown = axis_minutes * 60 * 4 / 3.0;

// A smooth bump over the window: 0 at the start, 1 at its peak, with a wobble.
double flare(double t, double peak_at) {
    double u = t / peak_at;
    return u * std::exp(1 - u) * (1 + 0.05 * std::sin(t / 40));
}

// Where the pictures go, and the name that speaks of them.
struct Pictures {
    std::string dir;
    const char* program;
    PlotFrame* frame;
};

bool save(const Pictures& to, const std::string& name) {
    std::string path = to.dir + "/" + name;
    char message[256];
    if (!screenshot_write_png(path.c_str(), message, sizeof message)) {
        std::fprintf(stderr, "%s: %s\n", to.program, message);
        return false;
    }
    std::fprintf(stderr, "%s: wrote %s\n", to.program, path.c_str());
    close_plot_screen();
    return true;
}

void run_labels(const PlotFrame* frame) {
    label_start_time(frame, "09:00:00");
    label_date(frame, "07/15/89");
}

bool single(const Pictures& to, char code, double top) {
    open_plot_screen(6);
    draw_frame_single(to.frame, axis_minutes, code, code == 'C' ? 'y' : 'n');
    run_labels(to.frame);
    for (double t = -300; t < seconds_shown; t += 4)
        plot_sample_single(to.frame, t, top * 0.8 * flare(t, 2400));
    return save(to, std::string("single-") + code + ".png");
}

bool kind6(const Pictures& to) {
    open_plot_screen(6);
    draw_frame_kind6(to.frame, static_cast<double>(1.7f), axis_minutes, 'y');
    run_labels(to.frame);
    for (double t = -300; t < seconds_shown; t += 4) {
        double f = flare(t, 2400);
        plot_sample_kind6(to.frame, t, 1.0 + 1.8 * f, 0.6 * std::sin(t / 900),
                          -0.4 * std::cos(t / 700), 50 + 80 * f);
    }
    return save(to, "kind6.png");
}

bool kind7(const Pictures& to) {
    open_plot_screen(6);
    draw_frame_kind7(to.frame, axis_minutes, 'n');
    run_labels(to.frame);
    for (double t = -300; t < seconds_shown; t += 4) {
        double f = flare(t, 3000);
        plot_sample_kind7(to.frame, t, 205 + 30 * f, 240 + 30 * std::sin(t / 1200),
                          280 + 25 * std::cos(t / 1500));
    }
    return save(to, "kind7.png");
}

const char help_text[] =
    "Usage: %1$s DIR\n"
    "\n"
    "Draws every graph layout of flareplot with a few made-up curves and writes\n"
    "each as a PNG into the directory DIR, which must exist: single-C.png,\n"
    "single-L.png, single-3.png, single-4.png and single-5.png (kinds 1 to 5, the\n"
    "running-mean caption on C), kind6.png and kind7.png. Each name written is\n"
    "said on standard error.\n"
    "\n"
    "  --help     this text\n"
    "  --version  the version\n"
    "\n"
    "Exit status: 0 written, 1 a picture could not be written, 2 bad usage.\n";

void print_help(const CommandLine& line) {
    std::printf(help_text, line.program);
}

} // namespace

int main(int argc, char** argv) {
    CommandLine line{command_name(argc, argv, "layout_pictures"), {}, print_help};
    int first = command_line_parse(line, argc, argv);
    command_line_operands(line, argc, argv, first, 1, 1, "missing directory operand");
    PlotFrame frame = plot_frame_at_start;
    Pictures to{argv[first], line.program, &frame};
    bool ok = single(to, 'C', 250) && single(to, 'L', 200) && single(to, '3', 120) &&
              single(to, '4', 120) && single(to, '5', 2) && kind6(to) && kind7(to);
    return ok ? 0 : 1;
}
