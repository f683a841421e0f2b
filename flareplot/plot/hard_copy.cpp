#include "flareplot/plot/hard_copy.h"

#include "platform/graphics/gvram.h"
#include "platform/printer/printer_port.h"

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

} // namespace

// One byte with the handshake: the status read until the printer is ready,
// the byte on the data port, one strobe pulse.
void printer_put_byte(std::int16_t value) {
    while ((port_in(PRINTER_STATUS_PORT) & PRINTER_READY) == 0) {
    }
    port_out(PRINTER_DATA_PORT, static_cast<std::uint8_t>(value & 0xFF));
    port_out(PRINTER_CONTROL_PORT, STROBE_LOW);
    port_out(PRINTER_CONTROL_PORT, STROBE_HIGH);
}

void printer_put_string(const char* text) {
    for (const char* p = text; *p != '\0'; ++p)
        printer_put_byte(static_cast<std::uint8_t>(*p));
}

namespace {

// A band: an 8-dot bit image of the screen byte column, row 0 first.
void send_band(int column) {
    const std::uint8_t* planes[3] = {gvram_segment(PRINTED_PLANES[0]),
                                     gvram_segment(PRINTED_PLANES[1]),
                                     gvram_segment(PRINTED_PLANES[2])};
    printer_put_string(BAND_OF_400);
    for (int y = 0; y < SCREEN_ROWS; ++y) {
        int offset = y * SCREEN_BYTE_COLUMNS + column;
        printer_put_byte(planes[0][offset] | planes[1][offset] | planes[2][offset]);
    }
    printer_put_string("\r\n");
}

} // namespace

// The screen a quarter turn counter-clockwise on the paper: bands from the
// right edge of the screen to the left.
void hard_copy_screen() {
    printer_put_string(LINE_PITCH_16);
    printer_put_string(BIT_IMAGE_MODE);
    for (int column = SCREEN_BYTE_COLUMNS - 1; column >= 0; --column)
        send_band(column);
    printer_put_string(LINE_PITCH_SIXTH);
    printer_put_string(COPY_END);
}
