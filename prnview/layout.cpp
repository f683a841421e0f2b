// Reading a printer stream: its bytes one by one or, for characters that
// print before the right margin, in runs; its escape sequences; and the
// reader's interface (layout.h).
#include "layout_state.h"

#include "platform/util/sjis.h"

#include <algorithm>
#include <cmath>

using namespace stream_layout;

namespace {

constexpr std::uint8_t esc = 0x1B;
// The longest sequence that must be whole before it can be read: ESC "S" nnnn.
constexpr std::size_t longest_sequence = 6;
// A stream that prints nothing for this long is not a printer stream (a
// device of zeros, a file of blanks): no real page has 16 MiB without a dot.
constexpr std::size_t max_bytes_without_ink = std::size_t{16} << 20;

// Two decimal digits or four; -1 when they are not all digits.
int digits(const std::uint8_t* bytes, int count) {
    int value = 0;
    for (int k = 0; k < count; ++k) {
        if (bytes[k] < '0' || bytes[k] > '9')
            return -1;
        value = value * 10 + (bytes[k] - '0');
    }
    return value;
}

bool plain_narrow(std::uint8_t c) {
    return (c >= 0x20 && c < 0x7F) || (c >= 0xA1 && c <= 0xDF);
}

} // namespace

std::size_t StreamReader::State::escape(const std::uint8_t* bytes, std::size_t count, bool at_end) {
    std::size_t at = consumed;
    if (count < 2) {
        if (!at_end)
            return 0;
        problem(CUT_ESCAPE, at,
                "escape sequence at byte offset %zu is cut off by the end "
                "of the stream",
                at);
        return count;
    }
    std::uint8_t command = bytes[1];
    int wanted = command == 'T' ? 2 : command == 'S' ? 4 : 0;
    if (wanted > 0) {
        std::size_t whole = 2 + static_cast<std::size_t>(wanted);
        if (count < whole) {
            if (!at_end)
                return 0;
            problem(CUT_ESCAPE, at,
                    "escape sequence ESC \"%c\" at byte offset %zu is cut "
                    "off by the end of the stream",
                    command, at);
            return count;
        }
        int value = digits(bytes + 2, wanted);
        if (value < 0) {
            problem(BAD_DIGITS, at,
                    "escape sequence ESC \"%c\" at byte offset %zu wants %d "
                    "decimal digits: skipped",
                    command, at, wanted);
            return 2;
        }
        if (command == 'S') {
            start_image(at, value);
        } else {
            end_block();
            pitch = value;
        }
        return whole;
    }
    switch (command) {
    case 'A':
        end_block();
        pitch = default_pitch;
        return 2;
    case 'D':
    case 'M':
        return 2;
    default:
        if (command >= 0x20 && command < 0x7F)
            problem(UNKNOWN_ESCAPE, at,
                    "unknown escape sequence ESC \"%c\" at byte offset "
                    "%zu: skipped",
                    command, at);
        else
            problem(UNKNOWN_ESCAPE, at,
                    "unknown escape sequence ESC 0x%02X at byte offset "
                    "%zu: skipped",
                    command, at);
        return 2;
    }
}

// The page of a run, taken into use with the first mark placed on it; null
// when the reading stops there.
LaidOutPage* StreamReader::State::run_page(RunPage& run) {
    if (run.on)
        return run.on;
    use_page(run.number);
    if (running())
        run.on = &page_at(run.number);
    return run.on;
}

// A one-byte character of a run: false leaves it to step (held or wrapped,
// a page that is full, a stream long without ink). Past the right margin a
// blank is lost.
bool StreamReader::State::run_narrow(std::uint8_t c, std::size_t offset, RunPage& run) {
    double at = x();
    bool line_start = half_columns == 0 && dot_columns == 0;
    if (!line_start && !(at + 2 * half_column_in <= printable_in + slack_in)) {
        if (c != ' ')
            return false; // held or wrapped
        if (offset + 1 - last_ink > max_bytes_without_ink)
            return false;
        half_columns += 2;
        return true;
    }
    LaidOutPage* on = run.on ? run.on : run_page(run);
    if (!on || on->marks.size() >= layout_max_page_marks)
        return false;
    if (c == ' ') {
        if (offset + 1 - last_ink > max_bytes_without_ink)
            return false;
    } else {
        fresh_form = false;
        last_ink = offset + 1;
    }
    on->marks.push_back(Mark{at, run.top, c, run.pitch, MARK_NARROW});
    half_columns += 2;
    return true;
}

// A run of characters that all print before the right margin on a line
// lying on one page, read in one go: the page found once, the marks
// pushed straight onto it. Returns the bytes taken; 0 leaves the first
// of them to step (a held or wrapped character, a block to end, a page
// that is full or past the last, the line crossing a page's end).
std::size_t StreamReader::State::character_run(const std::uint8_t* bytes, std::size_t count) {
    if (!held.empty() || !block.empty())
        return 0;
    std::int64_t page = page_of(y);
    auto on_one_page = [&](double extent) {
        return static_cast<std::int64_t>(
                   std::floor((static_cast<double>(y) + extent - 1e-6) / page_length)) == page;
    };
    if (page >= static_cast<std::int64_t>(layout_max_pages) || !on_one_page(19))
        return 0;
    bool rules_fit = on_one_page(pitch);
    block_in_place = false;
    RunPage run{page, static_cast<std::int32_t>(y - page * page_length),
                static_cast<std::uint8_t>(pitch)};
    std::size_t k = 0;
    while (k < count) {
        std::uint8_t c = bytes[k];
        std::size_t offset = consumed + k;
        if (plain_narrow(c)) {
            if (!run_narrow(c, offset, run))
                break;
            ++k;
            continue;
        }
        if (!sjis_lead_byte(c) || k + 1 >= count || !sjis_trail_byte(bytes[k + 1]))
            break;
        std::uint8_t trail = bytes[k + 1];
        bool rule = c == 0x86 && trail >= 0xA2 && trail <= 0xC6;
        bool line_start = half_columns == 0 && dot_columns == 0;
        if ((rule && !rules_fit) || (!line_start && !ends_within(3, printable_in)))
            break;
        LaidOutPage* on = run_page(run);
        if (!on || on->marks.size() >= layout_max_page_marks)
            break;
        fresh_form = false;
        last_ink = offset + 1;
        if (rule)
            on->marks.push_back(Mark{x(), run.top, trail, run.pitch, MARK_RULE});
        else
            on->marks.push_back(Mark{x(), run.top, static_cast<std::uint16_t>(c << 8 | trail),
                                     run.pitch, MARK_WIDE});
        half_columns += 3;
        k += 2;
    }
    return k;
}

// Reads what begins at bytes[0] (count > 0): returns the bytes taken, or
// 0 when the sequence needs more than count and the stream goes on.
std::size_t StreamReader::State::step(const std::uint8_t* bytes, std::size_t count, bool at_end) {
    if (image_left > 0)
        return image_data(bytes, count);
    std::size_t at = consumed;
    std::uint8_t c = bytes[0];
    if (plain_narrow(c) || sjis_lead_byte(c))
        if (std::size_t taken = character_run(bytes, count))
            return taken;
    if (c == esc || c == '\r' || c == '\n' || c == 0x0C)
        settle_held();
    if (c == esc)
        return escape(bytes, count, at_end);
    if (c == '\r') {
        carriage_return();
    } else if (c == '\n') {
        line_feed();
    } else if (c == 0x0C) {
        form_feed(at);
    } else if (c < 0x20 || c == 0x7F) {
        problem(CONTROL_BYTE, at, "control byte 0x%02X at byte offset %zu ignored", c, at);
    } else if (c < 0x7F || (c >= 0xA1 && c <= 0xDF)) {
        character(MARK_NARROW, c, 2, at);
    } else if (sjis_lead_byte(c)) {
        if (count < 2) {
            if (!at_end)
                return 0;
            problem(LONE_LEAD, at,
                    "first byte 0x%02X of a two-byte character at byte "
                    "offset %zu ends the stream: skipped",
                    c, at);
            return 1;
        }
        std::uint8_t trail = bytes[1];
        if (!sjis_trail_byte(trail)) {
            problem(BAD_TRAIL, at,
                    "first byte 0x%02X of a two-byte character at byte "
                    "offset %zu is followed by 0x%02X: skipped",
                    c, at, trail);
            return 1;
        }
        if (c == 0x86 && trail >= 0xA2 && trail <= 0xC6)
            character(MARK_RULE, trail, 3, at);
        else
            character(MARK_WIDE, static_cast<std::uint16_t>(c << 8 | trail), 3, at);
        return 2;
    } else {
        problem(NOT_A_CHARACTER, at,
                "byte 0x%02X at byte offset %zu is no character: "
                "skipped",
                c, at);
    }
    return 1;
}

// Past bytes read; a stream that has long printed nothing ends.
void StreamReader::State::advance(std::size_t used) {
    consumed += used;
    if (consumed - last_ink > max_bytes_without_ink && running()) {
        problem(NO_INK, last_ink,
                "the stream prints nothing from byte offset %zu to %zu (%zu MiB): the rest "
                "is not rendered",
                last_ink, consumed, max_bytes_without_ink >> 20);
        overflow = true;
    }
}

// Reads what the pending bytes hold.
void StreamReader::State::drain(bool at_end) {
    std::size_t start = 0;
    while (start < pending.size() && running()) {
        std::size_t used = step(pending.data() + start, pending.size() - start, at_end);
        if (used == 0)
            break;
        advance(used);
        start += used;
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(start));
    if (!running())
        pending.clear();
}

StreamReader::StreamReader(const VprinterOptions& options, PageHandler handler)
    : state_(std::make_unique<State>(options, std::move(handler))) {}

StreamReader::~StreamReader() = default;

bool StreamReader::feed(const std::uint8_t* bytes, std::size_t count) {
    State& s = *state_;
    std::size_t at = 0;
    while (at < count && s.running()) {
        if (!s.pending.empty()) {
            s.pending.push_back(bytes[at++]);
            s.drain(false);
            continue;
        }
        std::size_t used = s.step(bytes + at, count - at, false);
        if (used == 0) {
            // Only the start of a sequence is left: fewer bytes than the longest.
            s.pending.assign(bytes + at, bytes + count);
            break;
        }
        s.advance(used);
        at += used;
    }
    static_assert(longest_sequence < 8);
    return s.running();
}

bool StreamReader::finish() {
    State& s = *state_;
    if (s.running()) {
        s.drain(true);
        if (s.image_left > 0 && s.running())
            s.end_image();
        if (s.running()) {
            s.settle_held();
            s.end_block();
        }
    }
    s.hand_out_until(std::max<std::int64_t>(s.last_used_page, 0) + 1);
    return s.running();
}

std::vector<std::string> StreamReader::problems() const {
    std::vector<const Tally*> seen;
    for (const Tally& tally : state_->tallies)
        if (tally.seen)
            seen.push_back(&tally);
    // Needed because an image's problems carry the offset of its start, and tallies are ordered by
    // kind, not by place in the stream.
    std::stable_sort(seen.begin(), seen.end(),
                     [](const Tally* a, const Tally* b) { return a->offset < b->offset; });
    std::vector<std::string> lines;
    for (const Tally* tally : seen) {
        std::string line = tally->text;
        if (tally->more > 0)
            line += " (and " + std::to_string(tally->more) + " more like it)";
        lines.push_back(line);
    }
    return lines;
}

bool StreamReader::overflowed() const {
    return state_->overflow;
}

std::size_t StreamReader::pages_handed_out() const {
    return static_cast<std::size_t>(state_->next_page);
}
