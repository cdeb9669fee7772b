// Co-editing of the open event against devcloud's realtime database: the console joins the
// event's node and a second service plays the other device, each with a hand-set clock; timers
// are fired by hand. The join's node, the values the console applies or passes over, the saves
// that follow, the layout held back while it is edited here, the one deferred state, the leases
// and their re-check, the publish after an autosave, the failures with their log lines (without
// the token), local mode and leaving the event.
#include "app/admin/admin_console_fixture.h"
#include "app/admin/admin_event_collaboration.h"
#include "app/admin/admin_event_settings.h"
#include "app/cloud/booth_account.h"
#include "app/cloud/event_collaboration_service.h"
#include "app/design/named_print_layout.h"
#include "app/l10n/app_localizations.h"
#include "app/storage/local_booth_repository.h"

#include <QTest>
#include <algorithm>

namespace mivo::admin {
namespace {

using design::Json;
using mivo::testing::runTask;
using testsupport::AdminConsoleFixture;
using testsupport::FakeSyncScope;
using namespace std::chrono_literals;

// Every time in these tests is this instant plus an offset. The console stamps its join with it,
// so a value at kJoinMs + 10 counts as newer than the join, while one at kJoinMs or kJoinMs - 1
// does not.
constexpr std::int64_t kJoinMs = 1'760'000'000'000;
constexpr auto kJoin = support::Clock::TimePoint(std::chrono::milliseconds(kJoinMs));

using NoPrompts = testsupport::QuietPrompts;

// The console and the other device share one account and one database but have separate clocks,
// both starting at kJoin. The clocks move only when a test sets them, so update times, lease
// expiries and timer intervals can be compared exactly. Deliveries over the stream are still
// asynchronous, which is why tests poll for an arrival before they assert anything about it.
class AdminEventCollaborationTest : public AdminConsoleFixture {
  protected:
    AdminEventCollaborationTest() {
        // Stored before any console is created, because a console's writes carry this id as their
        // actorId; the tests tell the two devices apart by it.
        repo_->settings().setAppSetting(QLatin1String(cloud::kBoothIdSetting),
                                        QStringLiteral("booth-here"));
        SQLite::Database db = store_.inspect();
        db.exec("create table test_event_writes (event_id text)");
        // SQLite fires an "update of" trigger whenever the statement names the column, even if its
        // value stays the same. A save that sets print_copies therefore adds one row per saved
        // event, which lets the tests count saves that change nothing visible.
        db.exec("create trigger test_count_event_writes after update of print_copies on events "
                "begin insert into test_event_writes values (new.id); end");
    }
    ~AdminEventCollaborationTest() override {
        // Only tests that call startOther have a second device. It is closed here, before the
        // members go, because its onState callback appends to otherStates_, which is declared
        // later and so is destroyed earlier than other_.
        if (other_) {
            other_->close();
        }
        // Whatever happened, no token reached the co-editing log or the error log.
        const QString token = QString::fromStdString(cloud_.account().idToken);
        for (const char* log : {devices::kCollaborationLog, devices::kHandledErrorLog}) {
            for (const std::string& line : logs_.messages(log)) {
                const QString text = QString::fromStdString(line);
                EXPECT_FALSE(text.contains(token)) << line;
                // Each "auth=[redacted]" also contains "auth=", so equal counts mean that no
                // parameter kept its value. A line with "auth=[redacted] auth=x" would count 2
                // against 1 and fail.
                EXPECT_EQ(text.count(QStringLiteral("auth=")),
                          text.count(QStringLiteral("auth=[redacted]")))
                    << line;
            }
        }
    }

    // The id is read back as that of the current event, so this relies on the added event having
    // become current. A test that adds two events has to select the first one again if it wants to
    // open that.
    QString addEventNamed(const QString& name) {
        addEvent(name);
        return repo_->events().loadAdminSnapshot().currentEvent->id;
    }
    // With cloud false the console gets no sign-in and runs in local mode. The join is not awaited
    // by the start, so a caller that needs co-editing has to wait with joined() before it goes on.
    std::unique_ptr<AdminConsoleState> console(bool cloud = true, AdminSyncScope* scope = nullptr) {
        AdminConsoleEnvironment around = environment(scope);
        around.clock = consoleClock_;
        auto state = std::make_unique<AdminConsoleState>(
            inputs(AdminInitialView::eventDetail, {}, cloud ? signedIn() : nullptr), around,
            prompts_);
        state->start();
        return state;
    }
    // Waits until the console's service has started: its node is stored and its stream is open.
    bool joined(AdminConsoleState& state) {
        return QTest::qWaitFor(
            [&] {
                if (!state.collaboration()) {
                    return false;
                }
                const std::string id = state.collaborationEventId().toStdString();
                // Both conditions are needed: a node seeded by a test exists before any join, and
                // a stream request alone does not show that a node is stored. The request is
                // looked up in the journal, so clearing the journal between the console's start
                // and this wait can make it run out its 20 seconds.
                return !cloud_.realtimeValue("eventCollaboration/" + id).is_null() &&
                       streamRequests(id) > 0;
            },
            20000);
    }
    int streamRequests(const std::string& eventId) {
        int count = 0;
        for (const Json& entry : cloud_.journal()) {
            // The plain read of the node is a GET to the same target; only the event-stream type
            // found in the entry tells a stream request from it.
            if (entry["method"] == "GET" &&
                entry["target"].get<std::string>().find("eventCollaboration/" + eventId) !=
                    std::string::npos &&
                entry.dump().find("text/event-stream") != std::string::npos) {
                ++count;
            }
        }
        return count;
    }
    // The value at the path of keys, or null.
    static Json leaf(const Json& node, std::initializer_list<const char*> keys) {
        // The walk ends at the first key that is missing or whose parent is not an object. Tests
        // can thus ask for a deep path before it has arrived and simply get null, which compares
        // unequal to the expected value.
        const Json* at = &node;
        for (const char* key : keys) {
            at = at->is_object() ? design::json::present(*at, key) : nullptr;
            if (!at) {
                return nullptr;
            }
        }
        return *at;
    }
    // The other device on the same event, its clock at the given time.
    void startOther(const QString& eventId, support::Clock::TimePoint at = kJoin) {
        // Callers start the other device after joined(), when the event's node already exists with
        // the console's values, so the empty object passed to start() below is enough.
        otherClock_->set(at);
        cloud::EventCollaborationService::Config config;
        config.realtimeUrl = QString::fromStdString(cloud_.realtimeUrl());
        config.eventId = eventId;
        config.ownerUid = QString::fromStdString(cloud_.account().uid);
        config.actorId = QStringLiteral("booth-other");
        const QString token = QString::fromStdString(cloud_.account().idToken);
        // The captured token lives in the lambda object, not in the coroutine's frame, so the
        // lambda has to outlive its calls; moving the config into the service hands it over.
        config.idToken = [token]() -> QCoro::Task<std::optional<QString>> {
            co_return std::optional<QString>(token);
        };
        config.onState = [this](const Json& node) { otherStates_.push_back(node); };
        config.clock = otherClock_;
        other_ = std::make_unique<cloud::EventCollaborationService>(std::move(config));
        runTask(other_->start(Json::object()));
    }
    // The other device writes the values at its clock's time plus the offset.
    void publishFromOther(std::chrono::milliseconds offset,
                          std::vector<std::pair<QString, Json>> values) {
        // The offset counts from kJoin, not from the previous call, so the clock can also go
        // backwards: 5ms after 10ms produces a value older than the one already published.
        otherClock_->set(kJoin + offset);
        runTask(other_->publishMany(std::move(values)));
    }
    static bool seenAt(AdminConsoleState& state, const QString& path, std::int64_t at) {
        // Waits for exactly this time, not for a later one. A recorded time shows that the value
        // was accepted as newer, not that it changed anything: a blank name is recorded as well.
        return QTest::qWaitFor(
            [&] {
                const auto found = state.realtimeSeenAt().find(path);
                return found != state.realtimeSeenAt().end() && found->second == at;
            },
            20000);
    }
    int eventWrites() const {
        SQLite::Database db = store_.inspect();
        return db.execAndGet("select count(*) from test_event_writes").getInt();
    }
    // This console's requests of the method to the event's node.
    std::vector<Json> requests(const std::string& method, const QString& eventId) {
        std::vector<Json> found;
        for (const Json& entry : cloud_.journal()) {
            // Writes of the other device are told apart by the actor id in their body. A GET has
            // no such mark, so for reads this counts both devices. An empty event id leaves only
            // the common prefix to match and finds requests to any event's node.
            if (entry["method"] == method &&
                entry["body"].get<std::string>().find("booth-other") == std::string::npos &&
                entry["target"].get<std::string>().find(
                    "eventCollaboration/" + eventId.toStdString()) != std::string::npos) {
                found.push_back(entry);
            }
        }
        return found;
    }
    std::vector<std::string> collaborationLines() const {
        return logs_.messages(devices::kCollaborationLog);
    }
    static design::PrintLayoutSet twoLayouts(const QString& second) {
        // Sets built here differ only in the second layout's name, so that name tells which
        // version was applied, stored or shared.
        return design::PrintLayoutSet({design::NamedPrintLayout({.id = "one", .name = "One"}),
                                       design::NamedPrintLayout({.id = "two", .name = second})},
                                      "one");
    }

    // Shared with the console, so a test can move the time while the console is running. Moving it
    // fires no timer; tests do that separately through timers_.
    std::shared_ptr<support::ManualClock> consoleClock_ =
        std::make_shared<support::ManualClock>(kJoin);
    std::shared_ptr<support::ManualClock> otherClock_ =
        std::make_shared<support::ManualClock>(kJoin);
    std::unique_ptr<cloud::EventCollaborationService> other_;
    std::vector<Json> otherStates_;
    NoPrompts prompts_;
};

TEST_F(AdminEventCollaborationTest, TheJoinWritesTheNodeOnlyWhenTheEventHasNone) {
    const QString id = addEventNamed(QStringLiteral("Gala"));
    auto state = console();
    ASSERT_TRUE(joined(*state));
    EXPECT_EQ(state->eventCollaboration().actorId(), QStringLiteral("booth-here"));
    const Json node = cloud_.realtimeValue("eventCollaboration/" + id.toStdString());
    const Json& name = node["state"]["details"]["eventName"];
    // The envelope that each shared value travels in: the value, who wrote it and when. The time
    // comes from the console's clock, which still stands at the join.
    EXPECT_EQ(name, (Json{{"value", "Gala"}, {"actorId", "booth-here"}, {"updatedAt", kJoinMs}}));
    EXPECT_EQ(node["state"]["config"].size(), 19u);
    EXPECT_EQ(node["state"]["config"]["countdownSeconds"]["value"], 3);
    EXPECT_EQ(node["state"]["layout"]["value"], state->layoutSet().toJsonString());
    EXPECT_EQ(node["state"]["screen"]["value"], state->screenDesign().toPrettyJson());
    // 22 is the 19 settings plus the event name, the layout set and the screens.
    EXPECT_EQ(state->realtimeSeenAt().size(), 22u) << "every path starts at the join time";
    EXPECT_EQ(state->realtimeSeenAt().at(QStringLiteral("layout")), kJoinMs);
    state.reset();

    // A node that exists stays as it is, and its values from before the join are not applied.
    const Json older = {
        {"ownerUid", cloud_.account().uid},
        {"protocolVersion", 1},
        {"state",
         {{"details",
           {{"eventName",
             {{"value", "Older"}, {"actorId", "booth-other"}, {"updatedAt", kJoinMs - 1}}}}}}}};
    const QString second = addEventNamed(QStringLiteral("Ples"));
    cloud_.writeRealtime("eventCollaboration/" + second.toStdString(), older);
    cloud_.clearJournal();
    auto again = console();
    // The seeded node already meets the first condition of the wait, so here it is the stream
    // request that shows the join has taken place.
    ASSERT_TRUE(joined(*again));
    EXPECT_TRUE(requests("PUT", second).empty());
    EXPECT_EQ(cloud_.realtimeValue("eventCollaboration/" + second.toStdString()), older);
    // "Older" is stamped 1 ms before the join, and each path's seen time starts at the join, so
    // the value is not newer and the local name stays.
    EXPECT_EQ(again->eventSettings().eventName().text(), QStringLiteral("Ples"));
    EXPECT_EQ(eventWrites(), 0);
}

TEST_F(AdminEventCollaborationTest, ArrivingValuesAreAppliedOnlyWhenNewerAndNotOwn) {
    const QString id = addEventNamed(QStringLiteral("Gala"));
    FakeSyncScope scope;
    auto state = console(true, &scope);
    ASSERT_TRUE(joined(*state));
    startOther(id);
    AdminEventSettings& settings = state->eventSettings();

    // A newer name from the other device: applied and saved here, not shared back.
    cloud_.clearJournal();
    // Three values go out in one write and are applied together, which is why the count below is
    // one save and not three.
    publishFromOther(10ms, {{QStringLiteral("details/eventName"), "Remote"},
                            {QStringLiteral("config/countdownSeconds"), 7.9},
                            {QStringLiteral("config/bwEnabled"), true}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return settings.eventName().text() == "Remote"; }, 20000));
    // The fraction is cut off, not rounded: 7.9 becomes 7, not 8.
    EXPECT_EQ(settings.countdownSeconds().text(), QStringLiteral("7"));
    EXPECT_TRUE(settings.values().bwEnabled);
    EXPECT_EQ(eventWrites(), 1);
    EXPECT_EQ(repo_->events().loadAdminSnapshot().currentEvent->name, QStringLiteral("Remote"));
    // An autosave shares its values with a PATCH, as the end of this test shows, so no PATCH means
    // nothing was sent back. The missing autosave timer checked next rules out that it would still
    // follow later.
    EXPECT_TRUE(requests("PATCH", id).empty()) << "a save of remote values publishes nothing";
    EXPECT_EQ(state->eventAutosaveTimer(), nullptr);
    // One request from the save, one from the application.
    EXPECT_EQ(scope.syncRequests, 2);
    EXPECT_FALSE(state->applyingRemoteState());

    // At or before the last accepted time of the path, at the join time: passed over.
    publishFromOther(5ms, {{QStringLiteral("details/eventName"), "Stale"}});
    // No value of this setting has arrived yet, so it is measured against the join time itself.
    // Equal is not newer, so +0 is passed over.
    publishFromOther(0ms, {{QStringLiteral("config/guestCountdownEnabled"), true}});
    // A value that is passed over leaves no seen time to wait for, so the service's own copy of
    // the node is watched instead. The setting was published after the stale name, so once it is
    // there the name has been delivered too.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !leaf(state->collaboration()->data(),
                         {"state", "config", "guestCountdownEnabled"})
                        .is_null();
        },
        20000));
    EXPECT_EQ(settings.eventName().text(), QStringLiteral("Remote"));
    EXPECT_FALSE(settings.values().guestCountdownEnabled);
    EXPECT_EQ(eventWrites(), 1);

    // A blank name is recorded and not applied; aiEnabled alone saves and changes no field.
    publishFromOther(20ms, {{QStringLiteral("details/eventName"), "  "}});
    // The blank name is newer than +10 and moves the seen time to +20, yet the write count stays
    // at 1.
    ASSERT_TRUE(seenAt(*state, QStringLiteral("details/eventName"), kJoinMs + 20));
    EXPECT_EQ(settings.eventName().text(), QStringLiteral("Remote"));
    EXPECT_EQ(eventWrites(), 1);
    const Json before = settings.eventConfigValues();
    publishFromOther(30ms, {{QStringLiteral("config/aiEnabled"), true}});
    ASSERT_TRUE(seenAt(*state, QStringLiteral("config/aiEnabled"), kJoinMs + 30));
    // The setting causes a save, but neither the fields nor the stored event's aiEnabled take its
    // value, as the next two checks show.
    EXPECT_EQ(eventWrites(), 2);
    EXPECT_EQ(settings.eventConfigValues(), before);
    EXPECT_FALSE(repo_->events().loadAdminSnapshot().currentEvent->aiEnabled);

    // An autosave shares the name and every setting in one write, which the other device sees;
    // its echo advances the seen times here and changes nothing.
    consoleClock_->set(kJoin + 40ms);
    settings.sharingInactivitySeconds().setText(QStringLiteral("60"));
    timers_->fire(AdminEventSettings::kFieldAutosaveDelay);
    EXPECT_EQ(eventWrites(), 3);
    // The console receives its own write back over the stream. The time is recorded even though
    // the value is its own, so anything older that arrives later is passed over.
    ASSERT_TRUE(seenAt(*state, QStringLiteral("config/sharingInactivitySeconds"), kJoinMs + 40));
    const auto patches = requests("PATCH", id);
    ASSERT_EQ(patches.size(), 1u);
    const Json body = design::json::parse(patches[0]["body"].get<std::string>());
    // 20 is the event name plus the 19 settings: the whole set is shared although only one field
    // was edited.
    EXPECT_EQ(body.size(), 20u);
    EXPECT_EQ(body["state/details/eventName"]["value"], "Remote");
    EXPECT_EQ(body["state/config/sharingInactivitySeconds"]["actorId"], "booth-here");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return leaf(other_->data(), {"state", "config", "sharingInactivitySeconds", "value"}) ==
                   60;
        },
        20000));
    EXPECT_EQ(eventWrites(), 3) << "the echo is not saved again";
}

TEST_F(AdminEventCollaborationTest, ALayoutEditedHereWaitsUntilTheLocalSetIsSaved) {
    const QString id = addEventNamed(QStringLiteral("Gala"));
    auto state = console();
    ASSERT_TRUE(joined(*state));
    startOther(id);
    const design::PrintLayoutSet local = twoLayouts(QStringLiteral("Edited here"));
    // Set without touching the saved JSON, so the console regards the set as unsaved and holds
    // back layouts from elsewhere.
    state->setLayoutSet(local);

    publishFromOther(10ms, {{QStringLiteral("layout"), twoLayouts("First").toJsonString()}});
    publishFromOther(20ms, {{QStringLiteral("layout"), twoLayouts("Newer").toJsonString()}});
    // A change on another path serves as a marker. It is published last, so once it is recorded
    // both layouts before it have been delivered and held back.
    publishFromOther(25ms, {{QStringLiteral("details/eventName"), "Renamed"}});
    ASSERT_TRUE(seenAt(*state, QStringLiteral("details/eventName"), kJoinMs + 25));
    EXPECT_EQ(state->layoutSet().toJsonString(), local.toJsonString()) << "unsaved here";
    // Recording the time of a layout that is held back would lose it: at +20 it would no longer
    // count as newer once the local set is saved.
    EXPECT_EQ(state->realtimeSeenAt().at(QStringLiteral("layout")), kJoinMs) << "not recorded";

    // Saved here; the next delivery brings the newest layout in and stores it.
    state->setSavedLayoutSetJson(QString::fromStdString(local.toJsonString()));
    publishFromOther(30ms, {{QStringLiteral("details/eventName"), "Renamed again"}});
    // The recorded time is the layout's own +20, not the +30 of the delivery that brought it in.
    // Each delivery is the whole node, in which "Newer" had already replaced "First".
    ASSERT_TRUE(seenAt(*state, QStringLiteral("layout"), kJoinMs + 20));
    EXPECT_EQ(state->layoutSet().layouts()[1].name(), QStringLiteral("Newer"));
    EXPECT_FALSE(state->layoutSetUnsaved());
    EXPECT_EQ(repo_->events().loadCurrentLayoutSet().layouts()[1].name(), QStringLiteral("Newer"));
}

TEST_F(AdminEventCollaborationTest, StatesArrivingDuringAnApplicationLeaveOnlyTheLastOne) {
    const QString id = addEventNamed(QStringLiteral("Gala"));
    auto state = console();
    ASSERT_TRUE(joined(*state));
    // The gallery has to be the open area for an application to reload it, and that reload is the
    // hook used below to get in the middle of one.
    runTask(state->goToArea(AdminArea::gallery));
    ASSERT_EQ(state->area(), AdminArea::gallery);
    const auto named = [](const char* name, std::int64_t at) {
        return Json{{"state",
                     {{"details",
                       {{"eventName",
                         {{"value", name}, {"actorId", "booth-other"}, {"updatedAt", at}}}}}}}};
    };
    // The gallery reload of the first application is where two more states come in.
    int reloads = 0;
    state->parts().reloadGallery = [&] {
        // Only the first reload delivers more states. Without the count the second application
        // would deliver them again.
        if (++reloads == 1) {
            state->eventCollaboration().deliverState(named("Second", kJoinMs + 20));
            state->eventCollaboration().deliverState(named("Third", kJoinMs + 30));
        }
    };
    QStringList shown;
    QObject::connect(&state->eventSettings().eventName(), &AdminTextField::changed,
                     [&] { shown << state->eventSettings().eventName().text(); });
    // Handed over directly instead of through the database, so that the moment of each arrival is
    // fixed. The join is still active, so the state passes as one of its own.
    state->eventCollaboration().deliverState(named("First", kJoinMs + 10));
    // The second reload happens while the second state is still being applied, so the flag must
    // have gone down as well before the results are read.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !state->applyingRemoteState() && reloads == 2; }, 20000));
    // "Second" never shows: there is room for one deferred state, and "Third" replaced it before
    // the first application ended.
    EXPECT_EQ(shown, (QStringList{"First", "Third"}));
    EXPECT_EQ(repo_->events().loadAdminSnapshot().currentEvent->name, QStringLiteral("Third"));
    EXPECT_FALSE(state->deferredRemoteState().has_value());
}

TEST_F(AdminEventCollaborationTest, AnotherDevicesLeaseLocksTheEditorUntilItExpires) {
    const QString id = addEventNamed(QStringLiteral("Gala"));
    auto state = console();
    ASSERT_TRUE(joined(*state));
    AdminEventCollaboration& collaboration = state->eventCollaboration();
    startOther(id);
    const auto leaseExpiringIn = [&](const char* key, std::chrono::milliseconds in) {
        // A lease runs for kCollaborationLeaseDuration from its holder's clock, so setting that
        // clock back by the duration puts the expiry at kJoin + in. For 500ms the lease ends at
        // kJoinMs + 500.
        otherClock_->set(kJoin + in - cloud::kCollaborationLeaseDuration);
        runTask(other_->holdLease(QString::fromLatin1(key)));
        return QTest::qWaitFor(
            [&] {
                return leaf(state->collaboration()->data(), {"leases", key, "expiresAt"}) ==
                       kJoinMs + in.count();
            },
            20000);
    };
    const auto lockTimers = [&] {
        std::vector<std::chrono::milliseconds> found;
        for (const auto interval : timers_->runningIntervals()) {
            // Timers of 45000 ms are passed over, so that the result can be compared with the lock
            // re-check alone.
            if (interval != 45000ms) {
                found.push_back(interval);
            }
        }
        return found;
    };

    ASSERT_TRUE(leaseExpiringIn("layout", -1ms));
    EXPECT_FALSE(state->layoutLockedByOther()) << "a lease in the past";
    EXPECT_EQ(state->collaborationLockTimer(), nullptr);
    EXPECT_TRUE(collaboration.mayEditLayout());

    ASSERT_TRUE(leaseExpiringIn("layout", 500ms));
    EXPECT_TRUE(state->layoutLockedByOther());
    // 500 ms until the expiry plus the margin of 30.
    EXPECT_EQ(lockTimers(), std::vector<std::chrono::milliseconds>{530ms});
    EXPECT_FALSE(collaboration.mayEditLayout());
    EXPECT_EQ(state->status(), en().adminStatusLayoutLockedByOther());
    // Firing the timer does not move the clock. Left at kJoin, the re-check would find the lease
    // still running and keep the lock.
    consoleClock_->set(kJoin + 501ms);
    timers_->fire(530ms);
    EXPECT_FALSE(state->layoutLockedByOther()) << "re-checked after it ran out";
    EXPECT_TRUE(collaboration.mayEditLayout());

    ASSERT_TRUE(leaseExpiringIn("screen", 1h));
    EXPECT_TRUE(state->screenLockedByOther());
    // Almost an hour remains, which is clamped to 10000 ms; with the margin of 30 that makes
    // 10030.
    EXPECT_EQ(lockTimers(), std::vector<std::chrono::milliseconds>{10030ms});
    EXPECT_FALSE(collaboration.mayEditScreens());
    EXPECT_EQ(state->status(), en().adminStatusScreensLockedByOther());

    // While a state is applied an edit is ignored without a word.
    state->setStatus(QString());
    state->setApplyingRemoteState(true);
    // The layout's lease has run out by now, so the refusal can only come from the flag. The
    // status was emptied before to show that nothing is written to it.
    EXPECT_FALSE(collaboration.mayEditLayout());
    EXPECT_EQ(state->status(), QString());
    state->setApplyingRemoteState(false);
}

TEST_F(AdminEventCollaborationTest, EditsAreSharedAtMostEvery120msUnderTheLease) {
    const QString id = addEventNamed(QStringLiteral("Gala"));
    auto state = console();
    ASSERT_TRUE(joined(*state));
    AdminEventCollaboration& collaboration = state->eventCollaboration();
    state->setLayoutSet(twoLayouts(QStringLiteral("Draft 1")));
    collaboration.layoutEdited();
    state->setLayoutSet(twoLayouts(QStringLiteral("Draft 2")));
    collaboration.layoutEdited();
    const auto started = timers_->startedIntervals();
    // Both edits fall into one interval: the first starts the timer, the second finds it running.
    // Restarting it on each edit would put off sharing for as long as somebody keeps editing.
    EXPECT_EQ(std::count(started.begin(), started.end(), 120ms), 1) << "not restarted";
    // Drops the requests of the join, which would otherwise count among the PUTs below.
    cloud_.clearJournal();
    timers_->fire(120ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests("PUT", id).size() == 2; }, 20000));
    const auto puts = requests("PUT", id);
    // The lease is written before the design, so the other device is locked out by the time the
    // new layout reaches it.
    EXPECT_NE(puts[0]["target"].get<std::string>().find("leases/layout"), std::string::npos);
    EXPECT_NE(puts[1]["target"].get<std::string>().find("state/layout"), std::string::npos);
    // The set is read when the timer fires, not when the edit was made, so the shared value is the
    // second draft and the first is never sent.
    EXPECT_EQ(design::json::parse(puts[1]["body"].get<std::string>())["value"],
              twoLayouts(QStringLiteral("Draft 2")).toJsonString());
}

TEST_F(AdminEventCollaborationTest, FailuresShowTheirStatusAndLeaveNoTokenInTheLogs) {
    reportErrorsToDevcloud();
    const std::string token = cloud_.account().idToken;
    // The token appears twice, once as an auth parameter and once bare in brackets. Stripping only
    // the parameter would leave the second one in the text.
    const std::string quoting = "{\"error\":\"denied for auth=" + token + " (" + token + ")\"}";
    const QString id = addEventNamed(QStringLiteral("Gala"));

    // The join.
    cloud_.failNext("GET", "eventCollaboration", 500, quoting);
    auto state = console();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return state->status() == en().adminStatusCollaborationNotConnected(); }, 20000));
    EXPECT_TRUE(state->cloudSyncPending());
    EXPECT_EQ(state->collaboration(), nullptr);
    ASSERT_EQ(collaborationLines().size(), 1u);
    // rfind with position 0 can match only at the start of the line, which makes this a prefix
    // check; the error text after it is left open.
    EXPECT_EQ(collaborationLines()[0].rfind(
                  "collaboration.join deferred event_id=" + id.toStdString() + " error=\"", 0),
              0u)
        << collaborationLines()[0];

    // The next load joins; then the stream fails on its reopening.
    runTask(state->loadAdminData());
    ASSERT_TRUE(joined(*state));
    // Taken down by hand after each failure, so that the next check shows the banner was switched
    // on by the failure at hand and not left over.
    state->setCloudSyncPending(false);
    // Armed before the stream is closed, because the service reopens the stream with a GET and
    // that request has to be the one that fails.
    cloud_.failNext("GET", "eventCollaboration", 500, quoting);
    cloud_.signalStreams("close", id.toStdString());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return state->status() == en().adminStatusCollaborationUnavailable(); }, 20000));
    EXPECT_TRUE(state->cloudSyncPending());
    ASSERT_EQ(collaborationLines().size(), 2u);
    EXPECT_EQ(collaborationLines()[1].rfind("collaboration.stream deferred event_id=", 0), 0u);

    // A publish refused with a body that quotes the token: logged and reported, stripped.
    state->setCloudSyncPending(false);
    // The stream is open again before the next failure is set up, which keeps its recovery apart
    // from the publish tested now.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cloud_.openStreams() > 0; }, 20000));
    cloud_.failNext("PATCH", "eventCollaboration", 500, quoting);
    state->eventSettings().eventValueChanged([](AdminEventValues& v) { v.bwEnabled = true; });
    timers_->fire(AdminEventSettings::kValueAutosaveDelay);
    ASSERT_TRUE(QTest::qWaitFor([&] { return collaborationLines().size() == 3; }, 20000));
    EXPECT_EQ(
        collaborationLines()[2].rfind(
            "collaboration.publish_event deferred event_id=" + id.toStdString() + " error=\"", 0),
        0u)
        << collaborationLines()[2];
    EXPECT_TRUE(state->cloudSyncPending());
    // The local save comes first and does not depend on the publish, so a refused publish leaves
    // its status in place and only raises the banner.
    EXPECT_EQ(state->status(), en().adminStatusSaved()) << "the save stands";
    const auto errors = handledErrors();
    // Only the publish is among the handled errors. The join and stream failures before it went to
    // the collaboration log alone.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("operation=collaboration.publish_event", 0), 0u) << errors[0];
    ASSERT_TRUE(QTest::qWaitFor([&] { return !cloud_.errorReports().empty(); }, 20000));
    const std::string report = cloud_.errorReports()[0].dump();
    EXPECT_EQ(report.find(token), std::string::npos);
    EXPECT_EQ(QString::fromStdString(report).count(QStringLiteral("auth=")),
              QString::fromStdString(report).count(QStringLiteral("auth=[redacted]")))
        << report;
    EXPECT_NE(report.find("\"event_id\":\"" + id.toStdString() + "\""), std::string::npos);

    // A publish that times out is logged but not reported.
    cloud_.delayNext("PATCH", "eventCollaboration", cloud::kRealtimeRequestTimeout + 2s);
    state->eventSettings().eventValueChanged([](AdminEventValues& v) { v.bwEnabled = false; });
    timers_->fire(AdminEventSettings::kValueAutosaveDelay);
    ASSERT_TRUE(QTest::qWaitFor([&] { return collaborationLines().size() == 4; }, 30000));
    EXPECT_EQ(handledErrors().size(), 1u);
}

TEST_F(AdminEventCollaborationTest, LocalModeAttemptsNothing) {
    addEventNamed(QStringLiteral("Gala"));
    auto state = console(false);
    // There is no event to wait for when nothing should happen, so a fixed pause gives a mistaken
    // attempt time to show.
    QTest::qWait(200);
    EXPECT_EQ(state->collaboration(), nullptr);
    EXPECT_TRUE(requests("GET", QString()).empty());
    EXPECT_EQ(state->status(), en().adminStatusAdminLoaded());
    EXPECT_TRUE(collaborationLines().empty());
}

TEST_F(AdminEventCollaborationTest, LeavingTheEventClearsEverythingOfItsCoEditing) {
    const QString first = addEventNamed(QStringLiteral("First"));
    const QString second = addEventNamed(QStringLiteral("Second"));
    // Adding the second event made it current, so the first has to be selected again before the
    // console opens.
    repo_->events().selectCurrentEvent(first);
    auto state = console();
    ASSERT_TRUE(joined(*state));
    startOther(first);
    otherClock_->set(kJoin + 500ms - cloud::kCollaborationLeaseDuration);
    runTask(other_->holdLease(QStringLiteral("layout")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->layoutLockedByOther(); }, 20000));
    // Filled directly, like the lease above and the publish timer below, so that each kind of
    // co-editing state exists before the event is left and its clearing can be observed.
    state->deferredRemoteState() = Json::object();
    state->eventCollaboration().screensEdited();
    ASSERT_NE(state->screenPublishTimer(), nullptr);

    runTask(state->leaveCurrentEventContext());
    EXPECT_EQ(state->collaboration(), nullptr);
    EXPECT_TRUE(state->collaborationEventId().isEmpty());
    EXPECT_TRUE(state->realtimeSeenAt().empty());
    EXPECT_FALSE(state->layoutLockedByOther());
    EXPECT_EQ(state->collaborationLockTimer(), nullptr);
    EXPECT_FALSE(state->deferredRemoteState().has_value());
    EXPECT_EQ(state->screenPublishTimer(), nullptr);

    // A state of the join that was left changes nothing.
    state->eventCollaboration().deliverState(Json{
        {"state",
         {{"details",
           {{"eventName",
             {{"value", "Late"}, {"actorId", "booth-other"}, {"updatedAt", kJoinMs + 10}}}}}}}});
    EXPECT_EQ(state->eventSettings().eventName().text(), QStringLiteral("First"));
    EXPECT_FALSE(state->applyingRemoteState());

    // The first event's later changes reach nobody here.
    runTask(state->selectEvent(second));
    ASSERT_TRUE(joined(*state));
    EXPECT_EQ(state->collaborationEventId(), second);
    // The other device is still on the first event's node, while the console now listens to the
    // second's. The fixed pause that follows gives a wrongly delivered change time to arrive.
    publishFromOther(50ms, {{QStringLiteral("details/eventName"), "Renamed elsewhere"}});
    QTest::qWait(300);
    EXPECT_EQ(state->eventSettings().eventName().text(), QStringLiteral("Second"));
    EXPECT_EQ(eventWrites(), 0);
}

} // namespace
} // namespace mivo::admin
