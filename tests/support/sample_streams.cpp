/*
 * Prepares flareplot runs on the source tree's sample data, with their output in a temporary
 * folder, and turns one such run into printer bytes that tests share.
 */
#include "support/sample_streams.h"

#include "support/run_program.h"

#include <gtest/gtest.h>

ProgramOptions sample_day_options(const TempDir& dir, const std::string& printer) {
    ProgramOptions o;
    o.env = {{"PC98_DRIVE_A", source_path("samples/a")},
             {"PC98_SCREEN", "none"},
             {"PC98_SCREENSHOT", dir.file("graph-%d.png")},
             {"PC98_CONSOLE", "sjis"},
             {"PC98_PRINTER", printer}};
    o.directory = dir.path();
    return o;
}

// The static runs the program at the first call only; a failure is reported in that test.
const std::string& flareplot_hard_copy() {
    static const std::string copy = [] {
        TempDir dir;
        ProgramOptions o = sample_day_options(dir, "file:" + dir.file("copy.prn"));
        o.input = "07/15/89\n09:30:00\n12:30:00\n180\n1NYN";
        ProgramRun run = run_program("flareplot", o);
        EXPECT_EQ(run.status, 0) << run.err;
        return read_file(dir.file("copy.prn"));
    }();
    return copy;
}
