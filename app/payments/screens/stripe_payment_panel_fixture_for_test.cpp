/*
 * Runs a real panel and client against a local test cloud while the test decides when time passes.
 * show() builds the panel, created() waits for its first create to settle, and tick() or
 * passSeconds() then fire the timers by hand. Callbacks record what the owner would be told, and
 * calls() reads the requests back from the cloud's journal. Helpers that reach into the panel need
 * show() first.
 */
#include "app/payments/screens/stripe_payment_panel_fixture_for_test.h"

#include "app/shell/theme.h"

#include <QApplication>
#include <QTest>

namespace mivo::payments {

namespace {

StripeGuestPaymentClient::Auth signedIn(const devcloud::TestCloud& cloud) {
    const QString token = QString::fromStdString(cloud.account().idToken);
    StripeGuestPaymentClient::Auth auth;
    auth.currentToken = [token]() -> QCoro::Task<std::optional<QString>> {
        co_return std::optional<QString>(token);
    };
    return auth;
}

} // namespace

QrPanelFixture::QrPanelFixture()
    : client_(signedIn(cloud_), QUrl(QString::fromStdString(cloud_.guestPaymentUrl()))) {
    shell::applyTheme(*qApp);
}

// panel_ is declared last and so destroyed first, while the client and timers it refers to still
// exist.
QrPanelFixture::~QrPanelFixture() = default;

StripePaymentPanelParameters QrPanelFixture::parameters(std::int64_t amountMinor) {
    StripePaymentPanelParameters out;
    out.client = &client_;
    out.amountMinor = amountMinor;
    // authorize_ is read when the panel asks, so a test can change the answer after show().
    out.authorizeRelease = [this]() -> QCoro::Task<bool> {
        ++authorizeCalls_;
        co_return authorize_;
    };
    out.onResult = [this](StripePaymentOutcome outcome) { results_.push_back(outcome); };
    out.onCreated = [this](StripeCheckout checkout) -> QCoro::Task<> {
        created_.push_back(checkout);
        // create() awaits this callback before it stores the checkout, so a first checkout records
        // false. The null check covers a call made while panel_ is not yet assigned.
        codeShownWhenCreated_.push_back(panel_ && panel_->state().checkout().has_value());
        co_return;
    };
    return out;
}

StripePaymentPanel& QrPanelFixture::show(StripePaymentPanelParameters parameters) {
    // On a second show() the old panel lives until the new one is built and started.
    panel_ = std::make_unique<StripePaymentPanel>(std::move(parameters), timers_, strings_);
    panel_->resize(456, 760);
    panel_->show();
    return *panel_;
}

std::vector<QrPanelFixture::Call> QrPanelFixture::calls() {
    std::vector<Call> out;
    for (const devcloud::Json& entry : cloud_.journal()) {
        if (entry.value("target", "").find("/guestPayment") == std::string::npos) {
            continue;
        }
        // The journal holds the body as text, so it is parsed here; an entry without one becomes
        // an empty object with an empty action.
        const auto body = devcloud::Json::parse(entry.value("body", "{}"));
        out.push_back(Call{body.value("action", ""), body, entry.value("status", 0)});
    }
    return out;
}

std::vector<QrPanelFixture::Call> QrPanelFixture::callsOf(const std::string& action) {
    std::vector<Call> out;
    for (Call& call : calls()) {
        if (call.action == action) {
            out.push_back(std::move(call));
        }
    }
    return out;
}

QPushButton* QrPanelFixture::button(const char* name) {
    auto* found = panel_->findChild<QPushButton*>(QLatin1String(name));
    // ASSERT_NE needs a void function, so a missing button is recorded as a failure and null is
    // still returned.
    EXPECT_NE(found, nullptr) << name;
    return found;
}

QLabel* QrPanelFixture::label(const char* name) {
    auto* found = panel_->findChild<QLabel*>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

void QrPanelFixture::click(const char* name) {
    QPushButton* target = button(name);
    ASSERT_TRUE(target->isVisible()) << name;
    QTest::mouseClick(target, Qt::LeftButton);
}

bool QrPanelFixture::waitUntil(const std::function<bool()>& condition, int timeoutMs) {
    return QTest::qWaitFor(condition, timeoutMs);
}

bool QrPanelFixture::created() {
    // True for a failed create too, so the caller must check which of the two happened.
    return waitUntil([this] { return state().checkout() || state().createFailed(); });
}

void QrPanelFixture::tick() {
    timers_.fire(state().parameters().pollInterval);
    // check() sets checking_ before it first suspends, so this waits for the answer to the poll
    // just fired.
    EXPECT_TRUE(waitUntil([this] { return !state().checking(); }));
}

void QrPanelFixture::passSeconds(int from, int to) {
    const auto& fixed = state().parameters();
    for (int second = from + 1; second <= to; ++second) {
        // With the default 2000 ms interval, passSeconds(0, 5) ticks at seconds 2 and 4.
        if (std::chrono::seconds(second) % fixed.pollInterval == 0ms) {
            tick();
        }
        if (std::chrono::seconds(second) == fixed.callStaffAfter) {
            timers_.fire(fixed.callStaffAfter);
        }
        // Expiry comes last within its second: if that second's poll found the checkout paid, the
        // panel is already closed and cancel() does nothing. The cancel it starts is not awaited
        // here.
        if (fixed.expireAfter && std::chrono::seconds(second) == *fixed.expireAfter) {
            timers_.fire(*fixed.expireAfter);
        }
    }
}

} // namespace mivo::payments
