// The machine in use: every device's state as one record, and nothing else.
//
//   member        device                         its code
//   devices       the program's list, finishing, platform/program/start.h
//   batch         and how it was started
//   console       the keyboard and text screen   platform/console/console.h
//   gvram         the graphics planes, palette   platform/graphics/gvram.h
//   gvram_watch   who hears of the planes shown  platform/graphics/gvram.h
//   gfx           the graphics library's state   flareplot/gfx/gfx.h
//   picture       the graph as drawn, kept only  platform/graphics/vector_picture.h
//                 for a PDF or SVG screenshot
//   display       the screen, its screenshots    platform/display/display.h
//   terminal      an image in the terminal       platform/display/terminal.cpp
//   window        a window on the desktop        platform/display/window.cpp
//   printer_port  the 8255 and the I/O ports     platform/printer/printer_port.h
//   printer       where printer bytes go         platform/printer/printer.h
//   drives        the drive table, open errors   platform/files/dosfile.h
//   memory        the real-mode memory image     platform/realmem/realmem.h
//
// The devices' free functions (gfx_*, port_in, prn_*, the DOS file calls,
// real_*) work on the members of the one machine below, a static record, so
// that the planes lie at a fixed address that a pixel reaches as directly as
// a variable of its own. A device's instance functions take the record they
// work on, so that a test makes its own. The members are wired to each other
// by the devices' descs, never by one device reaching into another.
#pragma once

#include "platform/console/console_state.h"
#include "platform/display/private/screen_state.h"
#include "platform/files/dosfile.h"
#include "platform/graphics/gfx_state.h"
#include "platform/graphics/gvram.h"
#include "platform/graphics/vector_picture.h"
#include "platform/printer/printer.h"
#include "platform/printer/printer_port.h"
#include "platform/realmem/realmem.h"
#include "platform/util/device.h"

struct Machine {
    // The program's devices as platform_start was given them (null at the
    // end), the program's own record that their callbacks take
    // (ProgramInfo::user), and whether they are finishing.
    const Device* const* devices = nullptr;
    void* program = nullptr;
    bool finishing = false;
    // The options answer the dialogue (a batch run), and the dialogue is
    // still written (its verbose option).
    bool batch = false;
    bool verbose = false;
    Console console;
    GraphicsMemory gvram = {{}, {}, false, true, 0};
    GraphicsMemoryWatch gvram_watch = {nullptr, nullptr};
    GfxLibrary gfx;
    Display display;
    TerminalScreen terminal;
    WindowScreen window;
    PrinterPort printer_port;
    Printer printer;
    Drives drives;
    RealMemory memory;
    VectorPicture picture;
};

// The machine in use; defined alone in machine.cpp, which calls nothing, so
// that every device reaches it without a call from one file back to another.
extern Machine machine;
