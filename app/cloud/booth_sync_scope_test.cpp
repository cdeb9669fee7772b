// The sync scope as the root places it: against devcloud with a real store in a temporary folder,
// the real document client, driver and health monitor (over the fake native core) and timers
// that tick only when the test fires them. The console is a stand-in built by the child builder,
// which records what it found and keeps the offers it was given.
#include "app/cloud/booth_account.h"
#include "app/cloud/booth_sync_scope.h"
#include "app/cloud/booth_sync_scope_state.h"
#include "app/cloud/cloud_test_fixture.h"
#include "app/cloud/cloud_upload_auth.h"
#include "app/cloud/event_sync_controller.h"
#include "app/cloud/event_sync_result_notifier.h"
#include "app/cloud/runtime_health_reply_for_test.h"
#include "app/devices/booth_log.h"
#include "app/devices/fake_core_control_for_test.h"
#include "app/devices/native_core_library.h"
#include "app/l10n/localizations.h"
#include "app/shell/theme.h"
#include "app/storage/store_fixture.h"
#include "app/support/timer_factory.h"
#include "testing/screenshots.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

namespace mivo::cloud {
namespace {

using namespace std::chrono_literals;
using testsupport::qs;

// The manual timers are fired by their interval, so this value picks out the revision poll among
// the timers the scope starts.
constexpr auto kTick = kPromptRevisionPollInterval;

// Counts line ends, so "a\nb\n" gives 2 and a last line without its end is not counted.
std::size_t lineCount(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Holds everything a scope borrows: the store, the timers, the fake core and the signed-in
// account. Tests make the scope themselves, because many of them check its state before the event
// loop turns. What the console builder saw is kept in the members at the end, and seen_ grows by
// one for each announced result.
class SyncScopeTest : public testsupport::CloudTest {
  protected:
    SyncScopeTest() {
        shell::applyTheme(*qApp);
        // Reset here and again at the end, so that replies and holds set by one test do not reach
        // the next. The health reply must be in place before a scope starts its monitor.
        fakeCore_.reset();
        fakeCore_.reply(testsupport::kRuntimeHealthOp, testsupport::healthReply(12.0f));
    }
    ~SyncScopeTest() override {
        scope_.reset();
        // What the scope's end cut short (a request on the closed client, a health sample) ends
        // before the store and devcloud go away.
        QTest::qWait(300);
        fakeCore_.reset();
    }

    // The signed-in operator of devcloud's test account; uid as the sign-in client read it.
    std::shared_ptr<const CloudUploadAuth> auth(std::optional<QString> accountId) const {
        // The account id is given apart from the tokens, so a test can pair working tokens with an
        // empty or missing id.
        return std::make_shared<const CloudUploadAuth>(
            CloudUploadAuth{qs(cloud_.uploadFunctionUrl()), currentToken(), refreshToken(),
                            SessionCheck(), std::move(accountId)});
    }
    std::shared_ptr<const CloudUploadAuth> signedIn() const { return auth(qs(uid())); }

    BoothSyncServices services() {
        BoothSyncServices services;
        services.strings = &strings_;
        services.core = core_;
        services.appVersion = QStringLiteral("1.0.22");
        services.documentsBaseUrl = qs(cloud_.documentsUrl());
        services.storageRoot = qs(cloud_.baseUrl());
        services.bucket = qs(cloud_.settings().bucket);
        services.timers = timers_;
        // Captures the shared list and not the fixture, so a line arriving after the scope's end
        // still has somewhere to go.
        services.diagnostics = [lines = diagnostics_](const QString& line) {
            lines->push_back(line);
        };
        return services;
    }

    // The scope with the stand-in console; counts the results its notifier announces.
    BoothSyncScope& makeScope(std::shared_ptr<const CloudUploadAuth> account) {
        scope_ = std::make_unique<BoothSyncScope>(
            *repository_, std::move(account),
            [this](BoothSyncOffers& offers) -> QWidget* {
                // In local mode this builder runs inside the scope's constructor, before scope_ is
                // assigned, so it must work from the offers and the repository and leave scope_
                // alone. The two event values are taken here because they have to show the store
                // at the moment of building, not later.
                ++builds_;
                offers_ = &offers;
                eventAtBuild_ = repository_->events().currentEventForSync().has_value();
                eventsAtBuild_ = repository_->events().listEventsForSync().size();
                // Connected before the console is returned, so the result of the cycle at start
                // cannot be missed; that cycle needs further turns of the event loop to finish.
                QObject::connect(&offers.results(), &EventSyncResultNotifier::changed,
                                 [this] { seen_.push_back(offers_->results().last()); });
                auto* console = new QLabel(QStringLiteral("Admin console"));
                console->setObjectName(QStringLiteral("console"));
                // As the console's tear-down does: the offers are still there when it goes.
                QObject::connect(console, &QObject::destroyed,
                                 [&offers] { offers.setPromptFastSync(false); });
                return console;
            },
            services());
        return *scope_;
    }
    BoothSyncScopeState::Phase phase() const { return scope_->state().phase(); }
    QString shownPage() const {
        // The scope's layout is the stacked one it makes in its constructor, so the cast holds,
        // and the object name tells which page is on top.
        return static_cast<QStackedLayout*>(scope_->layout())->currentWidget()->objectName();
    }

    void waitUntilReady() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return scope_->child() != nullptr; }, 10000));
    }
    // The count is the total since the test began, not the number of new results. With 3 seen so
    // far, waiting for one more cycle means passing 4.
    void waitForResults(std::size_t count) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return seen_.size() >= count; }, 20000))
            << "results seen: " << seen_.size() << ", expected " << count;
    }
    // Ready, with the cycle at start and the follow-ups that moved AI styles behind it (the
    // first cycle on a new booth seeds and pushes the starter styles), so that only the tests'
    // own ticks and requests run cycles. The revision poll is off meanwhile.
    void readyAndSettled() {
        makeScope(signedIn());
        waitUntilReady();
        waitForResults(1);
        while (seen_.back()->promptsPushed > 0 || seen_.back()->promptsApplied > 0) {
            // Each pass fires the delayed follow-up and waits for exactly one more result. The
            // loop ends with the first cycle that neither pushed nor applied a style, as such a
            // cycle leaves nothing for a follow-up to carry on.
            const std::size_t before = seen_.size();
            timers_->fire(kEventSyncFollowUpDelay);
            waitForResults(before + 1);
        }
        // Request counts in the tests start from zero after this point.
        cloud_.clearJournal();
    }
    // One poll tick, and the revision check it may start run to its end.
    void tick() {
        // A check marks itself as running before its first wait, so by the time fire() returns the
        // flag is up if a check began. With fast sync off it stays down and the wait below ends at
        // once.
        timers_->fire(kTick);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !scope_->state().checkingPromptRevision(); }, 10000));
    }
    std::size_t promptSettingsReads() {
        std::size_t reads = 0;
        for (const auto& request : requestsTo("/promptSettings/")) {
            // Other methods on the same path are left out, since the tests count how often the
            // revision was read, not written.
            reads += request["method"] == "GET" ? 1 : 0;
        }
        return reads;
    }
    std::string handledErrors() const { return logs_.text(devices::kHandledErrorLog); }

    const l10n::AppLocalizations& strings_ = l10n::lookupAppLocalizations(u"en");
    testsupport::CapturedBoothLogs logs_;
    devices::testing::FakeCoreControl fakeCore_;
    std::shared_ptr<devices::NativeCoreLibrary> core_ =
        devices::NativeCoreLibrary::load(QStringLiteral(FAKE_NATIVECORE_LIBRARY));
    storage::testing::StoreFixture store_;
    std::unique_ptr<storage::LocalBoothRepository> repository_ = store_.open();
    std::shared_ptr<support::ManualTimerFactory> timers_ =
        std::make_shared<support::ManualTimerFactory>();
    // Shared with the driver: a cycle ended by the scope's end may tell its failure later.
    std::shared_ptr<std::vector<QString>> diagnostics_ = std::make_shared<std::vector<QString>>();

    std::unique_ptr<BoothSyncScope> scope_;
    int builds_ = 0;
    BoothSyncOffers* offers_ = nullptr;
    bool eventAtBuild_ = false;
    std::size_t eventsAtBuild_ = 0;
    std::vector<std::shared_ptr<const EventSyncResult>> seen_;
};

TEST_F(SyncScopeTest, LocalModeBuildsTheChildAtOnceAndNeverSyncs) {
    makeScope(nullptr);
    // Nothing has turned the event loop since makeScope(), so a console that exists now was built
    // within the constructor.
    EXPECT_EQ(builds_, 1) << "built before the event loop turned";
    EXPECT_EQ(phase(), BoothSyncScopeState::Phase::ready);
    EXPECT_EQ(shownPage(), QStringLiteral("console"));
    EXPECT_TRUE(timers_->runningIntervals().empty()) << "no driver, monitor or poll";

    mivo::testing::runTask(offers_->syncNow());
    offers_->setPromptFastSync(true);
    EXPECT_TRUE(scope_->state().promptFastSync());
    // Firing every timer and then waiting gives a wrongly started driver, monitor or poll the
    // chance to leave a trace in the journal checked next.
    timers_->fireAll();
    QTest::qWait(200);
    EXPECT_TRUE(cloud_.journal().empty());
    EXPECT_EQ(offers_->results().last(), nullptr);
    EXPECT_TRUE(seen_.empty());
    EXPECT_EQ(builds_, 1);
}

// Both forms of a missing id must fail within the constructor, without a request, and a click must
// run the same check again with the same outcome.
TEST_F(SyncScopeTest, AnAccountWithoutIdShowsTheRetryPageAndTheButtonChecksAgain) {
    const std::optional<QString> ids[] = {QString(), std::nullopt};
    for (const auto& id : ids) {
        SCOPED_TRACE(id ? "empty id" : "no id");
        // The log keeps growing over both rounds of the loop, so the reports are counted from
        // where this round began.
        const std::size_t reportsBefore = lineCount(handledErrors());
        makeScope(auth(id));
        EXPECT_EQ(phase(), BoothSyncScopeState::Phase::failed);
        EXPECT_EQ(shownPage(), QStringLiteral("syncScopeRetryPage"));
        EXPECT_EQ(scope_->findChild<QLabel*>(QStringLiteral("syncScopeRetryText"))->text(),
                  strings_.authAccountLoadFailed());
        auto* retry = scope_->findChild<QPushButton*>(QStringLiteral("syncScopeRetry"));
        ASSERT_NE(retry, nullptr);
        EXPECT_EQ(retry->text(), strings_.adminRetryAction());
        const std::string log = handledErrors();
        EXPECT_NE(log.find("operation=account.prepare"), std::string::npos) << log;
        EXPECT_NE(log.find("Missing signed-in account identity."), std::string::npos) << log;

        QTest::mouseClick(retry, Qt::LeftButton);
        QTest::qWait(100);
        const std::string again = handledErrors();
        // One line comes from the check in the constructor and one from the click. Starting at 0
        // lines the first round ends at 2, and the second goes from 2 to 4.
        EXPECT_EQ(lineCount(again), reportsBefore + 2) << again;
        EXPECT_EQ(phase(), BoothSyncScopeState::Phase::failed);
        EXPECT_EQ(builds_, 0);
        EXPECT_TRUE(timers_->runningIntervals().empty());
        EXPECT_TRUE(cloud_.journal().empty());
        // A failed check must not record an account as the last synced one.
        EXPECT_EQ(repository_->settings().getAppSetting(QString::fromLatin1(kLastSyncedUidSetting)),
                  "");
    }
}

// The screenshot of the retry page: the text above a filled button in the brand red.
TEST_F(SyncScopeTest, RetryPageScreenshot) {
    makeScope(auth(QString()));
    const QImage image = mivo::testing::grabScreenshot(
        *scope_, QSize(1280, 720), QStringLiteral("cloud"), QStringLiteral("sync_scope_retry"));
    auto* text = scope_->findChild<QLabel*>(QStringLiteral("syncScopeRetryText"));
    auto* retry = scope_->findChild<QPushButton*>(QStringLiteral("syncScopeRetry"));
    // Both boxes are mapped into the scope's coordinates, which are also those of the picture, so
    // they can be compared with the colours found in it.
    const QRect textBox(text->mapTo(scope_.get(), QPoint()), text->size());
    const QRect buttonBox(retry->mapTo(scope_.get(), QPoint()), retry->size());
    EXPECT_LT(textBox.bottom(), buttonBox.top()) << "the text stands above the button";
    EXPECT_GE(buttonBox.height(), shell::kFilledButtonMinHeight);
    // Half of the 1280 pixel width is 640; the 2 pixels allow for rounding when the button's width
    // is odd.
    EXPECT_NEAR(buttonBox.center().x(), 640, 2) << "centred";

    // The box covers every pixel within 6 of the brand red, so a single red spot elsewhere on the
    // page would stretch it beyond the button and fail the containment check. The width check then
    // bounds it from below: a button 200 wide needs more than 180 pixels of red.
    const std::optional<QRect> red =
        mivo::testing::boundingBoxOf(image, QColor(shell::kBrandRed), 6);
    ASSERT_TRUE(red.has_value());
    EXPECT_TRUE(buttonBox.adjusted(-1, -1, 1, 1).contains(*red))
        << "the brand red is the button's and nothing else's";
    EXPECT_GT(red->width(), buttonBox.width() * 9 / 10);
    EXPECT_GT(mivo::testing::shareOfColour(image, QRect(0, 0, 1280, 150),
                                           shell::themeColors().surface, 4),
              0.99)
        << "on the page's colour";
}

// The booth held another account's data: it is gone before the console is made, behind the
// loading page; the screenshot is that page as the operator first sees it.
TEST_F(SyncScopeTest, AnotherAccountsDataIsClearedBeforeTheChildIsBuilt) {
    // An event in the store together with another account's id in the settings is what a booth
    // looks like after a change of operator.
    repository_->events().createAndSelectEvent(
        {.name = QStringLiteral("Ples"), .language = QStringLiteral("cs")});
    repository_->settings().setAppSetting(QString::fromLatin1(kLastSyncedUidSetting),
                                          QStringLiteral("previous-operator"));
    makeScope(signedIn());
    // The check is only queued so far, and that leaves time to look at the loading page before the
    // data is cleared.
    EXPECT_EQ(phase(), BoothSyncScopeState::Phase::preparing);
    EXPECT_EQ(builds_, 0);
    EXPECT_EQ(shownPage(), QStringLiteral("mivoLoadingScreen"));

    // Shown and painted before the event loop turns, as the first frame is.
    scope_->resize(1280, 720);
    scope_->show();
    const QImage image = scope_->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const std::filesystem::path path = mivo::testing::screenshotPath(
        QStringLiteral("cloud"), QStringLiteral("sync_scope_loading"));
    std::filesystem::create_directories(path.parent_path());
    ASSERT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
    EXPECT_EQ(image.size(), QSize(1280, 720));
    auto* text = scope_->findChild<QLabel*>(QStringLiteral("mivoLoadingText"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), strings_.uiAppLoading());
    // Less than one percent of the picture may have the light page colour, which would show
    // through if the loading page left part of the scope uncovered.
    EXPECT_LT(mivo::testing::shareOfColour(image, image.rect(), shell::themeColors().surface, 6),
              0.01)
        << "the dark backdrop fills the page";

    waitUntilReady();
    EXPECT_EQ(builds_, 1);
    // These values were taken inside the builder, so they prove the order: the events were gone
    // before the console was made, not just by the end of the test.
    EXPECT_FALSE(eventAtBuild_);
    EXPECT_EQ(eventsAtBuild_, 0u);
    EXPECT_EQ(repository_->settings().getAppSetting(QString::fromLatin1(kLastSyncedUidSetting)),
              qs(uid()));
    EXPECT_EQ(shownPage(), QStringLiteral("console"));
}

TEST_F(SyncScopeTest, AScopeGoneWhilePreparingStartsNothing) {
    makeScope(signedIn());
    ASSERT_EQ(phase(), BoothSyncScopeState::Phase::preparing);
    // Destroyed with the account check still waiting in the event loop. The wait that follows
    // gives the loop the turns in which that check would have run.
    scope_.reset();
    QTest::qWait(200);
    EXPECT_EQ(builds_, 0);
    EXPECT_TRUE(timers_->runningIntervals().empty());
    EXPECT_TRUE(cloud_.journal().empty());
}

TEST_F(SyncScopeTest, ReadyRunsTheDriverAndTheMonitorAndRequestsCollapse) {
    // The monitor's first sample waits in the native core until the cycle has claimed the
    // booth's record: devcloud takes no heartbeat for a booth without one.
    fakeCore_.hold(testsupport::kRuntimeHealthOp, true);
    makeScope(signedIn());
    waitUntilReady();
    // The cycle at start is running: two requests during it give one more cycle.
    auto first = mivo::testing::startTask(offers_->syncNow());
    auto second = mivo::testing::startTask(offers_->syncNow());
    // Both calls only queued a re-run, so their tasks complete without waiting for the cycle they
    // asked for.
    first.finish();
    second.finish();
    waitForResults(2);
    // Time for a third result to turn up, should the two requests have been counted separately:
    // the expected total is the cycle at start plus one.
    QTest::qWait(300);
    EXPECT_EQ(seen_.size(), 2u);
    EXPECT_NE(seen_[0], seen_[1]) << "every cycle publishes a new result";
    EXPECT_EQ(offers_->results().last(), seen_[1]);
    EXPECT_GT(seen_[0]->promptsApplied, 0) << "the starter styles";

    const QString boothId =
        repository_->settings().getAppSetting(QString::fromLatin1(kBoothIdSetting));
    ASSERT_FALSE(boothId.isEmpty());
    const std::string boothPath = "booths/" + boothId.toStdString();
    ASSERT_TRUE(cloud_.storedFields(boothPath).has_value());
    // The record is already there while the sample is held, so the health field found further down
    // can only come from the monitor after its release.
    EXPECT_FALSE(cloud_.storedFields(boothPath)->contains("health"));

    fakeCore_.hold(testsupport::kRuntimeHealthOp, false);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto booth = cloud_.storedFields(boothPath);
            return booth && booth->contains("health");
        },
        10000));
    const auto booth = cloud_.storedFields(boothPath);
    EXPECT_EQ((*booth)["health"]["mapValue"]["fields"]["appVersion"]["stringValue"], "1.0.22");
    EXPECT_EQ((*booth)["ownerUid"]["stringValue"], uid());
    // The text after the check is evaluated only when it fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(diagnostics_->empty()) << diagnostics_->front().toStdString();
}

// Follows the number of revision reads through the three settings of the switch: none while off,
// one for each tick while on, and none again after it is turned off.
TEST_F(SyncScopeTest, FastSyncOffReadsNoRevisionOnSyncsAndChecksEveryTick) {
    readyAndSettled();
    const std::size_t settled = seen_.size();
    for (int ticks = 0; ticks < 3; ++ticks) {
        tick();
    }
    QTest::qWait(200);
    EXPECT_EQ(promptSettingsReads(), 0u);
    EXPECT_EQ(seen_.size(), settled);

    offers_->setPromptFastSync(true);
    // Read straight after the call, with no turn of the event loop between, so the check was
    // started by the switch and not by a tick.
    EXPECT_TRUE(scope_->state().checkingPromptRevision()) << "a check at once";
    waitForResults(settled + 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scope_->state().checkingPromptRevision(); }, 10000));
    // The check's read and the cycle's own.
    EXPECT_EQ(promptSettingsReads(), 2u);
    offers_->setPromptFastSync(true);
    EXPECT_FALSE(scope_->state().checkingPromptRevision()) << "the same value does nothing";

    for (std::size_t ticks = 1; ticks <= 3; ++ticks) {
        tick();
        // Starting from the 2 reads above, the three ticks give 3, 4 and 5. Each tick adds the
        // check's own read and nothing more, as a cycle would have read the settings again.
        EXPECT_EQ(promptSettingsReads(), 2u + ticks);
    }
    QTest::qWait(200);
    EXPECT_EQ(seen_.size(), settled + 1) << "the revisions agree: no cycle";

    offers_->setPromptFastSync(false);
    tick();
    // Still 5: the timer fired, but its tick found fast sync off.
    EXPECT_EQ(promptSettingsReads(), 5u);
}

TEST_F(SyncScopeTest, AStoredRevisionThatIsNoNumberDiffersFromTheCloudsAndRunsACycle) {
    readyAndSettled();
    // Switching on runs a full cycle first, which leaves the cloud's revision in the settings for
    // the test to read and then spoil.
    offers_->setPromptFastSync(true);
    waitForResults(seen_.size() + 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scope_->state().checkingPromptRevision(); }, 10000));
    const QString key = QStringLiteral("prompt_library_revision");
    const QString cloudRevision = repository_->settings().getAppSetting(key);
    ASSERT_FALSE(cloudRevision.isEmpty());

    for (const QString& stored : {QString(), QStringLiteral("x")}) {
        SCOPED_TRACE(stored.toStdString());
        repository_->settings().setAppSetting(key, stored);
        const std::size_t before = seen_.size();
        // The check finds no usable number, counts that as a difference and waits for the cycle it
        // starts, so the stored value can be compared right after.
        tick();
        waitForResults(before + 1);
        EXPECT_EQ(repository_->settings().getAppSetting(key), cloudRevision)
            << "the cycle stored it";
        // With the revision restored, a second tick must leave the count alone; otherwise every
        // tick would run a cycle.
        tick();
        QTest::qWait(200);
        EXPECT_EQ(seen_.size(), before + 1) << "equal again: no further cycle";
    }
}

TEST_F(SyncScopeTest, DestroyingTheScopeDuringACycleEndsEverything) {
    readyAndSettled();
    offers_->setPromptFastSync(true);
    waitForResults(seen_.size() + 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scope_->state().checkingPromptRevision(); }, 10000));
    repository_->events().createAndSelectEvent(
        {.name = QStringLiteral("Ples"), .language = QStringLiteral("cs")});
    cloud_.clearJournal();
    // The answer to the next query is held back for half a second, which leaves a window to
    // destroy the scope while its cycle is waiting for the cloud.
    cloud_.delayNext("POST", ":runQuery", 500ms);
    (void)offers_->syncNow();
    // The booth record is written, the event index is on its way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !requestsTo("/booths/").empty(); }, 10000));
    // Both counts mark the moment of the end: no result may be added after it, and at most the one
    // request already on its way.
    const std::size_t results = seen_.size();
    scope_.reset();
    const std::size_t atEnd = cloud_.journal().size();

    // With the poll, the monitor and the driver stopped, firing the timers must start nothing.
    timers_->fireAll();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::any_of(diagnostics_->begin(), diagnostics_->end(), [](const QString& line) {
                return line.startsWith(QStringLiteral("Event sync cycle failed: "));
            });
        },
        10000))
        << "the running cycle ends at its next request";
    QTest::qWait(300);
    timers_->fireAll();
    QTest::qWait(200);
    const auto journal = cloud_.journal();
    // The delayed query may enter the journal before or after the end, so one more entry is
    // accepted. With 4 entries at the end there may be 5, and the loop below demands that the
    // fifth is that query.
    ASSERT_LE(journal.size(), atEnd + 1);
    for (std::size_t index = atEnd; index < journal.size(); ++index) {
        EXPECT_NE(journal[index]["target"].get<std::string>().find(":runQuery"), std::string::npos)
            << "only the request that was running: " << journal[index]["target"];
    }
    // The cut-off cycle told its failure through the diagnostics and published no result.
    EXPECT_EQ(seen_.size(), results);
    EXPECT_TRUE(timers_->runningIntervals().empty());
}

} // namespace
} // namespace mivo::cloud
