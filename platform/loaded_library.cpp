/*
 * Opens a shared library and looks functions up in it by name, keeping the first failure as text
 * so that later ones do not replace it.
 */
#include "platform/loaded_library.h"

#include <dlfcn.h>

namespace platform {

LoadedLibrary::LoadedLibrary(const char* fileName)
    : handle_(::dlopen(fileName, RTLD_NOW | RTLD_LOCAL)), fileName_(fileName) {
    if (handle_ == nullptr) {
        // dlerror clears its message once read, so it is called a single time and the result kept.
        const char* reason = ::dlerror();
        error_ =
            fileName_ + " cannot be loaded: " + (reason != nullptr ? reason : "no reason given");
    }
}

void* LoadedLibrary::symbol(const char* name) {
    if (handle_ == nullptr) {
        return nullptr;
    }
    void* found = ::dlsym(handle_, name);
    if (found == nullptr && error_.empty()) {
        error_ = fileName_ + " lacks " + name;
    }
    return found;
}

} // namespace platform
