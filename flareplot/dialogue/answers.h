// flareplot's answers given on the command line (its batch options), its
// program record, and the check of a time-axis answer that the dialogue makes
// as well.
#pragma once

#include "flareplot/dialogue/data_file.h"
#include "flareplot/dialogue/fields.h"

#include "platform/program/start.h"

#include <cstddef>
#include <cstdint>

// The frames' tick arithmetic holds up to this many minutes.
constexpr long axis_minutes_max = 3279;
// The keys of the graph kinds.
constexpr char graph_kind_first = '1', graph_kind_last = '7';

// A word that begins with a whole number from 1 to axis_minutes_max.
bool parse_axis_minutes(const char* word, std::int16_t* minutes);

// What the batch options said.
struct BatchAnswers {
    const char* date;
    const char* start;
    const char* end;
    const char* kinds; // keys 1 to 7 separated by commas: one graph each
    char axis[8];
    bool mean;
    bool hard_copy;
};

// The program's own record, from its start to its end: main owns it and
// platform_start hands it (ProgramInfo::user) to the options' take
// functions, to flareplot_batch_answers, to the reads of FLAREPLOT_FIELDS
// and FLAREPLOT_CSV (field_sources_device, data_file_device), and to
// data_file_device's finish at the end, also on a signal.
struct FlareplotProgram {
    BatchAnswers batch;
    FieldSources fields; // what FLAREPLOT_FIELDS gave
    DataFiles data;      // what FLAREPLOT_CSV gave, and the file of the graph
};

extern const ProgramOption flareplot_options[];
extern const std::size_t flareplot_option_count;
// The answers of the whole dialogue (user: the FlareplotProgram): the date,
// then one run a kind, the last one declining to run again; or the line that
// refuses the options.
const char* flareplot_batch_answers(void* user, BatchInput* input);

// The --help text up to the options, and after the settings.
extern const char flareplot_about[];
extern const char flareplot_exit_status[];
