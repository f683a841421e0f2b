// flareplot: plots one day's flare-monitor log. The date is asked once; then,
// run after run, the time window, the length of the time axis, the graph
// kind and the running mean; the log is read from its first record to the
// first record after the end time, one sample plotted per record.
#include "flareplot/dialogue/answers.h"
#include "flareplot/dialogue/data_file.h"
#include "flareplot/dialogue/fields.h"
#include "flareplot/dialogue/graph_data.h"
#include "flareplot/log/monitor_log.h"
#include "flareplot/log/read_record.h"
#include "flareplot/plot/curve_plotting.h"
#include "flareplot/plot/graph_layouts.h"
#include "flareplot/plot/hard_copy.h"
#include "flareplot/plot/plot_primitives.h"
#include "flareplot/plot/running_mean.h"

#include "platform/console/console.h"
#include "platform/display/display.h"
#include "platform/files/dosfile.h"
#include "platform/printer/printer.h"
#include "platform/program/start.h"
#include "platform/util/report.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>

namespace {

// The prompts, in Shift-JIS; the Japanese words in the comments.
// "プロット" and "をいれて下さい" (plot, please enter) stand in several.
#define SJIS_PLOT                                                                                  \
    "\x83v\x83\x8D\x83"                                                                            \
    "b\x83g"
#define SJIS_PLEASE_ENTER "\x82\xF0\x82\xA2\x82\xEA\x82\xC4\x89\xBA\x82\xB3\x82\xA2"
#define SJIS_IDEOGRAPHIC_SPACE "\x81@"

// "  入力ファイル(MONIT**.LST)の日付をいれてください mm/dd/yy : "
const char date_prompt[] = "  \x93\xFC\x97\xCD\x83t\x83@\x83"
                           "C\x83\x8B(MONIT**.LST)\x82\xCC\x93\xFA\x95t\x82\xF0\x82\xA2\x82\xEA"
                           "\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2 mm/dd/yy : ";
const char open_succeeded[] = "file open succeeded!\n";
// "  プロット開始時刻をいれて下さい　hh:mm:ss -> ", "  プロット終了時刻…"
const char start_prompt[] =
    "  " SJIS_PLOT "\x8AJ\x8En\x8E\x9E\x8D\x8F" SJIS_PLEASE_ENTER SJIS_IDEOGRAPHIC_SPACE
    "hh:mm:ss -> ";
const char end_prompt[] =
    "  " SJIS_PLOT "\x8FI\x97\xB9\x8E\x9E\x8D\x8F" SJIS_PLEASE_ENTER SJIS_IDEOGRAPHIC_SPACE
    "hh:mm:ss -> ";
// " 時間座標の最大値をいれて下さい。（単位は分、整数(eg. 100)）: "
const char axis_prompt[] =
    " \x8E\x9E\x8A\xD4\x8D\xC0\x95W\x82\xCC\x8D\xC5\x91\xE5\x92l" SJIS_PLEASE_ENTER "\x81"
    "B\x81i\x92P\x88\xCA\x82\xCD\x95\xAA\x81"
    "A\x90\xAE\x90\x94(eg. 100)\x81j: ";
const char axis_refused[] = " The time axis takes a whole number of minutes from 1 to 3279.\n";
const char menu_prompt[] =
    " Apparent Flare Area (1) , Total Flare Brightness/Local-Intensity (2) \n"
    "A-F-A, Max/Local (3), T-F-B, Max/Local (4), T-F-B, A-F-A (5) \n"
    " C-Int, x, y, Max/Local (6), Radius, C_X, C_Y (7) : ";
// "\n 移動平均をとりますか？　(Y/N) : "
const char mean_prompt[] = "\n \x88\xDA\x93\xAE\x95\xBD\x8B\xCF\x82\xF0\x82\xC6\x82\xE8\x82\xDC"
                           "\x82\xB7\x82\xA9\x81H" SJIS_IDEOGRAPHIC_SPACE "(Y/N) : ";
const char hard_copy_prompt[] = " Hard Copy? [Y/N] : ";
// "\n もう一度実行しますか？ (Y/N) : "
const char again_prompt[] =
    "\n \x82\xE0\x82\xA4\x88\xEA\x93x\x8E\xC0\x8Ds\x82\xB5\x82\xDC\x82\xB7\x82\xA9\x81H (Y/N) : ";

constexpr float background_level = 20.5f;
constexpr float reference_level = 1.7f;
constexpr std::int16_t plot_mode_index = 6;
// One graph reads at most this many records: a whole day of the monitor.
constexpr int record_loop_limit = 30000;

struct RunSettings {
    TimeOfDay start_time;
    TimeOfDay end_time;
    std::int16_t axis_minutes;
    char kind;
    char running_mean;
};

// What lives as long as the program: main owns it, takes into it what the
// program's record (FlareplotProgram) holds from the start, and hands it to
// each run.
struct Plotter {
    char date_text[12]; // as typed: names the log, labels each graph
    char log_name[monitor_log_name_size];
    FieldSources field_sources; // what FLAREPLOT_FIELDS gave
    PlotFrame frame;
    // The record last read. Fields that a record does not convert keep the
    // values of the one before, also of the last graph's.
    MonitorRecord record;
    // Where the numbers behind the graphs go; null: nowhere.
    const GraphData* data;
    long graphs; // drawn so far
};

bool is_yes(int key) {
    return key == 'Y' || key == 'y';
}

TimeOfDay time_difference(TimeOfDay a, TimeOfDay b) {
    return static_cast<TimeOfDay>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

void read_word(char* out, std::size_t size, const char* question) {
    if (!con_read_word(out, size))
        program_input_ended(question);
}

void ask_settings(RunSettings* run) {
    char start_answer[14];
    char end_answer[10];
    char axis_answer[32];
    con_puts(start_prompt);
    read_word(start_answer, sizeof start_answer, "plot start time");
    con_puts(end_prompt);
    read_word(end_answer, sizeof end_answer, "plot end time");
    for (;;) {
        con_puts(axis_prompt);
        read_word(axis_answer, sizeof axis_answer, "time axis length");
        if (parse_axis_minutes(axis_answer, &run->axis_minutes))
            break;
        con_puts(axis_refused);
    }
    con_puts(menu_prompt);
    int kind = con_read_key(false);
    if (kind < 0)
        program_input_ended("graph kind");
    run->kind = static_cast<char>(kind);
    con_puts(mean_prompt);
    int mean = con_read_key(false);
    run->running_mean = mean < 0 ? 'n' : static_cast<char>(mean);
    parse_hms(start_answer, &run->start_time);
    parse_hms(end_answer, &run->end_time);
}

// The current record of a graph and how its quantities are read from it,
// by the sources of the program: one without a source reads not a number.
struct RecordQuantities {
    const MonitorRecord* record;
    QuantityReader readers[QUANTITY_COUNT];
};

void prepare_quantity_readers(const Plotter* plotter, RecordQuantities* r) {
    r->record = &plotter->record;
    for (int q = 0; q < QUANTITY_COUNT; ++q)
        r->readers[q] = quantity_reader(&plotter->field_sources, static_cast<Quantity>(q),
                                        std::numeric_limits<float>::quiet_NaN());
}

// A quantity of the current record.
[[gnu::always_inline]] inline float quantity(const RecordQuantities* r, Quantity q) {
    return read_quantity(r->readers[q], r->record);
}

// The values of the kinds: a division by zero or a missing source gives a
// value that is not finite, which is not plotted.
float flare_area_value(const RecordQuantities* r) {
    return static_cast<float>(r->record->flare_area);
}
float brightness_ratio_value(const RecordQuantities* r) {
    return r->record->brightness_ratio;
}
float central_intensity_value(const RecordQuantities* r) {
    return quantity(r, CENTRAL_INTENSITY) - background_level;
}
float local_intensity_value(const RecordQuantities* r) {
    return quantity(r, LOCAL_INTENSITY) - background_level;
}
float intensity_ratio_value(const RecordQuantities* r) {
    return (quantity(r, LOCAL_INTENSITY) - background_level) /
           (quantity(r, CENTRAL_INTENSITY) - background_level);
}

void draw_single(PlotFrame* frame, const RunSettings* run, std::int16_t layout_code,
                 std::int16_t mean) {
    draw_frame_single(frame, run->axis_minutes, layout_code, mean);
}
void draw_kind6(PlotFrame* frame, const RunSettings* run, std::int16_t, std::int16_t mean) {
    draw_frame_kind6(frame, reference_level, run->axis_minutes, mean);
}
void draw_kind7(PlotFrame* frame, const RunSettings* run, std::int16_t, std::int16_t mean) {
    draw_frame_kind7(frame, run->axis_minutes, mean);
}

// Values that are not finite (a division by zero, a quantity without a
// source, a weight sum of 0) set no pixel; the other values of the sample are
// plotted. elapsed: the sample's time less the start time.
[[gnu::always_inline]] inline void plot_single(Curves& curves, const RecordQuantities*,
                                               TimeOfDay elapsed, float value) {
    if (std::isfinite(value))
        plot_single_at_second(curves, elapsed, static_cast<double>(value));
}
// Kind 1's value, a 16-bit count, is always finite: nothing to test.
[[gnu::always_inline]] inline void plot_count(Curves& curves, const RecordQuantities*,
                                              TimeOfDay elapsed, float value) {
    plot_single_at_second(curves, elapsed, static_cast<double>(value));
}
// The values a sample of each kind plots, in the order of its panels.
[[gnu::always_inline]] inline void single_values(const RecordQuantities*, float value,
                                                 double* values) {
    values[0] = static_cast<double>(value);
}
// The offsets and the central intensity are those of the newest record.
[[gnu::always_inline]] inline void kind6_values(const RecordQuantities* r, float value,
                                                double* values) {
    float centre_x = quantity(r, CENTRE_X);
    float centre_y = quantity(r, CENTRE_Y);
    float x_offset = (static_cast<float>(r->record->pos_x) - centre_x) / centre_x;
    float y_offset = (static_cast<float>(r->record->pos_y) - centre_y) / centre_y;
    values[0] = static_cast<double>(value);
    values[1] = static_cast<double>(x_offset);
    values[2] = static_cast<double>(y_offset);
    values[3] = static_cast<double>(quantity(r, CENTRAL_INTENSITY));
}
[[gnu::always_inline]] inline void kind7_values(const RecordQuantities* r, float, double* values) {
    values[0] = static_cast<double>(quantity(r, RADIUS));
    values[1] = static_cast<double>(quantity(r, CENTRE_X));
    values[2] = static_cast<double>(quantity(r, CENTRE_Y));
}

[[gnu::always_inline]] inline void plot_kind6(Curves& curves, const RecordQuantities* r,
                                              TimeOfDay elapsed, float value) {
    double v[4];
    kind6_values(r, value, v);
    plot_kind6_at_second(curves, elapsed, v[0], v[1], v[2], v[3]);
}
[[gnu::always_inline]] inline void plot_kind7(Curves& curves, const RecordQuantities* r,
                                              TimeOfDay elapsed, float value) {
    double v[3];
    kind7_values(r, value, v);
    plot_kind7_at_second(curves, elapsed, v[0], v[1], v[2]);
}

// What each menu key draws and plots, and the quantities of FLAREPLOT_FIELDS
// that it plots (QUANTITY_COUNT ends the list). Kind 7 forms no value (the
// running mean takes none for it: only the times of its window matter).
struct GraphKind {
    char key;
    void (*draw_frame)(PlotFrame* frame, const RunSettings* run, std::int16_t layout_code,
                       std::int16_t mean);
    std::int16_t layout_code;
    float (*value)(const RecordQuantities* r);
    // The curves' scales, read once the frame is drawn, and a sample on them.
    void (*prepare)(const PlotFrame* frame, Curves* curves);
    void (*plot)(Curves& curves, const RecordQuantities* r, TimeOfDay elapsed, float value);
    Quantity plotted[4];
    // The record's fields that the value and the plot read, besides the
    // time and the sources of the quantities plotted (monitor_log_field bits).
    unsigned fields;
    // What a sample plots, as the numbers behind the graph give it: the
    // values and their names, in the order of the panels.
    void (*values)(const RecordQuantities* r, float value, double* values);
    int value_count;
    const char* value_names[4];
};

constexpr Quantity none = QUANTITY_COUNT;

constexpr GraphKind graph_kinds[] = {
    {'1',
     draw_single,
     'C',
     flare_area_value,
     prepare_single_curve,
     plot_count,
     {none},
     monitor_log_field(7),
     single_values,
     1,
     {"flare_area"}},
    {'2',
     draw_single,
     'L',
     brightness_ratio_value,
     prepare_single_curve,
     plot_single,
     {none},
     monitor_log_field(10),
     single_values,
     1,
     {"brightness_ratio"}},
    {'3',
     draw_single,
     '3',
     central_intensity_value,
     prepare_single_curve,
     plot_single,
     {CENTRAL_INTENSITY, none},
     0,
     single_values,
     1,
     {"central_intensity_net"}},
    {'4',
     draw_single,
     '4',
     local_intensity_value,
     prepare_single_curve,
     plot_single,
     {LOCAL_INTENSITY, none},
     0,
     single_values,
     1,
     {"local_intensity_net"}},
    {'5',
     draw_single,
     '5',
     intensity_ratio_value,
     prepare_single_curve,
     plot_single,
     {LOCAL_INTENSITY, CENTRAL_INTENSITY, none},
     0,
     single_values,
     1,
     {"local_over_central"}},
    {'6',
     draw_kind6,
     0,
     brightness_ratio_value,
     prepare_kind6_curves,
     plot_kind6,
     {CENTRE_X, CENTRE_Y, CENTRAL_INTENSITY, none},
     monitor_log_field(3) | monitor_log_field(4) | monitor_log_field(10),
     kind6_values,
     4,
     {"max_local", "x_offset", "y_offset", "central_intensity"}},
    {'7',
     draw_kind7,
     0,
     nullptr,
     prepare_kind7_curves,
     plot_kind7,
     {RADIUS, CENTRE_X, CENTRE_Y, none},
     0,
     kind7_values,
     3,
     {"radius", "centre_x", "centre_y"}},
};

// The fields of the record that a graph of the kind reads (null: none but
// the time, which every graph reads).
unsigned fields_read(const FieldSources* sources, const GraphKind* kind) {
    unsigned fields = monitor_log_field(2);
    return kind ? fields | kind->fields | source_fields(sources, kind->plotted) : fields;
}

// The kind of a menu key; null for any other key (no frame, nothing plotted).
const GraphKind* find_graph_kind(char key) {
    for (const GraphKind& kind : graph_kinds)
        if (kind.key == key)
            return &kind;
    return nullptr;
}

// Whether a record's time text, whose parse_hms is t, is a time of day as the
// monitor writes it: "hh:mm:ss", hours to 23, minutes and seconds to 59. The
// eight bytes at once: less '0' at the digits and ':' at the colons, each
// byte's top bit is set where it lies below its character, or (after an
// addition that cannot carry within a good byte) above the largest digit of
// its place, or at a colon that is not one.
[[gnu::always_inline]] inline bool is_time_text(const char (&text)[9], TimeOfDay t) {
    std::uint64_t x;
    std::memcpy(&x, text, 8);
    if constexpr (std::endian::native == std::endian::little) {
        std::uint64_t v = x - 0x30303A30303A3030ull;
        bool places = ((v | (v + 0x767A7F767A7F767Dull)) & 0x8080808080808080ull) == 0;
        // Minutes and seconds to 59: hours to 23 where the day holds the time.
        return places && static_cast<std::uint32_t>(t) < 24u * 3600u;
    } else {
        for (int i = 0; i < 8; ++i) {
            bool colon = i == 2 || i == 5;
            if (colon ? text[i] != ':' : text[i] < '0' || text[i] > '9')
                return false;
        }
        return text[3] <= '5' && text[6] <= '5' && static_cast<std::uint32_t>(t) < 24u * 3600u;
    }
}

// The last time text that was a time of day, its eight bytes ("00:00:00"
// before any), and its time less its seconds' units: a text that differs
// from it only in those units is that time with its own.
struct LastTimeOfDay {
    std::uint64_t text = 0x30303A30303A3030ull;
    TimeOfDay but_units = 0;
};

// parse_record_time of a record's time text into t, and whether the text is a
// time of day as the monitor writes it (is_time_text): a text like the last
// (last) but in its last digit in a few steps, the usual text in one step,
// the eight bytes at once.
[[gnu::always_inline]] inline bool monitor_time_of_day(const char (&text)[9], TimeOfDay* t,
                                                       LastTimeOfDay* last) {
    if constexpr (std::endian::native == std::endian::little) {
        std::uint64_t x;
        std::memcpy(&x, text, 8);
        auto units = static_cast<std::uint32_t>(x >> 56) - '0';
        if (((x ^ last->text) << 8) == 0 && units < 10) [[likely]] {
            *t = last->but_units + static_cast<TimeOfDay>(units);
            return true;
        }
        // As in is_time_text: the digits' values at their places, 0 at the
        // colons.
        std::uint64_t v = x - 0x30303A30303A3030ull;
        if (((v | (v + 0x767A7F767A7F767Dull)) & 0x8080808080808080ull) == 0) [[likely]] {
            // Each pair's tens times ten added to its units, in the units'
            // byte.
            std::uint64_t pairs = v * 0xA01u;
            auto hours = static_cast<TimeOfDay>((pairs >> 8) & 0xFF);
            auto minutes = static_cast<TimeOfDay>((pairs >> 32) & 0xFF);
            auto seconds = static_cast<TimeOfDay>(pairs >> 56);
            *t = hours * 3600 + minutes * 60 + seconds;
            if (*t >= 24 * 3600)
                return false;
            last->text = x;
            last->but_units = *t - static_cast<TimeOfDay>(v >> 56);
            return true;
        }
    }
    // (Parsed into a time of its own, so that the caller's need not be in
    // memory for the record loop's sake.)
    TimeOfDay parsed;
    parse_record_time(text, &parsed);
    *t = parsed;
    return is_time_text(text, parsed);
}

// The records of a graph that did not convert all ten fields, or whose time
// is not a time of day: how many, and how many records came before the first.
struct UnreadRecords {
    int count;
    int first;
};

[[gnu::noinline]] void count_unread(UnreadRecords* unread, int pass) {
    if (unread->count++ == 0)
        unread->first = pass;
}

bool is_blank_byte(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The line feeds in the first count bytes of the log's file; -1 when it
// cannot be read again.
[[maybe_unused]] long line_feeds_in(const char* log_name, std::uint64_t count) {
    DosFile* file = dos_open(log_name, "rb");
    if (!file)
        return -1;
    long feeds = 0;
    unsigned char bytes[4096];
    while (count > 0) {
        std::size_t n = dos_read(file, bytes, count < sizeof bytes ? count : sizeof bytes);
        if (n == 0)
            break;
        feeds += std::count(bytes, bytes + n, '\n');
        count -= n;
    }
    dos_close(file);
    return feeds;
}

// The line feeds of the log before its block; -1 when they are not known (a
// log that does not say where its block lies, beyond its first block).
template <class Log> long line_feeds_before_block(const Log& log, const char* log_name) {
    if (log.reads <= 1)
        return 0;
    if constexpr (requires { log.block_offset; })
        return line_feeds_in(log_name, log.block_offset);
    return -1;
}

// The line on which the record after the first records of the log starts
// (after the blanks before it); 0 when that is not known.
[[gnu::noinline]] long record_line(const char* log_name, int records) {
    MonitorLog log;
    if (!open_monitor_log(&log, log_name))
        return 0;
    MonitorRecord record{};
    for (int i = 0; i < records; ++i)
        if (read_monitor_record(&log, &record) == -1)
            break;
    std::size_t at = log.pos;
    while (at < log.len && is_blank_byte(log.block[at]))
        ++at;
    long before = line_feeds_before_block(log, log_name);
    long line = before < 0 ? 0 : 1 + before + std::count(log.block, log.block + at, '\n');
    close_monitor_log(&log);
    return line;
}

const char record_format_note[] =
    "ten fields a record, an integer, the time hh:mm:ss, three integers of at most 3 "
    "characters, a real of at most 4, an integer, two reals of at most 5 and a real, a longer "
    "field split";

// Said once a graph whose log holds records that do not read as the monitor
// writes them: they are read all the same.
[[gnu::noinline]] void note_unread(const UnreadRecords* unread, const char* log_name) {
    long line = record_line(log_name, unread->first);
    if (line > 0)
        note("%d record%s of %s do%s not read as the monitor writes them, the first at line %ld: "
             "%s",
             unread->count, unread->count == 1 ? "" : "s", log_name, unread->count == 1 ? "es" : "",
             line, record_format_note);
    else
        note("%d record%s of %s do%s not read as the monitor writes them, the first is record "
             "%d: %s",
             unread->count, unread->count == 1 ? "" : "s", log_name, unread->count == 1 ? "es" : "",
             unread->first + 1, record_format_note);
}

// The record as reads of all fields would have left it: the reads made
// again, from the record before them, on the log opened anew.
[[gnu::noinline]] void read_whole_records_again(const char* log_name, const MonitorRecord& before,
                                                int reads, MonitorRecord* record) {
    MonitorLog log;
    if (!open_monitor_log(&log, log_name))
        return;
    *record = before;
    for (int i = 0; i < reads; ++i)
        if (read_monitor_record(&log, record) == -1)
            break;
    close_monitor_log(&log);
}

// The limit, not the log, ended the graph: said when records are left. The
// last record's time is named when it is a time.
[[gnu::noinline]] void note_records_left(MonitorLog* log, const MonitorRecord* record,
                                         TimeOfDay t) {
    MonitorRecord next = *record;
    if (read_monitor_record(log, &next) == -1)
        return;
    if (is_time_text(record->time_text, t))
        note("the graph ends at record %d, at %s: one graph reads at most %d records of the log",
             record_loop_limit, record->time_text, record_loop_limit);
    else
        note("the graph ends at record %d: one graph reads at most %d records of the log",
             record_loop_limit, record_loop_limit);
}

// The columns of a graph's numbers after the time: the elapsed time, the
// column, and each value with its row.
void begin_graph_data(const GraphData* data, long graph, const GraphKind* kind) {
    const char* names[2 + 2 * 4];
    char rows[4][40];
    int count = 0;
    names[count++] = "elapsed";
    names[count++] = "x";
    for (int p = 0; p < kind->value_count; ++p) {
        std::snprintf(rows[p], sizeof rows[p], "%s_y", kind->value_names[p]);
        names[count++] = kind->value_names[p];
        names[count++] = rows[p];
    }
    data->begin(data->to, graph, names, count);
}

// The numbers of a sample plotted at time t of the day: a column and a row
// where its pixels were set, not a number where none was.
[[gnu::noinline]] void record_sample(const GraphData* data, const GraphKind* kind,
                                     const Curves& curves, const RecordQuantities* r, TimeOfDay t,
                                     TimeOfDay elapsed, float value) {
    constexpr int width = 640, height = 400;
    const double none_here = std::numeric_limits<double>::quiet_NaN();
    double values[4];
    kind->values(r, value, values);
    int x;
    int rows[4];
    sample_pixels(curves, elapsed, values, kind->value_count, &x, rows);
    double out[2 + 2 * 4];
    out[0] = static_cast<double>(elapsed);
    out[1] = none_here;
    for (int p = 0; p < kind->value_count; ++p) {
        // Kinds 1 to 5 set no pixel for a value that is not finite.
        bool set = x >= 0 && x < width && rows[p] >= 0 && rows[p] < height &&
                   (kind->value_count > 1 || std::isfinite(values[p]));
        out[2 + 2 * p] = values[p];
        out[3 + 2 * p] = set ? rows[p] : none_here;
        if (set)
            out[1] = x;
    }
    // hh:mm:ss, the hours as many as they are.
    char time[24];
    long long seconds = t;
    std::snprintf(time, sizeof time, "%s%02lld:%02lld:%02lld", seconds < 0 ? "-" : "",
                  std::llabs(seconds) / 3600, std::llabs(seconds) / 60 % 60,
                  std::llabs(seconds) % 60);
    data->sample(data->to, time, out, 2 + 2 * kind->value_count);
}

// The sample of the record at time t; with the running mean, from the fifth
// record on, the mean of the last five at the time of the middle one.
// samples counts the records taken, up to the fourth. data: where its
// numbers go when they are recorded.
template <bool smoothing, bool recording>
[[gnu::always_inline]] inline void take_sample(const GraphKind* kind, Curves& curves,
                                               const RecordQuantities* r, TimeOfDay t,
                                               TimeOfDay start, MeanWindow* window, int* samples,
                                               MeanWeights* weights, const GraphData* data) {
    float value = kind->value ? kind->value(r) : 0.0f;
    if constexpr (!smoothing) {
        kind->plot(curves, r, time_difference(t, start), value);
        if constexpr (recording)
            record_sample(data, kind, curves, r, t, time_difference(t, start), value);
    } else if (*samples < 4) {
        window->times[*samples] = t;
        window->values[*samples] = value;
        ++*samples;
    } else {
        window->times[4] = t;
        window->values[4] = value;
        float mean = 0.0f;
        if (kind->value)
            next_window_mean_kept(window, weights, &mean);
        kind->plot(curves, r, time_difference(window->times[2], start), mean);
        if constexpr (recording)
            record_sample(data, kind, curves, r, window->times[2],
                          time_difference(window->times[2], start), mean);
        shift_mean_window(window);
    }
}

// One pass a record, until the record after the end time, the end of the
// log, or record_loop_limit passes. The first record at or after the start
// time labels the graph and becomes its start; the records before it are
// plotted against the start time asked for.
template <bool smoothing, bool recording = false>
[[gnu::always_inline]] inline UnreadRecords record_loop(Plotter* plotter, MonitorLog* log,
                                                        RunSettings* run, const GraphKind* kind) {
    MonitorRecord* const record = &plotter->record;
    const PlotFrame* const frame = &plotter->frame;
    Curves curves;
    if (kind)
        kind->prepare(frame, &curves);
    RecordQuantities quantities;
    prepare_quantity_readers(plotter, &quantities);
    TimeOfDay start = run->start_time;
    const TimeOfDay end = run->end_time;
    bool start_found = false;
    MeanWindow window{};
    int samples = 0;
    MeanWeights weights;
    weights.known = false;
    weights.even = false;
    UnreadRecords unread{0, 0};
    TimeOfDay t = 0;
    LastTimeOfDay last_time;
    const MonitorRecord before = *record;
    int pass = 0;
    for (; pass < record_loop_limit; ++pass) {
        // At the end of the log the record, and so its time, stays as it was.
        std::int16_t fields = read_monitor_record_in_loop(log, record);
        bool monitor_time = monitor_time_of_day(record->time_text, &t, &last_time);
        if (fields != 10 || !monitor_time) [[unlikely]] {
            if (fields == -1)
                break;
            count_unread(&unread, pass);
        }
        if (!start_found && t >= start) [[unlikely]] {
            start = t;
            run->start_time = t;
            label_start_time(frame, record->time_text);
            label_date(frame, plotter->date_text);
            curves_drawn_over(&curves);
            start_found = true;
        }
        if (t > end)
            break;
        if (kind)
            take_sample<smoothing, recording>(kind, curves, &quantities, t, start, &window,
                                              &samples, &weights, plotter->data);
    }
    if (!monitor_log_convert_left(log, record))
        read_whole_records_again(plotter->log_name, before,
                                 pass < record_loop_limit ? pass + 1 : pass, record);
    if (pass == record_loop_limit)
        note_records_left(log, record, t);
    return unread;
}

// The record loop made once for each kind, with and without the running
// mean, so that its value and plot calls are known where they are made: none
// goes through a pointer.
template <int index>
UnreadRecords record_loop_of_kind(Plotter* plotter, MonitorLog* log, RunSettings* run) {
    const GraphKind* kind = &graph_kinds[index];
    bool mean = is_yes(run->running_mean);
    if (plotter->data)
        return mean ? record_loop<true, true>(plotter, log, run, kind)
                    : record_loop<false, true>(plotter, log, run, kind);
    return mean ? record_loop<true>(plotter, log, run, kind)
                : record_loop<false>(plotter, log, run, kind);
}

constexpr UnreadRecords (*record_loops[])(Plotter* plotter, MonitorLog* log, RunSettings* run) = {
    record_loop_of_kind<0>, record_loop_of_kind<1>, record_loop_of_kind<2>, record_loop_of_kind<3>,
    record_loop_of_kind<4>, record_loop_of_kind<5>, record_loop_of_kind<6>,
};
static_assert(std::size(record_loops) == std::size(graph_kinds));

// The records of a graph of that kind; of no graph for null.
UnreadRecords read_records(Plotter* plotter, MonitorLog* log, RunSettings* run,
                           const GraphKind* kind) {
    if (kind)
        return record_loops[kind - graph_kinds](plotter, log, run);
    return record_loop<false>(plotter, log, run, nullptr);
}

[[noreturn]] void log_not_opened(const char* log_name) {
    char host[1024];
    if (dos_host_path(log_name, host, sizeof host))
        note("cannot open the day's log %s (%s): %s", log_name, host, dos_open_error_text());
    else
        note("cannot open the day's log %s (no such drive or directory)", log_name);
    platform_exit(1);
}

// A read of the log that failed is not its end: the graph stops there and so
// does the program.
void check_log_read(MonitorLog* log, const char* log_name) {
    int error = dos_error(log->file);
    if (error == 0)
        return;
    char host[1024];
    if (!dos_host_path(log_name, host, sizeof host))
        std::strcpy(host, "?");
    note("cannot read the day's log %s (%s): %s", log_name, host, std::strerror(error));
    close_monitor_log(log);
    platform_exit(1);
}

void one_run(Plotter* plotter) {
    RunSettings run;
    MonitorLog log;
    if (!open_monitor_log(&log, plotter->log_name))
        log_not_opened(plotter->log_name);
    con_puts(open_succeeded);
    ask_settings(&run);
    open_plot_screen(plot_mode_index);
    const GraphKind* kind = find_graph_kind(run.kind);
    if (kind) {
        note_missing_sources(&plotter->field_sources, kind->key, kind->plotted);
        kind->draw_frame(&plotter->frame, &run, kind->layout_code,
                         static_cast<std::int16_t>(static_cast<signed char>(run.running_mean)));
    }
    ++plotter->graphs;
    if (kind && plotter->data)
        begin_graph_data(plotter->data, plotter->graphs, kind);
    monitor_log_set_fields(&log, fields_read(&plotter->field_sources, kind));
    UnreadRecords unread = read_records(plotter, &log, &run, kind);
    if (kind && plotter->data)
        plotter->data->end(plotter->data->to);
    check_log_read(&log, plotter->log_name);
    close_monitor_log(&log);
    if (unread.count)
        note_unread(&unread, plotter->log_name);
    con_puts(hard_copy_prompt);
    if (is_yes(con_read_key(true)))
        hard_copy_screen();
    close_plot_screen();
}

const Device* const devices[] = {&console_device, &files_device,         &printer_device,
                                 &display_device, &field_sources_device, &data_file_device,
                                 nullptr};

} // namespace

int main(int argc, char** argv) {
    FlareplotProgram program{};
    platform_start({"flareplot", flareplot_about, flareplot_exit_status, devices, flareplot_options,
                    flareplot_option_count, flareplot_batch_answers, &program},
                   argc, argv);

    Plotter plotter{};
    plotter.field_sources = program.fields;
    plotter.frame = plot_frame_at_start;
    const GraphData csv = data_file_sink(&program.data);
    plotter.data = csv.to ? &csv : nullptr;
    con_puts(date_prompt);
    read_word(plotter.date_text, sizeof plotter.date_text, "date");
    monitor_log_name(plotter.date_text, plotter.log_name);
    char title[32];
    std::strcpy(title, "flareplot ");
    std::strcat(title, plotter.date_text);
    display_set_title(title);
    prn_set_job_title(title);

    for (;;) {
        one_run(&plotter);
        con_puts(again_prompt);
        if (!is_yes(con_read_key(false)))
            break;
    }
    platform_exit(0);
}
