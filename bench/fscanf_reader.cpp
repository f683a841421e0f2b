// The plain way of reading the monitor log, for the side-by-side figures in
// bench/log_reader.md: one formatted read of the record's ten fields a
// record, as the C library does it, over the whole file.
//   fscanf_reader FILE
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: fscanf_reader FILE\n", stderr);
        return 2;
    }
    std::FILE* f = std::fopen(argv[1], "r");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    int field_1 = 0, pos_x = 0, pos_y = 0, field_5 = 0, flare_area = 0;
    char time_text[9] = "";
    float field_6 = 0, field_8 = 0, field_9 = 0, brightness_ratio = 0;
    long records = 0;
    double sum = 0;
    while (std::fscanf(f, "%d %8s %3d %3d %3d %4f %d %5f %5f %f", &field_1, time_text, &pos_x,
                       &pos_y, &field_5, &field_6, &flare_area, &field_8, &field_9,
                       &brightness_ratio) > 0) {
        ++records;
        sum += field_1 + time_text[7] + pos_x + pos_y + field_5 + field_6 + flare_area + field_8 +
               field_9 + brightness_ratio;
    }
    std::fclose(f);
    std::printf("%ld records, sum %.6g\n", records, sum);
    return 0;
}
