#pragma once

// What the support chat's web-engine plugin offers the application. The plugin is a shared
// library of its own, loaded when the first chat opens: Qt WebEngine and everything it pulls in
// would otherwise be loaded, relocated and kept in memory by every start of the booth. The
// plugin needs none of the application's own code, only Qt's libraries, and its interface is a
// table of plain functions over an opaque page: no class of the application's crosses the
// boundary, so no type needs one identity on both sides of it.
#include <QColor>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <functional>

class QObject;
class QWidget;

namespace mivo::admin {

// What the page tells the application, called on the UI thread.
struct SupportChatWebEvents {
    // A load of the page failed (unreachable, or answered with an error status).
    std::function<void(const QString& error)> loadFailed;
    // The page posted a message to the booth (the text it passed).
    std::function<void(const QString& message)> pageMessage;
};

// A page of the plugin's, known to the application only by this.
struct SupportChatWebPage;

struct SupportChatWebApi {
    // The web engine's Chromium version; empty when it cannot tell.
    const char* (*runtimeVersion)();
    // A page in the process-wide profile, whose persistent storage is the folder (the first call
    // of the run decides it), telling events; null with the reason in error on failure.
    SupportChatWebPage* (*create)(const char* storageFolder, SupportChatWebEvents events,
                                  QString* error);
    void (*destroy)(SupportChatWebPage* page);
    // The view, owned by the page (deleted with it).
    QWidget* (*view)(SupportChatWebPage* page);
    void (*setBackground)(SupportChatWebPage* page, const QColor& colour);
    void (*load)(SupportChatWebPage* page, const QUrl& address);
    // Runs the script in the page; done gets its result, or an invalid value when the page goes
    // first. done may be called more than once; the first call counts.
    void (*runScript)(SupportChatWebPage* page, const QString& script,
                      std::function<void(const QVariant&)> done);
    // The process-wide web profile the page lives in.
    const QObject* (*profile)(SupportChatWebPage* page);
    // The permission requests of the page so far, all denied.
    int (*deniedPermissions)(SupportChatWebPage* page);
};

} // namespace mivo::admin

// The plugin's one entry, looked up by this name: its table, which lives as long as the plugin.
extern "C" {
using MivoSupportChatWebApi = const mivo::admin::SupportChatWebApi* (*)();
}
