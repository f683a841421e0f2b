// One graph drawn whole, as a run of flareplot draws it: the plot screen
// opened, the layout, and 30000 samples (a day's log at a few seconds a
// record), folding over a two-hour axis.
#include "flareplot/plot/curve_plotting.h"
#include "flareplot/plot/graph_layouts.h"
#include "flareplot/plot/plot_primitives.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

constexpr int samples = 30000;
constexpr double seconds_apart = 3;

void BM_SingleGraph(benchmark::State& state) {
    PlotFrame frame = plot_frame_at_start;
    for (auto _ : state) {
        open_plot_screen(6);
        draw_frame_single(&frame, 120, 'C', 'y');
        for (int i = 0; i < samples; ++i) {
            double t = i * seconds_apart - 60;
            plot_sample_single(&frame, t, 125 + 100 * std::sin(t / 500));
        }
    }
    state.SetItemsProcessed(state.iterations() * samples);
}
BENCHMARK(BM_SingleGraph)->Unit(benchmark::kMillisecond);

void BM_Kind6Graph(benchmark::State& state) {
    PlotFrame frame = plot_frame_at_start;
    for (auto _ : state) {
        open_plot_screen(6);
        draw_frame_kind6(&frame, static_cast<double>(1.7f), 120, 'y');
        for (int i = 0; i < samples; ++i) {
            double t = i * seconds_apart - 60;
            double s = std::sin(t / 500);
            plot_sample_kind6(&frame, t, 2 + s, s, -0.5 * s, 90 + 40 * s);
        }
    }
    state.SetItemsProcessed(state.iterations() * samples);
}
BENCHMARK(BM_Kind6Graph)->Unit(benchmark::kMillisecond);

void BM_Layouts(benchmark::State& state) {
    PlotFrame frame = plot_frame_at_start;
    for (auto _ : state) {
        open_plot_screen(6);
        draw_frame_single(&frame, 720, 'L', 'y');
        draw_frame_kind6(&frame, static_cast<double>(1.7f), 720, 'y');
        draw_frame_kind7(&frame, 720, 'y');
    }
}
BENCHMARK(BM_Layouts)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
