// Curve plotting: one pixel per value of a sample, in the colour of its lap
// of the time axis. t is in seconds since the start of the plot window.
//
// Call only after the layout of the same kind has run for the current graph.
// A sample whose time or value maps to no 16-bit screen coordinate (not
// finite, or too far out) sets no pixel for it. The current colour is 7
// afterwards.
#pragma once

void plot_sample_single(double t, double value);
void plot_sample_kind6(double t, double max_local, double x_offset, double y_offset,
                       double central_intensity);
void plot_sample_kind7(double t, double radius, double centre_x, double centre_y);
