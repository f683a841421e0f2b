/*
 * Reads tables of settings from the environment and prints their help. settings_read passes each
 * value, or null when unset, to the setting's own read function and stops at the first refusal.
 * settings_help turns the same tables into rows, which help_rows wraps into two columns.
 */
#include "settings.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

std::string help_name(const Setting& s) {
    if (!s.drives)
        return s.name;
    std::string last = s.name;
    // "PC98_DRIVE_A" is shown as "PC98_DRIVE_A .. PC98_DRIVE_Z".
    last.back() = 'Z';
    return std::string(s.name) + " .. " + last;
}

// Control characters as escapes, so that a reason is one plain line.
std::string visible(const std::string& text) {
    std::string out;
    for (char c : text) {
        // Unsigned, so that bytes from 0x80 up, as in multibyte text, do not compare below 0x20
        // and pass through unchanged.
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else if (u < 0x20 || u == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            out += hex;
        } else
            out += c;
    }
    return out;
}

// The values of the 26 variables that are name with its last letter A to Z,
// as getenv gives them (the first of a name in the environment; null when
// unset), found in one pass over the environment.
void drive_values(const std::string& name, const char* values[26]) {
    std::fill(values, values + 26, nullptr);
    std::size_t stem = name.size() - 1;
    for (char** entry = environ; entry && *entry; ++entry) {
        const char* e = *entry;
        // For "PC98_DRIVE_A" the stem is 11 characters, so "PC98_DRIVE_C=x" has its letter at 11,
        // "=" at 12 and its value at 13, stored at index 2. The letter is tested before the next
        // character is read, so an entry that ends at the stem is not read past its end.
        if (std::strncmp(e, name.c_str(), stem) != 0 || e[stem] < 'A' || e[stem] > 'Z' ||
            e[stem + 1] != '=')
            continue;
        const char*& value = values[e[stem] - 'A'];
        if (!value)
            value = e + stem + 2;
    }
}

} // namespace

bool settings_read(const Setting* table, std::size_t count, std::string& failed, std::string& why) {
    for (std::size_t i = 0; i < count; ++i) {
        const Setting& s = table[i];
        std::string name = s.name;
        const char* values[26];
        if (s.drives)
            drive_values(name, values);
        for (int drive = 0; drive < (s.drives ? 26 : 1); ++drive) {
            // The name takes the drive's letter, so that the read function and failed name the
            // exact variable.
            if (s.drives)
                name.back() = static_cast<char>('A' + drive);
            const char* value = s.drives ? values[drive] : std::getenv(name.c_str());
            if (!s.read(name.c_str(), value, why)) {
                failed = name;
                why = visible(why);
                return false;
            }
        }
    }
    return true;
}

void help_rows(std::FILE* out, const std::vector<HelpRow>& rows) {
    std::size_t column = 0;
    for (const HelpRow& row : rows)
        column = std::max(column, row.left.size());
    constexpr std::size_t help_width = 79;
    // Two blanks stand before the left text and at least two after it: a longest left text of 28
    // gives an indent of 32 and leaves 47 columns for help.
    std::size_t indent = column + 4;
    for (const HelpRow& row : rows) {
        std::string line = "  " + row.left;
        line.resize(indent, ' ');
        std::size_t bare = line.size();
        for (const char* c = row.help; *c;) {
            while (*c == ' ' || *c == '\n')
                ++c;
            const char* end = c;
            while (*end && *end != ' ' && *end != '\n')
                ++end;
            // Only blanks were left, so there is no further word.
            if (end == c)
                break;
            std::size_t length = static_cast<std::size_t>(end - c);
            // Wraps only when the line already holds a word; a word wider than the column thus
            // goes out whole on its own line instead of leaving an empty one.
            if (line.size() > bare && line.size() + 1 + length > help_width) {
                std::fprintf(out, "%s\n", line.c_str());
                line.assign(indent, ' ');
            }
            if (line.size() > bare)
                line += ' ';
            line.append(c, length);
            c = end;
        }
        std::fprintf(out, "%s\n", line.c_str());
    }
}

void settings_help(std::FILE* out, const Setting* const tables[], const std::size_t counts[],
                   std::size_t table_count) {
    std::vector<HelpRow> rows;
    for (std::size_t t = 0; t < table_count; ++t)
        for (std::size_t i = 0; i < counts[t]; ++i)
            rows.push_back({help_name(tables[t][i]), tables[t][i].help});
    help_rows(out, rows);
}
