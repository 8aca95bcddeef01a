// Libraries opened when first needed instead of linked: one linked is
// mapped and relocated, with all it brings, at every start.
#pragma once

#include <dlfcn.h>

#include <cstdio>

namespace KelpaPlatform {

// Opens the library (its symbols kept local); null when it cannot be had,
// said on the error stream as "<user>: <soname> cannot be loaded (why); <consequence>".
inline void* openLateLibrary(const char* soname, const char* user, const char* consequence) {
    void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        std::fprintf(stderr, "%s: %s cannot be loaded (%s); %s\n", user, soname, why ? why : "not found", consequence);
    }
    return library;
}

// The library's function of that name; false when it has none.
template <typename F>
bool bindFunction(void* library, const char* name, F* out) {
    *out = reinterpret_cast<F>(dlsym(library, name));
    return *out != nullptr;
}

}  // namespace KelpaPlatform
