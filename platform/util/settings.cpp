/*
 * Finds the value of a setting in three layers, values given to set first, then the environment,
 * then values given to set_default, and hands it to the setting's read callback. settings_read
 * goes through a table in order and stops at the first refusal. A SettingSource points into the
 * environment's strings instead of copying them, so it must not be used once those change. The
 * help functions work apart from this, from the tables alone.
 */
#include "settings.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// A setting with drives stands for 26 names that differ in the last letter: "X_A" is shown as "X_A
// .. X_Z". The name must not be empty.
std::string help_name(const Setting& s) {
    if (!s.drives)
        return s.name;
    std::string last = s.name;
    last.back() = 'Z';
    return std::string(s.name) + " .. " + last;
}

// Control characters as escapes, so that a reason is one plain line.
std::string visible(const std::string& text) {
    std::string out;
    for (char c : text) {
        // Unsigned, so that bytes from 0x80 up, as in UTF-8 text, are not negative and taken for
        // control characters below.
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

} // namespace

SettingSource SettingSource::environment() {
    SettingSource source;
    for (char** entry = environ; entry && *entry; ++entry) {
        // The first equals sign ends the name: "A=b=c" is A with the value "b=c". An entry without
        // one is left out.
        const char* equals = std::strchr(*entry, '=');
        if (equals)
            source.entries.push_back({*entry, static_cast<std::size_t>(equals - *entry)});
    }
    return source;
}

void SettingSource::set(const std::string& name, const std::string& value) {
    // Put at the front because find returns the first match, so the latest value set for a name
    // wins. Defaults are appended instead, and there the earliest wins.
    overrides.insert(overrides.begin(), {name, value});
}

void SettingSource::set_default(const std::string& name, const std::string& value) {
    defaults.emplace_back(name, value);
}

const char* SettingSource::find(const Values& values, const std::string& name) {
    for (const auto& [key, value] : values)
        if (key == name)
            return value.c_str();
    return nullptr;
}

const char* SettingSource::get(const std::string& name) const {
    if (const char* value = find(overrides, name))
        return value;
    // Comparing the lengths first keeps a name from matching a longer one that begins with it. The
    // 1 skips the equals sign; a variable set to nothing gives an empty string, not null.
    for (const Entry& entry : entries)
        if (entry.name_length == name.size() &&
            std::memcmp(entry.text, name.data(), name.size()) == 0)
            return entry.text + name.size() + 1;
    return find(defaults, name);
}

// Gives the same answers as get for all 26 letters, but walks the environment only once. The name
// must not be empty, since its last character is the one replaced.
void SettingSource::get_drives(const std::string& name, const char* values[26]) const {
    std::fill(values, values + 26, nullptr);
    std::size_t stem = name.size() - 1;
    for (const Entry& entry : entries) {
        const char* e = entry.text;
        if (entry.name_length != name.size() || std::memcmp(e, name.data(), stem) != 0 ||
            e[stem] < 'A' || e[stem] > 'Z')
            continue;
        // For the name "X_A" the stem is 2, so "X_C=5" goes to values[2], and its value begins at
        // stem + 2 = 4. The first entry for a letter is kept, as in get.
        const char*& value = values[e[stem] - 'A'];
        if (!value)
            value = e + stem + 2;
    }
    std::string drive = name;
    for (int d = 0; d < 26; ++d) {
        drive.back() = static_cast<char>('A' + d);
        // A value from set replaces what the environment gave; a default only fills a gap.
        if (const char* value = find(overrides, drive))
            values[d] = value;
        else if (!values[d])
            values[d] = find(defaults, drive);
    }
}

bool settings_read(const Setting* table, std::size_t count, const SettingSource& source,
                   std::string& failed, std::string& why, void* context) {
    for (std::size_t i = 0; i < count; ++i) {
        const Setting& s = table[i];
        std::string name = s.name;
        const char* values[26];
        if (s.drives)
            source.get_drives(name, values);
        for (int drive = 0; drive < (s.drives ? 26 : 1); ++drive) {
            if (s.drives)
                name.back() = static_cast<char>('A' + drive);
            // The callback is also called for a setting found in no layer, with a null value. On a
            // refusal, settings read earlier have already reached the context and are not taken
            // back.
            if (!s.read(context, name.c_str(), s.drives ? values[drive] : source.get(name), why)) {
                failed = name;
                why = visible(why);
                return false;
            }
        }
    }
    return true;
}

bool settings_read(const Setting* table, std::size_t count, std::string& failed, std::string& why,
                   void* context) {
    return settings_read(table, count, SettingSource::environment(), failed, why, context);
}

void help_rows(std::FILE* out, const std::vector<HelpRow>& rows) {
    std::size_t column = 0;
    for (const HelpRow& row : rows)
        column = std::max(column, row.left.size());
    constexpr std::size_t help_width = 79;
    // Two blanks before the left column and at least two after it: with a longest entry of 10, the
    // help text begins after 14 characters.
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
            if (end == c)
                break;
            std::size_t length = static_cast<std::size_t>(end - c);
            // The 1 is the blank before the word: at 70 characters a word of 8 just fits in 79,
            // and one of 9 moves to the next line. A word too long for any line is still printed,
            // alone on its line.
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
    // Rows of all the tables are gathered before printing so that they share one column width;
    // settings with null help are left out.
    std::vector<HelpRow> rows;
    for (std::size_t t = 0; t < table_count; ++t)
        for (std::size_t i = 0; i < counts[t]; ++i)
            if (tables[t][i].help)
                rows.push_back({help_name(tables[t][i]), tables[t][i].help});
    help_rows(out, rows);
}
