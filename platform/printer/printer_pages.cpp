// pdf:PATH and png:PATH: the stream spooled, and at the end pages rendered
// of it by the virtual printer prnview; with PC98_PRINTER_RAW the raw stream
// is also appended to a file as it comes.
#include "platform/printer/private/destination.h"

#include "platform/util/report.h"
#include "platform/util/signals.h"
#include "platform/util/spawn.h"
#include "platform/util/write_all.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The stream is spooled to a temporary file, removed from its folder at
// once, so that a long stream costs no memory and leaves no file behind.
void printer_start_capture(Printer& p) {
    std::string pattern = p.spool_folder + "/prn-spool-XXXXXX";
    p.spool_fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (p.spool_fd < 0)
        printer_fail(p, "cannot spool the printer stream in %s: %s", p.spool_folder.c_str(),
                     std::strerror(errno));
    else
        ::unlink(pattern.c_str());
    if (p.raw_path.empty())
        return;
    // Appended, as file: is, so that no other run's capture is cut short.
    std::string problem = printer_open_appending(p.raw_path, p.raw_fd);
    if (!problem.empty()) {
        p.raw_failed = true;
        note("printer: cannot open %s: %s", p.raw_path.c_str(), problem.c_str());
        return;
    }
    if (!printer_lock_for_job(p, p.raw_fd, p.raw_path, true) && !p.raw_failed) {
        termination_check();
        p.raw_failed = true;
    }
}

std::size_t printer_deliver_to_capture(Printer& p, const std::uint8_t* bytes, std::size_t count) {
    if (p.spool_fd >= 0 && !p.failed) {
        if (int error = write_all(p.spool_fd, bytes, count))
            printer_fail(p, "cannot spool the printer stream: %s", std::strerror(error));
        else
            p.spooled += count;
    }
    if (p.raw_fd >= 0 && !p.raw_failed) {
        if (int error = write_all(p.raw_fd, bytes, count)) {
            p.raw_failed = true;
            note("printer: cannot write to %s: %s", p.raw_path.c_str(), std::strerror(error));
        }
    }
    return count;
}

namespace {

bool executable_file(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The virtual printer: beside the running program, else on PATH. Empty when
// it is in none of them, with the places tried.
std::string find_renderer(const Printer& p, std::string& tried) {
    std::vector<std::string> places;
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        std::string path(self, static_cast<std::size_t>(n));
        places.push_back(path.substr(0, path.rfind('/') + 1) + "prnview");
    }
    if (p.search_path_set) {
        const std::string& folders = p.search_path;
        std::size_t from = 0;
        for (;;) {
            std::size_t colon = folders.find(':', from);
            std::string folder = folders.substr(from, colon - from);
            places.push_back((folder.empty() ? "." : folder) + "/prnview");
            if (colon == std::string::npos)
                break;
            from = colon + 1;
        }
    }
    std::vector<std::string> seen;
    for (const std::string& place : places) {
        if (executable_file(place))
            return place;
        if (std::find(seen.begin(), seen.end(), place) != seen.end())
            continue;
        seen.push_back(place);
        tried += (tried.empty() ? "" : ", ") + place;
    }
    return {};
}

} // namespace

// Runs the virtual printer on the spool, making output; false when it
// failed (reported once).
bool printer_render_capture(Printer& p, std::string output) {
    const char* what = p.destination->renderer[1] == 'd' ? "PDF" : "PNG";
    std::string tried;
    std::string renderer = find_renderer(p, tried);
    if (renderer.empty()) {
        printer_fail(
            p, "cannot make the %s pages %s: the virtual printer prnview was not found (tried %s)",
            what, output.c_str(), tried.c_str());
        return false;
    }
    // The pages are titled with the program that printed them.
    std::string format = p.destination->renderer, format_option = "--format", output_option = "-o",
                title_option = "--title", title = std::string(report_program()) + " printer output",
                from_stdin = "-";
    char* argv[] = {renderer.data(),      format_option.data(), format.data(),
                    output_option.data(), output.data(),        title_option.data(),
                    title.data(),         from_stdin.data(),    nullptr};
    SpawnOptions options;
    // Standard output is the program's dialogue: nothing of prnview's goes there.
    options.output_to_error = true;
    options.input_from = p.spool_fd;
    SpawnedChild child;
    std::string why;
    if (lseek(p.spool_fd, 0, SEEK_SET) != 0 ||
        !spawn_with_input(renderer.c_str(), argv, options, child, why)) {
        printer_fail(p, "cannot make the %s pages %s: the virtual printer %s cannot be run: %s",
                     what, output.c_str(), renderer.c_str(),
                     why.empty() ? std::strerror(errno) : why.c_str());
        return false;
    }
    int status = 0;
    bool made = false;
    if (!wait_for_child(child.pid, status))
        printer_fail(p, "cannot make the %s pages %s: the virtual printer %s: %s", what,
                     output.c_str(), renderer.c_str(), std::strerror(errno));
    else if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0))
        printer_fail(p, "cannot make the %s pages %s: the virtual printer %s %s", what,
                     output.c_str(), renderer.c_str(), wait_status_text(status).c_str());
    else
        made = true;
    return made;
}

void printer_finish_raw(Printer& p) {
    if (p.raw_fd >= 0 && ::close(p.raw_fd) != 0 && !p.raw_failed) {
        p.raw_failed = true;
        note("printer: cannot write to %s: %s", p.raw_path.c_str(), std::strerror(errno));
    }
    p.raw_fd = -1;
}

void printer_finish_capture(Printer& p) {
    printer_finish_raw(p);
    if (p.spooled > 0 && !p.failed)
        printer_render_capture(p, p.target);
    printer_close_fd(p.spool_fd);
}
