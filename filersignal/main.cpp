/*
 * Runs the filer signal as a command-line program. The help texts and the device list go to
 * platform_start together with the command line; after that signal_filer does the work, and its
 * result becomes the program's exit status through dos_terminate.
 */
#include "filersignal.h"

#include "platform/console/console.h"
#include "platform/program/dos.h"
#include "platform/program/start.h"
#include "platform/realmem/realmem.h"

namespace {

const char about[] = "Usage: filersignal [OPTION]\n"
                     "\n"
                     "Signals the resident filer Korvane II. The filer is found through the\n"
                     "handler of interrupt 2Eh in the real-mode memory and recognised by the\n"
                     "signature \"[KV]3\" just before the handler's entry; filersignal then sets\n"
                     "bit 0x40 of the byte at offset 0x05CB and bit 0x80 of the byte at 0x05CF of\n"
                     "the handler's segment, leaving every other bit as it was. When no filer is\n"
                     "resident it prints a one-line message in Japanese. It asks nothing. A\n"
                     "missing memory file, or one too short, means that no filer is resident.\n";

const char exit_status[] =
    "Exit status:\n"
    "  0   the flags were set\n"
    "  36  no filer is resident; the message was printed\n"
    "  1   the filer is resident but its memory is read-only, or the memory\n"
    "      file could not be read or lost bytes while in use (said on standard\n"
    "      error; nothing changed)\n"
    "  2   a bad argument or setting\n";

// The null pointer marks the end of the list, which is passed on without a count. The console
// carries the message, the memory device the filer's bytes.
const Device* const devices[] = {&console_device, &memory_device, nullptr};

} // namespace

int main(int argc, char** argv) {
    // Must come first, since signal_filer already reads the real-mode memory.
    platform_start({"filersignal", about, exit_status, devices}, argc, argv);
    dos_terminate(signal_filer());
}
