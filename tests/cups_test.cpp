// Printing through the host's print server, against a cupsd the tests start
// themselves (support/cupsd_fixture.h): the client module finds queues,
// submits jobs and follows them; the printer's language, printed with lp or
// the module, comes out of the station's filter as the same PDF that prnview
// writes. The capture backend keeps each job's document as the printer would
// have received it, so the comparison is byte for byte: the server gives the
// filters SOURCE_DATE_EPOCH=0, and prnview run here is given it too, so the
// creation dates agree, and the job's title is the PDF's title on both sides.
#include "platform/printer/cups_queue.h"
#include "support/cupsd_fixture.h"
#include "support/run_program.h"
#include "support/sample_streams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr int job_limit_ms = 10000;
const std::string station_format = "application/vnd.station-pc98-printer";

// obslog's sheet of the sample day (samples/b), as a printer stream.
const std::string& obslog_sheet() {
    static const std::string sheet = [] {
        TempDir dir;
        ProgramOptions o;
        o.env = {{"PC98_CONSOLE", "sjis"},
                 {"PC98_DRIVE_B", source_path("samples/b")},
                 {"PC98_PRINTER", "file:" + dir.file("sheet.prn")}};
        o.input = "\n890715\ny\n";
        ProgramRun run = run_program("obslog", o);
        EXPECT_EQ(run.status, 0) << run.err;
        return read_file(dir.file("sheet.prn"));
    }();
    return sheet;
}

// The PDF that prnview writes of a stream, titled, dated as the server's
// filters date it.
std::string prnview_pdf(const TempDir& dir, const std::string& stream, const std::string& title) {
    write_file(dir.file("expected.prn"), stream);
    ProgramOptions o;
    o.args = {"--title", title, dir.file("expected.prn"), "-o", dir.file("expected.pdf")};
    o.env = {{"SOURCE_DATE_EPOCH", "0"}};
    ProgramRun run = run_program("prnview", o);
    EXPECT_EQ(run.status, 0) << run.err;
    return read_file(dir.file("expected.pdf"));
}

// The job id in lp's "request id is QUEUE-ID (1 file(s))", or 0.
int lp_job_id(const std::string& out) {
    std::size_t id = out.find("request id is ");
    std::size_t dash = out.find('-', id);
    return id == std::string::npos || dash == std::string::npos ? 0
                                                                : std::atoi(out.c_str() + dash + 1);
}

class PrintServer : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::string why = CupsServer::missing(); !why.empty())
            GTEST_SKIP() << "no print server to test against: " << why;
        // The user's own default queue (lpoptions, LPDEST, PRINTER) is not
        // this server's.
        setenv("HOME", dir.path().c_str(), 1);
        unsetenv("LPDEST");
        unsetenv("PRINTER");
        std::string error;
        ASSERT_TRUE(server.start(error)) << error;
        cups_use_server(server.socket());
        ASSERT_TRUE(server.add_capture_queue("station", error)) << error;
        ASSERT_TRUE(server.add_capture_queue("other", error)) << error;
    }
    void TearDown() override { cups_use_server(""); }

    // Waits for the job and expects it completed.
    void expect_completed(int job_id) {
        CupsJobStatus status = cups_wait_job(job_id, job_limit_ms);
        EXPECT_EQ(cups_job_state_name(status.state), std::string("completed"))
            << status.message << "\n"
            << server.log();
    }

    TempDir dir;
    CupsServer server;
};

struct FindCase {
    const char* name;          // the queue asked for; "" for the default
    const char* default_queue; // set with lpadmin -d first; "" for none
    CupsQueueCheck check;
    const char* found;
};

std::ostream& operator<<(std::ostream& out, const FindCase& c) {
    return out << "queue \"" << c.name << "\", default \"" << c.default_queue << "\"";
}

class FindQueue : public PrintServer, public ::testing::WithParamInterface<FindCase> {};

TEST_P(FindQueue, SaysWhetherTheQueueExistsAndNamesThoseThatDo) {
    const FindCase& c = GetParam();
    if (*c.default_queue) {
        ASSERT_EQ(server.client({"lpadmin", "-d", c.default_queue}).status, 0);
    }
    CupsQueue queue = cups_find_queue(c.name);
    EXPECT_EQ(queue.check, c.check) << queue.error;
    EXPECT_EQ(queue.name, c.found);
    if (c.check == CupsQueueCheck::ready) {
        EXPECT_EQ(queue.error, "");
    } else {
        EXPECT_EQ(queue.queues, (std::vector<std::string>{"other", "station"}));
        EXPECT_NE(queue.error.find(*c.name ? std::string("no queue \"") + c.name + "\""
                                           : std::string("no default queue")),
                  std::string::npos)
            << queue.error;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Queues, FindQueue,
    ::testing::Values(FindCase{"station", "", CupsQueueCheck::ready, "station"},
                      FindCase{"other", "station", CupsQueueCheck::ready, "other"},
                      FindCase{"", "other", CupsQueueCheck::ready, "other"},
                      FindCase{"missing", "station", CupsQueueCheck::unknown_queue, ""},
                      FindCase{"", "", CupsQueueCheck::no_default_queue, ""}));

TEST_F(PrintServer, ListsTheQueuesSorted) {
    std::vector<std::string> names;
    std::string error;
    ASSERT_TRUE(cups_queue_names(names, error)) << error;
    EXPECT_EQ(names, (std::vector<std::string>{"other", "station"}));
}

// A server that has stopped: every call says no server answers, where.
TEST_F(PrintServer, AStoppedServerIsReportedByEveryCall) {
    write_file(dir.file("page.pdf"), prnview_pdf(dir, obslog_sheet(), "obslog 07/15/89"));
    server.stop();
    std::string where = "no print server answers at " + server.socket();

    CupsQueue queue = cups_find_queue("station");
    EXPECT_EQ(queue.check, CupsQueueCheck::no_server);
    EXPECT_EQ(queue.error.rfind(where, 0), 0u) << queue.error;
    EXPECT_TRUE(queue.queues.empty());

    std::vector<std::string> names;
    std::string error;
    EXPECT_FALSE(cups_queue_names(names, error));
    EXPECT_EQ(error.rfind(where, 0), 0u) << error;

    CupsSubmission job = cups_submit_file("station", dir.file("page.pdf"), "obslog 07/15/89");
    EXPECT_EQ(job.job_id, 0);
    EXPECT_EQ(job.error.rfind(where, 0), 0u) << job.error;

    CupsJobStatus status = cups_job_status(1);
    EXPECT_EQ(status.state, CupsJobState::unknown);
    EXPECT_EQ(status.message.rfind(where, 0), 0u) << status.message;
}

// A PDF submitted reaches the printer as it is, under the job's title.
TEST_F(PrintServer, APdfSubmittedPrintsUnchangedUnderItsTitle) {
    std::string pdf = prnview_pdf(dir, flareplot_hard_copy(), "flareplot 07/15/89");
    write_file(dir.file("copy.pdf"), pdf);
    CupsSubmission job = cups_submit_file("station", dir.file("copy.pdf"), "flareplot 07/15/89");
    ASSERT_GT(job.job_id, 0) << job.error;
    EXPECT_EQ(job.error, "");
    expect_completed(job.job_id);
    EXPECT_TRUE(read_file(server.captured(job.job_id)) == pdf);
    EXPECT_EQ(read_file(server.captured(job.job_id) + ".title"), "flareplot 07/15/89");
}

TEST_F(PrintServer, AQueueRefusingJobsRefusesTheSubmissionWithTheServersReason) {
    ASSERT_EQ(server.client({"cupsreject", "-r", "out of paper", "station"}).status, 0);
    write_file(dir.file("page.pdf"), prnview_pdf(dir, obslog_sheet(), "obslog 07/15/89"));
    CupsSubmission job = cups_submit_file("station", dir.file("page.pdf"), "obslog 07/15/89");
    EXPECT_EQ(job.job_id, 0);
    EXPECT_EQ(job.error.rfind("the queue station refused the job: ", 0), 0u) << job.error;
    EXPECT_NE(job.error.find("not accepting jobs"), std::string::npos) << job.error;
}

TEST_F(PrintServer, AnUnknownQueueRefusesTheSubmission) {
    write_file(dir.file("page.pdf"), prnview_pdf(dir, obslog_sheet(), "obslog 07/15/89"));
    CupsSubmission job = cups_submit_file("missing", dir.file("page.pdf"), "obslog 07/15/89");
    EXPECT_EQ(job.job_id, 0);
    EXPECT_EQ(job.error.rfind("the queue missing refused the job: ", 0), 0u) << job.error;
}

TEST_F(PrintServer, AnUnreadableFileIsNotSubmitted) {
    CupsSubmission job = cups_submit_file("station", dir.file("absent.pdf"), "obslog 07/15/89");
    EXPECT_EQ(job.job_id, 0);
    EXPECT_EQ(job.error, "cannot read " + dir.file("absent.pdf") + ": No such file or directory");
}

// A job taken but failed at the printer ends as aborted.
TEST_F(PrintServer, AJobWhosePrinterFailsEndsAborted) {
    ASSERT_EQ(server
                  .client({"lpadmin", "-p", "broken", "-E", "-v", "capture:" + dir.file("absent"),
                           "-P", source_path("tests/support/cups_capture.ppd")})
                  .status,
              0);
    write_file(dir.file("page.pdf"), prnview_pdf(dir, obslog_sheet(), "obslog 07/15/89"));
    CupsSubmission job = cups_submit_file("broken", dir.file("page.pdf"), "obslog 07/15/89");
    ASSERT_GT(job.job_id, 0) << job.error;
    CupsJobStatus status = cups_wait_job(job.job_id, job_limit_ms);
    EXPECT_EQ(cups_job_state_name(status.state), std::string("aborted")) << server.log();
}

// A printer stream, printed to a queue of any printer, comes out as the PDF
// that prnview writes of it.
enum class HowPrinted { lp_with_format, lp_by_file_name, module_with_format };

struct StreamCase {
    const char* what;
    std::function<const std::string&()> stream;
    HowPrinted how;
};

std::ostream& operator<<(std::ostream& out, const StreamCase& c) {
    const char* how[] = {"lp -o document-format", "lp of a .pc98prn file",
                         "cups_submit_file with the format"};
    return out << c.what << " by " << how[static_cast<int>(c.how)];
}

class StreamPrinted : public PrintServer, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(StreamPrinted, ComesOutAsThePdfPrnviewWrites) {
    const StreamCase& c = GetParam();
    std::string title = std::string(c.what) + " 07/15/89";
    std::string expected = prnview_pdf(dir, c.stream(), title);
    std::string file = dir.file(c.how == HowPrinted::lp_by_file_name ? "day.pc98prn" : "day.prn");
    write_file(file, c.stream());

    int job_id = 0;
    if (c.how == HowPrinted::module_with_format) {
        CupsSubmission job = cups_submit_file("station", file, title, station_format);
        EXPECT_EQ(job.error, "");
        job_id = job.job_id;
    } else {
        std::vector<std::string> lp = {"lp", "-d", "station", "-t", title};
        if (c.how == HowPrinted::lp_with_format)
            lp.insert(lp.end(), {"-o", "document-format=" + station_format});
        lp.push_back(file);
        ProgramRun run = server.client(lp);
        ASSERT_EQ(run.status, 0) << run.err;
        job_id = lp_job_id(run.out);
    }
    ASSERT_GT(job_id, 0);
    expect_completed(job_id);
    std::string printed = read_file(server.captured(job_id));
    EXPECT_EQ(printed.size(), expected.size());
    EXPECT_TRUE(printed == expected) << "the printed PDF differs from prnview's";
    EXPECT_EQ(read_file(server.captured(job_id) + ".title"), title);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, StreamPrinted,
    ::testing::Values(StreamCase{"obslog", obslog_sheet, HowPrinted::lp_with_format},
                      StreamCase{"flareplot", flareplot_hard_copy, HowPrinted::lp_with_format},
                      StreamCase{"obslog", obslog_sheet, HowPrinted::lp_by_file_name},
                      StreamCase{"flareplot", flareplot_hard_copy,
                                 HowPrinted::module_with_format}));

// ---- the programs printing to a queue (PC98_PRINTER=cups:QUEUE) ----

struct ProgramCase {
    const char* name;
    const char* program;
    std::vector<std::string> args; // a batch run that prints
    const char* title;             // the job's, as the program names it
};

const ProgramCase flareplot_copy = {"flareplot_hard_copy",
                                    "flareplot",
                                    {"--date", "07/15/89", "--start", "09:30:00", "--end",
                                     "12:30:00", "--axis", "180", "--kind", "1", "--hard-copy"},
                                    "flareplot 07/15/89"};
const ProgramCase obslog_sheet_printed = {
    "obslog_sheet", "obslog", {"--date", "890715", "--print"}, "obslog 890715"};

class ProgramPrinting : public PrintServer {
  protected:
    void SetUp() override {
        PrintServer::SetUp();
        std::filesystem::create_directory(dir.file("tmp"));
    }
    // The program's run with PC98_PRINTER=printer, its spool in dir/tmp.
    ProgramOptions options(const ProgramCase& c, const std::string& printer) {
        ProgramOptions o;
        o.args = c.args;
        o.env = {{"PC98_DRIVE_A", source_path("samples/a")},
                 {"PC98_DRIVE_B", source_path("samples/b")},
                 {"PC98_SCREEN", "none"},
                 {"PC98_SCREENSHOT", dir.file("graph-%d.png")},
                 {"PC98_CONSOLE", "sjis"},
                 {"PC98_PRINTER", printer},
                 {"CUPS_SERVER", server.socket()},
                 {"HOME", dir.path()},
                 {"TMPDIR", dir.file("tmp")},
                 {"SOURCE_DATE_EPOCH", "0"}};
        o.directory = dir.path();
        return o;
    }
    // The PDF that pdf: gives of the same run.
    std::string pdf_of(const ProgramCase& c) {
        ProgramRun run = run_program(c.program, options(c, "pdf:" + dir.file("expected.pdf")));
        EXPECT_EQ(run.status, 0) << run.err;
        return read_file(dir.file("expected.pdf"));
    }
    std::vector<std::string> spool_files() {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.file("tmp")))
            names.push_back(entry.path().string());
        return names;
    }
};

// The last line of err, "PROGRAM: printer: "TITLE" is job N on the queue
// QUEUE": N, or 0 when the last line is not that.
int said_job_id(const std::string& err, const ProgramCase& c, const std::string& queue) {
    std::string before = std::string(c.program) + ": printer: \"" + c.title + "\" is job ";
    std::string after = " on the queue " + queue + "\n";
    std::size_t line = err.rfind('\n', err.size() >= 2 ? err.size() - 2 : 0);
    line = line == std::string::npos || err.size() < 2 ? 0 : line + 1;
    if (err.compare(line, before.size(), before) != 0 || err.size() < after.size() ||
        err.compare(err.size() - after.size(), after.size(), after) != 0)
        return 0;
    return std::atoi(err.c_str() + line + before.size());
}

struct QueueCase {
    const ProgramCase* program;
    const char* queue;         // after cups:; "" for the default queue
    const char* default_queue; // set with lpadmin -d first; "" for none
};

void PrintTo(const QueueCase& c, std::ostream* out) {
    *out << c.program->name << " to \"" << c.queue << "\"";
}

class PrintedToAQueue : public ProgramPrinting, public ::testing::WithParamInterface<QueueCase> {};

// The job is the PDF that pdf: makes of the same run, titled with the
// program and the day; its id is said; no spool is left behind.
TEST_P(PrintedToAQueue, IsThePdfThatPdfGivesTitledWithTheProgramAndTheDay) {
    const QueueCase& c = GetParam();
    if (*c.default_queue) {
        ASSERT_EQ(server.client({"lpadmin", "-d", c.default_queue}).status, 0);
    }
    std::string expected = pdf_of(*c.program);
    ASSERT_EQ(expected.rfind("%PDF-", 0), 0u);
    ProgramRun run =
        run_program(c.program->program, options(*c.program, std::string("cups:") + c.queue));
    EXPECT_EQ(run.status, 0) << run.err;
    int job = said_job_id(run.err, *c.program, "station");
    ASSERT_GT(job, 0) << run.err;
    expect_completed(job);
    EXPECT_TRUE(read_file(server.captured(job)) == expected) << "the job differs from pdf:'s";
    EXPECT_EQ(read_file(server.captured(job) + ".title"), c.program->title);
    EXPECT_EQ(spool_files(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Runs, PrintedToAQueue,
                         ::testing::Values(QueueCase{&flareplot_copy, "station", ""},
                                           QueueCase{&obslog_sheet_printed, "station", "other"},
                                           QueueCase{&obslog_sheet_printed, "", "station"}));

struct RefusalCase {
    const char* name;
    const ProgramCase* program;
    const char* printer;
    bool stop_server;
    const char* why; // after "PROGRAM: PC98_PRINTER: cannot print to PRINTER: "
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.name;
}

class QueueRefusedAtStart : public ProgramPrinting,
                            public ::testing::WithParamInterface<RefusalCase> {};

// Before the first question: one line with the queues that exist, status 2.
TEST_P(QueueRefusedAtStart, BeforeTheFirstQuestionWithTheQueuesThatExist) {
    const RefusalCase& c = GetParam();
    if (c.stop_server)
        server.stop();
    ProgramOptions o = options(*c.program, c.printer);
    o.args.clear();
    o.input = std::string(c.program->program) == "obslog" ? "\n890715\ny\n" : "07/15/89\n";
    ProgramRun run = run_program(c.program->program, o);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    std::string why = c.stop_server ? "no print server answers at " + server.socket() : c.why;
    std::string line = std::string(c.program->program) + ": PC98_PRINTER: cannot print to " +
                       c.printer + ": " + why;
    EXPECT_EQ(run.err.substr(0, line.size()), line);
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(spool_files(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QueueRefusedAtStart,
    ::testing::Values(
        RefusalCase{"unknown_queue", &obslog_sheet_printed, "cups:missing", false,
                    "the print server has no queue \"missing\"; its queues: other, station\n"},
        RefusalCase{"no_default_queue", &flareplot_copy, "cups:", false,
                    "the print server has no default queue; its queues: other, station\n"},
        RefusalCase{"stopped_server", &obslog_sheet_printed, "cups:station", true, ""},
        RefusalCase{"stopped_server_flareplot", &flareplot_copy, "cups:station", true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

enum class JobFault { queue_rejects, printer_fails };

struct FaultCase {
    const char* name;
    const ProgramCase* program;
    JobFault fault;
};

void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.name;
}

class JobNotPrinted : public ProgramPrinting, public ::testing::WithParamInterface<FaultCase> {};

// A job refused, or failed at the printer: status 1, the pages kept as the
// PDF that pdf: gives, its name in the message.
TEST_P(JobNotPrinted, KeepsThePagesAsAPdfTheMessageNames) {
    const FaultCase& c = GetParam();
    std::string queue = "station";
    if (c.fault == JobFault::printer_fails) {
        queue = "broken";
        ASSERT_EQ(server
                      .client({"lpadmin", "-p", queue, "-E", "-v", "capture:" + dir.file("absent"),
                               "-P", source_path("tests/support/cups_capture.ppd")})
                      .status,
                  0);
    }
    std::string expected = pdf_of(*c.program);
    if (c.fault == JobFault::queue_rejects) {
        ASSERT_EQ(server.client({"cupsreject", "-r", "out of paper", queue}).status, 0);
    }
    ProgramRun run = run_program(c.program->program, options(*c.program, "cups:" + queue));
    EXPECT_EQ(run.status, 1) << run.err;
    std::vector<std::string> kept = spool_files();
    ASSERT_EQ(kept.size(), 1u) << run.err;
    EXPECT_TRUE(read_file(kept[0]) == expected);
    std::string ending = "; the pages are kept in " + kept[0] + "\n";
    ASSERT_GE(run.err.size(), ending.size());
    EXPECT_EQ(run.err.substr(run.err.size() - ending.size()), ending) << run.err;
    std::string fault = c.fault == JobFault::queue_rejects
                            ? std::string("printer: the queue station refused the job: ")
                            : std::string(" on the queue broken was aborted");
    EXPECT_NE(run.err.find(fault), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JobNotPrinted,
    ::testing::Values(FaultCase{"refused_obslog", &obslog_sheet_printed, JobFault::queue_rejects},
                      FaultCase{"refused_flareplot", &flareplot_copy, JobFault::queue_rejects},
                      FaultCase{"printer_fails", &obslog_sheet_printed, JobFault::printer_fails}),
    [](const auto& info) { return std::string(info.param.name); });

// SIGTERM at the question after a hard copy: what was printed is submitted.
TEST_F(ProgramPrinting, ASignalAtAQuestionSubmitsWhatWasPrinted) {
    ProgramOptions o = options(flareplot_copy, "cups:station");
    o.args.clear();
    PtySession session("flareplot", o);
    session.send("07/15/89\n09:30:00\n12:30:00\n180\n1NY");
    // "もう一度" of the run-again question, in Shift-JIS.
    ASSERT_TRUE(session.wait_for("\x82\xE0\x82\xA4\x88\xEA\x93x")) << session.output();
    kill(session.pid(), SIGTERM);
    EXPECT_EQ(session.wait_exit(20000), 128 + SIGTERM);
    std::string err = session.error_output();
    int job = said_job_id(err, flareplot_copy, "station");
    ASSERT_GT(job, 0) << err;
    expect_completed(job);
    EXPECT_EQ(read_file(server.captured(job)).rfind("%PDF-", 0), 0u);
    EXPECT_EQ(read_file(server.captured(job) + ".title"), flareplot_copy.title);
}

} // namespace
