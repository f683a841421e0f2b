// Fuzz target for the monitor log reader: any bytes, read as a log record
// after record, must give what the C library's formatted read gives for the
// same bytes after the same text-mode translation (a CR before a LF
// dropped, a Ctrl-Z ending the file): the same result of every read, the
// same fields bit for bit, and so the same place where each record starts.
// Read again with some of the fields asked for (a mask made from the
// bytes), the results must be the same, the fields asked for too, and the
// others must keep the values they started with; half of the inputs are
// read again so without simple records.
#include "flareplot/log/monitor_log.h"
#include "platform/files/dosfile.h"
#include "tests/support/monitor_reference.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

std::string directory;

std::string text_mode(const std::uint8_t* data, std::size_t size) {
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0x1a)
            break;
        if (data[i] == '\r' && i + 1 < size && data[i + 1] == '\n')
            continue;
        out += static_cast<char>(data[i]);
    }
    return out;
}

void starting_record(MonitorRecord* r) {
    std::memset(r, 0, sizeof *r);
    r->field_1 = 11;
    std::strcpy(r->time_text, "old");
    r->brightness_ratio = 10.5f;
}

// The same in the fields asked for (monitor_log_field bits).
bool same(const MonitorRecord& a, const MonitorRecord& b, unsigned fields) {
    auto bits = [](float f) {
        std::uint32_t u;
        std::memcpy(&u, &f, 4);
        return u;
    };
    auto asked = [&](int n) { return (fields & monitor_log_field(n)) != 0; };
    return (!asked(1) || a.field_1 == b.field_1) &&
           (!asked(2) || std::memcmp(a.time_text, b.time_text, 9) == 0) &&
           (!asked(3) || a.pos_x == b.pos_x) && (!asked(4) || a.pos_y == b.pos_y) &&
           (!asked(5) || a.field_5 == b.field_5) &&
           (!asked(6) || bits(a.field_6) == bits(b.field_6)) &&
           (!asked(7) || a.flare_area == b.flare_area) &&
           (!asked(8) || bits(a.field_8) == bits(b.field_8)) &&
           (!asked(9) || bits(a.field_9) == bits(b.field_9)) &&
           (!asked(10) || bits(a.brightness_ratio) == bits(b.brightness_ratio));
}

// The log read through with the fields asked for, against the formatted
// read of text; without simple records, every record of no kept shape is
// read by the scanner, as on a machine that cannot read them.
void check(const std::string& text, unsigned fields, bool simple_records = true) {
    std::FILE* reference =
        fmemopen(text.empty() ? nullptr : const_cast<char*>(text.data()), text.size(), "r");
    if (!reference && !text.empty())
        std::abort();
    MonitorLog log;
    if (!open_monitor_log(&log, "a:LOG.LST"))
        std::abort();
    if (fields != monitor_log_all_fields)
        monitor_log_set_fields(&log, fields);
    log.simple_records = log.simple_records && simple_records;
    MonitorRecord mine, theirs, start;
    starting_record(&mine);
    starting_record(&theirs);
    starting_record(&start);
    // Every read that converts a field takes a byte at least; one that
    // converts none takes at most a few before it stops for good.
    for (std::size_t reads = 0; reads <= text.size() + 2; ++reads) {
        int got = read_monitor_record(&log, &mine);
        int want = reference ? reference_read(reference, &theirs) : -1;
        if (got != want || !same(mine, theirs, fields) ||
            !same(mine, start, monitor_log_all_fields & ~fields)) {
            std::fprintf(stderr, "read %zu, fields %#x: reader %d, formatted read %d\n", reads,
                         fields, got, want);
            std::abort();
        }
        if (got == -1)
            break;
    }
    close_monitor_log(&log);
    if (reference)
        std::fclose(reference);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/monitor-log-fuzz-XXXXXX";
    if (!mkdtemp(pattern))
        std::abort();
    directory = pattern;
    setenv("PC98_DRIVE_A", pattern, 1);
    std::string failed, why;
    if (!settings_read(files_device.settings, files_device.setting_count, failed, why))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string path = directory + "/LOG.LST";
    std::FILE* raw = std::fopen(path.c_str(), "wb");
    if (!raw || (size && std::fwrite(data, 1, size, raw) != size) || std::fclose(raw) != 0)
        std::abort();
    std::string text = text_mode(data, size);
    check(text, monitor_log_all_fields);
    // Kind 1's, with which a log's usual records are read ahead.
    check(text, monitor_log_field(2) | monitor_log_field(7));
    // Some of the fields, by the bytes.
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < size; ++i)
        hash = (hash ^ data[i]) * 16777619u;
    check(text, hash >> 8 & monitor_log_all_fields, hash & 1);
    unlink(path.c_str());
    return 0;
}
