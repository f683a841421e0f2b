// The log reader alone on a log file, with the fields a graph asks for, to
// be measured with callgrind beside the whole program (bench/flareplot_run.sh):
//   log_reader_bench FILE [FIELDS]
// FIELDS: field numbers (1 to 10) separated by commas, the fields converted;
// all ten when not given. Prints the count of records and a sum of the
// fields converted, so that none of the work can be left out.
#include "flareplot/log/monitor_log.h"
#include "platform/files/dosfile.h"
#include "platform/util/settings.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

unsigned parse_fields(const char* text) {
    unsigned fields = 0;
    for (const char* p = text; *p;) {
        char* end;
        long n = std::strtol(p, &end, 10);
        if (end == p || n < 1 || n > 10) {
            std::fprintf(stderr, "log_reader_bench: '%s' is not a list of fields 1 to 10\n", text);
            std::exit(2);
        }
        fields |= monitor_log_field(static_cast<int>(n));
        p = *end == ',' ? end + 1 : end;
    }
    return fields;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fputs("usage: log_reader_bench FILE [FIELDS]\n", stderr);
        return 2;
    }
    std::string path = argv[1];
    std::size_t slash = path.rfind('/');
    std::string directory = slash == std::string::npos ? "." : path.substr(0, slash);
    std::string name = "a:" + path.substr(slash == std::string::npos ? 0 : slash + 1);
    setenv("PC98_DRIVE_A", directory.c_str(), 1);
    std::string failed, why;
    if (!settings_read(files_device.settings, files_device.setting_count, failed, why)) {
        std::fprintf(stderr, "log_reader_bench: %s: %s\n", failed.c_str(), why.c_str());
        return 1;
    }
    MonitorLog log;
    if (!open_monitor_log(&log, name.c_str())) {
        std::fprintf(stderr, "log_reader_bench: cannot open %s\n", argv[1]);
        return 1;
    }
    if (argc == 3)
        monitor_log_set_fields(&log, parse_fields(argv[2]));
    MonitorRecord record;
    std::memset(&record, 0, sizeof record);
    long records = 0;
    double sum = 0;
    // As the plain formatted read's loop (fscanf_reader): a read that
    // converts no field leaves the log where it is, and the reading stops.
    while (read_monitor_record(&log, &record) > 0) {
        ++records;
        sum += record.field_1 + record.time_text[7] + record.pos_x + record.pos_y + record.field_5 +
               record.field_6 + record.flare_area + record.field_8 + record.field_9 +
               record.brightness_ratio;
    }
    close_monitor_log(&log);
    std::printf("%ld records, sum %.6g\n", records, sum);
    return 0;
}
