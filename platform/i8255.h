// The PC-9801 printer interface: an 8255 on I/O ports 0x40, 0x42 and 0x46,
// with the printer device (printer.h) behind it.
//
//   port  access  use
//   0x40  write   data byte, latched until the strobe
//   0x42  read    status: bit 2 (0x04) set when the printer is ready, every
//                 other bit reads 0
//   0x46  write   control word, bit set/reset form (bit 7 clear): bits 3..1
//                 the bit of port C, bit 0 its new level; port C bit 7 is the
//                 strobe, active low: 0x0E pulls it low, 0x0F lets it go high
//
// The latched byte reaches the printer when the strobe falls. The ready bit
// then clears and is set again once the printer device can take the next
// byte. A status read while the printer is busy waits a little for it rather
// than return at once, so that a program polling the status does not spin.
//
// Not implemented: mode words (bit 7 set, ignored), the other lines of ports
// B and C, reads of ports 0x40 and 0x46 (0xFF, as an empty bus), interrupts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

std::uint8_t port_in(std::uint16_t port);
void port_out(std::uint16_t port, std::uint8_t value);

// How long the printer may stay busy while a program waits for it.
constexpr int PRINTER_TIMEOUT_MS = 10000;

// For a program that polls the ready bit: true when the printer has stayed
// busy through status reads for PRINTER_TIMEOUT_MS since the wait began; says
// so in one line on standard error. Answering true ends that wait: the next
// status read that finds the printer busy begins a new one. (A printer device
// that has failed reads ready and drops what it is given.)
bool printer_port_timed_out();

// Test hook: every port access is appended to trace; null stops the trace.
struct PortAccess {
    std::uint16_t port;
    bool write;
    std::uint8_t value;
    bool operator==(const PortAccess&) const = default;
};
void port_trace(std::vector<PortAccess>* trace);
