#pragma once

// What the tests of the security area and the event start share: the console over a real store
// inside a navigator of its own, a window channel that records what it is asked, a guest-screen
// builder whose page the test closes, a restart command that is a script writing down its
// arguments, and the taps and reads of an operator.

#include "app/admin/admin_console_fixture.h"
#include "app/admin/admin_service_screen.h"
#include "app/admin/highlight_transition.h"
#include "app/shell/navigator.h"
#include "app/shell/theme.h"
#include "app/shell/window_channel.h"
#include "app/storage/local_booth_repository.h"
#include "testing/file_text.h"
#include "testing/settle_events.h"
#include "testing/shown_widget.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QTest>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

namespace mivo::admin::testsupport {

// The host's window channel: every call recorded, every answer true.
class RecordingWindowChannel final : public shell::WindowChannel {
  public:
    QCoro::Task<shell::WindowChannelReply> invoke(QString method, QVariant argument) override {
        calls.emplace_back(method, argument);
        co_return shell::WindowChannelReply::of(true);
    }
    std::vector<std::pair<QString, QVariant>> calls;
};

class SecurityConsoleTest : public AdminConsoleFixture {
  public:
    SecurityConsoleTest() {
        shell::applyTheme(*qApp);
        shell::registerWindowChannel(&channel_);
        mivo::testing::writeFileText(restartScript_,
                                     "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$0.calls\"\n");
        std::filesystem::permissions(restartScript_, std::filesystem::perms::owner_all);
    }
    ~SecurityConsoleTest() override {
        navigator_.reset();
        shell::registerWindowChannel(nullptr);
    }

    // The console as its builders make it, the navigator's home page, with a guest-screen builder
    // of plain pages (none when withGuestScreen is off).
    AdminServiceScreen* open(bool withGuestScreen = true,
                             AdminSecurityOptions security = AdminSecurityOptions{}) {
        AdminConsoleInputs in = inputs();
        if (withGuestScreen) {
            in.guestScreenBuilder = [this]() -> QWidget* {
                ++guestPagesBuilt_;
                if (guestBuilderFails_) {
                    throw std::runtime_error("guest screen broke");
                }
                auto* page = new QWidget;
                page->setObjectName(QStringLiteral("testGuestPage"));
                return page;
            };
        }
        if (security.restartCommand == AdminSecurityOptions{}.restartCommand) {
            security.restartCommand = {restartScript_.string(), "--in", "5 s"};
        }
        AdminServiceScreenEnvironment environment;
        environment.security = std::move(security);
        console_ =
            new AdminServiceScreen(std::move(in), viewEnvironment(frames_, std::move(environment)));
        console_->state().parts().setPreviewPump = [this](bool on) { previewPump_.push_back(on); };
        console_->state().parts().setPrinterStatusPump = [this](bool on) {
            printerPump_.push_back(on);
        };
        navigator_ = std::make_unique<shell::Navigator>(console_);
        EXPECT_TRUE(mivo::testing::showExposed(*navigator_, QSize(1600, 900)));
        waitFor([this] { return console_->state().loadedOnce() && !console_->state().loading(); });
        return console_;
    }
    AdminConsoleState& state() { return console_->state(); }
    // The area shown with the bars' highlights at their ends.
    void goTo(AdminArea area) {
        mivo::testing::runTask(state().goToArea(area));
        settle();
        finishHighlights(*frames_);
        settle();
    }

    static void settle() { mivo::testing::settleEvents(); }
    template <typename Condition>
    static bool waitFor(Condition condition) {
        const bool met = QTest::qWaitFor(condition, 5000);
        settle();
        return met;
    }
    // A control of the page or of a dialog over it, by name; only what is shown counts.
    template <typename T = QWidget>
    T* find(const QString& name) const {
        return mivo::testing::shownChild<T>(*navigator_, name);
    }
    void tap(const QString& name) {
        auto* button = find<QAbstractButton>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        ASSERT_TRUE(button->isEnabled()) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }
    void typePin(const QString& digits) {
        for (const QChar digit : digits) {
            tap(QStringLiteral("pinPadKey") + digit);
        }
        tap(QStringLiteral("pinPadOk"));
    }
    bool shows(const QString& name) const { return find(name) != nullptr; }
    QString text(const QString& name) const {
        auto* label = find<QLabel>(name);
        return label ? label->text() : QStringLiteral("<none>");
    }
    bool checked(const QString& name) const {
        auto* box = find<QCheckBox>(name);
        return box && box->isChecked();
    }
    QString setting(const char* key) const {
        return repo_->settings().getAppSetting(QString::fromUtf8(key));
    }
    // The restart command's arguments, one line per argument, every run after the other.
    std::string restartCalls() const {
        const auto calls = std::filesystem::path(restartScript_.string() + ".calls");
        return std::filesystem::exists(calls) ? mivo::testing::readFileText(calls) : std::string();
    }
    bool guestPageOpen() const {
        return navigator_->currentPage() &&
               navigator_->currentPage()->objectName() == QStringLiteral("testGuestPage");
    }
    void closeGuestPage() {
        ASSERT_TRUE(guestPageOpen());
        navigator_->pop();
        settle();
    }
    int fullscreenRequests() const {
        int count = 0;
        for (const auto& [method, argument] : channel_.calls) {
            count += method == QStringLiteral("setFullscreen") && argument.toBool() ? 1 : 0;
        }
        return count;
    }

    std::shared_ptr<support::ManualClock> frames_ = std::make_shared<support::ManualClock>();
    RecordingWindowChannel channel_;
    platform::ScopedTempFolder scripts_{"mivo-admin-restart"};
    std::filesystem::path restartScript_ = scripts_.path() / "restart";
    std::unique_ptr<shell::Navigator> navigator_;
    AdminServiceScreen* console_ = nullptr;
    std::vector<bool> previewPump_;
    std::vector<bool> printerPump_;
    int guestPagesBuilt_ = 0;
    bool guestBuilderFails_ = false;
};

} // namespace mivo::admin::testsupport
