// Placeholder until the printer device lands: appends to prn-out.prn.
#include "printer.h"

#include <cstdio>

static std::FILE* out = nullptr;

bool prn_configure(char*, unsigned) {
    return true;
}
void prn_write(const void* bytes, std::size_t count) {
    if (!out)
        out = std::fopen("prn-out.prn", "ab");
    if (out)
        std::fwrite(bytes, 1, count, out);
}
bool prn_ready(int) {
    return true;
}
void prn_put_byte(std::uint8_t byte) {
    prn_write(&byte, 1);
}
bool prn_failed() {
    return false;
}
bool prn_finish() {
    return !out || std::fclose(out) == 0;
}
