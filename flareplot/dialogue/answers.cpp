// flareplot's answers given on the command line: the batch options, each
// value checked as it is read and kept as given (the command line lives as
// long as the program), and the answers of the whole dialogue made of them;
// and the check of a time-axis answer that the dialogue makes too.
#include "flareplot/dialogue/answers.h"

#include <cstdio>
#include <cstring>
#include <iterator>

// A word that begins with a whole number from 1 to axis_minutes_max.
bool parse_axis_minutes(const char* word, std::int16_t* minutes) {
    const char* p = word;
    // One leading plus sign is accepted here, for the dialogue; take_axis refuses it before
    // calling.
    if (*p == '+')
        ++p;
    // At least one digit is required, so an empty word, a lone sign or "-5" fails, and *minutes
    // stays as it was.
    if (*p < '0' || *p > '9')
        return false;
    long value = 0;
    while (*p >= '0' && *p <= '9') {
        value = value * 10 + (*p++ - '0');
        // Testing after each digit keeps the value small however long the word is: with a limit of
        // 3279 it reaches at most 32799 before being refused, so it cannot overflow. Reading stops
        // at the first character that is no digit, so "120abc" gives 120.
        if (value > axis_minutes_max)
            return false;
    }
    // Catches "0" and "000", which pass the digit test.
    if (value < 1)
        return false;
    *minutes = static_cast<std::int16_t>(value);
    return true;
}

namespace {

// Two digits at text whose value is at most max.
bool two_digits(const char* text, int min, int max) {
    if (text[0] < '0' || text[0] > '9' || text[1] < '0' || text[1] > '9')
        return false;
    int value = (text[0] - '0') * 10 + (text[1] - '0');
    return value >= min && value <= max;
}

// "AA?BB?CC" with the separator at ? and each pair within its range.
bool three_pairs(const char* text, char separator, const int ranges[3][2]) {
    // The length is tested first, so that the fixed positions read here and below all lie within
    // the text.
    if (std::strlen(text) != 8 || text[2] != separator || text[5] != separator)
        return false;
    // The pairs begin at 0, 3 and 6: "07/15/89" is checked as 7, 15 and 89.
    for (int i = 0; i < 3; ++i)
        if (!two_digits(text + 3 * i, ranges[i][0], ranges[i][1]))
            return false;
    return true;
}

// Like the other take_ functions, gets the program's state through user and returns null when the
// value is accepted, or else the reason for refusing it, with the answer left unset.
const char* take_date(void* user, const char* value) {
    BatchAnswers& batch = static_cast<FlareplotProgram*>(user)->batch;
    // Month, day and year, each tested by itself: the day's range does not depend on the month.
    constexpr int ranges[3][2] = {{1, 12}, {1, 31}, {0, 99}};
    if (!three_pairs(value, '/', ranges))
        return "not a date MM/DD/YY";
    batch.date = value;
    return nullptr;
}

bool is_time_of_day(const char* value) {
    constexpr int ranges[3][2] = {{0, 23}, {0, 59}, {0, 59}};
    return three_pairs(value, ':', ranges);
}

// The start or the end of the graphs' window (which: the answer it sets).
template <const char* BatchAnswers::*which> const char* take_time(void* user, const char* value) {
    if (!is_time_of_day(value))
        return "not a time of day hh:mm:ss";
    // The template argument picks the member, so start and end share one check while each still
    // has a plain function for the option table.
    static_cast<FlareplotProgram*>(user)->batch.*which = value;
    return nullptr;
}

// Digits only, from 1 to axis_minutes_max; given to the dialogue as the
// number it is.
const char* take_axis(void* user, const char* value) {
    BatchAnswers& batch = static_cast<FlareplotProgram*>(user)->batch;
    std::int16_t minutes;
    const char* p = value;
    while (*p >= '0' && *p <= '9')
        ++p;
    // The digits must run to the end of the value, which refuses "120abc" and "+120" although
    // parse_axis_minutes would take both. An empty value passes this loop and is refused by the
    // parse.
    if (*p != '\0' || !parse_axis_minutes(value, &minutes))
        return "not a whole number of minutes from 1 to 3279";
    // Writing the number afresh drops leading zeros: "007" becomes "7". The text is then never
    // empty, which is how flareplot_batch_answers knows that the axis was given.
    std::snprintf(batch.axis, sizeof batch.axis, "%d", minutes);
    return nullptr;
}

const char* take_kinds(void* user, const char* value) {
    BatchAnswers& batch = static_cast<FlareplotProgram*>(user)->batch;
    const char* p = value;
    for (;;) {
        // p stands where a kind must be, so a doubled comma, or one at the end, is refused here. A
        // kind may be repeated.
        if (*p < graph_kind_first || *p > graph_kind_last)
            return "not a list of graph kinds from 1 to 7 (such as 1,2,6)";
        if (p[1] == '\0')
            break;
        // Kinds are single characters, so "12" is refused rather than read as two kinds.
        if (p[1] != ',')
            return "not a list of graph kinds from 1 to 7 (such as 1,2,6)";
        p += 2;
    }
    batch.kinds = value;
    return nullptr;
}

const char* take_mean(void* user, const char*) {
    BatchAnswers& batch = static_cast<FlareplotProgram*>(user)->batch;
    batch.mean = true;
    return nullptr;
}

const char* take_hard_copy(void* user, const char*) {
    BatchAnswers& batch = static_cast<FlareplotProgram*>(user)->batch;
    batch.hard_copy = true;
    return nullptr;
}

} // namespace

// An OPTION_ANSWER row names the function that takes its value, an OPTION_SETTING row the setting
// it stands for; verbose has neither. A null value name marks an option without a value.
const ProgramOption flareplot_options[] = {
    {"date", "MM/DD/YY", "the date: names the log a:mfYYMMDD.lst", OPTION_ANSWER, take_date,
     nullptr},
    {"start", "hh:mm:ss", "the start time", OPTION_ANSWER, take_time<&BatchAnswers::start>,
     nullptr},
    {"end", "hh:mm:ss", "the end time", OPTION_ANSWER, take_time<&BatchAnswers::end>, nullptr},
    {"axis", "MINUTES", "the length of the time axis, 1 to 3279", OPTION_ANSWER, take_axis,
     nullptr},
    {"kind", "K[,K]...",
     "the graph kind, 1 to 7; a list draws one graph of each,\n"
     "one run after another",
     OPTION_ANSWER, take_kinds, nullptr},
    {"mean", nullptr, "take the running mean (default: not)", OPTION_ANSWER, take_mean, nullptr},
    {"hard-copy", nullptr, "print each graph (default: not)", OPTION_ANSWER, take_hard_copy,
     nullptr},
    {"verbose", nullptr, "write the dialogue on standard output (default: nowhere)", OPTION_VERBOSE,
     nullptr, nullptr},
    {"screenshot", "PATTERN", "as PC98_SCREENSHOT=PATTERN (a dialogue run too)", OPTION_SETTING,
     nullptr, "PC98_SCREENSHOT"},
    {"csv", "PATTERN", "as FLAREPLOT_CSV=PATTERN (a dialogue run too)", OPTION_SETTING, nullptr,
     "FLAREPLOT_CSV"},
};

const std::size_t flareplot_option_count = std::size(flareplot_options);

// Turns the checked options into the dialogue's answers, in the order it asks for them: the date
// once, then three lines and four keys for each graph. Nothing is queued until all five required
// answers are known to be there; otherwise the first one missing is reported.
const char* flareplot_batch_answers(void* user, BatchInput* input) {
    const BatchAnswers& batch = static_cast<const FlareplotProgram*>(user)->batch;
    if (!batch.date)
        return "--date is missing: a batch run needs --date, --start, --end, --axis and --kind";
    if (!batch.start)
        return "--start is missing: a batch run needs --date, --start, --end, --axis and --kind";
    if (!batch.end)
        return "--end is missing: a batch run needs --date, --start, --end, --axis and --kind";
    if (!batch.axis[0])
        return "--axis is missing: a batch run needs --date, --start, --end, --axis and --kind";
    if (!batch.kinds)
        return "--kind is missing: a batch run needs --date, --start, --end, --axis and --kind";
    batch_answer_line(input, batch.date);
    // Relies on the form take_kinds has checked: the character after a kind is a comma or the end.
    // For "1,2,6" the steps are 2, 2 and 1, the last landing on the terminating zero.
    for (const char* kind = batch.kinds; *kind; kind += kind[1] ? 2 : 1) {
        batch_answer_line(input, batch.start);
        batch_answer_line(input, batch.end);
        batch_answer_line(input, batch.axis);
        batch_answer_key(input, *kind);
        batch_answer_key(input, batch.mean ? 'y' : 'n');
        batch_answer_key(input, batch.hard_copy ? 'y' : 'n');
        // Answers whether to run again: yes while another kind follows, so "1,2,6" gives y, y, n
        // and the dialogue ends after the last graph.
        batch_answer_key(input, kind[1] ? 'y' : 'n');
    }
    return nullptr;
}

// The limit 3279 is written out here, in the option table and in take_axis's message, while the
// check uses axis_minutes_max; they have to change together.
const char flareplot_about[] =
    "Usage: flareplot [OPTION]...\n"
    "\n"
    "Plots one day's flare-monitor log on the graphics screen. Asks for the date\n"
    "(mm/dd/yy), which names the log a:mfYYMMDD.lst, then, run after run, for the\n"
    "start and end time (hh:mm:ss), the length of the time axis in minutes (1 to\n"
    "3279), one of seven graph kinds and whether to take a five-point running\n"
    "mean; offers a printer copy of each graph.\n"
    "\n"
    "Batch run: --date, --start, --end, --axis and --kind answer the dialogue,\n"
    "which then asks nothing and draws the graphs it would draw with the same\n"
    "answers. PC98_SCREEN is none unless it is set, so each graph is saved as a\n"
    "screenshot (see PC98_SCREENSHOT). A value that is bad or missing is refused\n"
    "before anything runs: one line naming the option, status 2.\n";

const char flareplot_exit_status[] =
    "Exit status: 0 when the user declines to run again (a batch run: when its\n"
    "last graph is done); 1 when the day's log cannot be opened or read, the\n"
    "input ends before an answer, the printer failed (what it took was written)\n"
    "or a screenshot or a data file could not be written; 2 for a bad argument\n"
    "or setting.\n";
