// Placeholder until the printer interface lands.
#include "i8255.h"

std::uint8_t port_in(std::uint16_t) {
    return 0x04;
}
void port_out(std::uint16_t, std::uint8_t) {}
