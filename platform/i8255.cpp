// The printer interface's 8255 and the printer on it.
//
//   0x40 out   data latch
//   0x42 in    0x04 ready / 0x00 busy; a busy read waits up to
//              STATUS_WAIT_MS for the printer device
//   0x46 out   bit set/reset; port C bit 7 falling: the latch to the printer
//   wait       begins at the first busy status read after a port write or
//              after the last time-out; PRINTER_TIMEOUT_MS of it is a time-out
//
// Not implemented: see i8255.h.
#include "i8255.h"

#include "printer.h"
#include "util/report.h"

#include <algorithm>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint16_t DATA_PORT = 0x40;
constexpr std::uint16_t STATUS_PORT = 0x42;
constexpr std::uint16_t CONTROL_PORT = 0x46;
constexpr std::uint8_t STATUS_READY = 0x04;
constexpr std::uint8_t STROBE_BIT = 0x80;
// The longest one busy status read waits; it returns as soon as the printer
// can take a byte.
constexpr int STATUS_WAIT_MS = 50;

struct PrinterPort {
    std::uint8_t latch = 0;
    std::uint8_t port_c = STROBE_BIT; // the strobe rests high
    bool busy = false;                // a byte went out; the device has not said ready since
    bool waiting = false;             // busy status reads since wait_began
    Clock::time_point wait_began;
    bool expired = false; // the wait reached the time-out
    std::vector<PortAccess>* trace = nullptr;
};

PrinterPort port;

void record(std::uint16_t number, bool write, std::uint8_t value) {
    if (port.trace)
        port.trace->push_back({number, write, value});
}

std::uint8_t read_status() {
    if (port.busy) {
        if (!port.waiting) {
            port.waiting = true;
            port.wait_began = Clock::now();
        }
        auto waited = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() -
                                                                         port.wait_began)
                .count();
        };
        auto left = std::clamp<long long>(PRINTER_TIMEOUT_MS - waited(), 0, STATUS_WAIT_MS);
        if (!prn_ready(static_cast<int>(left))) {
            if (waited() >= PRINTER_TIMEOUT_MS)
                port.expired = true;
            return 0;
        }
        port.busy = false;
    }
    port.waiting = false;
    port.expired = false;
    return STATUS_READY;
}

void write_control(std::uint8_t value) {
    if (value & 0x80)
        return; // a mode word
    auto mask = static_cast<std::uint8_t>(1u << ((value >> 1) & 7));
    bool was_high = port.port_c & STROBE_BIT;
    port.port_c = (value & 1) ? (port.port_c | mask) : (port.port_c & ~mask);
    if (mask == STROBE_BIT && was_high && !(port.port_c & STROBE_BIT)) {
        prn_put_byte(port.latch);
        port.busy = true;
    }
}

} // namespace

std::uint8_t port_in(std::uint16_t number) {
    std::uint8_t value = number == STATUS_PORT ? read_status() : 0xFF;
    record(number, false, value);
    return value;
}

void port_out(std::uint16_t number, std::uint8_t value) {
    record(number, true, value);
    port.waiting = false;
    port.expired = false;
    if (number == DATA_PORT)
        port.latch = value;
    else if (number == CONTROL_PORT)
        write_control(value);
}

bool printer_port_timed_out() {
    if (!port.expired)
        return false;
    port.expired = false;
    port.waiting = false;
    note("the printer has not been ready for %d seconds; the rest of the copy is dropped",
         PRINTER_TIMEOUT_MS / 1000);
    prn_give_up();
    return true;
}

void port_trace(std::vector<PortAccess>* trace) {
    port.trace = trace;
}
