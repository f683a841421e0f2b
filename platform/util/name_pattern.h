// File names with a number in them, such as "graph-%d.png": "%d" stands for
// the number, "%%" for a percent sign; no other character may follow a
// percent sign.
#pragma once

#include <string>
#include <string_view>

// True for a pattern that is not empty and uses the percent sign only as
// above.
bool name_pattern_valid(std::string_view pattern);
// True when the pattern holds a "%d".
bool name_pattern_numbered(std::string_view pattern);
// The name for a number. A lone percent sign at the end stays as it is.
std::string name_pattern_expand(std::string_view pattern, long number);
// The pattern for several files of a name without %d: "-%d" before its
// extension (.png, .pdf or .svg, in any case), or at its end.
std::string name_pattern_numbered_form(std::string_view name);
// True when the pattern gives name for some number from 1 on.
bool name_pattern_matches(std::string_view pattern, std::string_view name);
