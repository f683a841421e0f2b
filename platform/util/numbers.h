// Numbers, dates and times in text: one check for each form, so that every
// program and tool accepts and refuses the same way.
//
//   whole_number     decimal as strtol reads it (blanks and a sign before the
//                    digits allowed), all of the text, within [min, max]
//   c_number         C notation (0x1F00, 0377, 255), no sign, up to max
//   digits_number    digits only, within [min, max]
//   real_number      a floating-point number, all of the text
//   two_digit_field  two digits whose value lies within [min, max]
//   date_mm_dd_yy    "MM/DD/YY"; date_yymmdd "YYMMDD"; time_hh_mm_ss
//                    "hh:mm:ss" (each field in its range, the month's days
//                    not checked)
#pragma once

bool whole_number(const char* text, long min, long max, long* value);
bool c_number(const char* text, unsigned long max, unsigned long* value);
bool digits_number(const char* text, long min, long max, long* value);
bool real_number(const char* text, double* value);

bool two_digit_field(const char* text, int min, int max);
bool date_mm_dd_yy(const char* text);
bool date_yymmdd(const char* text);
bool time_hh_mm_ss(const char* text);
