/*
 * Accepts text only when the whole of it has the expected form and lies in range. The converting
 * functions write the result only on success, so a refused text leaves the caller's value as it
 * was. The dates and the time share three_fields, which checks length and separators and leaves
 * each field to two_digit_field.
 */
#include "platform/util/numbers.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

struct Range {
    int min, max;
};

// Three fields of two digits, with the separator between them when there is
// one ("AA?BB?CC" or "AABBCC").
bool three_fields(const char* text, char separator, const Range (&ranges)[3]) {
    std::size_t step = separator ? 3 : 2;
    // With a separator the step is 3 and the length must be 3 * 3 - 1 = 8; without one, 3 * 2 = 6.
    // Checking it first keeps the indexes below within the text.
    if (std::strlen(text) != 3 * step - (separator ? 1 : 0))
        return false;
    if (separator && (text[2] != separator || text[5] != separator))
        return false;
    for (std::size_t i = 0; i < 3; ++i)
        if (!two_digit_field(text + step * i, ranges[i].min, ranges[i].max))
            return false;
    return true;
}

} // namespace

bool whole_number(const char* text, long min, long max, long* value) {
    // Empty text must be refused here: strtol would give 0 with end at the terminator, which
    // passes the test below.
    if (!text || !*text)
        return false;
    char* end = nullptr;
    // On overflow strtol returns a limit of long, which may lie within [min, max]; only errno
    // tells it apart, so it must be 0 beforehand.
    errno = 0;
    long number = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || number < min || number > max)
        return false;
    *value = number;
    return true;
}

bool c_number(const char* text, unsigned long max, unsigned long* value) {
    if (!text || !*text || *text == '-' || *text == '+')
        return false;
    char* end = nullptr;
    errno = 0;
    // Base 0 lets the prefix choose the base: 0x1F00 gives 7936, 0377 gives 255.
    unsigned long number = std::strtoul(text, &end, 0);
    if (errno != 0 || *end != '\0' || number > max)
        return false;
    *value = number;
    return true;
}

bool digits_number(const char* text, long min, long max, long* value) {
    if (!text || !is_digit(*text))
        return false;
    // Blanks and signs, which strtol would accept, are refused here; whole_number then checks
    // overflow and range.
    for (const char* p = text; *p; ++p)
        if (!is_digit(*p))
            return false;
    return whole_number(text, min, max, value);
}

bool real_number(const char* text, double* value) {
    char* end = nullptr;
    errno = 0;
    double number = std::strtod(text, &end);
    if (end == text || *end != '\0' || errno != 0)
        return false;
    *value = number;
    return true;
}

bool two_digit_field(const char* text, int min, int max) {
    // Text that ends early fails at its terminator, before anything beyond it is read. What
    // follows the two digits is not looked at.
    if (!is_digit(text[0]) || !is_digit(text[1]))
        return false;
    int value = (text[0] - '0') * 10 + (text[1] - '0');
    return value >= min && value <= max;
}

bool date_mm_dd_yy(const char* text) {
    return three_fields(text, '/', {{1, 12}, {1, 31}, {0, 99}});
}

bool date_yymmdd(const char* text) {
    return three_fields(text, '\0', {{0, 99}, {1, 12}, {1, 31}});
}

bool time_hh_mm_ss(const char* text) {
    return three_fields(text, ':', {{0, 23}, {0, 59}, {0, 59}});
}
