// layout_pictures DIR (--help for more): a PNG of every graph layout with a few made-up curves,
// for a person to look at.
//
//   single-C.png ... single-5.png   kinds 1 to 5, one per layout code, the
//                                   running-mean caption on 'C'
//   kind6.png, kind7.png            the panel layouts
//
// The curves run longer than the time axis, so the folded laps show in their
// own colours; a few samples come before the start of the window (grey).
#include "command_line.h"
#include "flareplot/plot/curve_plotting.h"
#include "flareplot/plot/graph_layouts.h"
#include "flareplot/plot/plot_primitives.h"
#include "platform/graphics/screenshot.h"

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

bool save(const std::string& dir, const std::string& name) {
    std::string path = dir + "/" + name;
    char message[256];
    if (!screenshot_write_png(path.c_str(), message, sizeof message)) {
        std::fprintf(stderr, "%s: %s\n", command_line::program, message);
        return false;
    }
    std::fprintf(stderr, "%s: wrote %s\n", command_line::program, path.c_str());
    close_plot_screen();
    return true;
}

void run_labels(const PlotFrame* frame) {
    label_start_time(frame, "09:00:00");
    label_date(frame, "07/15/89");
}

bool single(PlotFrame* frame, const std::string& dir, char code, double top) {
    open_plot_screen(6);
    draw_frame_single(frame, axis_minutes, code, code == 'C' ? 'y' : 'n');
    run_labels(frame);
    for (double t = -300; t < seconds_shown; t += 4)
        plot_sample_single(frame, t, top * 0.8 * flare(t, 2400));
    return save(dir, std::string("single-") + code + ".png");
}

bool kind6(PlotFrame* frame, const std::string& dir) {
    open_plot_screen(6);
    draw_frame_kind6(frame, static_cast<double>(1.7f), axis_minutes, 'y');
    run_labels(frame);
    for (double t = -300; t < seconds_shown; t += 4) {
        double f = flare(t, 2400);
        plot_sample_kind6(frame, t, 1.0 + 1.8 * f, 0.6 * std::sin(t / 900),
                          -0.4 * std::cos(t / 700), 50 + 80 * f);
    }
    return save(dir, "kind6.png");
}

bool kind7(PlotFrame* frame, const std::string& dir) {
    open_plot_screen(6);
    draw_frame_kind7(frame, axis_minutes, 'n');
    run_labels(frame);
    for (double t = -300; t < seconds_shown; t += 4) {
        double f = flare(t, 3000);
        plot_sample_kind7(frame, t, 205 + 30 * f, 240 + 30 * std::sin(t / 1200),
                          280 + 25 * std::cos(t / 1500));
    }
    return save(dir, "kind7.png");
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

} // namespace

int main(int argc, char** argv) {
    command_line::start(argc, argv, "layout_pictures");
    command_line::standard_options(argc, argv, help_text);
    command_line::operands(argc, argv, 1, 1, "missing directory operand");
    std::string dir = argv[optind];
    PlotFrame frame = plot_frame_at_start;
    bool ok = single(&frame, dir, 'C', 250) && single(&frame, dir, 'L', 200) &&
              single(&frame, dir, '3', 120) && single(&frame, dir, '4', 120) &&
              single(&frame, dir, '5', 2) && kind6(&frame, dir) && kind7(&frame, dir);
    return ok ? 0 : 1;
}
