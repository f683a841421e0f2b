// The PC-9801's printer interface: an 8255 (i8255.h) on the I/O ports, with
// the printer device (printer.h) behind it.
//
//   I/O port  8255     use
//   0x40      A        data byte, latched until the strobe
//   0x42      B        status: bit 2 (0x04) set when the printer is ready,
//                      every other bit reads 0
//   0x46      control  bit set/reset of port C; port C bit 7 is the strobe,
//                      active low: 0x0E pulls it low, 0x0F lets it go high
//
// The latched byte reaches the printer device when the strobe falls. The
// ready bit then clears and is set again once the device can take the next
// byte. A status read while the printer is busy waits a little (at most
// status_wait_ms) for the device rather than return at once, so that a
// program polling the status does not spin; how long the device may stay
// not ready is the device's own matter.
//
// Not implemented: the other lines of ports B and C (port 0x44 is not
// wired), reads of ports 0x40 and 0x46 (0xFF, as an empty bus), interrupts.
#pragma once

#include "platform/printer/i8255.h"

#include <cstdint>

// The machine's I/O ports, as the programs reach them. Ports that nothing
// answers read 0xFF and take writes to nowhere.
std::uint8_t port_in(std::uint16_t port);
void port_out(std::uint16_t port, std::uint8_t value);

// What answers on the I/O ports: the machine's own printer interface, unless
// io_ports_connect put something else there.
struct IoPortsDesc {
    std::uint8_t (*in)(void* user, std::uint16_t port);
    void (*out)(void* user, std::uint16_t port, std::uint8_t value);
    void* user;
};
// Copies the description; null puts the machine's printer interface back.
void io_ports_connect(const IoPortsDesc* desc);

constexpr int status_wait_ms = 50;

// What the interface hands the printer behind it: whether it can take a
// byte (waiting at most wait_ms for it), and the byte on the strobe.
struct PrinterLines {
    bool (*ready)(void* user, int wait_ms);
    void (*put_byte)(void* user, std::uint8_t byte);
    void* user;
};

// A printer interface: its 8255, the printer behind it, and whether a byte
// went out that the printer has not yet said it can follow.
struct PrinterInterface {
    I8255 ppi;
    bool busy;
    PrinterLines printer;
};

// Copies the printer's lines.
void printer_interface_init(PrinterInterface* interface, const PrinterLines* printer);
std::uint8_t printer_interface_in(PrinterInterface* interface, std::uint16_t port);
void printer_interface_out(PrinterInterface* interface, std::uint16_t port, std::uint8_t value);

// The machine's ports: its own printer interface, wired to the machine's
// printer at the first access, and what io_ports_connect put on the ports
// instead (nothing: in null).
struct PrinterPort {
    PrinterInterface interface = {};
    bool wired = false;
    IoPortsDesc connected = {nullptr, nullptr, nullptr};
};
