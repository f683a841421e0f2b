#include "filersignal.h"

#include "platform/dos.h"
#include "platform/start.h"

static const char HELP[] =
    "Usage: filersignal [--help | --version]\n"
    "\n"
    "Signals the resident filer Korvane II. The filer is found through the\n"
    "handler of interrupt 2Eh in the real-mode memory and recognised by the\n"
    "signature \"[KV]3\" just before the handler's entry; filersignal then sets\n"
    "bit 0x40 of the byte at offset 0x05CB and bit 0x80 of the byte at 0x05CF of\n"
    "the handler's segment, leaving every other bit as it was. When no filer is\n"
    "resident it prints a one-line message in Japanese. It asks nothing.\n"
    "\n"
    "Settings (environment):\n"
    "  PC98_MEMORY   the file that holds the real-mode memory from linear\n"
    "                address 0 (default /dev/shm/pc98-memory); a missing file,\n"
    "                or one too short, means that no filer is resident\n"
    "  PC98_CONSOLE  console encoding of the message: sjis or utf-8 (default\n"
    "                utf-8 when the locale's codeset is UTF-8, otherwise sjis)\n"
    "\n"
    "Exit status:\n"
    "  0   the flags were set\n"
    "  36  no filer is resident; the message was printed\n"
    "  1   the filer is resident but its memory is read-only, or the memory\n"
    "      file could not be read (said on standard error; nothing changed)\n"
    "  2   a bad argument or setting\n";

int main(int argc, char** argv) {
    platform_start({"filersignal", HELP, USES_CONSOLE | USES_MEMORY}, argc, argv);
    dos_terminate(signal_filer());
}
