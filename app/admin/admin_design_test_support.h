#pragma once

// What the templates and screens tabs' tests share: the console's view in a navigator of its own,
// driven by taps, and another device of the account that holds an edit lease on the event.

#include "app/admin/admin_console_fixture.h"
#include "app/admin/admin_service_screen.h"
#include "app/admin/highlight_transition.h"
#include "app/cloud/event_collaboration_service.h"
#include "app/shell/navigator.h"
#include "app/shell/theme.h"
#include "testing/settle_events.h"
#include "testing/shown_widget.h"

#include <QApplication>
#include <QTest>
#include <functional>
#include <memory>

namespace mivo::admin::testsupport {

// Another device of the account on the event, holding the lease of the key. Its clock runs an
// hour ahead, so that the lease outlasts the test however slowly it runs.
inline std::unique_ptr<cloud::EventCollaborationService>
holdLeaseFromOtherDevice(devcloud::TestCloud& cloud, const QString& eventId, const QString& key) {
    using namespace std::chrono_literals;
    cloud::EventCollaborationService::Config config;
    config.realtimeUrl = QString::fromStdString(cloud.realtimeUrl());
    config.eventId = eventId;
    config.ownerUid = QString::fromStdString(cloud.account().uid);
    config.actorId = QStringLiteral("booth-other");
    const QString token = QString::fromStdString(cloud.account().idToken);
    config.idToken = [token]() -> QCoro::Task<std::optional<QString>> {
        co_return std::optional<QString>(token);
    };
    config.onState = [](const design::Json&) {};
    config.clock = std::make_shared<support::ManualClock>(std::chrono::system_clock::now() + 1h);
    auto other = std::make_unique<cloud::EventCollaborationService>(std::move(config));
    mivo::testing::runTask(other->start(design::Json::object()));
    mivo::testing::runTask(other->holdLease(key));
    return other;
}

class AdminConsoleViewFixture : public AdminConsoleFixture {
  protected:
    void SetUp() override { shell::applyTheme(*qApp); }
    ~AdminConsoleViewFixture() override {
        navigator_.reset();
        settle();
    }

    static constexpr QSize kWindow{1600, 900};

    // The console on the open event's default settings in a navigator of its own; adjust
    // changes its environment first.
    AdminServiceScreen*
    open(bool signedInToCloud,
         const std::function<void(AdminServiceScreenEnvironment&)>& adjust = {}) {
        AdminServiceScreenEnvironment environment = viewEnvironment(frames_);
        if (adjust) {
            adjust(environment);
        }
        auto* console = new AdminServiceScreen(
            inputs(AdminInitialView::eventDetail, {}, signedInToCloud ? signedIn() : nullptr),
            std::move(environment));
        navigator_ = std::make_unique<shell::Navigator>(console);
        EXPECT_TRUE(mivo::testing::showExposed(*navigator_, kWindow));
        settle();
        console_ = console;
        return console;
    }
    AdminConsoleState& state() { return console_->state(); }
    static void settle() { mivo::testing::settleEvents(); }
    // The first widget of the name shown in the window (or inside within).
    template <typename T = QWidget>
    T* find(const QString& name, QWidget* within = nullptr) const {
        return mivo::testing::shownChild<T>(*navigator_, within ? *within : *navigator_, name);
    }
    void tap(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        settle();
    }
    void tap(const QString& name) { tap(find(name)); }
    // The area shown, the bars' highlight moved to it.
    void goTo(AdminArea area) {
        mivo::testing::runTask(state().goToArea(area));
        settle();
        finishHighlights(*frames_);
        settle();
    }

    std::shared_ptr<support::ManualClock> frames_ =
        std::make_shared<support::ManualClock>(std::chrono::system_clock::now());
    std::unique_ptr<shell::Navigator> navigator_;
    AdminServiceScreen* console_ = nullptr;
};

} // namespace mivo::admin::testsupport
