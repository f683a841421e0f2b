/*
 * Collects rows as text in memory and hands them to the output file in blocks. A caller runs
 * csv_begin, then cells and csv_end_row for each row, then csv_finish or csv_abandon. The first
 * failed write stays in error; later rows are still accepted but dropped, and csv_finish reports
 * the failure.
 */
#include "platform/util/csv_table.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Tested only at the end of a row, so the buffer can grow past this by part of a row.
constexpr std::size_t flush_at = 64 * 1024;
constexpr char no_value[] = "NaN";

void report(const std::string& why, char* message, unsigned size) {
    std::snprintf(message, size, "%s", why.c_str());
}

void write_out(CsvTable* table) {
    if (table->error.empty() && !table->lines.empty())
        output_write(table->file, table->lines.data(), table->lines.size(), table->error);
    // Cleared after a failure too, so the buffer does not keep growing.
    table->lines.clear();
}

void begin_cell(CsvTable* table) {
    if (table->cells++ > 0)
        table->lines += ',';
}

void put_text(CsvTable* table, const char* text) {
    std::size_t length = std::strlen(text);
    // The length test keeps text[length - 1] inside the string for an empty text.
    bool quoted = std::strpbrk(text, ",\"\r\n") != nullptr ||
                  (length > 0 && (text[0] == ' ' || text[length - 1] == ' ' || text[0] == '\t' ||
                                  text[length - 1] == '\t'));
    if (!quoted) {
        table->lines += text;
        return;
    }
    table->lines += '"';
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '"')
            table->lines += '"';
        table->lines += *p;
    }
    table->lines += '"';
}

} // namespace

bool csv_begin(CsvTable* table, const char* path, const char* const names[], int columns,
               char* message, unsigned size) {
    table->columns = columns;
    table->cells = 0;
    table->lines.clear();
    table->error.clear();
    std::string why;
    if (!output_open(table->file, path, why)) {
        report(why, message, size);
        return false;
    }
    // The header takes the same path as any row, so names are quoted by the same rules.
    for (int c = 0; c < columns; ++c)
        csv_text(table, names[c]);
    csv_end_row(table);
    return true;
}

void csv_number(CsvTable* table, double value) {
    begin_cell(table);
    if (!std::isfinite(value)) {
        table->lines += no_value;
        return;
    }
    // The longest shortest-form double, such as -2.2250738585072014e-308, has 24 characters, so 32
    // suffice.
    char digits[32];
    auto [end, failed] = std::to_chars(digits, digits + sizeof digits, value);
    table->lines.append(digits, failed == std::errc{} ? end : digits);
}

void csv_text(CsvTable* table, const char* text) {
    begin_cell(table);
    put_text(table, text);
}

void csv_end_row(CsvTable* table) {
    // With five columns, a row given 1 and 2 ends as "1,2,NaN,NaN,NaN".
    while (table->cells < table->columns)
        csv_number(table, NAN);
    table->lines += '\n';
    table->cells = 0;
    if (table->lines.size() >= flush_at)
        write_out(table);
}

bool csv_finish(CsvTable* table, char* message, unsigned size) {
    // Comes before the error test because this last write can be the first to fail.
    write_out(table);
    if (!table->error.empty()) {
        output_discard(table->file);
        report(table->error, message, size);
        return false;
    }
    std::string why;
    if (!output_commit(table->file, why)) {
        report(why, message, size);
        return false;
    }
    return true;
}

void csv_abandon(CsvTable* table) {
    table->lines.clear();
    output_discard(table->file);
}
