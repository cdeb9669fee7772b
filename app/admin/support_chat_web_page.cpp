// The support chat's page on Qt WebEngine.
#include "app/admin/support_chat_page.h"
#include "app/support/pending_completion.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QWebChannel>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <QtWebEngineCore/qtwebenginecoreversion.h>
#include <stdexcept>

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

class WebEngineSupportChatPage final : public SupportChatPage {
  public:
    explicit WebEngineSupportChatPage(const std::filesystem::path& storageFolder)
        : profile_(sharedProfile(storageFolder)) {
        view_ = new QWebEngineView;
        view_->setObjectName(QStringLiteral("supportChatWebView"));
        page_ = new DenyingPage(profile_, view_);
        page_->scripts().insert(bridgeScript());
        auto* channel = new QWebChannel(page_);
        auto* host = new SupportChatHost(channel);
        channel->registerObject(QStringLiteral("mivoSupportHost"), host);
        page_->setWebChannel(channel, QWebEngineScript::MainWorld);
        view_->setPage(page_);
        connect(host, &SupportChatHost::posted, this, &SupportChatPage::pageMessage);
        connect(page_, &QWebEnginePage::loadFinished, this, [this](bool ok) {
            if (!ok) {
                Q_EMIT loadFailed(QStringLiteral("The page did not load."));
            }
        });
        // However the renderer ends (killed, crashed, out of memory), only the page is lost: the
        // dialog shows its failure and a reload starts a new renderer.
        connect(page_, &QWebEnginePage::renderProcessTerminated, this,
                [this](QWebEnginePage::RenderProcessTerminationStatus, int exitCode) {
                    qWarning().noquote()
                        << QStringLiteral("Support chat: the web page's renderer ended (exit code "
                                          "%1).")
                               .arg(exitCode);
                    Q_EMIT loadFailed(QStringLiteral("The page's renderer ended."));
                });
    }
    ~WebEngineSupportChatPage() override {
        // The page goes before the view that holds it, and both before the shared profile.
        view_->setPage(nullptr);
        delete page_;
        delete view_;
    }

    QWidget* view() const override { return view_; }
    void setBackground(const QColor& colour) override { page_->setBackgroundColor(colour); }
    void load(const QUrl& address) override { page_->load(address); }
    QCoro::Task<QVariant> runScript(QString script) override {
        support::PendingCompletion<QVariant> done;
        page_->runJavaScript(script,
                             [done](const QVariant& result) mutable { done.complete(result); });
        // A page deleted meanwhile never answers: it counts as no result.
        QObject::connect(page_, &QObject::destroyed,
                         [done]() mutable { done.complete(QVariant()); });
        auto waiting = done.wait(std::chrono::milliseconds(-1));
        const std::optional<QVariant> result = co_await waiting;
        co_return result.value_or(QVariant());
    }
    const QObject* profile() const override { return profile_; }
    int deniedPermissions() const override { return page_->denied; }

  private:
    QWebEngineProfile* profile_;
    QWebEngineView* view_ = nullptr;
    DenyingPage* page_ = nullptr;
};

} // namespace

std::optional<QString> supportChatRuntimeVersion() {
    const QString version = QString::fromLatin1(qWebEngineChromiumVersion());
    if (version.isEmpty()) {
        return std::nullopt;
    }
    return version;
}

std::unique_ptr<SupportChatPage> createSupportChatPage(const std::filesystem::path& storageFolder) {
    return std::make_unique<WebEngineSupportChatPage>(storageFolder);
}

} // namespace mivo::admin

#include "support_chat_web_page.moc"
