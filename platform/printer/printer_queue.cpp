// cups:QUEUE: the pages rendered as for pdf: and printed as one job on the
// print server's queue.
#include "platform/printer/private/destination.h"

#include "platform/printer/cups_queue.h"
#include "platform/util/report.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

// The pages are rendered as for pdf: into a PDF in the spool folder and
// submitted as one job. Once the server has the job the file goes (the
// server keeps its own copy); a job refused, or aborted or cancelled within
// printer_stall_limit_ms, leaves the file, its name said, and so does a
// server that stops answering about it.
void printer_finish_queue(Printer& p) {
    printer_finish_raw(p);
    if (p.spooled == 0 || p.failed) {
        printer_close_fd(p.spool_fd);
        return;
    }
    std::string pdf = p.spool_folder + "/" + report_program() + "-pages-XXXXXX.pdf";
    int fd = mkostemps(pdf.data(), 4, O_CLOEXEC);
    if (fd < 0) {
        printer_fail(p, "cannot make the PDF pages for the queue %s in %s: %s", p.queue.c_str(),
                     p.spool_folder.c_str(), std::strerror(errno));
        printer_close_fd(p.spool_fd);
        return;
    }
    ::close(fd);
    bool made = printer_render_capture(p, pdf);
    printer_close_fd(p.spool_fd);
    if (!made) {
        ::unlink(pdf.c_str());
        return;
    }
    std::string title = p.job_title.empty() ? std::string(report_program()) : p.job_title;
    CupsSubmission job = cups_submit_file(p.queue, pdf, title);
    if (job.job_id <= 0) {
        printer_fail(p, "%s; the pages are kept in %s", job.error.c_str(), pdf.c_str());
        return;
    }
    note("printer: \"%s\" is job %d on the queue %s", title.c_str(), job.job_id, p.queue.c_str());
    CupsJobStatus status = cups_wait_job(job.job_id, printer_stall_limit_ms);
    if (status.state == CupsJobState::unknown) {
        // The job was taken; whether it printed cannot be told.
        note("printer: %s; the pages are also kept in %s", status.message.c_str(), pdf.c_str());
        return;
    }
    if (status.state != CupsJobState::aborted && status.state != CupsJobState::canceled) {
        ::unlink(pdf.c_str());
        return;
    }
    printer_fail(p, "job %d on the queue %s was %s%s%s; the pages are kept in %s", job.job_id,
                 p.queue.c_str(), cups_job_state_name(status.state),
                 status.message.empty() ? "" : ": ", status.message.c_str(), pdf.c_str());
}
