/*
 * Loads a shared library once and remembers the outcome: success leaves the handle set, failure
 * leaves its text, which later calls hand back without trying again.
 */
#include "dynamic_library.h"

#include <dlfcn.h>

bool library_load(LazyLibrary& library, const char* const functions[], void** slots,
                  std::string& why) {
    if (!library.tried) {
        library.tried = true;
        void* handle = dlopen(library.file, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* error = dlerror();
            library.failure = error ? error : library.file;
        } else {
            // The first missing name fills failure, which ends the loop and has the library closed
            // again.
            for (int i = 0; functions[i] && library.failure.empty(); ++i) {
                // Clears any older error, so the text read below belongs to this lookup.
                dlerror();
                slots[i] = dlsym(handle, functions[i]);
                if (!slots[i]) {
                    const char* error = dlerror();
                    library.failure = error ? error : functions[i];
                }
            }
            if (library.failure.empty())
                library.handle = handle;
            else
                dlclose(handle);
        }
    }
    if (!library.handle)
        why = library.failure;
    return library.handle != nullptr;
}
