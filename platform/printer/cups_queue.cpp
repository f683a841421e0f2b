/*
 * Reaches the CUPS print server through client-library functions resolved at run time, to find
 * queues, submit a file as a job and follow that job. The calls that query or print go through
 * connect_server, which loads the library before it connects, so the cups() table is used only
 * once a load has succeeded. Connections and responses sit in unique_ptr wrappers, which release
 * them on every return path. Failures travel back as text in the result. cups_wait_job is a loop
 * over cups_job_status, so each poll makes a fresh connection.
 */
#include "platform/printer/cups_queue.h"

#include "platform/util/dynamic_library.h"

#include <cups/cups.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <thread>
#include <unistd.h>

namespace {

// The print server's library is opened when a queue is first asked for, so
// that a program that never prints to one never loads it (nor the many
// libraries it pulls in): these are its functions, in the order of
// cups_function_names.
struct CupsFunctions {
    // decltype takes the exact signature from cups.h without calling or linking to the function,
    // so a wrong argument is still a compile error.
    decltype(&::cupsCancelJob2) cupsCancelJob2;
    decltype(&::cupsCreateJob) cupsCreateJob;
    decltype(&::cupsDoRequest) cupsDoRequest;
    decltype(&::cupsEncryption) cupsEncryption;
    decltype(&::cupsFinishDocument) cupsFinishDocument;
    decltype(&::cupsFreeDests) cupsFreeDests;
    decltype(&::cupsGetNamedDest) cupsGetNamedDest;
    decltype(&::cupsLastError) cupsLastError;
    decltype(&::cupsLastErrorString) cupsLastErrorString;
    decltype(&::cupsServer) cupsServer;
    decltype(&::cupsSetServer) cupsSetServer;
    decltype(&::cupsStartDocument) cupsStartDocument;
    decltype(&::cupsUser) cupsUser;
    decltype(&::cupsWriteRequestData) cupsWriteRequestData;
    decltype(&::httpClose) httpClose;
    decltype(&::httpConnect2) httpConnect2;
    decltype(&::ippAddString) ippAddString;
    decltype(&::ippAddStrings) ippAddStrings;
    decltype(&::ippDelete) ippDelete;
    decltype(&::ippErrorString) ippErrorString;
    decltype(&::ippFindAttribute) ippFindAttribute;
    decltype(&::ippFindNextAttribute) ippFindNextAttribute;
    decltype(&::ippGetCount) ippGetCount;
    decltype(&::ippGetInteger) ippGetInteger;
    decltype(&::ippGetStatusCode) ippGetStatusCode;
    decltype(&::ippGetString) ippGetString;
    decltype(&::ippNewRequest) ippNewRequest;
    decltype(&::ippPort) ippPort;
};

// Names and fields are matched by position alone: a function is added or removed at the same place
// in both lists, or a pointer would be called with another function's signature.
const char* const cups_function_names[] = {
    "cupsCancelJob2",
    "cupsCreateJob",
    "cupsDoRequest",
    "cupsEncryption",
    "cupsFinishDocument",
    "cupsFreeDests",
    "cupsGetNamedDest",
    "cupsLastError",
    "cupsLastErrorString",
    "cupsServer",
    "cupsSetServer",
    "cupsStartDocument",
    "cupsUser",
    "cupsWriteRequestData",
    "httpClose",
    "httpConnect2",
    "ippAddString",
    "ippAddStrings",
    "ippDelete",
    "ippErrorString",
    "ippFindAttribute",
    "ippFindNextAttribute",
    "ippGetCount",
    "ippGetInteger",
    "ippGetStatusCode",
    "ippGetString",
    "ippNewRequest",
    "ippPort",
    nullptr,
};

// The library's functions, once cups_loaded loaded it.
const CupsFunctions& cups() {
    return library_functions<CupsFunctions>(Library::print_client);
}

// False with the reason when the library cannot be opened.
bool cups_loaded(std::string& error) {
    std::string why;
    if (library_load<CupsFunctions>(Library::print_client, cups_function_names, why))
        return true;
    error = "the print server's library cannot be loaded: " + why;
    return false;
}

// A connection to the server; waits at most this long for it to answer.
constexpr int connect_limit_ms = 5000;

// unique_ptr skips the deleter when it holds null, so an empty Connection never reaches the
// function table, not even after a failed load.
struct HttpClose {
    void operator()(http_t* http) const { cups().httpClose(http); }
};
using Connection = std::unique_ptr<http_t, HttpClose>;

struct IppDelete {
    void operator()(ipp_t* ipp) const { cups().ippDelete(ipp); }
};
using Message = std::unique_ptr<ipp_t, IppDelete>;

// On failure the Connection is empty and error says why; on success error is left as it was.
Connection connect_server(std::string& error) {
    if (!cups_loaded(error))
        return Connection();
    const char* server = cups().cupsServer();
    // Cleared so that a value left by some earlier call is not reported as the cause of this
    // failure.
    errno = 0;
    http_t* http = cups().httpConnect2(server, cups().ippPort(), nullptr, AF_UNSPEC,
                                       cups().cupsEncryption(), 1, connect_limit_ms, nullptr);
    if (!http) {
        // Saved at once, because building the message may change errno. When it is 0, the
        // library's own error text is used instead.
        int cause = errno;
        error = std::string("no print server answers at ") + server;
        if (cause != 0)
            error += std::string(" (") + std::strerror(cause) + ")";
        else if (cups().cupsLastErrorString() && *cups().cupsLastErrorString())
            error += std::string(" (") + cups().cupsLastErrorString() + ")";
    }
    return Connection(http);
}

// The text belongs to the latest request, so it must be read before another one is sent. An empty
// text falls back to the name of the status code.
std::string last_error() {
    const char* text = cups().cupsLastErrorString();
    return text && *text ? text : cups().ippErrorString(cups().cupsLastError());
}

// IPP numbers its success codes from 0 up to this one and its errors well above, so one comparison
// covers all the successes. No response at all counts as failure.
bool request_ok(const Message& response) {
    return response && cups().ippGetStatusCode(response.get()) <= IPP_STATUS_OK_EVENTS_COMPLETE;
}

bool list_queues(http_t* http, std::vector<std::string>& names, std::string& error) {
    ipp_t* request = cups().ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                        nullptr, "printer-name");
    // cupsDoRequest takes over the request and frees it, so only the response gets an owner here.
    Message response(cups().cupsDoRequest(http, request, "/"));
    // Emptied before the answer is judged: after a refusal the caller finds no old names, and
    // after "not found" the list is empty with a true result.
    names.clear();
    // A server with no queue answers "not found".
    if (!request_ok(response) && cups().cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND) {
        error = "the print server did not list its queues: " + last_error();
        return false;
    }
    // The answer has one printer-name for each queue, and the search resumes after the last one
    // found. The strings belong to the response, so they are copied.
    for (ipp_attribute_t* name =
             cups().ippFindAttribute(response.get(), "printer-name", IPP_TAG_NAME);
         name; name = cups().ippFindNextAttribute(response.get(), "printer-name", IPP_TAG_NAME))
        names.emplace_back(cups().ippGetString(name, 0, nullptr));
    std::sort(names.begin(), names.end());
    return true;
}

struct JobStateName {
    CupsJobState state;
    ipp_jstate_t ipp;
    const char* name;
};

// Read in both directions: cups_job_status looks up the IPP value, cups_job_state_name the state.
// CupsJobState::unknown has no entry, so whatever is not listed ends as unknown.
constexpr JobStateName job_states[] = {
    {CupsJobState::pending, IPP_JSTATE_PENDING, "pending"},
    {CupsJobState::held, IPP_JSTATE_HELD, "held"},
    {CupsJobState::processing, IPP_JSTATE_PROCESSING, "processing"},
    {CupsJobState::stopped, IPP_JSTATE_STOPPED, "stopped"},
    {CupsJobState::canceled, IPP_JSTATE_CANCELED, "canceled"},
    {CupsJobState::aborted, IPP_JSTATE_ABORTED, "aborted"},
    {CupsJobState::completed, IPP_JSTATE_COMPLETED, "completed"},
};

std::string job_uri(int job_id) {
    return "ipp://localhost/jobs/" + std::to_string(job_id);
}

} // namespace

// check starts as no_server and changes only once the server has given a definite answer, so a
// failed connection and a failed listing both return no_server with the reason in error.
CupsQueue cups_find_queue(const std::string& name) {
    CupsQueue queue;
    Connection http = connect_server(queue.error);
    if (!http)
        return queue;
    cups_dest_t* dest =
        cups().cupsGetNamedDest(http.get(), name.empty() ? nullptr : name.c_str(), nullptr);
    if (dest) {
        queue.check = CupsQueueCheck::ready;
        // Copied before cupsFreeDests releases the name along with the destination.
        queue.name = dest->name;
        cups().cupsFreeDests(1, dest);
        return queue;
    }
    std::string list_error;
    if (!list_queues(http.get(), queue.queues, list_error)) {
        queue.error = list_error;
        return queue;
    }
    if (name.empty()) {
        queue.check = CupsQueueCheck::no_default_queue;
        queue.error = "the print server has no default queue";
    } else {
        queue.check = CupsQueueCheck::unknown_queue;
        queue.error = "the print server has no queue \"" + name + "\"";
    }
    return queue;
}

// Without a connection names is left untouched; list_queues empties it only after the server was
// reached.
bool cups_queue_names(std::vector<std::string>& names, std::string& error) {
    Connection http = connect_server(error);
    return http && list_queues(http.get(), names, error);
}

// The file is opened before the server is contacted, so an unreadable path never creates a job.
// After that the order is fixed: create the job, start the document, send its bytes, finish it.
CupsSubmission cups_submit_file(const std::string& queue, const std::string& path,
                                const std::string& title, const std::string& document_format) {
    CupsSubmission job;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        job.error = "cannot read " + path + ": " + std::strerror(errno);
        return job;
    }
    // Closes the descriptor on each of the returns below.
    struct FdClose {
        int fd;
        ~FdClose() { ::close(fd); }
    } closer{fd};
    Connection http = connect_server(job.error);
    if (!http)
        return job;

    int id = cups().cupsCreateJob(http.get(), queue.c_str(), title.c_str(), 0, nullptr);
    if (id <= 0) {
        job.error = "the queue " + queue + " refused the job: " + last_error();
        return job;
    }
    // "/tmp/run/pages.pdf" gives "pages.pdf". With no slash, npos + 1 wraps to 0 and the whole
    // path is kept.
    std::string document = path.substr(path.find_last_of('/') + 1);
    // The 1 marks this as the job's last document, so the server waits for no other.
    bool sent = cups().cupsStartDocument(http.get(), queue.c_str(), id, document.c_str(),
                                         document_format.c_str(), 1) == HTTP_STATUS_CONTINUE;
    std::string read_error;
    std::vector<char> buffer(1 << 16);
    // Ends at the end of the file, on a read error or when the server stops accepting data. Only
    // the last clears sent, which is why read_error is kept apart; an interrupted read is simply
    // repeated.
    while (sent) {
        ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            read_error = "cannot read " + path + ": " + std::strerror(errno);
        if (got <= 0)
            break;
        sent = cups().cupsWriteRequestData(http.get(), buffer.data(),
                                           static_cast<std::size_t>(got)) == HTTP_STATUS_CONTINUE;
    }
    // The document is finished even after a failure, to read the server's answer.
    bool finished =
        cups().cupsFinishDocument(http.get(), queue.c_str()) <= IPP_STATUS_OK_EVENTS_COMPLETE;
    // All three must hold: after a read error the server may well have accepted the shortened
    // document.
    if (sent && finished && read_error.empty()) {
        job.job_id = id;
        return job;
    }
    // Composed before the cancel below, whose own request would replace the server's last error. A
    // read error takes precedence, being the first cause.
    job.error = !read_error.empty()
                    ? read_error
                    : "the queue " + queue + " refused the document: " + last_error();
    cups().cupsCancelJob2(http.get(), queue.c_str(), id, 0);
    return job;
}

// Held, stopped and unknown do not count as ended: such a job may still move on, so cups_wait_job
// keeps asking.
bool cups_job_ended(CupsJobState state) {
    return state == CupsJobState::canceled || state == CupsJobState::aborted ||
           state == CupsJobState::completed;
}

const char* cups_job_state_name(CupsJobState state) {
    for (const JobStateName& entry : job_states)
        if (entry.state == state)
            return entry.name;
    return "unknown";
}

// message serves two purposes: the reason when the state could not be learned, else the printer's
// or server's word on the job.
CupsJobStatus cups_job_status(int job_id) {
    CupsJobStatus status;
    Connection http = connect_server(status.message);
    if (!http)
        return status;
    ipp_t* request = cups().ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr,
                        job_uri(job_id).c_str());
    cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                        cups().cupsUser());
    static const char* const wanted[] = {"job-state", "job-printer-state-message",
                                         "job-state-reasons"};
    cups().ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                         static_cast<int>(std::size(wanted)), nullptr, wanted);
    Message response(cups().cupsDoRequest(http.get(), request, "/"));
    if (!request_ok(response)) {
        status.message = "the print server did not say how job " + std::to_string(job_id) +
                         " went: " + last_error();
        return status;
    }
    if (ipp_attribute_t* state =
            cups().ippFindAttribute(response.get(), "job-state", IPP_TAG_ENUM)) {
        // A value outside the table leaves the state unknown.
        int value = cups().ippGetInteger(state, 0);
        for (const JobStateName& entry : job_states)
            if (entry.ipp == value)
                status.state = entry.state;
    }
    ipp_attribute_t* said =
        cups().ippFindAttribute(response.get(), "job-printer-state-message", IPP_TAG_TEXT);
    // An absent or empty message falls back to the reason keywords, joined by ", ".
    if (said && cups().ippGetString(said, 0, nullptr) && *cups().ippGetString(said, 0, nullptr)) {
        status.message = cups().ippGetString(said, 0, nullptr);
    } else if (ipp_attribute_t* reasons =
                   cups().ippFindAttribute(response.get(), "job-state-reasons", IPP_TAG_KEYWORD)) {
        for (int i = 0; i < cups().ippGetCount(reasons); ++i) {
            if (i > 0)
                status.message += ", ";
            status.message += cups().ippGetString(reasons, i, nullptr);
        }
    }
    return status;
}

// The job is asked about before the time is checked, so even a limit of 0 gives one real status.
// The pause is not shortened to fit: with limit 250 and poll 100 the queries fall at about 0, 100,
// 200 and 300 ms, and the last is returned. An unknown state, as when the server does not answer,
// is retried until the deadline.
CupsJobStatus cups_wait_job(int job_id, int limit_ms, int poll_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    for (;;) {
        CupsJobStatus status = cups_job_status(job_id);
        if (cups_job_ended(status.state) || std::chrono::steady_clock::now() >= deadline)
            return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(poll_ms));
    }
}

// The name is kept by the client library, so the library is loaded here if need be. A failed load
// is not reported from here; connect_server goes through cups_loaded again and gives the reason.
void cups_use_server(const std::string& server) {
    std::string not_loaded;
    if (cups_loaded(not_loaded))
        cups().cupsSetServer(server.empty() ? nullptr : server.c_str());
}
