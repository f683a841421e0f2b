// The printer device: where the bytes of the PRN stream and of the printer
// interface go on the host, chosen by PC98_PRINTER:
//
//   file:PATH     bytes appended to PATH
//   pipe:COMMAND  bytes fed to a shell command, started at the first byte and
//                 closed when the program ends
//   pdf:PATH      pages rendered when the program ends by the virtual printer
//                 prnview, found beside the running program or on PATH
//   png:PATH      likewise, one PNG a page (%d in PATH is the page number);
//                 with pdf:, png: and cups:, PC98_PRINTER_RAW=PATH also
//                 appends the raw stream to PATH
//   cups:QUEUE    the pages rendered as for pdf: and printed as one job on
//                 the print server's queue QUEUE (cups: alone: the default
//                 queue), titled as the program says (prn_set_job_title)
//   (unset)       a new spool file prn-YYYYMMDD-HHMMSS.prn in the current
//                 directory, made at the first byte, its name said once
//
// Bytes pass unchanged, in the order written. A destination that has taken
// nothing for printer_stall_limit_ms has failed: that is said once, and from
// then on it takes every byte and drops it.
#pragma once

#include "platform/util/device.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

// Reads PC98_PRINTER and PC98_PRINTER_RAW; completes the output at the end
// (flushes, closes a pipe and waits for its command, runs the virtual
// printer for pdf: and png:).
extern const Device printer_device;

constexpr int printer_stall_limit_ms = 10000;
constexpr std::size_t printer_buffer_capacity = 512;

// A kind of destination (platform/printer/private/destination.h), in
// printer.cpp's table.
struct PrinterDestination;

// The files the printer's settings name, for the checks of other outputs
// against them: the file of file:, pdf: and png: (pages set when it is png:'s
// pattern of page names, name_pattern.h) and the raw copy's; empty when
// there is none (a command, the spool file named at the first byte).
struct PrinterFiles {
    std::string target;
    bool pages = false;
    std::string raw;
};

// The printer: its destination as the settings chose it, the state of the
// output, and the bytes not yet taken.
struct Printer {
    const PrinterDestination* destination = nullptr;
    std::string target; // the path or the command
    std::string raw_path;
    std::string queue;     // cups:, the queue found at start
    std::string job_title; // cups:, the job's title (empty: the program's name)
    PrinterFiles files;    // as the settings name them
    bool started = false;
    bool failed = false;
    bool raw_failed = false;
    bool stalled = false; // not ready for printer_stall_limit_ms
    bool waiting = false; // not ready since wait_began
    std::chrono::steady_clock::time_point wait_began;
    int fd = -1;
    int raw_fd = -1;
    pid_t child = -1;
    int spool_fd = -1; // pdf: and png:, the stream so far
    std::size_t spooled = 0;
    std::uint8_t buffer[printer_buffer_capacity] = {};
    std::size_t used = 0;
    // The host's variables: where the spool of pdf: and png: goes (TMPDIR,
    // else /tmp) and where prnview is looked for (PATH).
    std::string spool_folder = "/tmp";
    bool search_path_set = false;
    std::string search_path;
};

// Chooses the destination as PC98_PRINTER's value names it (null: unset, a
// spool file); false with the reason when it is refused. What the printer
// held before is dropped.
bool printer_choose(Printer* printer, const char* destination, std::string& why);

// The PRN stream: written through, waiting while the destination is not
// ready (at most until it counts as failed).
void printer_write(Printer* printer, const void* bytes, std::size_t count);
// For the printer interface: true when the destination can take a byte now.
// Waits at most wait_ms milliseconds for it to become able. A destination
// that has failed is ready: it takes bytes and drops them.
bool printer_ready(Printer* printer, int wait_ms);
// Hands one byte to the destination (the interface calls it on the strobe).
void printer_put_byte(Printer* printer, std::uint8_t byte);
// True once the destination has failed (reported once already).
bool printer_failed(const Printer* printer);
// Completes the output; false when anything failed.
bool printer_finish(Printer* printer);
// The title of the job a print server prints ("flareplot 07/15/89"); other
// destinations do not use it.
void printer_set_job_title(Printer* printer, const char* title);

// The same on the machine's printer (machine.h), which PC98_PRINTER,
// PC98_PRINTER_RAW, TMPDIR and PATH set; prn_finish is what printer_device
// does at the end.
void prn_write(const void* bytes, std::size_t count);
bool prn_ready(int wait_ms);
void prn_put_byte(std::uint8_t byte);
bool prn_failed();
bool prn_finish();
void prn_set_job_title(const char* title);
