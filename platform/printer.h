// The printer device: where the bytes of the PRN stream and of the printer
// port go on the host, chosen by PC98_PRINTER:
//
//   file:PATH     bytes appended to PATH
//   pipe:COMMAND  bytes fed to a shell command, started at the first byte and
//                 closed when the program ends
//   pdf:PATH      pages rendered when the program ends by the virtual printer
//                 prnview, which must lie beside the running program
//   png:PATH      likewise, one PNG a page (%d in PATH is the page number);
//                 with pdf: and png:, PC98_PRINTER_RAW=PATH also writes the
//                 raw stream to PATH
//   (unset)       a new spool file prn-YYYYMMDD-HHMMSS.prn in the current
//                 directory, made at the first byte, its name said once
//
// Bytes pass unchanged, in the order written.
#pragma once

#include <cstddef>
#include <cstdint>

bool prn_configure(char* message, unsigned size);
// The setting that prn_configure refused.
const char* prn_failed_setting();

// The PRN stream: written through, whatever the destination answers; a failure
// is reported once on standard error.
void prn_write(const void* bytes, std::size_t count);

// For the printer port: true when the destination can take a byte now.
// Waits at most wait_ms milliseconds for it to become able. A destination
// that has failed is ready: it takes bytes and drops them.
bool prn_ready(int wait_ms);
// Hands one byte to the destination (the port calls it on the strobe).
void prn_put_byte(std::uint8_t byte);

// The printer port gave up on a destination that stayed not ready (and said
// so): from now on it counts as failed, what it still holds is dropped, and a
// command that stopped reading is ended at the finish.
void prn_give_up();

// True once the destination has failed (reported once already).
bool prn_failed();
// Completes the output at the end of the program: flushes, closes a pipe and
// waits for its command, runs prnview for pdf: and png:. False when anything
// failed.
bool prn_finish();
