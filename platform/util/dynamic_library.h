// The shared libraries the process loads at run time, and what it opens once
// and shares between all its users. A library is opened when it is first
// needed, so that a program that never uses one never loads it (nor the
// libraries it pulls in). Both belong to the process, not to a device (a
// library is loaded once a process, whatever the machine): they are kept in
// one table here, to the end of the process, and may be asked for from any
// thread.
//
// A library's functions are the device's own struct of nothing but function
// pointers, one for each name of the device's list, in order (as dlsym gives
// them, a function's address and a data pointer share one representation on
// this system); the table here keeps their addresses.
#pragma once

#include <cstddef>
#include <mutex>
#include <new>
#include <string>
#include <type_traits>

// The libraries loaded at run time, each with its file in the table.
enum class Library {
    video,         // the window's (platform/display/window.cpp)
    sixel_encoder, // the terminal's sixel images (platform/display/terminal.cpp)
    drawing,       // PDF and SVG pictures (platform/graphics/vector_picture.cpp)
    print_client,  // the print server's queues (platform/printer/cups_queue.cpp)
    count,
};

// The most functions a library's table holds.
constexpr std::size_t library_function_limit = 32;

// Opens the library on the first call; false with the reason (then and on
// every later call) when it cannot be opened or lacks one of the functions.
// Each name in functions (null at the end) is looked up and its address kept
// at the same index of the library's table.
bool library_open(Library library, const char* const functions[], std::string& why);

// Whether the library was opened with all its functions (asked on a thread
// that called library_open for it).
bool library_loaded(Library library);

// Where the library's table of functions is kept.
const void* library_table(Library library);

// library_open for the functions of Functions, named in order by functions.
template <typename Functions, std::size_t names>
bool library_load(Library library, const char* const (&functions)[names], std::string& why) {
    static_assert(std::is_trivially_copyable_v<Functions>);
    static_assert(sizeof(Functions) == (names - 1) * sizeof(void*));
    static_assert(names - 1 <= library_function_limit);
    return library_open(library, functions, why);
}

// The functions of a library that library_load loaded.
template <typename Functions> const Functions& library_functions(Library library) {
    return *std::launder(static_cast<const Functions*>(library_table(library)));
}

// What the process opens once and shares between all its users.
enum class ProcessResource {
    cp932_conversion, // code page 932 to UTF-8 (platform/cgrom/cgrom_text.cpp)
    glyph_font,       // the drawing library's font of the glyphs (vector_picture.cpp)
    count,
};

// The resource, made by open at the first call (by the first thread that
// asks, the others waiting for it); what open gave is kept, also when it
// stands for a failure.
void* process_resource(ProcessResource resource, void* (*open)());

// The lock of the resource, for uses that must not overlap (a conversion
// keeps its state between calls).
std::mutex& process_resource_lock(ProcessResource resource);
