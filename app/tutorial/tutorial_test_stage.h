#pragma once

// A booth window for the tour's tests: a 1280x720 navigator, wrapped for the touch-keyboard
// dismissal as the root wraps it, inside the tour host, over a console-like page whose buttons
// are anchored tour targets. The controller runs the real chapters on manual timers; the clock
// is manual and animations are off, so every frame is the same.
#include "app/l10n/localizations.h"
#include "app/shell/dismiss_keyboard_on_outside_tap.h"
#include "app/shell/motion_setting.h"
#include "app/shell/navigator.h"
#include "app/shell/theme.h"
#include "app/support/clock.h"
#include "app/support/timer_factory.h"
#include "app/tutorial/tutorial_anchor.h"
#include "app/tutorial/tutorial_controller.h"
#include "app/tutorial/tutorial_host.h"
#include "app/tutorial/tutorial_layer.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <map>
#include <memory>

namespace mivo::tutorial::testing {

using namespace std::chrono_literals;

class TourStage {
  public:
    static constexpr QSize kSize{1280, 720};

    explicit TourStage(l10n::BoothLocaleController* locale = nullptr,
                       TutorialChapters chapters = tutorialChapters())
        : controller(timers, std::move(chapters)) {
        shell::applyTheme(*qApp);
        page = new QWidget;
        page->setObjectName(QStringLiteral("consolePage"));
        auto* sidebar = new QWidget(page);
        sidebar->setObjectName(QStringLiteral("sidebar"));
        sidebar->setGeometry(0, 0, 240, kSize.height());
        sidebar->setAutoFillBackground(true);
        QPalette tinted = sidebar->palette();
        tinted.setColor(QPalette::Window, shell::themeColors().surfaceContainerHigh);
        sidebar->setPalette(tinted);
        add(TutorialTarget::sidebarEvents, "Eventy", QRect(24, 96, 192, 56), sidebar);
        add(TutorialTarget::sidebarSettings, "Nastavení", QRect(24, 164, 192, 56), sidebar);
        auto* heading = new QLabel(QStringLiteral("Hardware"), page);
        shell::setTextStyle(heading, shell::TextStyle::headlineSmall);
        heading->setGeometry(280, 32, 400, 40);
        add(TutorialTarget::hwRefresh, "Obnovit stav", QRect(280, 96, 200, 56), page);
        add(TutorialTarget::hwConnectCamera, "Připojit fotoaparát", QRect(500, 96, 240, 56), page);
        add(TutorialTarget::hwTestPhoto, "Zkušební fotka", QRect(280, 600, 220, 56), page);
        add(TutorialTarget::hwTestPrint, "Zkušební tisk", QRect(1040, 330, 200, 56), page);
        // Hanging over the page's bottom edge: 7 px of it are inside the window.
        add(TutorialTarget::hwMirror, "Zrcadlit", QRect(560, kSize.height() - 7, 200, 56), page);
        navigator = new shell::Navigator(page);
        host = std::make_unique<TutorialHost>(new shell::DismissKeyboardOnOutsideTap(navigator),
                                              controller, locale, environment());
        host->resize(kSize);
        host->show();
        [[maybe_unused]] const bool exposed = QTest::qWaitForWindowExposed(host.get());
    }

    shell::MascotEnvironment environment() { return {timers, clock, motion}; }

    // The controller's chapters from their start, moved on to the entry at index.
    void startAt(std::vector<TutorialChapter> chapters, int index) {
        controller.start(chapters);
        for (int i = 0; i < index; ++i) {
            controller.next();
        }
        frame();
    }

    // One frame of the overlay's ticker.
    void frame() {
        timers.fire(TutorialLayer::kFrameInterval);
        QApplication::processEvents();
    }

    // A tap as the window system delivers it: the widget under the point takes it.
    void tap(QPoint point) {
        QTest::mouseClick(host->windowHandle(), Qt::LeftButton, {}, point);
        QApplication::processEvents();
    }
    static QPoint centreOf(const QWidget* widget, const QWidget* in) {
        return widget->mapTo(in, widget->rect().center());
    }
    void tap(const QWidget* widget) { tap(centreOf(widget, host.get())); }

    TutorialLayer* layer() const { return host->layer(); }
    template <typename W = QWidget>
    W* overlayPart(const QString& name) const {
        return layer() ? layer()->findChild<W*>(name) : nullptr;
    }

    support::ManualTimerFactory timers;
    support::ManualClock clock;
    shell::MotionSetting motion{true};
    TutorialController controller;
    QWidget* page = nullptr;
    shell::Navigator* navigator = nullptr;
    std::map<TutorialTarget, QPushButton*> buttons;
    std::unique_ptr<TutorialHost> host;

  private:
    void add(TutorialTarget target, const char* text, QRect geometry, QWidget* parent) {
        auto* button = new QPushButton(QString::fromUtf8(text), parent);
        button->setObjectName(QStringLiteral("target%1").arg(int(target)));
        shell::setButtonKind(button, target == TutorialTarget::hwTestPrint
                                         ? shell::ButtonKind::filled
                                         : shell::ButtonKind::outlined);
        button->setGeometry(geometry);
        new TutorialAnchor(target, button, &controller);
        buttons[target] = button;
    }
};

} // namespace mivo::tutorial::testing
