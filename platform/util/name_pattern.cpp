/*
 * Reads patterns from left to right, taking a percent sign and the character after it as one unit,
 * so that the second sign of "%%" cannot begin a "%d". The functions share no state. Expansion and
 * matching take a percent sign that begins neither form as plain text, so only name_pattern_valid
 * refuses such a pattern.
 */
#include "name_pattern.h"

#include <strings.h>

bool name_pattern_valid(std::string_view pattern) {
    if (pattern.empty())
        return false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%')
            continue;
        // The increment steps onto the character after the sign: "a%" fails on the length before
        // that character is read, and "%%d" passes with its d as plain text.
        if (++i == pattern.size() || (pattern[i] != 'd' && pattern[i] != '%'))
            return false;
    }
    return true;
}

bool name_pattern_numbered(std::string_view pattern) {
    for (std::size_t i = 0; i + 1 < pattern.size(); ++i) {
        if (pattern[i] != '%')
            continue;
        if (pattern[i + 1] == 'd')
            return true;
        ++i; // "%%": the second percent sign begins nothing
    }
    return false;
}

std::string name_pattern_expand(std::string_view pattern, long number) {
    std::string name;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() &&
            (pattern[i + 1] == 'd' || pattern[i + 1] == '%')) {
            if (pattern[++i] == 'd')
                name += std::to_string(number);
            else
                name += '%';
        } else {
            name += pattern[i];
        }
    }
    return name;
}

std::string name_pattern_numbered_form(std::string_view name) {
    std::size_t cut = name.size();
    // Each known extension is four characters long: "plot.PDF" is cut at 4 and becomes
    // "plot-%d.PDF".
    if (name.size() >= 4) {
        std::string extension(name.substr(name.size() - 4));
        for (const char* known : {".png", ".pdf", ".svg"})
            if (strcasecmp(extension.c_str(), known) == 0)
                cut = name.size() - 4;
    }
    return std::string(name.substr(0, cut)) + "-%d" + std::string(name.substr(cut));
}

bool name_pattern_matches(std::string_view pattern, std::string_view name) {
    std::size_t i = 0, j = 0;
    while (i < pattern.size()) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 'd') {
            // A number as the pattern writes it: digits without a leading zero.
            std::size_t end = j;
            while (end < name.size() && name[end] >= '0' && name[end] <= '9')
                ++end;
            if (end == j || name[j] == '0')
                return false;
            // Digits may follow the number in the pattern, so the longest run is tried first and
            // then shortened: "%d0" against "120" fails with 120 taken, then matches with 12 and
            // the 0 left over.
            for (std::size_t k = end; k > j; --k)
                if (name_pattern_matches(pattern.substr(i + 2), name.substr(k)))
                    return true;
            return false;
        }
        if (j == name.size() || name[j] != pattern[i])
            return false;
        i += pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == '%' ? 2 : 1;
        ++j;
    }
    return j == name.size();
}
