#include "dynamic_library.h"

#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <iterator>

namespace {

// The file of each library, as dlopen takes it, in the order of Library.
constexpr const char* library_files[] = {
    "libSDL2-2.0.so.0",
    "libsixel.so.1",
    "libcairo.so.2",
    "libcups.so.2",
};
static_assert(std::size(library_files) == static_cast<std::size_t>(Library::count));

struct LoadedLibrary {
    std::once_flag tried;
    void* handle = nullptr; // once it is open with all its functions
    std::string failure;    // why it could not be loaded
    // The addresses of its functions, copied in once they are all found: the
    // device's struct of them is made here by the copy.
    alignas(void*) unsigned char table[library_function_limit * sizeof(void*)] = {};
};

struct OpenedResource {
    std::once_flag opened;
    void* value = nullptr;
    std::mutex lock;
};

// The process's libraries loaded at run time, in the order of Library, and
// its resources opened once, in the order of ProcessResource.
struct Libraries {
    LoadedLibrary loaded[static_cast<int>(Library::count)];
    OpenedResource resources[static_cast<int>(ProcessResource::count)];
};

constinit Libraries libraries;

LoadedLibrary& slot(Library library) {
    return libraries.loaded[static_cast<int>(library)];
}

OpenedResource& slot(ProcessResource resource) {
    return libraries.resources[static_cast<int>(resource)];
}

void open_library(LoadedLibrary& library, const char* file, const char* const functions[]) {
    void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* error = dlerror();
        library.failure = error ? error : file;
        return;
    }
    void* found[library_function_limit] = {};
    for (int i = 0; functions[i] && library.failure.empty(); ++i) {
        dlerror();
        found[i] = dlsym(handle, functions[i]);
        if (!found[i]) {
            const char* error = dlerror();
            library.failure = error ? error : functions[i];
        }
    }
    if (!library.failure.empty()) {
        dlclose(handle);
        return;
    }
    std::memcpy(library.table, found, sizeof found);
    library.handle = handle;
}

} // namespace

bool library_open(Library library, const char* const functions[], std::string& why) {
    LoadedLibrary& loaded = slot(library);
    std::call_once(loaded.tried, open_library, std::ref(loaded),
                   library_files[static_cast<int>(library)], functions);
    if (!loaded.handle)
        why = loaded.failure;
    return loaded.handle != nullptr;
}

bool library_loaded(Library library) {
    return slot(library).handle != nullptr;
}

const void* library_table(Library library) {
    return slot(library).table;
}

void* process_resource(ProcessResource resource, void* (*open)()) {
    OpenedResource& opened = slot(resource);
    std::call_once(opened.opened, [&] { opened.value = open(); });
    return opened.value;
}

std::mutex& process_resource_lock(ProcessResource resource) {
    return slot(resource).lock;
}
