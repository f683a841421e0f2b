/*
 * Checks and expands file name patterns by scanning from left to right, taking a percent sign
 * together with the character after it.
 */
#include "name_pattern.h"

bool name_pattern_valid(std::string_view pattern) {
    if (pattern.empty())
        return false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%')
            continue;
        // The step onto the second character keeps "%%" from being read twice: "a%%d" is valid,
        // "a%" and "a%x" are not.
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
            // With number 7, "p%d%%" gives "p7%"; a percent sign before another character falls to
            // the branch below and is copied.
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
