// The support chat's page on Qt WebEngine, through the plugin that holds the web view: loaded
// with the first chat of the run, so that a start of the booth loads no part of the web engine.
#include "app/admin/support_chat_page.h"
#include "app/admin/support_chat_web_view.h"
#include "app/support/pending_completion.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <dlfcn.h>
#include <stdexcept>
#include <vector>

namespace mivo::admin {

namespace {

Q_LOGGING_CATEGORY(chatPluginLog, "mivo.admin.supportchat")

constexpr char kPluginFileName[] = "libmivo_support_chat_web.so";

// Where the plugin may lie: beside the library that holds this code (the delivered program
// keeps them together), then, only for a program that runs from inside its build folder, where
// that build puts it. A delivered booth never loads code from a folder its build named.
std::vector<QString> pluginCandidates() {
    std::vector<QString> candidates;
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&pluginCandidates), &info) == 0 ||
        info.dli_fname == nullptr) {
        return candidates;
    }
    const QString holder = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
    candidates.push_back(holder);
    const QString buildRoot = QDir::cleanPath(QStringLiteral(MIVO_PLUGIN_BUILD_ROOT));
    if (QDir::cleanPath(holder).startsWith(buildRoot + u'/')) {
        candidates.push_back(QStringLiteral(MIVO_PLUGIN_BUILD_FOLDER));
    }
    return candidates;
}

const SupportChatWebApi* loadPlugin() {
    for (const QString& folder : pluginCandidates()) {
        const QString path = folder + u'/' + QLatin1String(kPluginFileName);
        if (!QFileInfo(path).isFile()) {
            continue;
        }
        // Never unloaded: the web engine keeps its threads and its profile to the end.
        void* library = ::dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            qCWarning(chatPluginLog)
                << "The support chat's web view cannot be loaded:" << ::dlerror();
            return {};
        }
        const auto entry =
            reinterpret_cast<MivoSupportChatWebApi>(::dlsym(library, "mivoSupportChatWebApi"));
        if (entry == nullptr) {
            qCWarning(chatPluginLog) << "The support chat's web view lacks its entry:" << path;
            return nullptr;
        }
        return entry();
    }
    qCWarning(chatPluginLog) << "The support chat's web view is not installed:" << kPluginFileName;
    return nullptr;
}

// The plugin's table, loaded on the first call; null when it cannot be loaded.
const SupportChatWebApi* plugin() {
    static const SupportChatWebApi* const loaded = loadPlugin();
    return loaded;
}

class WebEngineSupportChatPage final : public SupportChatPage {
  public:
    explicit WebEngineSupportChatPage(const std::filesystem::path& storageFolder)
        : api_(*plugin()) {
        SupportChatWebEvents events{
            .loadFailed = [this](const QString& error) { Q_EMIT loadFailed(error); },
            .pageMessage = [this](const QString& message) { Q_EMIT pageMessage(message); }};
        QString error;
        page_ = api_.create(storageFolder.string().c_str(), std::move(events), &error);
        if (page_ == nullptr) {
            throw std::runtime_error(error.toStdString());
        }
    }
    ~WebEngineSupportChatPage() override { api_.destroy(page_); }

    QWidget* view() const override { return api_.view(page_); }
    void setBackground(const QColor& colour) override { api_.setBackground(page_, colour); }
    void load(const QUrl& address) override { api_.load(page_, address); }
    QCoro::Task<QVariant> runScript(QString script) override {
        support::PendingCompletion<QVariant> done;
        api_.runScript(page_, script,
                       [done](const QVariant& result) mutable { done.complete(result); });
        auto waiting = done.wait(std::chrono::milliseconds(-1));
        const std::optional<QVariant> result = co_await waiting;
        co_return result.value_or(QVariant());
    }
    const QObject* profile() const override { return api_.profile(page_); }
    int deniedPermissions() const override { return api_.deniedPermissions(page_); }

  private:
    const SupportChatWebApi& api_;
    SupportChatWebPage* page_ = nullptr;
};

} // namespace

std::optional<QString> supportChatRuntimeVersion() {
    if (plugin() == nullptr) {
        return std::nullopt;
    }
    const QString version = QString::fromLatin1(plugin()->runtimeVersion());
    if (version.isEmpty()) {
        return std::nullopt;
    }
    return version;
}

std::unique_ptr<SupportChatPage> createSupportChatPage(const std::filesystem::path& storageFolder) {
    if (plugin() == nullptr) {
        throw std::runtime_error("The support chat's web view is not installed.");
    }
    return std::make_unique<WebEngineSupportChatPage>(storageFolder);
}

} // namespace mivo::admin
