#include "text_font.h"

#include "geometry.h"

#include <iconv.h>

#include <array>
#include <unordered_map>

namespace {

bool glyph_has_dots(const Glyph& glyph) {
    for (std::uint8_t row : glyph.rows)
        if (row != 0)
            return true;
    return false;
}

// Characters to UTF-8 as code page 932 does; the results are kept.
class Cp932 {
  public:
    Cp932() : cd_(iconv_open("UTF-8", "CP932")) {}
    ~Cp932() {
        if (cd_ != reinterpret_cast<iconv_t>(-1))
            iconv_close(cd_);
    }
    Cp932(const Cp932&) = delete;
    Cp932& operator=(const Cp932&) = delete;

    // The text of one or two bytes; empty when the code page has none.
    std::string convert(const std::uint8_t* bytes, std::size_t count) {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            return {};
        char in[2] = {static_cast<char>(bytes[0]), count > 1 ? static_cast<char>(bytes[1]) : '\0'};
        char out[16];
        char* in_ptr = in;
        char* out_ptr = out;
        std::size_t in_left = count, out_left = sizeof out;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd_, &in_ptr, &in_left, &out_ptr, &out_left) == static_cast<std::size_t>(-1) ||
            in_left != 0)
            return {};
        return std::string(out, sizeof out - out_left);
    }

  private:
    iconv_t cd_;
};

std::string utf8_of(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

struct Entry {
    CharacterText text;
    std::string utf8;
};

Entry make_entry(const Mark& mark, Cp932& cp932) {
    Entry entry;
    Glyph glyph{};
    bool has_glyph = mark_glyph(mark, glyph);
    if (!has_glyph)
        return entry;
    std::uint8_t bytes[2] = {static_cast<std::uint8_t>(mark.code >> 8),
                             static_cast<std::uint8_t>(mark.code & 0xFF)};
    std::uint16_t jis = 0;
    if (mark.kind == MARK_WIDE) {
        jis = cgrom_sjis_to_jis(bytes[0], bytes[1]);
        entry.text.glyph = jis;
        entry.utf8 = cp932.convert(bytes, 2);
        // The machine's ruled-line characters, row 0x2C from cell 0x24.
        if (entry.utf8.empty() && (jis >> 8) == 0x2C && (jis & 0xFF) >= 0x24 &&
            (jis & 0xFF) <= 0x6F)
            entry.utf8 = utf8_of(0x2500 + (jis & 0xFF) - 0x24);
    } else {
        entry.text.glyph = mark.code;
        entry.utf8 = cp932.convert(bytes + 1, 1);
    }
    if (entry.utf8.empty()) {
        if (!glyph_has_dots(glyph))
            return entry;
        entry.utf8 = "\xEF\xBF\xBD";
    }
    entry.text.drawn = true;
    return entry;
}

} // namespace

struct CharacterFont::Tables {
    Cp932 cp932;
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
            t.narrow[code] = make_entry(mark, t.cp932);
            t.narrow_made[code] = true;
        }
        t.narrow[code].text.utf8 = t.narrow[code].utf8.c_str();
        return t.narrow[code].text;
    }
    auto found = t.wide.find(mark.code);
    if (found == t.wide.end())
        found = t.wide.emplace(mark.code, make_entry(mark, t.cp932)).first;
    found->second.text.utf8 = found->second.utf8.c_str();
    return found->second.text;
}
