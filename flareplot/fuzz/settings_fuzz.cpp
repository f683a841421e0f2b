// Fuzz target for the settings that flareplot, obslog and filersignal read:
// the first byte picks a setting, the bytes after it (up to a NUL) are its
// value, read through the device's table as the program's start reads it,
// from a source that holds that value alone (never the process environment:
// each value put there would stay in memory for the whole run).
// Checked:
//   - a refusal has a reason, one line without control characters, and
//     names the setting;
//   - the same value read again gives the same outcome and reason;
//   - FLAREPLOT_FIELDS: a refusal leaves the sources as they were; accepted
//     sources written back as a value read as the same sources, constants
//     finite;
//   - PC98_PRINTER accepted starts with a destination and names something
//     (cups: alone: the default queue);
//     a drive accepted is a directory; PC98_CONSOLE accepted is sjis or
//     utf-8;
//   - the display: PC98_SCREEN accepted is window, terminal or none and is
//     what the screen asks for; PC98_ASPECT accepted is square or 4:3 and
//     the shape taken; PC98_SCREENSHOT accepted is a valid name pattern,
//     kept as it was given; the host's variables (DISPLAY, WAYLAND_DISPLAY,
//     TMUX, STY, TERM) are always taken, as they are; with nothing set the
//     screen asks for nothing;
//   - file name patterns: a valid one expands without stray percent signs,
//     and a numbered one to a different name for each number.
#include "flareplot/dialogue/answers.h"
#include "flareplot/dialogue/fields.h"

#include "platform/console/console.h"
#include "platform/display/display.h"
#include "platform/files/dosfile.h"
#include "platform/printer/printer.h"
#include "platform/program/machine.h"
#include "platform/realmem/realmem.h"
#include "platform/util/name_pattern.h"
#include "platform/util/settings.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <sys/stat.h>

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

struct Outcome {
    bool ok;
    std::string failed;
    std::string why;
};

// The program's record that every read takes, as flareplot's start hands its
// own; it keeps what FLAREPLOT_FIELDS gave from one input to the next.
FlareplotProgram program;

// A source that holds the one value (none when value is null).
SettingSource only(const char* name, const std::string* value) {
    SettingSource source;
    if (value)
        source.set(name, *value);
    return source;
}

Outcome read_setting(const Device& device, const SettingSource& source) {
    Outcome o;
    o.ok = settings_read(device.settings, device.setting_count, source, o.failed, o.why, &program);
    if (!o.ok) {
        check(!o.why.empty() && !o.failed.empty());
        for (char c : o.why)
            check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    }
    return o;
}

// Reads the values twice: the outcome does not change.
Outcome read_twice(const Device& device, const SettingSource& source) {
    Outcome first = read_setting(device, source);
    Outcome second = read_setting(device, source);
    check(first.ok == second.ok && first.failed == second.failed && first.why == second.why);
    return first;
}

Outcome read_twice(const Device& device, const char* name, const std::string* value) {
    Outcome o = read_twice(device, only(name, value));
    check(o.ok || o.failed == name);
    return o;
}

const char* const quantity_names[QUANTITY_COUNT] = {"central_intensity", "local_intensity",
                                                    "radius", "centre_x", "centre_y"};

bool same_sources(const FieldSources& a, const FieldSources& b) {
    for (int q = 0; q < QUANTITY_COUNT; ++q) {
        const QuantitySource &x = a.of[q], &y = b.of[q];
        if (x.kind != y.kind || (x.kind == RECORD_FIELD && x.field != y.field) ||
            (x.kind == CONSTANT && std::memcmp(&x.constant, &y.constant, sizeof(float)) != 0))
            return false;
    }
    return true;
}

void check_fields(const std::string& value) {
    FieldSources before = program.fields;
    Outcome o = read_twice(field_sources_device, "FLAREPLOT_FIELDS", &value);
    const FieldSources read = program.fields;
    if (!o.ok) {
        check(same_sources(before, read));
        return;
    }
    std::string written;
    for (int q = 0; q < QUANTITY_COUNT; ++q) {
        const QuantitySource& s = read.of[q];
        char text[64];
        if (s.kind == RECORD_FIELD) {
            check(s.field >= 1 && s.field <= 10);
            std::snprintf(text, sizeof text, "%s=f%d ", quantity_names[q], s.field);
        } else if (s.kind == CONSTANT) {
            check(std::isfinite(s.constant));
            std::snprintf(text, sizeof text, "%s=%.9g ", quantity_names[q],
                          static_cast<double>(s.constant));
        } else {
            continue;
        }
        written += text;
    }
    FieldSources parsed;
    std::string message;
    check(parse_field_sources(written.c_str(), &parsed, message));
    check(same_sources(parsed, read));
}

// With the raw stream's file named by the value's path, when it has one.
void check_printer(const std::string& value) {
    std::size_t colon = value.find(':');
    std::string raw = colon == std::string::npos ? value : value.substr(colon + 1);
    SettingSource source = only("PC98_PRINTER", &value);
    source.set("PC98_PRINTER_RAW", raw);
    Outcome o = read_twice(printer_device, source);
    if (!o.ok || o.failed == "PC98_PRINTER_RAW")
        return;
    bool destination = false;
    for (const char* prefix : {"file:", "pipe:", "pdf:", "png:"})
        if (value.rfind(prefix, 0) == 0)
            destination = value.find_first_not_of(" \t", std::strlen(prefix)) != std::string::npos;
    // cups: alone names the default queue of a server that answered.
    destination = destination || value.rfind("cups:", 0) == 0;
    check(destination);
}

void check_drive(char letter, const std::string& value) {
    std::string name = std::string("PC98_DRIVE_") + letter;
    Outcome o = read_twice(files_device, name.c_str(), &value);
    struct stat st;
    if (o.ok)
        check(stat(value.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
    check(read_setting(files_device, SettingSource()).ok);
}

const char* const display_names[] = {
    "PC98_SCREEN", "PC98_ASPECT", "PC98_SCREENSHOT", "DISPLAY", "WAYLAND_DISPLAY", "TMUX",
    "STY",         "TERM"};
constexpr int host_first = 3; // the host's variables from here on
std::string ScreenConfig::*const host_fields[] = {
    &ScreenConfig::x_display, &ScreenConfig::wayland_display, &ScreenConfig::tmux,
    &ScreenConfig::sty, &ScreenConfig::term};

void check_display(int which, const std::string& value) {
    const char* name = display_names[which];
    Outcome o = read_twice(display_device, name, &value);
    const ScreenConfig& config = machine.display.config;
    if (which >= host_first) {
        check(o.ok && config.*host_fields[which - host_first] == value);
    } else if (o.ok && which == 0) {
        check(value == "window" || value == "terminal" || value == "none");
        check(config.request && value == config.request);
    } else if (o.ok && which == 1) {
        check(config.aspect == (value == "4:3" ? ScreenAspect::monitor : ScreenAspect::square));
        check(value == "4:3" || value == "square");
    } else if (o.ok) {
        check(name_pattern_valid(value) && config.screenshots_asked &&
              config.screenshot_pattern == value);
    }
    check(read_setting(display_device, SettingSource()).ok);
    check(!config.request && config.aspect == ScreenAspect::square && !config.screenshots_asked);
    for (auto field : host_fields)
        check((config.*field).empty());
}

void check_pattern(const std::string& pattern) {
    if (!name_pattern_valid(pattern))
        return;
    std::string one = name_pattern_expand(pattern, 1), two = name_pattern_expand(pattern, 22);
    std::size_t literal = 0;
    for (std::size_t i = 0; i + 1 < pattern.size(); ++i)
        if (pattern[i] == '%') {
            literal += pattern[i + 1] == '%';
            ++i;
        }
    std::size_t percents = 0;
    for (char c : one)
        percents += c == '%';
    check(percents == literal);
    check(name_pattern_numbered(pattern) == (one != two));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    std::string value(reinterpret_cast<const char*>(data + 1), size - 1);
    value = value.substr(0, value.find('\0'));
    switch (data[0] % 7) {
    case 0:
        check_fields(value);
        break;
    case 1:
        check_printer(value);
        break;
    case 2:
        check_drive(static_cast<char>('A' + data[0] / 7 % 26), value);
        break;
    case 3:
        if (read_twice(console_device, "PC98_CONSOLE", &value).ok)
            check(value == "sjis" || value == "utf-8");
        break;
    case 4:
        if (read_twice(memory_device, "PC98_MEMORY", &value).ok)
            check(!value.empty());
        break;
    case 5:
        check_pattern(value);
        break;
    default:
        check_display(data[0] / 7 % static_cast<int>(std::size(display_names)), value);
        break;
    }
    return 0;
}
