// The printed observation log sheet: a form of forty frames a page, drawn
// with the printer's ruled-line codes, the totals box on the last page. Every
// byte goes to the printer unchanged; lines carry their own CR LF.
#include "obslog.h"

#include "platform/console/console.h"
#include "platform/files/dosfile.h"
#include "platform/printer/printer.h"
#include "platform/program/start.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// Ruled-line codes of the printer's character set.
#define RULE_HORIZONTAL "\x86\xA2"
#define RULE_VERTICAL "\x86\xA4"
#define RULE_TOP_LEFT "\x86\xAE"
#define RULE_TOP_RIGHT "\x86\xB2"
#define RULE_BOTTOM_LEFT "\x86\xB6"
#define RULE_BOTTOM_RIGHT "\x86\xBA"
#define RULE_LEFT_TEE "\x86\xBE"
#define RULE_RIGHT_TEE "\x86\xC6"

namespace {

// Composes the sheet as printer bytes, page by page, from a fresh pass over the frame file.
// print_sheet asks, opens the file and calls print_sheet_page for each page with the same file,
// tally, read counter and buffer. The pages must therefore be made in order from the first:
// records come from wherever the file stands, and the totals on the last page are what all pages
// have added up. The drawing helpers write only to the buffer, and sheet_flush hands it to the
// printer.
const char margin[] = "     ";
// The four cells for entries by hand, 7, 6, 6 and 6 characters wide.
const char hand_cells[] = RULE_VERTICAL "       " RULE_VERTICAL "      " RULE_VERTICAL
                                        "      " RULE_VERTICAL "      " RULE_VERTICAL;

void sheet_put(SheetBuffer* out, const char* bytes, std::size_t count) {
    while (count > 0) {
        // Flushing only when the buffer is full and bytes are still waiting leaves room for at
        // least one, so each turn makes progress. With 8190 bytes used and 5 to add, 2 are copied,
        // the buffer is flushed and the other 3 start the next one.
        if (out->used == sizeof out->bytes)
            sheet_flush(out);
        std::size_t room = sizeof out->bytes - out->used;
        std::size_t n = count < room ? count : room;
        std::memcpy(out->bytes + out->used, bytes, n);
        out->used += n;
        bytes += n;
        count -= n;
    }
}

void sheet_write(SheetBuffer* out, const char* text) {
    sheet_put(out, text, std::strlen(text));
}

void sheet_printf(SheetBuffer* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void sheet_printf(SheetBuffer* out, const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // vsnprintf returns the length the whole text would have had, so a result of 300 must be cut
    // to the 255 bytes that line really holds. A negative result writes nothing.
    if (n > 0)
        sheet_put(out, line, static_cast<std::size_t>(n) < sizeof line ? n : sizeof line - 1);
}

// The 44 horizontal lines of a border or the separator, in one piece.
#define RULE_HORIZONTAL_4 RULE_HORIZONTAL RULE_HORIZONTAL RULE_HORIZONTAL RULE_HORIZONTAL
const char rule_run[] = RULE_HORIZONTAL_4 RULE_HORIZONTAL_4 RULE_HORIZONTAL_4 RULE_HORIZONTAL_4
    RULE_HORIZONTAL_4 RULE_HORIZONTAL_4 RULE_HORIZONTAL_4 RULE_HORIZONTAL_4 RULE_HORIZONTAL_4
        RULE_HORIZONTAL_4 RULE_HORIZONTAL_4;
// Eleven groups of four codes at two bytes each make 88; the 1 taken off is the closing NUL.
static_assert(sizeof rule_run - 1 == 44 * 2);

// Five spaces, the left end, 44 horizontal lines, the right end.
void write_rule(SheetBuffer* out, const char* left, const char* right) {
    sheet_write(out, margin);
    sheet_write(out, left);
    sheet_write(out, rule_run);
    sheet_write(out, right);
}

void write_empty_row(SheetBuffer* out) {
    // Rows start with their CR LF instead of ending with it, so whatever is written before a row
    // must leave its own line open.
    sheet_write(out, "\r\n");
    sheet_write(out, margin);
    sheet_write(out, RULE_VERTICAL "                                   ");
    sheet_write(out, hand_cells);
}

void write_frame_row(SheetBuffer* out, const FrameRecord* record) {
    sheet_write(out, "\r\n");
    sheet_write(out, margin);
    sheet_write(out, RULE_VERTICAL);
    // The precisions only cap the texts and do not pad them. Texts of 8, 5 and 6 characters make
    // this part 35 characters wide; shorter or longer ones shift the hand cells of that row.
    sheet_printf(out, " %4d   %.*s   %.*s   %.*s  ", record->number, frame_time_width, record->time,
                 frame_wave_width, record->wave, frame_exposure_width, record->exposure);
    sheet_write(out, hand_cells);
}

} // namespace

void sheet_flush(SheetBuffer* out) {
    if (out->used > 0)
        prn_write(out->bytes, out->used);
    // Emptying the buffer here makes a second flush in a row write nothing.
    out->used = 0;
}

FrameRead print_sheet_page(SheetBuffer* out, long page, DosFile* file, const char* date,
                           long frame_count, WaveTally* tally, long* read) {
    long first = frames_per_page * (page - 1);
    // With 90 frames, page 3 covers positions 80 up to but not including 90; with no frames, page
    // 1 covers none.
    long end = frames_per_page * page < frame_count ? frames_per_page * page : frame_count;

    sheet_write(out, "\r\n\r\n\r\n\r\n");
    sheet_printf(out, "        %s                     observer:\r\n\r\n", date);
    sheet_write(out, "         disk no.:                 F2: 60.0   F3: 1.5\r\n\r\n");
    sheet_write(out, "            film : kodak-2415  \r\n\r\n");

    write_rule(out, RULE_TOP_LEFT, RULE_TOP_RIGHT "\r\n");
    sheet_write(out, margin);
    sheet_write(out, RULE_VERTICAL "  no.     time      wave     exp.     wedge"
                                   "                       " RULE_VERTICAL "\r\n");
    // No CR LF here, because the empty row that follows brings its own.
    write_rule(out, RULE_LEFT_TEE, RULE_RIGHT_TEE);

    for (long i = first; i < end; ++i) {
        // Read first: the row of five begins only with a frame that is there.
        FrameRecord record;
        FrameRead how = read_frame_record(file, &record);
        // The page is left without its bottom border, totals and form feed; the rows already
        // gathered stay in the buffer for the caller to flush.
        if (how != FRAME_READ)
            return how;
        ++*read;
        // Since 40 is a multiple of 5, every page that has frames also opens with an empty row.
        if (i % 5 == 0)
            write_empty_row(out);
        write_frame_row(out, &record);
        tally_wave(tally, record.wave);
    }
    write_empty_row(out);
    sheet_write(out, "\r\n");
    write_rule(out, RULE_BOTTOM_LEFT, RULE_BOTTOM_RIGHT "\r\n");

    // True for the last page only, including a full one (40 of 40) and the single page of an empty
    // file.
    if (end == frame_count) {
        write_rule(out, RULE_TOP_LEFT, RULE_TOP_RIGHT "\r\n");
        sheet_write(out, margin);
        sheet_printf(out,
                     RULE_VERTICAL "  Ha: %ld     5303A: %ld     D3: %ld     6374A: %ld   total: "
                                   "%ld    \r\n",
                     tally->ha, tally->l5303a, tally->d3, tally->l6374a, tally_total(tally));
        write_rule(out, RULE_BOTTOM_LEFT, RULE_BOTTOM_RIGHT "\r\n");
    }
    sheet_write(out, "\f");
    return FRAME_READ;
}

bool print_sheet(const char* path, const char* date, long frame_count) {
    char answer[answer_size];
    con_puts("\nprint out (y/n) ? : ");
    if (!con_read_line(answer, sizeof answer))
        program_input_ended("print out (y/n) ?");
    // Only a small y prints; any other answer, an empty one or "Y" included, counts as a
    // successful end without a sheet.
    if (answer[0] != 'y')
        return true;

    // Must start at zero, as the pages only add to it.
    WaveTally tally = {};
    DosFile* file = dos_open(path, "rb");
    if (!file) {
        report_not_reopened(path, "sheet");
        return false;
    }
    // Rounds up: 40 frames give 79 / 40 = 1 page and 41 give 80 / 40 = 2. An empty file still gets
    // one page, with totals of zero.
    long pages = frame_count > 0 ? (frame_count + frames_per_page - 1) / frames_per_page : 1;
    long read = 0;
    FrameRead how = FRAME_READ;
    SheetBuffer out = {};
    for (long page = 1; page <= pages && how == FRAME_READ; ++page)
        how = print_sheet_page(&out, page, file, date, frame_count, &tally, &read);
    // Done whether or not the pages succeeded, so the rows before a failed read still reach the
    // printer.
    sheet_flush(&out);
    // Has to come before dos_close, because the report asks the file for its error.
    if (how != FRAME_READ)
        report_stopped_read(path, file, how, read, frame_count);
    dos_close(file);
    return how == FRAME_READ;
}
