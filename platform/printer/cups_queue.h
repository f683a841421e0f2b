// The host's print server, for printing the station's pages on paper: is a
// server there and does a queue exist, which queues exist, a file submitted as
// a job, and how that job went.
//
//   cups_find_queue      the server answers and the queue (or, unnamed, the
//                        default queue) exists; else why not, with the queues
//                        that do exist
//   cups_queue_names     the queues that exist, sorted
//   cups_submit_file     a file as one job with a title; the job's id, or the
//                        server's reason for refusing it
//   cups_job_status      a job's state now, and the server's word on it
//   cups_wait_job        the same, once the job has ended or the time is up
//
// The server is the one the client library finds (CUPS_SERVER, the client
// configuration, else the local one) unless cups_use_server names another.
// Every call opens its own connection and closes it: nothing is kept between
// calls but the server's name. Not done: options of the job (copies, paper),
// the server's authentication dialogues, encrypted connections beyond the
// client configuration's choice.
#pragma once

#include <string>
#include <vector>

enum class CupsQueueCheck {
    ready,            // the queue exists (it may still be stopped or refusing jobs)
    no_server,        // no server answers
    unknown_queue,    // the server has no queue of that name
    no_default_queue, // no queue named, and the server has no default queue
};

struct CupsQueue {
    CupsQueueCheck check = CupsQueueCheck::no_server;
    std::string name;                // the queue found: the one named, or the default
    std::vector<std::string> queues; // when there is no such queue: those that exist
    std::string error;               // when not ready: what was wrong, in words
};

// name empty: the default queue (the user's, as the client library has it,
// else the server's).
CupsQueue cups_find_queue(const std::string& name);

// The names of the queues the server has, sorted; false with the reason when
// no server answers.
bool cups_queue_names(std::vector<std::string>& names, std::string& error);

struct CupsSubmission {
    int job_id = 0;    // 0: not submitted
    std::string error; // why not, in the server's words when it refused
};

// Submits the file at path to the queue as one job titled title. The
// document format is a media type ("application/pdf"); the server converts
// it to what the printer takes. A job that was made but whose document failed
// is cancelled, so nothing half-sent prints.
CupsSubmission cups_submit_file(const std::string& queue, const std::string& path,
                                const std::string& title,
                                const std::string& document_format = "application/pdf");

enum class CupsJobState {
    pending,
    held,
    processing,
    stopped,
    canceled,
    aborted,
    completed,
    unknown
};

struct CupsJobStatus {
    CupsJobState state = CupsJobState::unknown; // unknown: the server could not say
    std::string message; // the server's or printer's message on it, or why unknown
};

// A canceled, aborted or completed job stays as it is.
bool cups_job_ended(CupsJobState state);
// "pending", "held", "processing", ...
const char* cups_job_state_name(CupsJobState state);

CupsJobStatus cups_job_status(int job_id);
// Asks every poll_ms until the job has ended or limit_ms have passed; the
// last status (unknown when the server stopped answering).
CupsJobStatus cups_wait_job(int job_id, int limit_ms, int poll_ms = 100);

// Names the server the calls go to ("/path/to/socket", "host", "host:port");
// empty: the one the client library finds.
void cups_use_server(const std::string& server);
