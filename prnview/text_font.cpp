/*
 * Turns a character mark into a glyph index and UTF-8 text, worked out on first use and then kept:
 * one-byte codes in an array, two-byte codes in a map. A mark that gives no glyph is kept too, as
 * an undrawn entry.
 */
#include "text_font.h"

#include "geometry.h"

#include "platform/cgrom/cgrom_text.h"

#include <array>
#include <unordered_map>

namespace {

struct Entry {
    CharacterText text;
    std::string utf8;
};

Entry make_entry(const Mark& mark) {
    Entry entry;
    Glyph glyph{};
    if (!mark_glyph(mark, glyph))
        return entry;
    if (mark.kind == MARK_WIDE)
        entry.text.glyph = cgrom_sjis_to_jis(static_cast<std::uint8_t>(mark.code >> 8),
                                             static_cast<std::uint8_t>(mark.code & 0xFF));
    else
        entry.text.glyph = mark.code;
    entry.utf8 = cgrom_text(static_cast<std::uint16_t>(entry.text.glyph));
    entry.text.drawn = !entry.utf8.empty();
    return entry;
}

} // namespace

struct CharacterFont::Tables {
    std::array<Entry, 256> narrow;
    std::array<bool, 256> narrow_made{};
    std::unordered_map<std::uint16_t, Entry> wide;
};

CharacterFont::CharacterFont() : tables_(std::make_unique<Tables>()) {}

CharacterFont::~CharacterFont() = default;

CharacterText CharacterFont::text(const Mark& mark) {
    Tables& t = *tables_;
    if (mark.kind == MARK_NARROW) {
        std::size_t code = mark.code & 0xFF;
        if (!t.narrow_made[code]) {
            t.narrow[code] = make_entry(mark);
            t.narrow_made[code] = true;
        }
        // Set here and not in make_entry, because moving an Entry into the table can relocate a
        // short string's characters and leave an earlier pointer dangling.
        t.narrow[code].text.utf8 = t.narrow[code].utf8.c_str();
        return t.narrow[code].text;
    }
    auto found = t.wide.find(mark.code);
    if (found == t.wide.end())
        found = t.wide.emplace(mark.code, make_entry(mark)).first;
    // Later insertions may rehash the map but do not move its elements, so pointers handed out
    // earlier stay valid.
    found->second.text.utf8 = found->second.utf8.c_str();
    return found->second.text;
}
