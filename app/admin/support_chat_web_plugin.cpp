// The support chat's page on Qt WebEngine: the plugin the application loads when the first chat
// opens. It links Qt's libraries only.
#include "app/admin/support_chat_web_view.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QOpenGLContext>
#include <QWebChannel>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <QtWebEngineCore/qtwebenginecoreversion.h>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>

// Qt WebEngine's own start, which a program that links it runs before its application exists;
// loaded later, the plugin runs it itself (it makes the OpenGL context the web views share).
namespace QtWebEngineCore {
void initialize();
} // namespace QtWebEngineCore

namespace mivo::admin {

namespace {

// What the page reaches as window.mivoSupportHost: one method, postMessage(text), the only way
// from the page to the booth.
class SupportChatHost final : public QObject {
    Q_OBJECT

  public:
    using QObject::QObject;

    Q_INVOKABLE void postMessage(const QString& message) { Q_EMIT posted(message); }

  signals:
    void posted(const QString& message);
};

// Every permission the page asks for is refused, and counted.
class DenyingPage final : public QWebEnginePage {
    Q_OBJECT

  public:
    explicit DenyingPage(QWebEngineProfile* profile, QObject* parent = nullptr)
        : QWebEnginePage(profile, parent) {
        connect(this, &QWebEnginePage::featurePermissionRequested, this,
                [this](const QUrl& origin, QWebEnginePage::Feature feature) {
                    ++denied;
                    setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
                });
        connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
                [this](QWebEngineFileSystemAccessRequest request) {
                    ++denied;
                    request.reject();
                });
        connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
                [this](QWebEngineRegisterProtocolHandlerRequest request) {
                    ++denied;
                    request.reject();
                });
    }

    int denied = 0;
};

QWebEngineProfile* sharedProfile(const std::filesystem::path& storageFolder) {
    // One per run, as long as the application: every dialog's page lives in it, so its storage
    // (the chat's cookies and local storage) is opened once.
    static QWebEngineProfile* profile = [&] {
        auto* made = new QWebEngineProfile(QStringLiteral("MivoboxSupportChat"),
                                           QCoreApplication::instance());
        const QString folder = QString::fromStdString(storageFolder.string());
        made->setPersistentStoragePath(folder);
        made->setCachePath(folder + QStringLiteral("/cache"));
        made->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
        return made;
    }();
    return profile;
}

// Run before the page's own scripts: joins the page to the booth's channel and offers the host
// object as window.mivoSupportHost.
QWebEngineScript bridgeScript() {
    QFile channelScript(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!channelScript.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("The web channel's script is missing.");
    }
    QWebEngineScript script;
    script.setName(QStringLiteral("mivoSupportHost"));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(QString::fromUtf8(channelScript.readAll()) + QStringLiteral(R"JS(
new QWebChannel(qt.webChannelTransport, function (channel) {
  window.mivoSupportHost = channel.objects.mivoSupportHost;
});
)JS"));
    return script;
}

} // namespace

// The plugin's page: the web view, its page with the bridge to the booth, and the profile.
struct SupportChatWebPage {
    SupportChatWebPage(const std::filesystem::path& storageFolder, SupportChatWebEvents events)
        : profile(sharedProfile(storageFolder)), events(std::move(events)) {
        view = new QWebEngineView;
        view->setObjectName(QStringLiteral("supportChatWebView"));
        page = new DenyingPage(profile, view);
        page->scripts().insert(bridgeScript());
        auto* channel = new QWebChannel(page);
        auto* host = new SupportChatHost(channel);
        channel->registerObject(QStringLiteral("mivoSupportHost"), host);
        page->setWebChannel(channel, QWebEngineScript::MainWorld);
        view->setPage(page);
        QObject::connect(host, &SupportChatHost::posted, view, [this](const QString& message) {
            if (this->events.pageMessage) {
                this->events.pageMessage(message);
            }
        });
        QObject::connect(page, &QWebEnginePage::loadFinished, view, [this](bool ok) {
            if (!ok && this->events.loadFailed) {
                this->events.loadFailed(QStringLiteral("The page did not load."));
            }
        });
        // However the renderer ends (killed, crashed, out of memory), only the page is lost: the
        // dialog shows its failure and a reload starts a new renderer.
        QObject::connect(
            page, &QWebEnginePage::renderProcessTerminated, view,
            [this](QWebEnginePage::RenderProcessTerminationStatus, int exitCode) {
                qWarning().noquote()
                    << QStringLiteral("Support chat: the web page's renderer ended (exit code %1).")
                           .arg(exitCode);
                if (this->events.loadFailed) {
                    this->events.loadFailed(QStringLiteral("The page's renderer ended."));
                }
            });
    }
    SupportChatWebPage(const SupportChatWebPage&) = delete;
    SupportChatWebPage& operator=(const SupportChatWebPage&) = delete;
    ~SupportChatWebPage() {
        // The page goes before the view that holds it, and both before the shared profile.
        view->setPage(nullptr);
        delete page;
        delete view;
    }

    QWebEngineProfile* profile;
    SupportChatWebEvents events;
    QWebEngineView* view = nullptr;
    DenyingPage* page = nullptr;
};

namespace {

// Once per run, before the first profile: the OpenGL context the web engine's contexts share.
// The host does not ask for one at its start (Qt::AA_ShareOpenGLContexts): on a display with
// OpenGL, the toolkit would then load the graphics driver (Mesa, LLVM) before the login screen,
// for a chat that most runs never open.
void startWebEngine() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (QOpenGLContext::globalShareContext() == nullptr) {
            QtWebEngineCore::initialize();
        }
    });
}

SupportChatWebPage* createPage(const char* storageFolder, SupportChatWebEvents events,
                               QString* error) {
    startWebEngine();
    try {
        return new SupportChatWebPage(storageFolder, std::move(events));
    } catch (const std::exception& failure) {
        if (error != nullptr) {
            *error = QString::fromUtf8(failure.what());
        }
        return nullptr;
    }
}

const SupportChatWebApi api{
    .runtimeVersion = [] { return qWebEngineChromiumVersion(); },
    .create = &createPage,
    .destroy = [](SupportChatWebPage* page) { delete page; },
    .view = [](SupportChatWebPage* page) -> QWidget* { return page->view; },
    .setBackground = [](SupportChatWebPage* page,
                        const QColor& colour) { page->page->setBackgroundColor(colour); },
    .load = [](SupportChatWebPage* page, const QUrl& address) { page->page->load(address); },
    .runScript =
        [](SupportChatWebPage* page, const QString& script,
           std::function<void(const QVariant&)> done) {
            page->page->runJavaScript(script, done);
            // A page deleted meanwhile never answers: it counts as no result.
            QObject::connect(page->page, &QObject::destroyed, [done] { done(QVariant()); });
        },
    .profile = [](SupportChatWebPage* page) -> const QObject* { return page->profile; },
    .deniedPermissions = [](SupportChatWebPage* page) { return page->page->denied; },
};

} // namespace

} // namespace mivo::admin

extern "C" __attribute__((visibility("default"))) const mivo::admin::SupportChatWebApi*
mivoSupportChatWebApi() {
    return &mivo::admin::api;
}

#include "support_chat_web_plugin.moc"
