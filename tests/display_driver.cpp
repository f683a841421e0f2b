// A small program for the display tests: it reads one line, then shows two
// test pictures, asking one key over each, as flareplot asks its hard-copy
// question over a graph.
#include "display_pattern.h"
#include "platform/console.h"
#include "platform/display.h"
#include "platform/gvram.h"
#include "platform/start.h"

#include <cstring>

static void draw_pattern(int graph) {
    std::memset(gvram.plane, 0, sizeof gvram.plane);
    for (int y = 0; y < GVRAM_HEIGHT; ++y)
        for (int x = 0; x < GVRAM_WIDTH; ++x) {
            int c = display_pattern_index(graph, x, y);
            for (int p = 0; p < GVRAM_PLANES; ++p)
                if (c >> p & 1)
                    gvram.plane[p][y * GVRAM_ROW_BYTES + x / 8] |=
                        static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
    ++gvram.generation;
}

int main(int argc, char** argv) {
    static const ProgramInfo info = {"display_driver", "display_driver: display test driver\n",
                                     USES_CONSOLE | USES_SCREEN};
    platform_start(info, argc, argv);
    display_set_title("display_driver test");
    display_pattern_palette(gvram.palette);

    char line[64];
    con_puts("line? ");
    if (!con_read_line(line, sizeof line))
        con_input_ended("line");
    con_printf("got [%s]\n", line);
    for (int graph = 1; graph <= 2; ++graph) {
        gvram.graphics_shown = true;
        display_graphics_shown();
        con_blank_text_screen();
        draw_pattern(graph);
        con_puts(" Hard Copy? [Y/N] : ");
        int key = con_read_key(true);
        gvram.graphics_shown = false;
        display_graphics_hidden();
        con_printf("\nkey %d\n", key);
    }
    platform_exit(0);
}
