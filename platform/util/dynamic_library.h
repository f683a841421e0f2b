// Shared libraries opened when they are first needed, so that a program that
// never uses one never loads it (nor the libraries it pulls in).
#pragma once

#include <cstring>
#include <string>

struct LazyLibrary {
    explicit LazyLibrary(const char* name) : file(name) {}
    const char* file; // as dlopen takes it, e.g. "libsixel.so.1"
    void* handle = nullptr;
    bool tried = false;
    std::string failure; // why it could not be loaded
};

// Opens the library on the first call; false with the reason (then and on
// every later call) when it cannot be opened or lacks one of the functions.
// Each name in functions (null at the end) is looked up and its address put
// in the slot of the same index of slots.
bool library_load(LazyLibrary& library, const char* const functions[], void** slots,
                  std::string& why);

// The same into Functions, a struct of nothing but function pointers, one
// for each name in order (as dlsym gives them, a function's address and a
// data pointer share one representation on this system).
template <typename Functions>
bool library_load_into(LazyLibrary& library, const char* const functions[], Functions& out,
                       std::string& why) {
    static_assert(sizeof(Functions) % sizeof(void*) == 0);
    if (library.handle)
        return true;
    void* slots[sizeof(Functions) / sizeof(void*)] = {};
    if (!library_load(library, functions, slots, why))
        return false;
    std::memcpy(static_cast<void*>(&out), slots, sizeof out);
    return true;
}
