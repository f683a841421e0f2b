// A table of numbers as a CSV file that pandas, R and gnuplot read as it
// stands: a header line of the columns' names, then one line a row.
//
//   separator   a comma; lines end in a line feed; no blanks around cells
//   numbers     the shortest decimal that reads back as the same double:
//               digits, '.', '-', and an exponent only where that is shorter
//               ("0.25", "-3", "43200", "1e-07"); never a thousands separator
//   no value    NaN for a value not plotted (and for an infinite one): pandas
//               and R read it as their missing number, gnuplot as a gap in
//               the curve
//   texts       as they are, or in double quotes (quotes doubled) when they
//               hold a comma, a quote, a line break or blanks at either end
//
// gnuplot needs the separator named and the header taken as titles:
//   set datafile separator comma
//   set key autotitle columnheader
//   plot 'graph.csv' using 2:3 with lines
// The file is written whole or not at all (output_file.h).
#pragma once

#include "platform/util/output_file.h"

#include <string>

struct CsvTable {
    OutputFile file;
    int columns = 0;
    int cells = 0;     // written in the row under way
    std::string lines; // not yet written
    std::string error; // the first failure, empty while there is none
};

// Opens the file at path and writes the header of the given column names.
// False with a message when it cannot be opened.
bool csv_begin(CsvTable* table, const char* path, const char* const names[], int columns,
               char* message, unsigned size);
// The next cell of the row under way.
void csv_number(CsvTable* table, double value);
void csv_text(CsvTable* table, const char* text);
// Ends the row; cells not given are NaN.
void csv_end_row(CsvTable* table);
// Writes what is left and puts the file in place; false with a message, and
// then nothing changed at the path.
bool csv_finish(CsvTable* table, char* message, unsigned size);
// Gives the table up; nothing changes at the path.
void csv_abandon(CsvTable* table);
