// file:PATH and the spool file made when PC98_PRINTER is unset: the bytes
// are written as they come.
#include "platform/printer/private/destination.h"

#include "platform/util/report.h"
#include "platform/util/signals.h"
#include "platform/util/write_all.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

// Either start function leaves an open descriptor in p.fd or marks the printer failed; delivery
// and finish then rely on those two alone. A named file is appended to under a lock held until its
// descriptor closes, while a spool file is created new and takes no lock.
void printer_start_file(Printer& p) {
    std::string problem = printer_open_appending(p.target, p.fd);
    if (!problem.empty()) {
        printer_fail(p, "cannot open %s: %s", p.target.c_str(), problem.c_str());
        return;
    }
    // A wait that timed out has already set p.failed, so only a signal leads inside.
    if (!printer_lock_for_job(p, p.fd, p.target, false) && !p.failed) {
        // A signal came while another run had the file.
        termination_check();
        printer_fail(p, "%s was printed to by another run until the program was ended",
                     p.target.c_str());
    }
}

void printer_start_spool_file(Printer& p) {
    char stamp[32];
    std::time_t now = std::time(nullptr);
    std::tm local;
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "prn-%Y%m%d-%H%M%S", &local);
    // The first name has no suffix; later tries end in -2.prn up to -999.prn.
    for (int suffix = 1; suffix < 1000; ++suffix) {
        std::string name = stamp;
        if (suffix > 1)
            name += "-" + std::to_string(suffix);
        name += ".prn";
        // O_EXCL checks and creates in one step, so two runs in the same second cannot share a
        // file.
        p.fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (p.fd >= 0) {
            p.target = name;
            note("printer output goes to %s", name.c_str());
            return;
        }
        if (errno != EEXIST) {
            printer_fail(p, "cannot make the spool file %s: %s", name.c_str(),
                         std::strerror(errno));
            return;
        }
    }
    printer_fail(p, "cannot make a spool file: every name %s*.prn is taken", stamp);
}

// Returns the full count even after a failure: those bytes count as taken and are dropped.
std::size_t printer_deliver_to_file(Printer& p, const std::uint8_t* bytes, std::size_t count) {
    if (p.fd >= 0 && !p.failed)
        if (int error = write_all(p.fd, bytes, count))
            printer_fail(p, "cannot write to %s: %s", p.target.c_str(), std::strerror(error));
    return count;
}

void printer_finish_file(Printer& p) {
    // close can report a write error that write did not.
    if (p.fd >= 0 && ::close(p.fd) != 0)
        printer_fail(p, "cannot write to %s: %s", p.target.c_str(), std::strerror(errno));
    p.fd = -1;
}
