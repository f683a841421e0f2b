// A print server of the tests' own: cupsd started in a fresh folder with its
// own configuration, socket, spool and ServerBin (the system's filters and
// the station's, and a capture backend that copies each job's document to a
// folder, so that no printer is needed). Clients reach it through
// CUPS_SERVER=socket(). Its filters get SOURCE_DATE_EPOCH=0, so that a PDF
// the station's filter renders has a fixed creation date.
#pragma once

#include "support/run_program.h"

#include <string>
#include <vector>

class CupsServer {
  public:
    // Why the print server cannot be started here ("cupsd is not installed"),
    // or empty when it can.
    static std::string missing();

    CupsServer() = default;
    ~CupsServer();
    CupsServer(const CupsServer&) = delete;
    CupsServer& operator=(const CupsServer&) = delete;

    // Starts the server and waits (a few seconds at most) until it answers;
    // false with the reason and the server's log.
    bool start(std::string& error);
    // Stops the server (a few seconds at most, then it is killed).
    void stop();

    const std::string& socket() const { return socket_; }

    // Makes an enabled queue whose printer takes PDF as it is and whose
    // backend writes each job's document to captured(JOB_ID).
    bool add_capture_queue(const std::string& name, std::string& error);
    std::string captured(int job_id) const;

    // Runs a client command of the print server (lp, lpadmin, lpstat...) with
    // CUPS_SERVER set, for at most a few seconds.
    ProgramRun client(const std::vector<std::string>& args) const;

    // The server's error log, to show when a test fails.
    std::string log() const;

  private:
    TempDir dir_;
    std::string socket_;
    int pid_ = -1;
};
