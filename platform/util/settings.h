// The settings of a stand-in: variables of the environment, each read once at
// start-up and described in --help by the same table, so that the help of
// every program that uses a stand-in says the same of it.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

struct Setting {
    const char* name; // the variable; with drives, the one of drive A
    bool drives;      // also the 25 variables that end in B to Z instead of A
    // What --help says of it, one paragraph (filled to the width); null for
    // a variable of the host that a device reads (DISPLAY, PATH, ...), which
    // --help does not list.
    const char* help;
    // Takes the value (null when the variable is unset) into the device's
    // state, or into context, the record its program gave (see Device);
    // false with the reason when it is malformed.
    bool (*read)(void* context, const char* name, const char* value, std::string& why);
};

// Where the settings are read from: the environment as it was when the
// snapshot was taken, with the program's own values before it. The process
// environment itself is never changed, so that a command the program starts
// gets the user's environment as it was.
class SettingSource {
  public:
    // The environment as it is now.
    static SettingSource environment();
    // The value counts instead of the environment's (an option given).
    void set(const std::string& name, const std::string& value);
    // The value counts when the environment has none (what a batch run
    // assumes).
    void set_default(const std::string& name, const std::string& value);
    // The value, as getenv would give it (the first of a name); null when
    // unset.
    const char* get(const std::string& name) const;
    // get of the 26 names that are name with its last letter A to Z, in one
    // pass over the environment.
    void get_drives(const std::string& name, const char* values[26]) const;

  private:
    using Values = std::vector<std::pair<std::string, std::string>>;
    static const char* find(const Values& values, const std::string& name);
    // NAME=VALUE entries of the environment, which the program never
    // changes, and the length of each one's name.
    struct Entry {
        const char* text;
        std::size_t name_length;
    };
    std::vector<Entry> entries;
    Values overrides, defaults;
};

// Reads each setting of the table in order from source, handing each read
// the context; false at the first malformed one, with its variable's name in
// failed and the reason in why. A reason stays one line that the terminal
// shows as it is: control characters in it (from the value it quotes) are
// written as \n, \t, \r or \xNN.
bool settings_read(const Setting* table, std::size_t count, const SettingSource& source,
                   std::string& failed, std::string& why, void* context = nullptr);
// The same from the environment as it is now.
bool settings_read(const Setting* table, std::size_t count, std::string& failed, std::string& why,
                   void* context = nullptr);

// The lines of --help for the tables: "  NAME  help", the help of every
// setting beginning in one column and filled to 79 columns.
void settings_help(std::FILE* out, const Setting* const tables[], const std::size_t counts[],
                   std::size_t table_count);

// Two columns of --help: each left text, then its help filled into the lines
// beside it, the help of every row beginning in one column.
struct HelpRow {
    std::string left;
    const char* help; // one paragraph; line ends in it count as blanks
};
void help_rows(std::FILE* out, const std::vector<HelpRow>& rows);
