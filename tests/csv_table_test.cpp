// CSV tables: the bytes written, exactly, and what stays when writing fails.
#include "platform/util/csv_table.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Takes the CSV writer through its life: csv_begin names the columns, csv_text and csv_number fill
// a row from left to right, csv_end_row closes it, and csv_finish or csv_abandon settles whether
// the target path changes. The tests compare finished bytes, parse numbers back and check the
// unfinished cases, each in a TempDir of its own.
constexpr unsigned message_size = 256;

TEST(CsvTable, HeaderRowsNumbersAndMissingValues) {
    TempDir dir;
    std::string path = dir.file("graph.csv");
    const char* names[] = {"time", "elapsed s", "flux, W/m2", "say \"x\"", "y"};
    CsvTable table;
    char message[message_size] = "";
    ASSERT_TRUE(csv_begin(&table, path.c_str(), names, 5, message, sizeof message)) << message;
    csv_text(&table, "10:00:00");
    csv_number(&table, 0);
    csv_number(&table, 1.5e-6);
    csv_number(&table, 0.1);
    csv_number(&table, 399);
    csv_end_row(&table);
    // The leading space gets this cell quoted; the inner space of "elapsed s" does not.
    csv_text(&table, " padded");
    csv_number(&table, 43200.25);
    csv_number(&table, NAN);
    // Infinity has no spelling of its own in the table: it becomes NaN like the cell before, sign
    // dropped.
    csv_number(&table, -std::numeric_limits<double>::infinity());
    csv_number(&table, -3);
    csv_end_row(&table);
    // One cell of five: csv_end_row fills the other four with NaN, so the row keeps the header's
    // width.
    csv_text(&table, "short");
    csv_end_row(&table);
    EXPECT_FALSE(file_exists(path)) << "the file is put in place when finished";
    ASSERT_TRUE(csv_finish(&table, message, sizeof message)) << message;
    EXPECT_EQ(read_file(path), "time,elapsed s,\"flux, W/m2\",\"say \"\"x\"\"\",y\n"
                               "10:00:00,0,1.5e-06,0.1,399\n"
                               "\" padded\",43200.25,NaN,NaN,-3\n"
                               "short,NaN,NaN,NaN,NaN\n");
}

TEST(CsvTable, EveryDoubleReadsBackAsItself) {
    TempDir dir;
    std::string path = dir.file("values.csv");
    const char* names[] = {"v"};
    const double values[] = {1.0 / 3, 2.0 / 3 * 1e-9, 123456789.125, 6.02214076e23, -0.0078125};
    CsvTable table;
    char message[message_size] = "";
    ASSERT_TRUE(csv_begin(&table, path.c_str(), names, 1, message, sizeof message)) << message;
    for (double v : values) {
        csv_number(&table, v);
        csv_end_row(&table);
    }
    ASSERT_TRUE(csv_finish(&table, message, sizeof message)) << message;
    std::string text = read_file(path);
    // Skips the header: in "v\n" the newline is at 1, so the first value starts at 2.
    std::size_t at = text.find('\n') + 1;
    for (double v : values) {
        std::size_t end = text.find('\n', at);
        std::string cell = text.substr(at, end - at);
        // Exact equality on purpose: a third written with too few digits would read back as a
        // neighbouring double.
        EXPECT_EQ(std::strtod(cell.c_str(), nullptr), v) << cell;
        // strtod stops quietly at the first character it cannot use, so stray ones are caught
        // here.
        EXPECT_EQ(cell.find_first_not_of("0123456789.-+e"), std::string::npos) << cell;
        at = end + 1;
    }
}

TEST(CsvTable, AnAbandonedTableLeavesWhatStood) {
    TempDir dir;
    std::string path = dir.file("graph.csv");
    write_file(path, "old\n");
    const char* names[] = {"a"};
    CsvTable table;
    char message[message_size] = "";
    ASSERT_TRUE(csv_begin(&table, path.c_str(), names, 1, message, sizeof message));
    csv_number(&table, 1);
    csv_end_row(&table);
    csv_abandon(&table);
    EXPECT_EQ(read_file(path), "old\n");
}

TEST(CsvTable, AFolderThatIsNotThereIsSaid) {
    TempDir dir;
    const char* names[] = {"a"};
    CsvTable table;
    char message[message_size] = "";
    EXPECT_FALSE(
        csv_begin(&table, dir.file("none/graph.csv").c_str(), names, 1, message, sizeof message));
    EXPECT_NE(message[0], '\0');
}

} // namespace
