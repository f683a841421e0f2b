// Plot primitives: the plotting screen, styled segments, text and number
// labels, and the two run labels around the plot frame.
#pragma once

#include "flareplot/plot/plot_frame.h"

#include <cstdint>

// Switches to the video mode of table entry index (0..6; 6 is 0x55, the
// plotting mode) and returns its mode code, whether or not the library
// accepted it. A refused mode prints " not support this videomode!!" and a
// line feed on the console. An index outside the table changes no mode,
// prints the same line and returns 0.
std::int16_t open_plot_screen(std::int16_t index);
// Back to text mode; the graphics planes keep the graph.
void close_plot_screen();
// Style "sld", "dsh", "dot" or "chn"; any other text draws solid. The line
// style is back at solid (0xFFFF) afterwards.
void draw_styled_segment(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
                         const char* style);
// Each byte is one glyph drawn by XOR, 10 pixels right of the one before.
void draw_text_label(std::int16_t x, std::int16_t y, const char* text);
// The value in decimal, rounded at the tenth decimal and then cut to
// `decimals` places (negative: no point, no decimals; at most 10). An integer
// part of 0 draws no digit. A value that is not finite draws nothing.
void draw_number_label(std::int16_t x, std::int16_t y, double value, std::int16_t decimals);
// The first record's time text under the left end of the frame, (30, 375).
void label_start_time(const PlotFrame* frame, const char* time_text);
// The date text above the right end of the frame, (530, 5).
void label_date(const PlotFrame* frame, const char* date_text);

// Truncates value toward zero into a screen coordinate. False, with out
// untouched, when value is not finite or its truncation does not fit 16 bits.
inline bool truncate_to_coordinate(double value, std::int16_t* out) {
    if (!(value > INT16_MIN - 1.0 && value < INT16_MAX + 1.0))
        return false;
    *out = static_cast<std::int16_t>(value);
    return true;
}
// The same for numerator / denominator; false also when denominator is 0.
inline bool truncate_quotient(double numerator, double denominator, std::int16_t* out) {
    return denominator != 0 && truncate_to_coordinate(numerator / denominator, out);
}
