#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <filesystem>
#include <memory>
#include <optional>

class QWidget;

namespace mivo::admin {

// The support chat's embedded web page, as the chat dialog uses it: a view that shows one page,
// its load failures, the messages the page sends the booth, and scripts run in it. The page
// denies every permission it asks for (camera, microphone, location and the like). Built on Qt
// WebEngine; a build without it has no runtime and no page.
class SupportChatPage : public QObject {
    Q_OBJECT

  public:
    ~SupportChatPage() override = default;

    // The view, owned by the page (it is deleted with it).
    virtual QWidget* view() const = 0;
    virtual void setBackground(const QColor& colour) = 0;
    virtual void load(const QUrl& address) = 0;
    // Runs the script in the page and gives its result (an invalid value for none).
    virtual QCoro::Task<QVariant> runScript(QString script) = 0;
    // The process-wide web profile the page lives in.
    virtual const QObject* profile() const = 0;
    // The permission requests of the page so far, all denied.
    virtual int deniedPermissions() const = 0;

  signals:
    // A load of the page failed (unreachable, or answered with an error status).
    void loadFailed(const QString& error);
    // The page posted a message to the booth (the text it passed).
    void pageMessage(const QString& message);
};

// The version of the web view runtime; none when there is none (a build without it, or one that
// cannot start).
std::optional<QString> supportChatRuntimeVersion();

// A page in the process-wide profile, whose persistent storage is storageFolder (the first call
// of the run decides it). Throws when the page cannot be set up.
std::unique_ptr<SupportChatPage> createSupportChatPage(const std::filesystem::path& storageFolder);

} // namespace mivo::admin
