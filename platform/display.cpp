#include "display.h"

#include "gvram.h"
#include "report.h"
#include "screenshot.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

enum class Screen { none, window, terminal };

Screen screen = Screen::none;
std::string screenshot_pattern; // empty: no screenshots
const char* failed_setting = "PC98_SCREEN";
int graph_number = 0;
bool graph_shown = false;

// A screenshot name: %d is the graph's number, %% a percent sign; nothing else
// may follow a percent sign.
bool valid_pattern(const char* pattern) {
    if (*pattern == '\0')
        return false;
    for (const char* p = pattern; *p; ++p) {
        if (*p != '%')
            continue;
        ++p;
        if (*p != 'd' && *p != '%')
            return false;
    }
    return true;
}

std::string expand(const std::string& pattern, int number) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size()) {
            ++i;
            if (pattern[i] == 'd')
                out += std::to_string(number);
            else
                out += '%';
        } else {
            out += pattern[i];
        }
    }
    return out;
}

void save_screenshot() {
    if (screenshot_pattern.empty())
        return;
    std::string path = expand(screenshot_pattern, graph_number);
    char message[256];
    if (screenshot_write_png(path.c_str(), message, sizeof message))
        note("screenshot written: %s", path.c_str());
    else
        note("screenshot %s not written: %s", path.c_str(), message);
}

} // namespace

bool display_configure(char* message, unsigned size) {
    const char* value = std::getenv("PC98_SCREEN");
    failed_setting = "PC98_SCREEN";
    if (value && std::strcmp(value, "none") != 0 && std::strcmp(value, "window") != 0 &&
        std::strcmp(value, "terminal") != 0) {
        std::snprintf(message, size, "'%s' is not window, terminal or none", value);
        return false;
    }
    const char* shots = std::getenv("PC98_SCREENSHOT");
    if (shots && !valid_pattern(shots)) {
        failed_setting = "PC98_SCREENSHOT";
        std::snprintf(message, size, "'%s' is not a file name (%%d for the graph's number)", shots);
        return false;
    }
    if (value && std::strcmp(value, "none") != 0)
        note("PC98_SCREEN=%s cannot be shown here; showing nothing", value);
    screen = Screen::none;
    if (shots)
        screenshot_pattern = shots;
    else if (screen == Screen::none)
        screenshot_pattern = std::string(report_program()) + "-%d.png";
    return true;
}

const char* display_failed_setting() {
    return failed_setting;
}

void display_set_title(const char*) {}

void display_graphics_shown() {
    if (!graph_shown) {
        graph_shown = true;
        ++graph_number;
    }
}

void display_graphics_hidden() {
    if (graph_shown) {
        save_screenshot();
        graph_shown = false;
    }
}

int display_wait_for_input(int, bool) {
    return -1;
}

void display_finish() {
    display_graphics_hidden();
}
