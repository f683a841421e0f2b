// What the printer's destinations share behind printer.cpp: the record of a
// kind of destination, each kind's start, deliver and finish (a file each:
// printer_file.cpp, printer_command.cpp, printer_pages.cpp, printer_queue.cpp),
// and the helpers they and printer.cpp use (printer_output.cpp). printer.cpp
// holds the one table of them, the buffer, the not-ready policy and the
// settings.
#pragma once

#include "platform/printer/printer.h"

#include <cstddef>
#include <cstdint>
#include <string>

// What a kind of destination does: starts at the first byte, takes bytes
// (as many as it can without waiting: all of them, but for a pipe that is
// full), and completes the output at the end.
struct PrinterDestination {
    const char* prefix;   // of the setting's value; null for the spool file
    const char* names;    // what the rest of the value names
    const char* renderer; // the virtual printer's format, or null
    void (*start)(Printer&);
    std::size_t (*deliver)(Printer&, const std::uint8_t*, std::size_t);
    void (*finish)(Printer&);
    bool waits; // can be full: then its descriptor is polled until it takes bytes
};

// The destination has failed: said once, as "printer: ...", whole however
// long; later calls say nothing.
void printer_fail(Printer& printer, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Closes fd when it is open and marks it closed.
void printer_close_fd(int& fd);
// Opens path for appending (a FIFO, opened when the setting was read, stays
// as it is); the reason when it cannot be, else empty.
std::string printer_open_appending(const std::string& path, int& fd);
// Locks a regular file for the job, waiting while another run has it; false
// when it did not come free (raw: the raw stream has failed, else the job)
// or a signal asks the program to end.
bool printer_lock_for_job(Printer& printer, int fd, const std::string& path, bool raw);

// file: and the spool file (printer_file.cpp).
void printer_start_file(Printer& printer);
void printer_start_spool_file(Printer& printer);
std::size_t printer_deliver_to_file(Printer& printer, const std::uint8_t* bytes, std::size_t count);
void printer_finish_file(Printer& printer);

// pipe: (printer_command.cpp).
void printer_start_command(Printer& printer);
std::size_t printer_deliver_to_command(Printer& printer, const std::uint8_t* bytes,
                                       std::size_t count);
void printer_finish_command(Printer& printer);

// pdf: and png:, and the spool and raw stream of cups: (printer_pages.cpp).
void printer_start_capture(Printer& printer);
std::size_t printer_deliver_to_capture(Printer& printer, const std::uint8_t* bytes,
                                       std::size_t count);
void printer_finish_capture(Printer& printer);
// Closes the raw stream (PC98_PRINTER_RAW).
void printer_finish_raw(Printer& printer);
// Runs the virtual printer on the spool, making output; false when it
// failed (reported once).
bool printer_render_capture(Printer& printer, std::string output);

// cups: (printer_queue.cpp).
void printer_finish_queue(Printer& printer);
