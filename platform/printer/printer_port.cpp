/*
 * Carries a program's port accesses through an 8255 to a printer. port_in and port_out try what
 * io_ports_connect installed first, and otherwise use the machine's own interface, whose 8255 is
 * given printer_status and printer_lines as callbacks. Those two share the busy flag: a strobe
 * sets it, and a status read clears it once the printer reports ready.
 */
#include "platform/printer/printer_port.h"

#include "platform/printer/printer.h"
#include "platform/program/machine.h"

namespace {

// The interface's ports on the I/O bus, and the two lines of its 8255 in use.
enum : std::uint16_t { DATA_PORT = 0x40, STATUS_PORT = 0x42, CONTROL_PORT = 0x46 };
enum : std::uint8_t { STATUS_READY = 0x04, STROBE_BIT = 0x80 };

std::uint8_t printer_status(void* user, int) {
    auto* interface = static_cast<PrinterInterface*>(user);
    // The printer is asked, and perhaps waited for, only while a byte is outstanding; an idle
    // interface answers 0x04 at once.
    if (interface->busy && interface->printer.ready(interface->printer.user, status_wait_ms))
        interface->busy = false;
    return interface->busy ? 0 : STATUS_READY;
}

void printer_lines(void* user, int port, std::uint8_t value, std::uint8_t previous) {
    auto* interface = static_cast<PrinterInterface*>(user);
    // Only the change from high to low counts: previous 0x80 and value 0x00 send a byte, but 0x00
    // written again does not send it twice.
    bool strobe_fell = port == I8255_PORT_C && (previous & STROBE_BIT) && !(value & STROBE_BIT);
    if (strobe_fell) {
        interface->printer.put_byte(interface->printer.user, interface->ppi.port_a);
        interface->busy = true;
    }
}

bool machine_printer_ready(void*, int wait_ms) {
    return prn_ready(wait_ms);
}

void machine_printer_put_byte(void*, std::uint8_t byte) {
    prn_put_byte(byte);
}

// The machine's own printer interface, wired at its first use.
PrinterInterface* machine_interface() {
    PrinterPort& port = machine.printer_port;
    if (!port.wired) {
        PrinterLines printer = {machine_printer_ready, machine_printer_put_byte, nullptr};
        printer_interface_init(&port.interface, &printer);
        port.wired = true;
    }
    return &port.interface;
}

} // namespace

void printer_interface_init(PrinterInterface* interface, const PrinterLines* printer) {
    // The callbacks get this interface's address, so it must stay in place after this call.
    I8255Desc desc = {printer_status, printer_lines, interface};
    i8255_init(&interface->ppi, &desc);
    interface->busy = false;
    interface->printer = *printer;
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
    const IoPortsDesc& connected = machine.printer_port.connected;
    // in and out are tested separately, so a description with only in leaves writes to the
    // machine's interface.
    if (connected.in)
        return connected.in(connected.user, port);
    return printer_interface_in(machine_interface(), port);
}

void port_out(std::uint16_t port, std::uint8_t value) {
    const IoPortsDesc& connected = machine.printer_port.connected;
    if (connected.out)
        connected.out(connected.user, port, value);
    else
        printer_interface_out(machine_interface(), port, value);
}

void io_ports_connect(const IoPortsDesc* desc) {
    // Only the connection changes; the machine's interface keeps its latch and busy flag.
    machine.printer_port.connected = desc ? *desc : IoPortsDesc{nullptr, nullptr, nullptr};
}
