/*
 * Loads libmpv at run time into a table of function pointers, and can tell beforehand whether the
 * loader would find it. The first get() runs load() and keeps its result, a table or null, for
 * later callers. The installed check loads nothing: it looks through folders, then the loader's
 * cache, for the same file name.
 */
#include "app/editor/mpv_library.h"

#include "platform/loaded_library.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QString>

namespace mivo::editor {
namespace {

Q_LOGGING_CATEGORY(mpvLoadLog, "mivo.editor.video")

// The file the loader finds for the client API's major version the players are written against.
static_assert(MPV_CLIENT_API_VERSION >> 16 == 2, "libmpv.so.2 offers client API 2");
constexpr char kLibraryName[] = "libmpv.so.2";

const MpvLibrary* load() {
    // Never unloaded: the table lives as long as the program.
    static platform::LoadedLibrary* const library = new platform::LoadedLibrary(kLibraryName);
    // Static because callers keep the returned pointer; a half-filled table never leaves here, as
    // load() then returns null.
    static MpvLibrary table{};
    // The chain stops at the first name that fails, which leaves the later pointers null.
    const bool complete =
        library->resolve("mpv_create", table.create) &&
        library->resolve("mpv_initialize", table.initialize) &&
        library->resolve("mpv_terminate_destroy", table.terminate_destroy) &&
        library->resolve("mpv_set_option_string", table.set_option_string) &&
        library->resolve("mpv_set_wakeup_callback", table.set_wakeup_callback) &&
        library->resolve("mpv_set_property_async", table.set_property_async) &&
        library->resolve("mpv_get_property_string", table.get_property_string) &&
        library->resolve("mpv_command_async", table.command_async) &&
        library->resolve("mpv_wait_event", table.wait_event) &&
        library->resolve("mpv_free", table.free) &&
        library->resolve("mpv_error_string", table.error_string) &&
        library->resolve("mpv_render_context_create", table.render_context_create) &&
        library->resolve("mpv_render_context_set_update_callback",
                         table.render_context_set_update_callback) &&
        library->resolve("mpv_render_context_update", table.render_context_update) &&
        library->resolve("mpv_render_context_render", table.render_context_render) &&
        library->resolve("mpv_render_context_free", table.render_context_free);
    if (!complete) {
        qCWarning(mpvLoadLog) << library->error().c_str();
        return nullptr;
    }
    return &table;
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
    // Empty parts are dropped, since one would become a lookup in the root folder: "first::"
    // searches only first.
    for (const QString& folder : searchPath.split(u':', Qt::SkipEmptyParts)) {
        // isFile() follows symbolic links, so a link to the library counts and a folder of that
        // name does not.
        if (QFileInfo(folder + u'/' + name).isFile()) {
            return true;
        }
    }
    // The cache that ldconfig writes holds every installed library's file name as text, ended by
    // a zero byte.
    QFile cache(cacheFile);
    // The zero byte makes the name match to its end: libmpv.so.2 is not found in libmpv.so.20. A
    // cache that cannot be opened counts as not naming it.
    return cache.open(QIODevice::ReadOnly) && cache.readAll().contains(name.toLocal8Bit() + '\0');
}

bool mpvLibraryInstalled() {
    return libraryInstalled(QString::fromLatin1(kLibraryName),
                            qEnvironmentVariable("LD_LIBRARY_PATH"),
                            QStringLiteral("/etc/ld.so.cache"));
}

} // namespace mivo::editor
