// The graphics screen on the host: which way it is shown, screenshots, and
// the watches on the graphics memory and the console's input that keep it
// shown.
//
//   PC98_SCREEN      window    an SDL2 window (window.cpp)
//                    terminal  sixel or kitty images on standard output
//                              (terminal.cpp)
//                    none      nothing shown
//                    unset     the first of window and terminal that can show
//                              the planes here, else none
//   PC98_ASPECT      square or 4:3: the picture's shape in the window
//   PC98_SCREENSHOT  a PNG of each graph when it is hidden, %d its number
//                    (without it the graphs after the first get -N before
//                    the extension); a name ending in .pdf or .svg gets the
//                    graph as drawn (the graphics library keeps it then);
//                    refused at start when its folder does not exist or
//                    cannot be written; unset: none, except PROGRAM-N.png
//                    here when nothing is shown, N continuing after the
//                    highest such number in the folder, linked into place
//                    so that none is overwritten, also by a run beside
//   PC98_SCREENSHOT_COLOURS  screen or print (black on white) for a PDF or
//                    SVG
//
// The input wait of the way of showing is installed from the start to the
// end, so that a window takes the keys between graphs too.
//
// A way asked for by name that cannot work says so once on standard error
// and shows nothing (with the screenshots of none). A way chosen by itself
// that fails at the first graph hands over to the next one of the table.
#include "platform/display/display.h"

#include "platform/console/console.h"
#include "platform/display/private/backend.h"
#include "platform/display/private/screen_state.h"
#include "platform/graphics/gfx_state.h"
#include "platform/graphics/gvram.h"
#include "platform/graphics/screenshot.h"
#include "platform/program/machine.h"
#include "platform/util/name_pattern.h"
#include "platform/util/report.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The ways of showing, in the order of the automatic choice.
const ScreenBackend* const backends[] = {&window_backend, &terminal_backend};

Display& display = machine.display;

// Nothing is shown from here on; a graph must still be seen somewhere.
void show_nothing() {
    display.screen = nullptr;
    if (!display.config.screenshots_asked) {
        display.screenshot_pattern = std::string(report_program()) + "-%d.png";
        display.default_names = true;
    }
}

// The number of the next default screenshot: one more than the highest N of
// the PROGRAM-N.png files in the current directory, 1 when there is none. A
// run beside this one may take that number first: the file is then written
// under the next free one.
long next_default_number() {
    std::string prefix = std::string(report_program()) + "-";
    long highest = 0;
    DIR* folder = opendir(".");
    if (!folder)
        return display.graph_number;
    while (dirent* entry = readdir(folder)) {
        const char* name = entry->d_name;
        if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0)
            continue;
        const char* digits = name + prefix.size();
        long number = 0;
        const char* p = digits;
        for (; *p >= '0' && *p <= '9' && number <= 99999999999999999; ++p)
            number = number * 10 + (*p - '0');
        if (p != digits && std::strcmp(p, ".png") == 0 && number > highest)
            highest = number;
    }
    closedir(folder);
    return highest + 1;
}

void refuse(const ScreenBackend& backend, const std::string& why) {
    note("PC98_SCREEN=%s: %s; showing nothing", backend.name, why.c_str());
}

// The first way from the table's position from on that can show the planes.
const ScreenBackend* choose_from(std::size_t from) {
    for (std::size_t i = from; i < std::size(backends); ++i) {
        std::string why;
        if (backends[i]->choose(display.config, why, false))
            return backends[i];
    }
    return nullptr;
}

// The name of this graph's screenshot: a name without %d is the first
// graph's; the others get -N before the extension, which is said once.
std::string screenshot_name() {
    const std::string& pattern = display.screenshot_pattern;
    if (name_pattern_numbered(pattern))
        return name_pattern_expand(pattern, display.graph_number);
    struct stat st;
    if (display.graph_number == 1 || (stat(pattern.c_str(), &st) == 0 && !S_ISREG(st.st_mode)))
        return name_pattern_expand(pattern, 1);
    std::string several = name_pattern_numbered_form(pattern);
    if (display.graph_number == 2)
        note("%s has no %%d: the graphs after the first are written as %s",
             name_pattern_expand(pattern, 1).c_str(), name_pattern_expand(several, 2).c_str());
    return name_pattern_expand(several, display.graph_number);
}

// Kept a function of its own: the benchmark counts it by name.
[[gnu::noinline]] void save_screenshot() {
    if (display.screenshot_pattern.empty())
        return;
    ShotOptions options;
    options.kind = display.shot_kind;
    options.print_colours = display.print_colours;
    options.picture = &machine.picture;
    std::string path, why;
    bool written;
    if (display.default_names) {
        long number = next_default_number();
        written = screenshot_write_new(display.screenshot_pattern, number, options, path, why);
    } else {
        path = screenshot_name();
        written = screenshot_write(path, options, why);
    }
    if (written) {
        note("screenshot written: %s", path.c_str());
    } else {
        note("screenshot %s not written: %s", path.c_str(), why.c_str());
        display.screenshot_failed = true;
    }
}

int wait_for_input(void*, int fd, bool want_key) {
    return display.screen ? display.screen->wait(fd, want_key) : -1;
}

const ConsoleInputWait input_wait = {wait_for_input, nullptr};

void graphics_shown() {
    if (display.graph_shown)
        return;
    display.graph_shown = true;
    ++display.graph_number;
    while (display.screen) {
        std::string why;
        if (display.screen->show(display.title.c_str(), why))
            break;
        const ScreenBackend* failed = display.screen;
        failed->stop();
        if (display.config.request) {
            refuse(*failed, why);
            show_nothing();
        } else {
            display.screen = choose_from(std::size_t(
                std::find(std::begin(backends), std::end(backends), failed) - backends + 1));
            if (!display.screen)
                show_nothing();
        }
    }
}

void graphics_hidden() {
    if (!display.graph_shown)
        return;
    save_screenshot();
    display.graph_shown = false;
    if (display.screen)
        display.screen->hide();
}

void visibility_changed(void*, bool shown) {
    if (shown)
        graphics_shown();
    else
        graphics_hidden();
}

const GraphicsMemoryWatch watch = {visibility_changed, nullptr};

bool read_screen(void*, const char*, const char* value, std::string& why) {
    const char*& request = display.config.request;
    request = nullptr;
    if (!value)
        return true;
    if (std::strcmp(value, "none") == 0) {
        request = "none";
        return true;
    }
    for (const ScreenBackend* b : backends)
        if (std::strcmp(value, b->name) == 0)
            request = b->name;
    if (!request)
        why = std::string("'") + value + "' is not window, terminal or none";
    return request != nullptr;
}

bool read_aspect(void*, const char*, const char* value, std::string& why) {
    display.config.aspect = ScreenAspect::square;
    if (!value || std::strcmp(value, "square") == 0)
        return true;
    if (std::strcmp(value, "4:3") == 0) {
        display.config.aspect = ScreenAspect::monitor;
        return true;
    }
    why = std::string("'") + value + "' is not square or 4:3";
    return false;
}

// The absolute form of a name, to tell whether two names are one file: the
// current folder before a relative one, "." and empty steps left out, ".."
// taking the step before it away.
std::string file_identity(const std::string& name) {
    std::string path;
    if (name.empty() || name[0] != '/') {
        char folder[4096];
        if (getcwd(folder, sizeof folder))
            path = folder;
    }
    std::size_t from = 0;
    while (from <= name.size()) {
        std::size_t slash = name.find('/', from);
        if (slash == std::string::npos)
            slash = name.size();
        std::string step = name.substr(from, slash - from);
        if (step == "..")
            path.erase(std::min(path.size(), path.rfind('/')));
        else if (!step.empty() && step != ".")
            path += "/" + step;
        from = slash + 1;
    }
    return path;
}

// Whether the screenshots' pattern gives the file at name: as it is, or,
// without %d, with -N before the extension. Both as absolute names (a
// pattern's %d stands in no folder's name).
bool shot_names(const std::string& shot_identity, const std::string& name) {
    std::string identity = file_identity(name);
    return name_pattern_matches(shot_identity, identity) ||
           (!name_pattern_numbered(shot_identity) &&
            name_pattern_matches(name_pattern_numbered_form(shot_identity), identity));
}

// Why the screenshots' pattern would write a file that the printer's
// settings (read before the display's) name too; empty when none.
[[gnu::cold]] std::string printer_clash(const std::string& pattern) {
    const PrinterFiles& files = machine.printer.files;
    if (files.raw.empty() && files.target.empty())
        return "";
    std::string shots = file_identity(pattern);
    if (!files.raw.empty() && shot_names(shots, files.raw))
        return "the raw printer stream (PC98_PRINTER_RAW) goes to " + files.raw;
    if (files.target.empty())
        return "";
    if (!files.pages)
        return shot_names(shots, files.target) ? "the printer (PC98_PRINTER) writes " + files.target
                                               : "";
    // The first pages' names: %d numbered, else the name itself and the
    // others with -N before the extension.
    constexpr int pages_checked = 99;
    bool numbered = name_pattern_numbered(files.target);
    std::string several = numbered ? files.target : name_pattern_numbered_form(files.target);
    for (int n = 1; n <= pages_checked; ++n) {
        std::string page = name_pattern_expand(n == 1 ? files.target : several, n);
        if (shot_names(shots, page))
            return "the printer (PC98_PRINTER) writes " + page;
    }
    return "";
}

bool read_screenshot(void*, const char*, const char* value, std::string& why) {
    display.config.screenshots_asked = value != nullptr;
    display.config.screenshot_pattern = value ? value : "";
    display.default_names = false;
    display.screenshot_pattern = display.config.screenshot_pattern;
    display.shot_kind = ShotKind::png;
    if (!value) {
        // Shown nowhere: the graphs go to the default names here, which
        // must be possible before the first question.
        if (display.config.request && std::strcmp(display.config.request, "none") == 0 &&
            access(".", W_OK | X_OK) != 0) {
            why = std::string("unset, and the graphs cannot be saved here as ") + report_program() +
                  "-N.png (" + std::strerror(errno) + ")";
            return false;
        }
        return true;
    }
    display.shot_kind = screenshot_kind(value);
    if (!name_pattern_valid(value)) {
        why = std::string("'") + value + "' is not a file name (%d for the graph's number)";
        return false;
    }
    // The folder of the first graph's file must take files.
    std::string path = name_pattern_expand(value, 1);
    std::size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        int error = errno;
        why = std::string("'") + value + "': the folder " + folder +
              (error == ENOENT ? " does not exist"
                               : std::string(" cannot be written (") + std::strerror(error) + ")");
        return false;
    }
    std::string clash = printer_clash(value);
    if (!clash.empty()) {
        why = std::string("'") + value + "': " + clash;
        return false;
    }
    return true;
}

bool read_shot_colours(void*, const char*, const char* value, std::string& why) {
    display.print_colours = false;
    if (!value || std::strcmp(value, "screen") == 0)
        return true;
    if (std::strcmp(value, "print") == 0) {
        display.print_colours = true;
        return true;
    }
    why = std::string("'") + value + "' is not screen or print";
    return false;
}

// The host's variables that the ways of showing look at: an empty value
// counts as unset.
template <std::string ScreenConfig::*field>
bool read_host(void*, const char*, const char* value, std::string&) {
    display.config.*field = value ? value : "";
    return true;
}

// The way of showing, chosen once all the settings are read.
void start_display(void*) {
    display.title = report_program();
    display.screen = nullptr;
    if (!display.config.request) {
        display.screen = choose_from(0);
    } else {
        for (const ScreenBackend* b : backends) {
            if (std::strcmp(display.config.request, b->name) != 0)
                continue;
            std::string why;
            if (b->choose(display.config, why, true))
                display.screen = b;
            else
                refuse(*b, why);
        }
    }
    if (!display.screen)
        show_nothing();
    // A PDF or SVG shows what was drawn, which the graphics library then keeps.
    machine.picture.operations.clear();
    gfx_library_record(machine.gfx,
                       display.shot_kind == ShotKind::png ? nullptr : &machine.picture);
    gvram_watch(&watch);
    con_set_input_wait(&input_wait);
}

// False when a screenshot could not be written (each said so on its line).
bool finish_display(void*) {
    graphics_hidden();
    con_set_input_wait(nullptr);
    for (const ScreenBackend* b : backends)
        b->stop();
    return !display.screenshot_failed;
}

const Setting display_settings[] = {
    {"PC98_SCREEN", false,
     "window, terminal or none: how the graph is shown (default: a\n"
     "window where a display server answers, else the terminal where it\n"
     "shows images, else none)",
     read_screen},
    {"PC98_ASPECT", false,
     "square or 4:3: the graph in the window with square pixels (16:10)\n"
     "or as high as the 4:3 monitor showed it (default: square)",
     read_aspect},
    {"PC98_SCREENSHOT", false,
     "a PNG of each graph, or a PDF or SVG of it as drawn when the name\n"
     "ends in .pdf or .svg; %d is the graph's number, without it the\n"
     "graphs after the first get -N before the extension (default: none,\n"
     "or NAME-N.png here, NAME the program's, when nothing is shown, N\n"
     "one more than the highest such number there)",
     read_screenshot},
    {"PC98_SCREENSHOT_COLOURS", false,
     "screen or print: a PDF or SVG screenshot in the screen's colours or\n"
     "black on white (default: screen)",
     read_shot_colours},
    {"DISPLAY", false, nullptr, read_host<&ScreenConfig::x_display>},
    {"WAYLAND_DISPLAY", false, nullptr, read_host<&ScreenConfig::wayland_display>},
    {"TMUX", false, nullptr, read_host<&ScreenConfig::tmux>},
    {"STY", false, nullptr, read_host<&ScreenConfig::sty>},
    {"TERM", false, nullptr, read_host<&ScreenConfig::term>},
};

} // namespace

const Device display_device = {display_settings, std::size(display_settings), start_display,
                               finish_display};

void display_set_title(const char* text) {
    display.title = text;
    if (display.screen)
        display.screen->set_title(text);
}
