// FLAREPLOT_CSV: the numbers behind each graph as a CSV file, named by a
// pattern in which "%d" is the graph's number (name_pattern.h). Each file
// written is said on standard error; one that cannot be written is said and
// makes the program's status 1.
#pragma once

#include "flareplot/dialogue/graph_data.h"

#include "platform/util/device.h"

// Reads FLAREPLOT_CSV at the program's start; finishes a file left open.
extern const Device data_file_device;

// The sink that writes the files; null when FLAREPLOT_CSV is not set.
const GraphData* data_file_sink();
