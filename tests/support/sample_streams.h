// Printer streams that the programs make of the sample day, made once a test
// binary and shared by its tests.
#pragma once

#include "support/run_program.h"

#include <string>

// A flareplot run on the sample day (samples/a) in dir, nothing shown, its
// screenshots in dir and its printer output going to printer.
ProgramOptions sample_day_options(const TempDir& dir, const std::string& printer);

// flareplot's hard copy of a graph of the sample day (samples/a): kind 1,
// 09:30:00 to 12:30:00 on a 180-minute axis.
const std::string& flareplot_hard_copy();
