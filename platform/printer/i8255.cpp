/*
 * Keeps the output latches of ports A and C and passes port B reads to the owner's in callback. A
 * write stores the new value before calling out, so a callback that looks at the latches finds
 * them already updated.
 */
#include "platform/printer/i8255.h"

void i8255_init(I8255* ppi, const I8255Desc* desc) {
    ppi->port_a = 0;
    ppi->port_c = 0xFF;
    ppi->desc = *desc;
}

std::uint8_t i8255_read(I8255* ppi, int port) {
    switch (port) {
    case I8255_PORT_A:
        return ppi->port_a;
    case I8255_PORT_B:
        return ppi->desc.in(ppi->desc.user, I8255_PORT_B);
    case I8255_PORT_C:
        return ppi->port_c;
    default:
        return 0xFF;
    }
}

namespace {

void write_port_c(I8255* ppi, std::uint8_t value) {
    std::uint8_t previous = ppi->port_c;
    ppi->port_c = value;
    // Rewriting the same value stays silent, so out sees only level changes here; port A reports
    // repeats too.
    if (value != previous)
        ppi->desc.out(ppi->desc.user, I8255_PORT_C, value, previous);
}

} // namespace

void i8255_write(I8255* ppi, int port, std::uint8_t value) {
    switch (port) {
    case I8255_PORT_A: {
        std::uint8_t previous = ppi->port_a;
        ppi->port_a = value;
        ppi->desc.out(ppi->desc.user, I8255_PORT_A, value, previous);
        break;
    }
    case I8255_PORT_C:
        write_port_c(ppi, value);
        break;
    case I8255_CONTROL:
        if (value & 0x80)
            break; // a mode word
        {
            // 0x0E picks bit 7 (mask 0x80) and clears it; 0x0F sets it. The other seven lines keep
            // their levels.
            auto bit = static_cast<std::uint8_t>(1u << ((value >> 1) & 7));
            write_port_c(ppi, (value & 1) ? (ppi->port_c | bit)
                                          : static_cast<std::uint8_t>(ppi->port_c & ~bit));
        }
        break;
    default:
        break;
    }
}
