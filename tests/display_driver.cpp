// A small program for the display tests: it reads one line, then shows two
// test pictures, asking one key over each, as flareplot asks its hard-copy
// question over a graph.
#include "display_pattern.h"
#include "platform/console/console.h"
#include "platform/display/display.h"
#include "platform/graphics/gvram.h"
#include "platform/program/machine.h"
#include "platform/program/start.h"

#include <cstring>

// Reads one line, then for graphs 1 and 2 shows the graphics screen, fills its planes from
// display_pattern_index, waits for a key and hides the screen again. The palette is set once,
// before the loop, while draw_pattern clears and rewrites the shared machine.gvram for each graph.
static void draw_pattern(int graph) {
    std::memset(machine.gvram.plane, 0, sizeof machine.gvram.plane);
    for (int y = 0; y < GVRAM_HEIGHT; ++y)
        for (int x = 0; x < GVRAM_WIDTH; ++x) {
            // Bit p of the colour goes to plane p, the leftmost pixel in a byte's top bit: colour
            // 5 at x = 10 sets 0x20 in byte 1 of the row, in planes 0 and 2.
            int c = display_pattern_index(graph, x, y);
            for (int p = 0; p < GVRAM_PLANES; ++p)
                if (c >> p & 1)
                    machine.gvram.plane[p][y * GVRAM_ROW_BYTES + x / 8] |=
                        static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
    ++machine.gvram.generation;
}

int main(int argc, char** argv) {
    static const Device* const devices[] = {&console_device, &display_device, nullptr};
    platform_start({"display_driver", "display_driver: display test driver\n", "", devices}, argc,
                   argv);
    display_set_title("display_driver test");
    display_pattern_palette(machine.gvram.palette);

    char line[64];
    con_puts("line? ");
    if (!con_read_line(line, sizeof line))
        program_input_ended("line");
    con_printf("got [%s]\n", line);
    for (int graph = 1; graph <= 2; ++graph) {
        gvram_show(true);
        con_blank_text_screen();
        draw_pattern(graph);
        con_puts(" Hard Copy? [Y/N] : ");
        int key = con_read_key(true);
        gvram_show(false);
        con_printf("\nkey %d\n", key);
    }
    platform_exit(0);
}
