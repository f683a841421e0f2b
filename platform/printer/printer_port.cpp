/*
 * Turns port I/O into printer bytes: a data write latches the byte in port A, and a control write
 * that drops the strobe line sends it on and marks the interface busy. Status reads clear busy
 * once the printer is ready. port_in and port_out go through io_ports, which a caller can
 * redirect.
 */
#include "platform/printer/printer_port.h"

#include "platform/printer/printer.h"

namespace {

// The interface's ports on the I/O bus, and the two lines of its 8255 in use.
enum : std::uint16_t { DATA_PORT = 0x40, STATUS_PORT = 0x42, CONTROL_PORT = 0x46 };
enum : std::uint8_t { STATUS_READY = 0x04, STROBE_BIT = 0x80 };

std::uint8_t printer_status(void* user, int) {
    auto* interface = static_cast<PrinterInterface*>(user);
    // Readiness is asked for only while busy, so an idle status read never waits; a busy one may
    // take up to status_wait_ms.
    if (interface->busy && prn_ready(status_wait_ms))
        interface->busy = false;
    return interface->busy ? 0 : STATUS_READY;
}

void printer_lines(void* user, int port, std::uint8_t value, std::uint8_t previous) {
    auto* interface = static_cast<PrinterInterface*>(user);
    // Port C starts at 0xFF, so a first control write of 0x0E (to 0x7F) already strobes; 0x0F must
    // raise the line before the next byte.
    bool strobe_fell = port == I8255_PORT_C && (previous & STROBE_BIT) && !(value & STROBE_BIT);
    if (strobe_fell) {
        prn_put_byte(interface->ppi.port_a);
        interface->busy = true;
    }
}

// The machine's own printer interface, wired at its first use.
PrinterInterface* machine_interface() {
    static PrinterInterface interface;
    static bool wired = false;
    if (!wired) {
        printer_interface_init(&interface);
        wired = true;
    }
    return &interface;
}

std::uint8_t machine_in(void*, std::uint16_t port) {
    return printer_interface_in(machine_interface(), port);
}

void machine_out(void*, std::uint16_t port, std::uint8_t value) {
    printer_interface_out(machine_interface(), port, value);
}

IoPortsDesc io_ports = {machine_in, machine_out, nullptr};

} // namespace

void printer_interface_init(PrinterInterface* interface) {
    // The callbacks keep this pointer, so the interface must stay at its address after init; a
    // copy would still act on the original.
    I8255Desc desc = {printer_status, printer_lines, interface};
    i8255_init(&interface->ppi, &desc);
    interface->busy = false;
}

std::uint8_t printer_interface_in(PrinterInterface* interface, std::uint16_t port) {
    return port == STATUS_PORT ? i8255_read(&interface->ppi, I8255_PORT_B) : 0xFF;
}

void printer_interface_out(PrinterInterface* interface, std::uint16_t port, std::uint8_t value) {
    if (port == DATA_PORT)
        i8255_write(&interface->ppi, I8255_PORT_A, value);
    else if (port == CONTROL_PORT)
        i8255_write(&interface->ppi, I8255_CONTROL, value);
}

std::uint8_t port_in(std::uint16_t port) {
    return io_ports.in(io_ports.user, port);
}

void port_out(std::uint16_t port, std::uint8_t value) {
    io_ports.out(io_ports.user, port, value);
}

void io_ports_connect(const IoPortsDesc* desc) {
    // Null restores the built-in interface with its latches and busy state as they were left.
    io_ports = desc ? *desc : IoPortsDesc{machine_in, machine_out, nullptr};
}
