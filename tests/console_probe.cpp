// A small program over the console stand-in for its tests. PROBE_SCRIPT holds
// a list of reads separated by blanks, each reported on standard output:
//   wN  a word into a buffer of N bytes     -> [w:text] or [w:end]
//   lN  a line into a buffer of N bytes     -> [l:text] or [l:end]
//   k   a key without echo                  -> [k:XX] (hex) or [k:end]
//   e   a key with echo                     -> [e:XX] or [e:end]
//   p   a prompt ("ask> ") before the next read
//   s   writes the Shift-JIS text of the probe's message
//   bHH...  writes the bytes given in hex, in one write
//   x   ends the program as a read at end of input does
#include "platform/console/console.h"
#include "platform/program/start.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    static const Device* const devices[] = {&console_device, nullptr};
    platform_start({"console_probe", "console_probe: test driver\n", "", devices}, argc, argv);
    const char* script = std::getenv("PROBE_SCRIPT");
    if (!script)
        platform_exit(0);
    char op[32];
    int used = 0;
    while (std::sscanf(script, " %31s%n", op, &used) == 1) {
        script += used;
        int n = std::atoi(op + 1);
        char buffer[256];
        switch (op[0]) {
        case 'w':
            if (con_read_word(buffer, static_cast<std::size_t>(n)))
                con_printf("[w:%s]", buffer);
            else
                con_puts("[w:end]");
            break;
        case 'l':
            if (con_read_line(buffer, static_cast<std::size_t>(n)))
                con_printf("[l:%s]", buffer);
            else
                con_puts("[l:end]");
            break;
        case 'k':
        case 'e': {
            int key = con_read_key(op[0] == 'e');
            if (key < 0)
                con_printf("[%c:end]", op[0]);
            else
                con_printf("[%c:%02X]", op[0], key);
            break;
        }
        case 'p':
            con_puts("ask> ");
            break;
        case 's':
            // "Korvane" and the Roman numeral two of the PC-9801 (0x87 0x55),
            // a full-width space and a hiragana letter.
            con_puts("K\x87\x55\x81\x40\x82\xA0\n");
            break;
        case 'b': {
            char bytes[16];
            std::size_t count = 0;
            for (const char* h = op + 1; h[0] && h[1] && count < sizeof bytes; h += 2) {
                char pair[3] = {h[0], h[1], '\0'};
                bytes[count++] = static_cast<char>(std::strtol(pair, nullptr, 16));
            }
            con_write(bytes, count);
            break;
        }
        case 'x':
            program_input_ended("probe question");
        }
    }
    platform_exit(0);
}
