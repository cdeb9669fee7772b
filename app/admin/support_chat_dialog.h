#pragma once

#include "app/support/task_guard.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QString>
#include <QUrl>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace mivo::l10n {
class AppLocalizations;
}
namespace mivo::support {
class Clock;
class TimerFactory;
} // namespace mivo::support

namespace mivo::admin {

class SupportChatPage;

// Where the chat lives and what the dialog works with.
struct SupportChatEnvironment {
    // The operator's texts and the language code the page is asked for.
    const l10n::AppLocalizations& strings;
    QString language;
    // The booth keyboard's.
    support::TimerFactory& timers;
    const support::Clock& clock;
    // The maker's public web site (a build setting; tests point it at devcloud).
    QString publicSiteUrl;
    // The web profile's persistent storage: "webview2" in the application-support folder.
    std::filesystem::path storageFolder;
    // The web view runtime's version; none: there is none. Tests may stand in for it.
    std::function<std::optional<QString>()> runtimeVersion;
};

// The support page's address: "podpora.html" on the public site with lang=<code>.
QUrl supportChatAddress(const QString& publicSiteUrl, const QString& language);

enum class SupportChatState { loading, ready, failed, noRuntime };

// The support chat: the maker's chat page in an embedded web view inside a modal dialog, 460
// wide and as high as the screen allows (less 48, within 360..760). Typing goes through the
// booth keyboard: when the page asks for it, or the header's keyboard button is pressed, the
// keyboard opens with the page's text and the confirmed text is written back into the page.
// Nothing else crosses between page and booth. A page that fails to load shows a retry; a booth
// without a web view runtime says so.
// Names: "supportChatDialog", "supportChatTitle", "supportChatKeyboardButton",
// "supportChatClose", "supportChatSpinner", "supportChatFailedText", "supportChatRetry",
// "supportChatNoRuntimeText", "supportChatWebView".
class SupportChatDialog : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kWidth = 460;
    static constexpr int kMargin = 24;

    SupportChatDialog(QUrl address, SupportChatEnvironment environment, QWidget* parent = nullptr);
    ~SupportChatDialog() override;

    SupportChatState state() const { return state_; }
    // The page once it is set up.
    SupportChatPage* page() const { return page_.get(); }
    bool typing() const { return typing_; }

    // Runs the start; the dialog does so once it is first shown.
    void start();
    void retry();
    // A message of the page: a map of type "keyboard" asks for the keyboard with its "text".
    void onPageMessage(const QString& message);
    // The booth keyboard with the start text (the page's own text when none), its text then
    // written into the page. Only while ready and not typing already.
    QCoro::Task<> typeMessage(std::optional<QString> startText);

    // Its size is fixed by the screen, not by its wrapped texts.
    bool hasHeightForWidth() const override { return false; }

  signals:
    void stateChanged(SupportChatState state);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void setState(SupportChatState state);
    void loadPage();
    void release();

    QUrl address_;
    SupportChatEnvironment environment_;
    SupportChatState state_ = SupportChatState::loading;
    std::unique_ptr<SupportChatPage> page_;
    std::vector<QMetaObject::Connection> subscriptions_;
    bool typing_ = false;
    bool started_ = false;
    QStackedWidget* body_ = nullptr;
    QWidget* readyHolder_ = nullptr;
    QWidget* failedPage_ = nullptr;
    QWidget* noRuntimePage_ = nullptr;
    QToolButton* keyboard_ = nullptr;
    support::TaskGuard lifetime_;
};

// Shows the chat over the context, modally, until the operator closes it.
QCoro::Task<> showSupportChatDialog(QWidget* context, SupportChatEnvironment environment);

} // namespace mivo::admin
