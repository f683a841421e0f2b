// Plot primitives: the plotting screen, styled segments, text and number
// labels, and the two run labels around the plot frame.
#pragma once

#include <cstdint>

// Switches to the video mode of table entry index (0..6) and returns its mode
// code, whether or not the library accepted it.
std::int16_t open_plot_screen(std::int16_t index);
void close_plot_screen();
// Style "sld", "dsh", "dot" or "chn"; any other text draws solid.
void draw_styled_segment(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
                         const char* style);
void draw_text_label(std::int16_t x, std::int16_t y, const char* text);
void draw_number_label(std::int16_t x, std::int16_t y, double value, std::int16_t decimals);
void label_start_time(const char* time_text);
void label_date(const char* date_text);
