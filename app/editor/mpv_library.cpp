#include "app/editor/mpv_library.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QString>
#include <dlfcn.h>

namespace mivo::editor {
namespace {

Q_LOGGING_CATEGORY(mpvLoadLog, "mivo.editor.video")

// The file the loader finds for the client API's major version the players are written against.
static_assert(MPV_CLIENT_API_VERSION >> 16 == 2, "libmpv.so.2 offers client API 2");
constexpr char kLibraryName[] = "libmpv.so.2";

template <typename Function>
bool resolve(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(::dlsym(library, name));
    if (function == nullptr) {
        qCWarning(mpvLoadLog) << "libmpv lacks" << name;
    }
    return function != nullptr;
}

const MpvLibrary* load() {
    void* library = ::dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        qCWarning(mpvLoadLog) << "libmpv cannot be loaded:" << ::dlerror();
        return nullptr;
    }
    // Never unloaded: the table lives as long as the program.
    static MpvLibrary table{};
    const bool complete =
        resolve(library, "mpv_create", table.create) &&
        resolve(library, "mpv_initialize", table.initialize) &&
        resolve(library, "mpv_terminate_destroy", table.terminate_destroy) &&
        resolve(library, "mpv_set_option_string", table.set_option_string) &&
        resolve(library, "mpv_set_wakeup_callback", table.set_wakeup_callback) &&
        resolve(library, "mpv_set_property_async", table.set_property_async) &&
        resolve(library, "mpv_get_property_string", table.get_property_string) &&
        resolve(library, "mpv_command_async", table.command_async) &&
        resolve(library, "mpv_wait_event", table.wait_event) &&
        resolve(library, "mpv_free", table.free) &&
        resolve(library, "mpv_error_string", table.error_string) &&
        resolve(library, "mpv_render_context_create", table.render_context_create) &&
        resolve(library, "mpv_render_context_set_update_callback",
                table.render_context_set_update_callback) &&
        resolve(library, "mpv_render_context_update", table.render_context_update) &&
        resolve(library, "mpv_render_context_render", table.render_context_render) &&
        resolve(library, "mpv_render_context_free", table.render_context_free);
    return complete ? &table : nullptr;
}

} // namespace

const MpvLibrary* MpvLibrary::get() {
    static const MpvLibrary* const library = load();
    return library;
}

const char* mpvLibraryName() {
    return kLibraryName;
}

bool libraryInstalled(const QString& name, const QString& searchPath, const QString& cacheFile) {
    for (const QString& folder : searchPath.split(u':', Qt::SkipEmptyParts)) {
        if (QFileInfo(folder + u'/' + name).isFile()) {
            return true;
        }
    }
    // The cache that ldconfig writes holds every installed library's file name as text, ended by
    // a zero byte.
    QFile cache(cacheFile);
    return cache.open(QIODevice::ReadOnly) && cache.readAll().contains(name.toLocal8Bit() + '\0');
}

bool mpvLibraryInstalled() {
    return libraryInstalled(QString::fromLatin1(kLibraryName),
                            qEnvironmentVariable("LD_LIBRARY_PATH"),
                            QStringLiteral("/etc/ld.so.cache"));
}

} // namespace mivo::editor
