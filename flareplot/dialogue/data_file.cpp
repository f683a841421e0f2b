/*
 * Writes the numbers behind each graph to a CSV file through three callbacks, begin, sample and
 * end, that share one DataFiles in the program's record. The pattern is stored when the setting is
 * read, before the first graph. Each graph then starts a fresh table, adds a row per sample and
 * finishes it. The open flag ties the steps together: after a begin that failed, rows and the end
 * do nothing. The failed flag is not cleared here, so one bad file decides the result at the
 * program's end.
 */
#include "flareplot/dialogue/data_file.h"

#include "flareplot/dialogue/answers.h"

#include "platform/util/name_pattern.h"
#include "platform/util/report.h"

#include <iterator>
#include <string>

namespace {

// The part of the program's record that the setting and the files keep.
DataFiles& data_files(void* program) {
    return static_cast<FlareplotProgram*>(program)->data;
}

bool read_data_setting(void* program, const char*, const char* value, std::string& why) {
    // Null means the setting is not given: the pattern stays empty and the sink gets a null
    // target.
    if (!value)
        return true;
    if (!name_pattern_valid(value)) {
        why = std::string("'") + value +
              "' is not a file name (\"%d\" for the graph's number, \"%%\" for a percent sign)";
        return false;
    }
    data_files(program).pattern = value;
    return true;
}

// The column of the time, then those of the graph.
void begin_file(void* to, long graph, const char* const names[], int columns) {
    DataFiles& data = *static_cast<DataFiles*>(to);
    // Room for the time and 15 names; the widest graph, kind 6, passes 2 + 2 * 4 = 10, so 11 are
    // used.
    const char* all[16];
    int count = 0;
    all[count++] = "time";
    for (int i = 0; i < columns && count < static_cast<int>(std::size(all)); ++i)
        all[count++] = names[i];
    data.path = name_pattern_expand(data.pattern, graph);
    char message[256];
    data.table = CsvTable{};
    data.open = csv_begin(&data.table, data.path.c_str(), all, count, message, sizeof message);
    if (!data.open) {
        note("data %s not written: %s", data.path.c_str(), message);
        data.failed = true;
    }
}

void sample_row(void* to, const char* time, const double values[], int count) {
    DataFiles& data = *static_cast<DataFiles*>(to);
    if (!data.open)
        return;
    csv_text(&data.table, time);
    for (int i = 0; i < count; ++i)
        csv_number(&data.table, values[i]);
    csv_end_row(&data.table);
}

void end_file(void* to) {
    DataFiles& data = *static_cast<DataFiles*>(to);
    if (!data.open)
        return;
    // Cleared before finishing, so that finish_data does not abandon a table that is already
    // finished, whether or not that succeeded.
    data.open = false;
    char message[256];
    if (csv_finish(&data.table, message, sizeof message)) {
        note("data written: %s", data.path.c_str());
    } else {
        note("data %s not written: %s", data.path.c_str(), message);
        data.failed = true;
    }
}

// A graph still open at the end (the input ended under it) is given up.
bool finish_data(void* program) {
    DataFiles& data = data_files(program);
    if (data.open) {
        csv_abandon(&data.table);
        data.open = false;
    }
    return !data.failed;
}

const Setting data_settings[] = {
    {"FLAREPLOT_CSV", false,
     "a CSV file of the numbers behind each graph: the time, the elapsed\n"
     "time, the column and each plotted value with its row; %d in the name\n"
     "is the graph's number (default: none)",
     read_data_setting},
};

} // namespace

const Device data_file_device = {data_settings, std::size(data_settings), nullptr, finish_data};

// Looks at the pattern when called, so the settings must have been read by then; main calls it
// after platform_start.
GraphData data_file_sink(DataFiles* files) {
    return {begin_file, sample_row, end_file, files->pattern.empty() ? nullptr : files};
}
