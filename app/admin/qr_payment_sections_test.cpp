// The event and booth payment sections with a host that stores what they report: what is shown
// by mode, booth and timing, read-only without a callback, and two screenshots.
#include "app/admin/qr_payment_sections.h"
#include "app/admin/qr_price_field.h"
#include "app/l10n/localizations.h"
#include "app/payments/payment_price_text.h"
#include "app/shell/navigator.h"
#include "app/shell/theme.h"
#include "app/support/timer_factory.h"
#include "testing/screenshots.h"
#include "testing/shown_widget.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace mivo::admin {
namespace {

using payments::BoothQrPayment;
using payments::EventPaymentMode;
using payments::EventPaymentTiming;
using payments::EventQrPayment;

// The fixture plays the host: payment_ and booth_ are its stored settings, reported_ logs what the
// section sends to the callback. timers_ and clock_ are declared before navigator_, so they are
// destroyed after the widgets that were built with them.
class QrPaymentSectionsTest : public ::testing::Test {
  protected:
    void SetUp() override { shell::applyTheme(*qApp); }

    static const l10n::AppLocalizations& en() { return l10n::lookupAppLocalizations(u"en"); }
    shell::BoothKeyboardEnvironment keyboard() { return {en(), timers_, clock_}; }
    // Replaces the navigator of any earlier page, so segment(), text() and shown() search the page
    // shown last. Call it before any of them, as they dereference navigator_.
    void show(QWidget* page, QSize size) {
        navigator_ = std::make_unique<shell::Navigator>(page);
        EXPECT_TRUE(mivo::testing::showExposed(*navigator_, size));
        QCoreApplication::processEvents();
    }
    // The section with a host that keeps each reported value and passes it back.
    EventQrPaymentSection* openEvent(EventQrPayment payment, BoothQrPayment booth,
                                     bool editable = true) {
        payment_ = payment;
        auto* page = new QWidget;
        // Stays an empty std::function unless editable is set, and that emptiness is what makes
        // the section read-only.
        EventQrPaymentSection::ChangeCallback host;
        if (editable) {
            // Captures this rather than the section, because section_ is assigned only after the
            // constructor below has taken the callback. setValues runs here inside the section's
            // own report, so the section has to cope with being updated while it is still
            // reporting.
            host = [this](const EventQrPayment& next) {
                reported_.push_back(next);
                payment_ = next;
                section_->setValues(payment_, booth_);
            };
        }
        // Kept because the host hands the booth back along with the payment on every report; a
        // stale booth_ would change what the booth mode shows.
        booth_ = booth;
        // The true offers the terminal, without which the method choice would not be part of a
        // paid event.
        section_ = new EventQrPaymentSection(en(), keyboard(), payment, booth, host, true, page);
        section_->setGeometry(24, 24, 620, 640);
        show(page, QSize(668, 700));
        return section_;
    }
    // The check for visibility. segment() and text() use findChild, which also returns hidden
    // widgets, so a result from them does not prove that the operator sees the control.
    bool shown(const QString& name) const {
        return mivo::testing::shownChild(*navigator_, name) != nullptr;
    }
    QAbstractButton* segment(const QString& name) const {
        return navigator_->findChild<QAbstractButton*>(name);
    }
    // The assertion leaves only this helper when the segment is missing; the calling test goes on
    // and fails at its next expectation.
    void tap(const QString& name) {
        QAbstractButton* button = segment(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        QCoreApplication::processEvents();
    }
    // A missing label gives a marker text, so a comparison fails with a readable value instead of
    // dereferencing null.
    QString text(const QString& name) const {
        auto* label = navigator_->findChild<QLabel*>(name);
        return label ? label->text() : QStringLiteral("<none>");
    }

    support::ManualTimerFactory timers_;
    support::ManualClock clock_;
    EventQrPayment payment_;
    BoothQrPayment booth_;
    std::vector<EventQrPayment> reported_;
    EventQrPaymentSection* section_ = nullptr;
    std::unique_ptr<shell::Navigator> navigator_;
};

// The controls that depend on payment being in effect alone. The attempts are left out because
// they also need the timing before the photo, so the tests check them separately.
const QStringList kPaidControls = {"qr-event-method", "qr-event-price", "qr-event-timing"};

TEST_F(QrPaymentSectionsTest, TheBoothModeFollowsTheBoothsPaidPhotos) {
    // A default event payment follows the booth, and a default booth has paid photos off, so the
    // event starts out free.
    openEvent(EventQrPayment(), BoothQrPayment());
    EXPECT_EQ(text(QStringLiteral("qrEventBoothLine")), en().adminEventPaymentBoothFree());
    for (const QString& name : kPaidControls) {
        EXPECT_FALSE(shown(name)) << name.toStdString();
    }
    EXPECT_FALSE(shown(QStringLiteral("qr-event-attempts")));
    // The hardware area switches the booth's paid photos on.
    booth_ = BoothQrPayment({.enabled = true, .priceMinor = 6000});
    // The host's direct push, with no tap involved. The event's own settings are the same as
    // before; the booth's 6000 minor units alone turn the event into a paid one.
    section_->setValues(payment_, booth_);
    EXPECT_EQ(text(QStringLiteral("qrEventBoothLine")),
              en().adminEventPaymentBoothPaid(payments::paymentPriceText(u"en", 6000)));
    for (const QString& name : kPaidControls) {
        EXPECT_TRUE(shown(name)) << name.toStdString();
    }
    EXPECT_FALSE(shown(QStringLiteral("qr-event-attempts"))) << "after the photo: no attempts";
    // setValues must not report back. The fixture's host answers each report with setValues, so a
    // report from there would send the two round in a loop.
    EXPECT_TRUE(reported_.empty());
}

TEST_F(QrPaymentSectionsTest, EveryChangeIsOneFieldAndHiddenValuesStay) {
    openEvent(EventQrPayment(), BoothQrPayment());
    tap(QStringLiteral("qr-event-mode:paid"));
    // An assertion rather than an expectation, since back() on an empty vector is undefined.
    ASSERT_EQ(reported_.size(), 1U);
    // Compares the whole value, so a report that also altered the timing, price, attempts or
    // method would fail here.
    EXPECT_EQ(reported_.back(), EventQrPayment().copyWith({.mode = EventPaymentMode::paid}));
    EXPECT_FALSE(shown(QStringLiteral("qrEventBoothLine")));
    tap(QStringLiteral("qr-event-timing:before"));
    EXPECT_EQ(payment_.timing(), EventPaymentTiming::beforePhoto);
    // The hint depends on method and timing together. The steps below go through QR before the
    // photo, terminal before the photo and terminal after it, each with its own text.
    EXPECT_EQ(text(QStringLiteral("qrEventHint")), en().adminStripeHintBefore());
    ASSERT_TRUE(shown(QStringLiteral("qr-event-attempts")));
    tap(QStringLiteral("qr-event-attempts:5"));
    EXPECT_EQ(payment_.attempts(), 5);
    tap(QStringLiteral("qr-event-method:terminal"));
    EXPECT_EQ(text(QStringLiteral("qrEventHint")), en().adminEventPaymentTerminalHintBefore());
    tap(QStringLiteral("qr-event-timing:after"));
    EXPECT_FALSE(shown(QStringLiteral("qr-event-attempts")));
    EXPECT_EQ(payment_.attempts(), 5) << "switching back keeps the attempts";
    EXPECT_EQ(text(QStringLiteral("qrEventHint")), en().adminEventPaymentTerminalHint());
    tap(QStringLiteral("qr-event-mode:free"));
    for (const QString& name : kPaidControls) {
        EXPECT_FALSE(shown(name)) << name.toStdString();
    }
    // The sum of all taps so far: the mode ends at free, while the timing, the 5 attempts and the
    // terminal survive although their controls are now hidden. The price was never touched and
    // stays at its default.
    EXPECT_EQ(payment_, EventQrPayment({.mode = EventPaymentMode::free,
                                        .timing = EventPaymentTiming::afterPhoto,
                                        .attempts = 5,
                                        .method = payments::EventPaymentMethod::terminal}));
    // Taken after the first tap on free, so the second tap on the same segment has to leave the
    // count as it is and the segment checked.
    const size_t before = reported_.size();
    tap(QStringLiteral("qr-event-mode:free"));
    EXPECT_EQ(reported_.size(), before) << "the chosen segment reports nothing";
    EXPECT_TRUE(segment(QStringLiteral("qr-event-mode:free"))->isChecked());
}

TEST_F(QrPaymentSectionsTest, WithoutACallbackEverythingIsReadOnly) {
    // Paid and before the photo is the combination that brings in the attempts too, so the loop
    // below covers every group of segments.
    openEvent(
        EventQrPayment({.mode = EventPaymentMode::paid, .timing = EventPaymentTiming::beforePhoto}),
        BoothQrPayment(), false);
    // The sign-in hint takes the place of the one for method and timing, even though the mode is
    // paid.
    EXPECT_EQ(text(QStringLiteral("qrEventHint")), en().adminStripeSignInRequired());
    for (const char* name : {"qr-event-mode:booth", "qr-event-mode:paid", "qr-event-timing:after",
                             "qr-event-attempts:1", "qr-event-method:qr"}) {
        ASSERT_NE(segment(QString::fromLatin1(name)), nullptr) << name;
        EXPECT_FALSE(segment(QString::fromLatin1(name))->isEnabled()) << name;
    }
    EXPECT_FALSE(navigator_->findChild<QrPriceField*>(QStringLiteral("qr-event-price"))
                     ->edit()
                     ->isEnabled());

    auto* page = new QWidget;
    // The nullptr becomes an empty std::function, the panel's read-only case.
    auto* panel = new BoothQrPaymentPanel(en(), keyboard(), BoothQrPayment(), nullptr, page);
    panel->setGeometry(0, 0, 600, 500);
    show(page, QSize(600, 500));
    EXPECT_FALSE(
        panel->findChild<QCheckBox*>(QStringLiteral("adminSettingSwitchToggle"))->isEnabled());
    EXPECT_FALSE(
        panel->findChild<QrPriceField*>(QStringLiteral("qr-booth-price"))->edit()->isEnabled());
    // Works only after show(), because segment() searches the navigator that now holds the panel's
    // page.
    EXPECT_FALSE(segment(QStringLiteral("qr-booth-outage:free"))->isEnabled());
}

TEST_F(QrPaymentSectionsTest, Screenshots) {
    // Paid with an own price and timing before the photo shows the section at its fullest,
    // attempts included.
    openEvent(EventQrPayment({.mode = EventPaymentMode::paid,
                              .priceMinor = 9900,
                              .timing = EventPaymentTiming::beforePhoto,
                              .attempts = 2}),
              BoothQrPayment({.enabled = true, .priceMinor = 5000}));
    EXPECT_TRUE(shown(QStringLiteral("qr-event-attempts")));
    EXPECT_TRUE(shown(QStringLiteral("qr-event-method")));
    mivo::testing::grabScreenshot(*navigator_, navigator_->size(), QStringLiteral("admin"),
                                  QStringLiteral("event-qr-payment-paid"));

    std::vector<BoothQrPayment> stored;
    auto* page = new QWidget;
    // Declared before the construction because the callback captures the variable by reference and
    // reads it only on a tap, when it already points to the panel. Like stored, it is a local, so
    // no tap may follow the end of this test.
    BoothQrPaymentPanel* panel = nullptr;
    panel = new BoothQrPaymentPanel(
        en(), keyboard(), BoothQrPayment({.enabled = true, .priceMinor = 7550}),
        [&](const BoothQrPayment& next) {
            stored.push_back(next);
            panel->setValues(next);
        },
        page);
    panel->setGeometry(24, 24, 620, 460);
    show(page, QSize(668, 508));
    tap(QStringLiteral("qr-booth-outage:free"));
    ASSERT_EQ(stored.size(), 1U);
    EXPECT_EQ(stored.back().outageBehavior(), payments::PaymentOutageBehavior::free);
    // The price comes through the change of the outage choice untouched: 7550 minor units are
    // still shown as 75,50.
    EXPECT_EQ(panel->findChild<QrPriceField*>(QStringLiteral("qr-booth-price"))->edit()->text(),
              QStringLiteral("75,50"));
    mivo::testing::grabScreenshot(*navigator_, navigator_->size(), QStringLiteral("admin"),
                                  QStringLiteral("booth-qr-payment"));
}

} // namespace
} // namespace mivo::admin
