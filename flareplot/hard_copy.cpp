#include "hard_copy.h"

#include "platform/gvram.h"
#include "platform/i8255.h"

namespace {

constexpr std::uint16_t PRINTER_DATA_PORT = 0x40;
constexpr std::uint16_t PRINTER_STATUS_PORT = 0x42;
constexpr std::uint16_t PRINTER_CONTROL_PORT = 0x46;
constexpr std::uint8_t PRINTER_READY = 0x04;
constexpr std::uint8_t STROBE_LOW = 0x0E;
constexpr std::uint8_t STROBE_HIGH = 0x0F;

// The three planes that print; the fourth (0xE000) is left out, so colour 8
// prints as paper white.
constexpr std::uint16_t PRINTED_PLANES[3] = {0xA800, 0xB000, 0xB800};
constexpr int SCREEN_ROWS = 400;
constexpr int SCREEN_BYTE_COLUMNS = 80;

// Printer sequences; ESC is \033.
constexpr char LINE_PITCH_16[] = "\033T16";
constexpr char BIT_IMAGE_MODE[] = "\033D";
constexpr char BAND_OF_400[] = "\033S0400"; // 400 columns of 8 dots follow
constexpr char LINE_PITCH_SIXTH[] = "\033A";
constexpr char COPY_END[] = "\033M";

// One byte with the handshake. False, and the byte dropped, when the printer
// stayed busy too long.
bool send_byte(std::int16_t value) {
    while ((port_in(PRINTER_STATUS_PORT) & PRINTER_READY) == 0)
        if (printer_port_timed_out())
            return false;
    port_out(PRINTER_DATA_PORT, static_cast<std::uint8_t>(value & 0xFF));
    port_out(PRINTER_CONTROL_PORT, STROBE_LOW);
    port_out(PRINTER_CONTROL_PORT, STROBE_HIGH);
    return true;
}

// Stops at the first byte that the printer did not take.
bool send_string(const char* text) {
    for (const char* p = text; *p != '\0'; ++p)
        if (!send_byte(static_cast<std::uint8_t>(*p)))
            return false;
    return true;
}

// A band: an 8-dot bit image of the screen byte column, row 0 first.
bool send_band(int column) {
    const std::uint8_t* planes[3] = {gvram_segment(PRINTED_PLANES[0]),
                                     gvram_segment(PRINTED_PLANES[1]),
                                     gvram_segment(PRINTED_PLANES[2])};
    if (!send_string(BAND_OF_400))
        return false;
    for (int y = 0; y < SCREEN_ROWS; ++y) {
        int offset = y * SCREEN_BYTE_COLUMNS + column;
        if (!send_byte(planes[0][offset] | planes[1][offset] | planes[2][offset]))
            return false;
    }
    return send_string("\r\n");
}

} // namespace

void printer_put_byte(std::int16_t value) {
    send_byte(value);
}

void printer_put_string(const char* text) {
    send_string(text);
}

// The screen a quarter turn counter-clockwise on the paper: bands from the
// right edge of the screen to the left. A printer that stops taking bytes
// ends the copy there.
void hard_copy_screen() {
    if (!send_string(LINE_PITCH_16) || !send_string(BIT_IMAGE_MODE))
        return;
    for (int column = SCREEN_BYTE_COLUMNS - 1; column >= 0; --column)
        if (!send_band(column))
            return;
    if (send_string(LINE_PITCH_SIXTH))
        send_string(COPY_END);
}
