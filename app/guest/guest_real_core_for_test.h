#pragma once

// The real native core for the guest tests that print through it: loaded once, as in the booth
// it lives as long as the process, with its settings under a temporary home of the test's own.
#include "app/devices/native_core_library.h"
#include "platform/scoped_temp_folder.h"

#include <QByteArray>
#include <filesystem>
#include <memory>

namespace mivo::guest::testing {

inline std::shared_ptr<devices::NativeCoreLibrary> realNativeCore(const char* library) {
    static platform::ScopedTempFolder* settings = nullptr;
    static std::shared_ptr<devices::NativeCoreLibrary>* core = nullptr;
    if (!core) {
        settings = new platform::ScopedTempFolder("guest-core-settings");
        for (const char* name : {"HOME", "USERPROFILE", "LOCALAPPDATA", "APPDATA", "PROGRAMDATA"}) {
            std::filesystem::create_directories(settings->path() / name);
            qputenv(name, QByteArray::fromStdString((settings->path() / name).string()));
        }
        core = new std::shared_ptr<devices::NativeCoreLibrary>(
            devices::NativeCoreLibrary::load(library));
    }
    return *core;
}

} // namespace mivo::guest::testing
