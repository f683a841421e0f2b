// Graph layouts: frame, panel separators, time and value axes, captions, and
// the per-graph scales in the frame. Scales are kept as 32-bit floats; the
// tick rows follow from that rounding, the rest of the arithmetic is double.
#include "flareplot/plot/graph_layouts.h"

#include "flareplot/gfx/gfx.h"
#include "flareplot/plot/plot_primitives.h"

namespace {

constexpr double tick_seconds = 600.0;
// gfx_rectangle draws the four edges with this control code.
constexpr std::int16_t rectangle_edges = 2;

bool fits(int v) {
    return v >= INT16_MIN && v <= INT16_MAX;
}

void segment(int x1, int y1, int x2, int y2, const char* style = "sld") {
    if (fits(x1) && fits(y1) && fits(x2) && fits(y2))
        draw_styled_segment(static_cast<std::int16_t>(x1), static_cast<std::int16_t>(y1),
                            static_cast<std::int16_t>(x2), static_cast<std::int16_t>(y2), style);
}

void text_at(int x, int y, const char* text) {
    if (fits(x) && fits(y))
        draw_text_label(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), text);
}

void number_at(int x, int y, double value, std::int16_t decimals) {
    if (fits(x) && fits(y))
        draw_number_label(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), value,
                          decimals);
}

bool smoothing_caption(std::int16_t running_mean) {
    return running_mean == 'y' || running_mean == 'Y';
}

float scale(float value_at_bottom, float value_at_top, int rows) {
    return static_cast<float>((static_cast<double>(value_at_bottom) - value_at_top) / rows);
}

// The time axis's length and scale; returns the number of ticks after the
// origin.
std::int16_t time_axis_setup(PlotFrame* f, std::int16_t axis_minutes) {
    f->time_axis_length = static_cast<float>(axis_minutes * 60);
    double span = static_cast<double>(f->time_axis_length) - f->time_origin;
    f->x_scale = static_cast<float>(span / (f->frame_right - f->frame_left));
    return static_cast<std::int16_t>(span / tick_seconds);
}

void frame_rectangle(const PlotFrame* f) {
    gfx_rectangle(rectangle_edges, f->frame_left, f->frame_top, f->frame_right, f->frame_bottom);
}

void long_ticks(const PlotFrame* f, int x) {
    segment(x, f->frame_bottom, x, f->frame_bottom - 8);
    segment(x, f->frame_top, x, f->frame_top + 8);
}

// A tick every ten minutes on the bottom and top edges; minute numbers at
// the origin, at 60 and at every whole hour from 2 on.
void time_ticks(const PlotFrame* f, std::int16_t ticks) {
    int number_row = f->frame_bottom + 3;
    for (int i = 0; i <= ticks; ++i) {
        double t = tick_seconds * i;
        std::int16_t dx;
        if (!truncate_quotient(t - f->time_origin, f->x_scale, &dx))
            continue;
        int x = f->frame_left + dx;
        segment(x, f->frame_bottom, x, f->frame_bottom - 5);
        segment(x, f->frame_top, x, f->frame_top + 5);
        int minutes = static_cast<int>(t / 60);
        if (minutes == 0)
            text_at(x, number_row, "0");
        if (minutes == 60) {
            long_ticks(f, x);
            number_at(x - 10, number_row, 60, -1);
        }
        int hours = static_cast<int>(t / 3600);
        auto sixths = static_cast<std::int16_t>(static_cast<int>(t / 6));
        if (hours >= 2 && sixths % 600 == 0) {
            long_ticks(f, x);
            number_at(x - 20, number_row, hours * 60, -1);
        }
    }
}

void time_axis_title(const PlotFrame* f) {
    text_at((f->frame_left + f->frame_right) / 2 - 40, f->frame_bottom + 20, "time(min)");
}

// How the ticks of a value axis are labelled.
enum class TickLabels {
    whole_centred,  // kinds 1 to 5: whole numbers centred on their ticks
    tenths_stacked, // numbers with one decimal, bottom one above its tick, top one below
    whole_stacked,  // the same without decimals
    x_offset_names, // "E", "x C", "W"
    y_offset_names, // "S", "y C", "N"
};

int stacked_label_row(int i, int m, int row) {
    if (i == 1)
        return row - 13;
    if (i == m + 1)
        return row;
    return row - 7;
}

// The offset panels name their ends and centre; the end letters sit closer to
// the frame.
void offset_name(const PlotFrame* f, int i, int row, const char* low, const char* centre,
                 const char* high) {
    int column = f->frame_left - 30;
    const char* text = centre;
    if (i != 2) {
        column += 20;
        text = i == 1 ? low : high;
    }
    text_at(column, stacked_label_row(i, 2, row), text);
}

// The label of tick i (1 at the bottom) of an axis of m divisions.
void tick_label(const PlotFrame* f, TickLabels labels, int i, int m, int row, double value) {
    int column = f->frame_left - 30;
    switch (labels) {
    case TickLabels::whole_centred:
        number_at(column, row - 7, value, -1);
        break;
    case TickLabels::tenths_stacked:
        number_at(column, stacked_label_row(i, m, row), value, 1);
        break;
    case TickLabels::whole_stacked:
        number_at(column, stacked_label_row(i, m, row), value, -1);
        break;
    case TickLabels::x_offset_names:
        offset_name(f, i, row, "E", "x C", "W");
        break;
    case TickLabels::y_offset_names:
        offset_name(f, i, row, "S", "y C", "N");
        break;
    }
}

// A value axis: m + 1 ticks on the left and right edges from bottom value b to top value u.
void value_axis(const PlotFrame* f, float b, float u, int bottom_row, float s, int m,
                TickLabels labels) {
    auto step = static_cast<float>((static_cast<double>(u) - b) / m);
    for (int i = 1; i <= m + 1; ++i) {
        double v = static_cast<double>(b) + (i - 1) * static_cast<double>(step);
        std::int16_t offset;
        if (!truncate_quotient(v - b, s, &offset))
            continue;
        int row = bottom_row + offset;
        segment(f->frame_left, row, f->frame_left + 5, row);
        segment(f->frame_right, row, f->frame_right - 5, row);
        tick_label(f, labels, i, m, row, v);
    }
}

struct SingleRange {
    std::int16_t code;
    const char* caption;
    float value_at_top;
};

constexpr SingleRange single_ranges[] = {
    {'C', "Apparent Flare Area", 250},
    {'c', "Apparent Flare Area", 250},
    {'L', "Total Flare Brightness/L-Intensity", 200},
    {'l', "Total Flare Brightness/L-Intensity", 200},
    {'3', "Central-Intensity", 120},
    {'4', "Local-Intensity", 120},
    {'5', "Local-Intensity/Central-Intensity", 2},
};

void panel_range(PlotFrame* f, int panel, float value_at_bottom, float value_at_top) {
    f->panel_value_at_bottom[panel] = value_at_bottom;
    f->panel_value_at_top[panel] = value_at_top;
}

void panel_scales(PlotFrame* f, const PanelRows* rows, int panels) {
    for (int p = 0; p < panels; ++p)
        f->panel_scale[p] = scale(f->panel_value_at_bottom[p], f->panel_value_at_top[p],
                                  rows[p].bottom - rows[p].top);
}

void separator(const PlotFrame* f, int row) {
    segment(f->frame_left, row, f->frame_right, row);
}

void panel_axis(const PlotFrame* f, const PanelRows* rows, int p, int m, TickLabels labels) {
    value_axis(f, f->panel_value_at_bottom[p], f->panel_value_at_top[p], rows[p].bottom,
               f->panel_scale[p], m, labels);
}

} // namespace

void draw_frame_single(PlotFrame* f, std::int16_t axis_minutes, std::int16_t layout_code,
                       std::int16_t running_mean) {
    std::int16_t ticks = time_axis_setup(f, axis_minutes);
    for (const SingleRange& r : single_ranges) {
        if (r.code == layout_code) {
            f->value_at_bottom = 0;
            f->value_at_top = r.value_at_top;
            text_at(f->frame_left + 10, f->frame_top - 20, r.caption);
            break;
        }
    }
    if (smoothing_caption(running_mean))
        text_at(f->frame_left + 10, f->frame_top + 5, "(running mean)");
    f->y_scale = scale(f->value_at_bottom, f->value_at_top, f->frame_bottom - f->frame_top);
    frame_rectangle(f);
    time_ticks(f, ticks);
    value_axis(f, f->value_at_bottom, f->value_at_top, f->frame_bottom, f->y_scale, 4,
               TickLabels::whole_centred);
    time_axis_title(f);
}

void draw_frame_kind6(PlotFrame* f, double reference_level, std::int16_t axis_minutes,
                      std::int16_t running_mean) {
    const PanelRows* rows = f->kind6_panels;
    std::int16_t ticks = time_axis_setup(f, axis_minutes);
    panel_range(f, 0, 1.0f, 3.0f);
    text_at(f->frame_left + 10, rows[0].top + 5, "Max/Local");
    panel_range(f, 1, -1.0f, 1.0f);
    panel_range(f, 2, 0.7f, -0.7f);
    panel_range(f, 3, 40.0f, 140.0f);
    text_at(f->frame_left - 30, rows[3].top + 15, "C-I");
    if (smoothing_caption(running_mean))
        text_at(f->frame_left + 40, rows[0].top + 5, "(r-m)");
    panel_scales(f, rows, 4);
    frame_rectangle(f);
    separator(f, rows[3].bottom);
    separator(f, rows[2].bottom);
    separator(f, rows[1].bottom);
    std::int16_t offset;
    if (truncate_quotient(reference_level - f->panel_value_at_bottom[0], f->panel_scale[0],
                          &offset))
        segment(f->frame_left, rows[0].bottom + offset, f->frame_right, rows[0].bottom + offset,
                "dsh");
    time_ticks(f, ticks);
    time_axis_title(f);
    panel_axis(f, rows, 0, 4, TickLabels::tenths_stacked);
    panel_axis(f, rows, 1, 2, TickLabels::x_offset_names);
    panel_axis(f, rows, 2, 2, TickLabels::y_offset_names);
    panel_axis(f, rows, 3, 2, TickLabels::whole_stacked);
}

void draw_frame_kind7(PlotFrame* f, std::int16_t axis_minutes, std::int16_t running_mean) {
    const PanelRows* rows = f->kind7_panels;
    std::int16_t ticks = time_axis_setup(f, axis_minutes);
    panel_range(f, 0, 200.0f, 240.0f);
    text_at(f->frame_left + 10, rows[0].top + 5, "Radius");
    panel_range(f, 1, 200.0f, 280.0f);
    text_at(f->frame_left + 10, rows[1].top + 5, "Center-X");
    panel_range(f, 2, 240.0f, 320.0f);
    text_at(f->frame_left + 10, rows[2].top + 5, "Center-Y");
    // The caption's place is the kind-6 one, inside the Radius panel.
    if (smoothing_caption(running_mean))
        text_at(f->frame_left + 40, f->kind6_panels[0].top + 5, "(r-m)");
    panel_scales(f, rows, 3);
    frame_rectangle(f);
    separator(f, rows[2].bottom);
    separator(f, rows[1].bottom);
    time_ticks(f, ticks);
    time_axis_title(f);
    for (int p = 0; p < 3; ++p)
        panel_axis(f, rows, p, 4, TickLabels::whole_stacked);
}
