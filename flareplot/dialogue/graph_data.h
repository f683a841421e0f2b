// Where the numbers behind each graph go: for every sample plotted, its time
// of day, its elapsed time on the axis, its column, and each plotted value
// with its row. The record loop hands them on and knows nothing of where
// they end up; main sets the sink up (or none, and nothing is handed on).
#pragma once

struct GraphData {
    // A graph begins: its number in this run of the program (1, 2, ...) and
    // the names of its columns after the time, which come in that order.
    void (*begin)(void* to, long graph, const char* const names[], int columns);
    // One sample: the time of day as "hh:mm:ss" and the other columns.
    void (*sample)(void* to, const char* time, const double values[], int count);
    // The graph is done.
    void (*end)(void* to);
    // The record of the sink that they write into, handed to each.
    void* to;
};
