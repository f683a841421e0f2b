// Placeholder until the generated glyph table lands.
#include "cgrom.h"

bool cgrom_glyph(std::uint16_t, Glyph* glyph) {
    glyph->width = 0;
    return false;
}
std::uint16_t cgrom_sjis_to_jis(std::uint8_t, std::uint8_t) {
    return 0;
}
