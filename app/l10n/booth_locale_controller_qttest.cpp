// The language choice driven as the screens drive it: widgets that are shown
// and hidden register their surfaces; the controller decides once per pass of
// the event loop.
#include "app/l10n/booth_locale_controller.h"
#include "app/l10n/language_surface.h"

#include <QEvent>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QWidget>
#include <memory>

using mivo::l10n::BoothLocaleController;
using mivo::l10n::LanguageSurface;

namespace {

// Lets every queued call of the current pass run.
void finishPass() {
    QCoreApplication::processEvents();
}

// Counts the queued calls delivered to an object: each is one recomputation.
class QueuedCallCounter : public QObject {
  public:
    // Qt drops the filter by itself when the counter is destroyed, so a counter local to one test
    // leaves nothing behind on the controller.
    explicit QueuedCallCounter(QObject* target) { target->installEventFilter(this); }
    int count = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Qt delivers a queued invocation to its receiver as a MetaCall event. Direct calls and
        // direct signal emissions do not pass through here, so only queued passes are counted.
        if (event->type() == QEvent::MetaCall) {
            ++count;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

class BoothLocaleControllerTest : public QObject {
    Q_OBJECT

  private slots:
    // QtTest runs this before each test function, so every test starts with the operator in
    // English, the event in German and a stack that is not shown yet.
    void init() {
        controller_ = std::make_unique<BoothLocaleController>(u"en"_qs, u"de"_qs);
        stack_ = std::make_unique<QStackedWidget>();
        admin_ = new QWidget;
        guest_ = new QWidget;
        new LanguageSurface(admin_, controller_.get(), false);
        guestSurface_ = new LanguageSurface(guest_, controller_.get(), true);
        // The stack becomes the parent of both pages and deletes them, which is why the fixture
        // holds them as raw pointers.
        stack_->addWidget(admin_);
        stack_->addWidget(guest_);
        stack_->setCurrentWidget(admin_);
    }

    void cleanup() {
        // The widgets go before the controller, because a surface unregisters when its widget is
        // destroyed and needs the controller alive for that.
        stack_.reset();
        controller_.reset();
    }

    void withoutSurfacesTheOperatorLanguageShows() {
        QCOMPARE(controller_->value(), u"en"_qs);
        QSignalSpy spy(controller_.get(), &BoothLocaleController::changed);
        // The event's language is stored, but with no surface in the list update() still picks the
        // operator's, so nothing is emitted.
        controller_->applyEventLanguage(u"fr");
        QCOMPARE(spy.count(), 0);
        QCOMPARE(controller_->value(), u"en"_qs);
    }

    void guestScreenShownLastDecidesAfterOnePass() {
        QSignalSpy spy(controller_.get(), &BoothLocaleController::changed);
        stack_->show();                   // the admin console registers
        stack_->setCurrentWidget(guest_); // and the guest screen replaces it in the same pass
        QVERIFY(controller_->updateScheduled());
        // The guest surface is already last in the list here; only the recomputation is pending,
        // so the old value still stands.
        QCOMPARE(controller_->value(), u"en"_qs);
        finishPass();
        QVERIFY(!controller_->updateScheduled());
        QCOMPARE(spy.count(), 1);
        QCOMPARE(controller_->value(), u"de"_qs);

        // Leaving the guest screen: the admin console's choice returns after one pass.
        stack_->setCurrentWidget(admin_);
        QCOMPARE(controller_->value(), u"de"_qs);
        finishPass();
        QCOMPARE(spy.count(), 2);
        QCOMPARE(controller_->value(), u"en"_qs);
    }

    void screensSwappedBackAndForthInOnePassDoNotFlicker() {
        stack_->show();
        finishPass();
        QSignalSpy spy(controller_.get(), &BoothLocaleController::changed);
        QueuedCallCounter recomputations(controller_.get());
        // Each swap asks for an update, but the scheduled flag lets only the first one queue a
        // call. By the time it runs the admin page is last again, so the result equals the current
        // "en" and no signal follows.
        stack_->setCurrentWidget(guest_);
        stack_->setCurrentWidget(admin_);
        stack_->setCurrentWidget(guest_);
        stack_->setCurrentWidget(admin_);
        finishPass();
        QCOMPARE(recomputations.count, 1);
        QCOMPARE(spy.count(), 0);
        QCOMPARE(controller_->value(), u"en"_qs);
    }

    void changingUseBoothLanguageMovesTheSurfaceToTheTop() {
        auto other = std::make_unique<QWidget>();
        auto* otherSurface = new LanguageSurface(other.get(), controller_.get(), false);
        // The guest page is made current before the stack is shown, and the other widget is shown
        // last, so the registration order is guest (true), then other (false).
        stack_->setCurrentWidget(guest_);
        stack_->show();
        other->show(); // an operator-language surface on top of the guest screen
        finishPass();
        QCOMPARE(controller_->value(), u"en"_qs);
        QSignalSpy spy(controller_.get(), &BoothLocaleController::changed);
        // Setting the flag registers the surface anew: other moves to the end with true, then
        // guest moves behind it with false. The last entry asks for the operator's language, so
        // the value stays "en".
        otherSurface->setUseBoothLanguage(true);
        guestSurface_->setUseBoothLanguage(false); // now the guest surface is on top, with false
        finishPass();
        QCOMPARE(spy.count(), 0);
        QCOMPARE(controller_->value(), u"en"_qs);
        // Two changes in one pass leave other last with true, so the single recomputation goes
        // from "en" to "de" and emits once.
        otherSurface->setUseBoothLanguage(false);
        otherSurface->setUseBoothLanguage(true);
        finishPass();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(controller_->value(), u"de"_qs);
    }

    void operatorLanguageChangeNotifiesExactlyOnce() {
        stack_->setCurrentWidget(guest_);
        stack_->show();
        finishPass();
        QCOMPARE(controller_->value(), u"de"_qs);
        QSignalSpy spy(controller_.get(), &BoothLocaleController::changed);

        // Trimmed and lower-cased this is "en", equal to the stored operator language, so the call
        // returns before any recomputation.
        controller_->applyAppLanguage(u" EN "); // the same language
        QCOMPARE(spy.count(), 0);

        // update() finds "de" unchanged and emits nothing, so the one signal comes from
        // applyAppLanguage() itself.
        controller_->applyAppLanguage(u"pl"); // a guest surface keeps the effective locale
        QCOMPARE(spy.count(), 1);
        QCOMPARE(controller_->appLocale(), u"pl"_qs);
        QCOMPARE(controller_->value(), u"de"_qs);

        // With the admin page last, the stored "pl" becomes the effective locale, which accounts
        // for the second signal.
        stack_->setCurrentWidget(admin_);
        finishPass();
        QCOMPARE(spy.count(), 2);
        controller_->applyAppLanguage(
            u"ru"); // the effective locale changes: still one notification
        QCOMPARE(spy.count(), 3);
        QCOMPARE(controller_->value(), u"ru"_qs);
    }

    void eventLanguageWhileAdminIsOnTopShowsWithTheGuestScreen() {
        stack_->show();
        finishPass();
        QSignalSpy spy(controller_.get(), &BoothLocaleController::changed);
        // Only stored for now: the admin page is last and keeps "en". The value appears once the
        // guest page takes over.
        controller_->applyEventLanguage(u"es");
        QCOMPARE(spy.count(), 0);
        QCOMPARE(controller_->boothLocale(), u"es"_qs);
        stack_->setCurrentWidget(guest_);
        finishPass();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(controller_->value(), u"es"_qs);
        // The guest page is last, so the change takes effect inside the call and needs no
        // finishPass().
        controller_->applyEventLanguage(u"xx"); // unknown: Czech, at once
        QCOMPARE(spy.count(), 2);
        QCOMPARE(controller_->value(), u"cs"_qs);
    }

    void applyRecomputesAtOnceAndTheQueuedPassFindsNothingNew() {
        stack_->show();
        stack_->setCurrentWidget(guest_);
        QSignalSpy spy(controller_.get(), &BoothLocaleController::changed);
        // The list already ends with the guest page although the queued call has not run. The
        // value therefore goes straight from "en" to "fr", and "de" is never shown.
        controller_->applyEventLanguage(u"fr"); // takes up the queued registration now
        QCOMPARE(spy.count(), 1);
        QCOMPARE(controller_->value(), u"fr"_qs);
        // The queued call still runs, computes "fr" again and returns without a signal.
        finishPass();
        QCOMPARE(spy.count(), 1);
    }

    void destroyedWidgetUnregistersItsSurface() {
        auto popup = std::make_unique<QWidget>();
        new LanguageSurface(popup.get(), controller_.get(), true);
        popup->show();
        finishPass();
        QCOMPARE(controller_->value(), u"de"_qs);
        // No hide() is called first: destroying the widget alone must take the surface off the
        // list, otherwise its event language would stay in force.
        popup.reset();
        finishPass();
        QCOMPARE(controller_->value(), u"en"_qs);
    }

    void surfaceWithoutControllerDoesNothingUntilGivenOne() {
        auto view = std::make_unique<QWidget>();
        auto* surface = new LanguageSurface(view.get(), nullptr, true);
        view->show();
        finishPass();
        QVERIFY(!surface->isRegistered());
        // The widget is already visible, so the surface has to register now; no further show event
        // will come to trigger it.
        surface->setController(controller_.get());
        QVERIFY(surface->isRegistered());
        finishPass();
        QCOMPARE(controller_->value(), u"de"_qs);
        // Taking the controller away unregisters the surface even though its widget is still
        // visible.
        surface->setController(nullptr);
        finishPass();
        QCOMPARE(controller_->value(), u"en"_qs);
    }

  private:
    // Declared before stack_, so that implicit destruction, which runs in reverse order, also
    // removes the widgets first.
    std::unique_ptr<BoothLocaleController> controller_;
    std::unique_ptr<QStackedWidget> stack_;
    // Owned by stack_ through the page widgets; these pointers are valid only between init() and
    // cleanup().
    QWidget* admin_ = nullptr;
    QWidget* guest_ = nullptr;
    LanguageSurface* guestSurface_ = nullptr;
};

QTEST_MAIN(BoothLocaleControllerTest)
#include "booth_locale_controller_qttest.moc"
