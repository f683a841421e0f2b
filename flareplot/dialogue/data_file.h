// FLAREPLOT_CSV: the numbers behind each graph as a CSV file, named by a
// pattern in which "%d" is the graph's number (name_pattern.h). Each file
// written is said on standard error; one that cannot be written is said and
// makes the program's status 1.
#pragma once

#include "flareplot/dialogue/graph_data.h"

#include "platform/util/csv_table.h"
#include "platform/util/device.h"

#include <string>

// What FLAREPLOT_CSV gave and the file open for the graph: a part of the
// program's record (FlareplotProgram, answers.h).
struct DataFiles {
    std::string pattern; // empty: no files
    CsvTable table;
    bool open = false;
    std::string path;
    bool failed = false;
};

// Reads FLAREPLOT_CSV into the program's record at its start; at the end
// finishes a file left open there.
extern const Device data_file_device;

// The sink of the graphs' numbers that writes the files kept in files; its
// to is null when FLAREPLOT_CSV is not set (no files).
GraphData data_file_sink(DataFiles* files);
