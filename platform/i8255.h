// The PC-9801 printer interface: an 8255 on I/O ports 0x40, 0x42 and 0x46,
// with the printer device (printer.h) behind it.
#pragma once

#include <cstdint>

std::uint8_t port_in(std::uint16_t port);
void port_out(std::uint16_t port, std::uint8_t value);
