// An 8255 programmable peripheral interface, as the PC-9801's printer
// interface uses it: a plain model of its ports, wired to whatever lies behind
// them by callbacks.
//
//   port     access  in this model
//   A (0)    write   an output latch; the value is handed to out
//   B (1)    read    input lines: the value comes from in
//   C (2)    write   an output latch; each change is handed to out
//   control  write   bit 7 clear: bit set/reset of port C (bits 3..1 the bit,
//   (3)              bit 0 its new level); bit 7 set: a mode word, ignored
//
// Not implemented: modes other than A and C out, B in (mode words are
// ignored); reads of ports A, C and control give the latches (A, C) or 0xFF;
// interrupts and handshake modes 1 and 2.
#pragma once

#include <cstdint>

enum I8255Port : int { I8255_PORT_A = 0, I8255_PORT_B = 1, I8255_PORT_C = 2, I8255_CONTROL = 3 };

struct I8255Desc {
    // The level of the input lines of a port (B).
    std::uint8_t (*in)(void* user, int port);
    // An output latch (A or C) was written; previous is what it held before.
    void (*out)(void* user, int port, std::uint8_t value, std::uint8_t previous);
    void* user;
};

struct I8255 {
    std::uint8_t port_a;
    std::uint8_t port_c;
    I8255Desc desc;
};

// Port C starts with every line high, port A at 0.
void i8255_init(I8255* ppi, const I8255Desc* desc);
std::uint8_t i8255_read(I8255* ppi, int port);
void i8255_write(I8255* ppi, int port, std::uint8_t value);
