// The health monitor against devcloud through the document client, with the fake native core
// answering its runtime health and printer calls, a manual clock and hand-fired timers.
#include "app/cloud/cloud_test_fixture.h"
#include "app/cloud/firestore_health_document_writer.h"
#include "app/cloud/firestore_rest_client.h"
#include "app/cloud/runtime_health_reply_for_test.h"
#include "app/devices/booth_health_monitor.h"
#include "app/devices/booth_log.h"
#include "app/devices/booth_operation_registry.h"
#include "app/devices/error_reporter.h"
#include "app/devices/fake_core_control_for_test.h"
#include "app/devices/handled_error_reporter.h"
#include "app/devices/loopback_collector.h"
#include "app/devices/native_core_library.h"
#include "app/devices/printer_status_tracker.h"
#include "app/storage/store_fixture.h"
#include "platform/scoped_temp_folder.h"
#include "platform/timestamp.h"
#include "testing/file_text.h"

#include <QTest>
#include <bit>
#include <gtest/gtest.h>

namespace mivo::cloud {
namespace {

using namespace std::chrono_literals;
using devices::testing::Bytes;
using support::Clock;
using testsupport::healthReply;
using testsupport::kRuntimeHealthOp;
using testsupport::MiB;
using testsupport::qs;

// A test that scripts no reply for this operation makes the heartbeat's printer read fail, which
// several tests rely on.
constexpr std::uint32_t kPrinterStatusOp = 20;
const std::string kBoothPath = "booths/booth-1";

// One descendant process of a scripted health reply. memory is in bytes and runSeconds is the age,
// which the heartbeat reports per group as oldestSeconds.
struct Child {
    std::uint32_t pid;
    const char* name;
    float cpu;
    std::uint64_t memory;
    std::uint64_t runSeconds;
};

// A calm sample whose booth process has these children.
QByteArray healthReplyWithChildren(const std::vector<Child>& children) {
    // The head has to come first, then the number of children, then the children themselves: the
    // reply is read in order, so a wrong count would shift everything after it.
    Bytes bytes = testsupport::healthReplyHead(10.0f);
    bytes.u32(static_cast<std::uint32_t>(children.size()));
    for (const Child& child : children) {
        // The order and width of these fields are part of the reply's format. The CPU share
        // travels as the float's 32 bits; a plain conversion to an integer would turn 1.25 into 1.
        bytes.u32(child.pid)
            .boolean(true)
            .u32(4242)
            .text(child.name)
            .u32(std::bit_cast<std::uint32_t>(child.cpu))
            .u64(child.memory)
            .u64(child.runSeconds);
    }
    return bytes.u32(0).data();
}

// A status that tests put into the tracker by hand with an age of their choice. Its printer name
// and its 140 remaining are what they expect back in the heartbeat's printer part.
devices::PrinterStatus trackedPrinter() {
    devices::PrinterStatus::Fields fields;
    fields.printerName = QStringLiteral("DS620");
    fields.online = true;
    fields.ready = true;
    fields.mediaRemaining = 140;
    fields.mediaType = QStringLiteral("4x6");
    fields.code = QStringLiteral("printer.ready");
    return devices::PrinterStatus(std::move(fields));
}

// Firestore wraps each value in its type's name: {"stringValue": "active"} gives active here.
std::string text(const devcloud::Json& typed) {
    return typed.at("stringValue").get<std::string>();
}

// Runs a real monitor on a hand-moved clock. sample() advances the time, fires the timers and
// waits for the sample to end; the tests then read the outcome from the stored documents, the
// recorded requests, the settings, the log and the error collector. The process-wide log writer
// and error reporter are swapped for the life of the fixture.
class HealthMonitorTest : public testsupport::CloudTest {
  protected:
    HealthMonitorTest() {
        fakeCore_.reset();
        // 12% CPU is the calm default; tests that want an incident replace this reply with one of
        // 91%.
        fakeCore_.reply(kRuntimeHealthOp, healthReply(12.0f));
        repository_->settings().setAppSetting(QStringLiteral("booth_id"),
                                              QStringLiteral("booth-1"));
        repository_->settings().setAppSetting(QStringLiteral("booth_name"),
                                              QStringLiteral("Lobby"));
        // The printer text "earlier" is a marker: it survives a heartbeat whose mask leaves
        // printer out, and is replaced by one that carries a printer status.
        cloud_.seedDocument(kBoothPath, {{"ownerUid", {{"stringValue", uid()}}},
                                         {"printer", {{"stringValue", "earlier"}}}});
        // The setter returns the writer it replaces, which the destructor needs to put it back for
        // later tests.
        previousWriter_ = devices::setBoothLogWriter(
            std::make_shared<devices::BoothLogWriter>(logs_.path(), clock_, nullptr));
        previousReporter_ = devices::setHandledErrorReporter(
            std::make_shared<devices::HandledErrorReporter>(clock_, &reporter_));
        // Emptied last, so that the request counts in the tests begin with the monitor's own
        // requests.
        cloud_.clearJournal();
    }
    ~HealthMonitorTest() override {
        // The monitor ends first, while the log writer, the error reporter and the fake core are
        // still the ones it was working with.
        monitor_.reset();
        devices::setHandledErrorReporter(previousReporter_);
        devices::setBoothLogWriter(previousWriter_);
        fakeCore_.reset();
    }

    // Built on first use, so a test can still replace client_ or seed a remembered incident
    // beforehand. Later calls return the same monitor.
    devices::BoothHealthMonitor& monitor() {
        if (!monitor_) {
            auto config = cloudHealthMonitorConfig(client_, currentToken());
            // The settings, registry, tracker and error reporter are passed as plain pointers to
            // fixture members, so those must outlive the monitor.
            config.settings = &repository_->settings();
            config.core = core_;
            config.currentEventId = [] {
                return std::optional<QString>(QStringLiteral("event-7"));
            };
            config.appVersion = QStringLiteral("1.0.22");
            config.clock = clock_;
            // Derives the steady time from the manual clock, counted from the moment the monitor
            // is configured. Wall time and measured durations therefore move together, and a tick
            // fired 3 s late is measured as exactly 3000 ms.
            config.stopwatch = [clock = clock_, start = clock_->now()] {
                return std::chrono::steady_clock::time_point(clock->now() - start);
            };
            config.timers = timers_;
            config.registry = &registry_;
            config.printerTracker = &tracker_;
            config.errorReporter = &reporter_;
            monitor_ = std::make_unique<devices::BoothHealthMonitor>(std::move(config));
        }
        return *monitor_;
    }

    // The first sample, or the next one 10 s later; returns once it has ended.
    void sample() {
        // Looks at the pointer and not at monitor(), which would create one. For the same reason a
        // test must not call monitor() before its first sample(): the monitor would exist without
        // ever being started.
        if (!monitor_) {
            monitor().start();
        } else {
            // The clock moves before the timers fire, so that the callbacks already see the new
            // time.
            clock_->advance(10s);
            timers_->fireAll();
        }
        // Counts the samples asked for and waits until the monitor has completed as many. qWaitFor
        // keeps the event loop running, which queued work and network replies need, for at most 20
        // s of real time.
        ++samples_;
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return monitor_->completedSamples() >= samples_; }, 20000));
    }
    // Samples until the clock has gone `seconds` past the first sample.
    void sampleUntil(int seconds) {
        // The first sample does not move the clock, so sampleUntil(110) on a new fixture samples
        // at 0, 10, ... 110 s, twelve times. A target between two ticks is overshot: 105 would
        // also end at 110 s.
        while (samples_ == 0 || clock_->now() - start_ < std::chrono::seconds(seconds)) {
            sample();
        }
    }

    // Refused writes are counted too. With "boothHealthIncidents/" it finds the writes to any
    // incident, which is how the tests notice a second one.
    std::vector<devcloud::Json> patchesTo(const std::string& path) {
        std::vector<devcloud::Json> found;
        for (const auto& request : requestsTo("/" + path)) {
            if (request["method"] == "PATCH") {
                found.push_back(request);
            }
        }
        return found;
    }
    // Returns the query with its leading "?". An empty result means a write without an update
    // mask, which in Firestore replaces the whole document.
    static std::string query(const devcloud::Json& request) {
        const std::string target = request["target"];
        const auto mark = target.find('?');
        return mark == std::string::npos ? std::string() : target.substr(mark);
    }
    std::string healthLog() const {
        return mivo::testing::readFileText(logs_.path() / devices::kHealthMonitorLog);
    }
    QString setting(const char* key) const {
        return repository_->settings().getAppSetting(QString::fromLatin1(key));
    }
    // Uses the same scale as sampleUntil(): isoAt(120) is the time of the thirteenth sample when
    // no tick came late.
    std::string isoAt(int seconds) const {
        return platform::isoTimestampUtc(start_ + std::chrono::seconds(seconds));
    }

    // Has to stay above clock_, whose initializer reads it, since members are initialized in order
    // of declaration.
    const Clock::TimePoint start_{std::chrono::milliseconds(1766100000000)};
    std::shared_ptr<support::ManualClock> clock_ = std::make_shared<support::ManualClock>(start_);
    std::shared_ptr<support::ManualTimerFactory> timers_ =
        std::make_shared<support::ManualTimerFactory>();
    devices::BoothOperationRegistry registry_{clock_};
    devices::PrinterStatusTracker tracker_{clock_};
    devices::testing::FakeCoreControl fakeCore_;
    std::shared_ptr<devices::NativeCoreLibrary> core_ =
        devices::NativeCoreLibrary::load(QStringLiteral(FAKE_NATIVECORE_LIBRARY));
    storage::testing::StoreFixture store_;
    // Declared after store_, which opens it, so it is destroyed before store_.
    std::unique_ptr<storage::LocalBoothRepository> repository_ = store_.open();
    platform::ScopedTempFolder logs_{"health-logs"};
    devices::testing::LoopbackCollector collector_;
    // The address comes from the loopback collector, so reports arrive in collector_.requests()
    // and leave the machine untouched by any outside service.
    devices::ErrorReporter reporter_{
        devices::ErrorReporterOptions{collector_.dsn(QStringLiteral("key"), QStringLiteral("9")),
                                      QStringLiteral("mivobox@1.0.22"),
                                      QStringLiteral("production"), 120},
        clock_};
    std::shared_ptr<FirestoreRestClient> client_ = std::make_shared<FirestoreRestClient>(
        FirestoreRestClient::Config{qs(cloud_.documentsUrl()), currentToken(), refreshToken(),
                                    nullptr, kFirestoreAttemptTimeout});
    std::shared_ptr<devices::BoothLogWriter> previousWriter_;
    std::shared_ptr<devices::HandledErrorReporter> previousReporter_;
    // Declared below the members it points to, so it would be destroyed before them even without
    // the reset in the destructor.
    std::unique_ptr<devices::BoothHealthMonitor> monitor_;
    // The number of samples requested so far, compared with the monitor's completedSamples().
    int samples_ = 0;
};

// Follows one incident through its life: high CPU from 0 s, opened at 120 s, updated at 180 s,
// calm from 190 s and recovered at 250 s. Each step is checked one sample early as well, to pin
// the exact moment.
TEST_F(HealthMonitorTest, AnIncidentOpensAfterTwoMinutesIsUpdatedOnceAMinuteAndRecovers) {
    fakeCore_.reply(kRuntimeHealthOp, healthReply(91.0f));
    sampleUntil(110);
    EXPECT_TRUE(patchesTo("boothHealthIncidents/").empty()) << "matured before 120 s";

    sample(); // 120 s
    const auto opened = patchesTo("boothHealthIncidents/");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(query(opened[0]), "") << "the opening write replaces the whole document";
    // The id is dereferenced on the next line, so the test has to stop here when there is none.
    ASSERT_TRUE(monitor().activeIncidentId());
    const QString id = *monitor().activeIncidentId();
    EXPECT_TRUE(id.startsWith(QStringLiteral("health-")));
    const std::string path = "boothHealthIncidents/" + id.toStdString();
    auto incident = cloud_.storedFields(path);
    ASSERT_TRUE(incident);
    EXPECT_EQ(text((*incident)["status"]), "active");
    EXPECT_EQ(text((*incident)["ownerUid"]), uid());
    EXPECT_EQ(text((*incident)["boothId"]), "booth-1");
    EXPECT_EQ(text((*incident)["boothName"]), "Lobby");
    // The incident's start is the sample at which the condition matured, 120 s, not the one at 0 s
    // that first showed it.
    EXPECT_EQ(text((*incident)["firstObservedAt"]), isoAt(120));
    EXPECT_EQ(text((*incident)["conditions"]["mapValue"]["fields"]["system_cpu"]),
              "91.0% total CPU");
    // Firestore's JSON form carries doubles as numbers but integers as strings, hence 91.0 here
    // and "4096" in quotes below.
    EXPECT_EQ((*incident)["systemCpuPercent"]["doubleValue"], 91.0);
    EXPECT_EQ((*incident)["availableMemoryMb"]["integerValue"], "4096");
    // The opening write stores an explicit null, so the field is present from the start.
    EXPECT_TRUE((*incident)["recoveredAt"].contains("nullValue"));
    // The form is account, bar, incident id. The account part lets a restarted monitor tell
    // whether the remembered incident belongs to the operator now signed in.
    EXPECT_EQ(setting("health_active_incident"), qs(uid()) + u'|' + id);
    EXPECT_NE(healthLog().find("incident opened id=" + id.toStdString() + " issues=system_cpu"),
              std::string::npos);

    // The heartbeat of the same sample names the incident.
    const auto booth = cloud_.storedFields(kBoothPath);
    ASSERT_TRUE(booth);
    const auto& health = (*booth)["health"]["mapValue"]["fields"];
    EXPECT_EQ(text(health["activeIncidentId"]), id.toStdString());
    // The heartbeat has a status of its own, which reads "observing" while the incident's status
    // is "active".
    EXPECT_EQ(text(health["status"]), "observing");
    EXPECT_EQ(text(health["sampledAt"]), isoAt(120));
    EXPECT_EQ(text(health["largestSystemProcesses"]["arrayValue"]["values"][0]["mapValue"]["fields"]
                         ["name"]),
              "chrome.exe");

    // At 170 s only 50 s have passed since the opening write, so the next one is not due.
    sampleUntil(170);
    EXPECT_EQ(patchesTo(path).size(), 1u) << "updated within the minute";
    sample(); // 180 s
    const auto updates = patchesTo(path);
    ASSERT_EQ(updates.size(), 2u);
    const std::string mask = query(updates[1]);
    // These fields must be missing from the mask, or the update would change the incident's origin
    // or status. The "&" stops a name from matching the start of a longer one; the last field has
    // none after it, but the ends_with check below shows that it is lastObservedAt.
    for (const char* kept : {"firstObservedAt", "ownerUid", "boothId", "status"}) {
        EXPECT_EQ(mask.find(std::string("fieldPaths=") + kept + "&"), std::string::npos) << kept;
    }
    EXPECT_NE(mask.find("fieldPaths=conditions&"), std::string::npos);
    EXPECT_TRUE(mask.ends_with("fieldPaths=lastObservedAt"));
    incident = cloud_.storedFields(path);
    EXPECT_EQ(text((*incident)["lastObservedAt"]), isoAt(180));
    EXPECT_EQ(text((*incident)["firstObservedAt"]), isoAt(120));

    // Calm from 190 s: the seventh clean sample in a row, 60 s after the first, recovers.
    fakeCore_.reply(kRuntimeHealthOp, healthReply(20.0f));
    // The clean samples run from 190 to 240 s: six of them, spanning 50 s, which is not enough
    // yet.
    sampleUntil(240);
    EXPECT_EQ(patchesTo(path).size(), 2u);
    sample(); // 250 s
    const auto writes = patchesTo(path);
    ASSERT_EQ(writes.size(), 3u);
    // The closing write names three fields, so the conditions and the booth's name stay in the
    // record as they were last seen.
    EXPECT_EQ(query(writes[2]), "?updateMask.fieldPaths=status&updateMask.fieldPaths="
                                "lastObservedAt&updateMask.fieldPaths=recoveredAt");
    incident = cloud_.storedFields(path);
    EXPECT_EQ(text((*incident)["status"]), "recovered");
    EXPECT_EQ(text((*incident)["recoveredAt"]), isoAt(250));
    EXPECT_EQ(text((*incident)["boothName"]), "Lobby");
    // Cleared on recovery, so a restart cannot take up an incident that is already over.
    EXPECT_EQ(setting("health_active_incident"), QString());
    EXPECT_FALSE(monitor().activeIncidentId());
    EXPECT_NE(healthLog().find("incident recovered id=" + id.toStdString()), std::string::npos);

    // One heartbeat a minute, and the booth document's other fields stay.
    EXPECT_EQ(patchesTo(kBoothPath).size(), 5u); // 0, 60, 120, 180, 240 s
    EXPECT_EQ(text((*cloud_.storedFields(kBoothPath))["ownerUid"]), uid());
}

TEST_F(HealthMonitorTest, AnUnmaturedConditionKeepsTheIncidentOpen) {
    fakeCore_.reply(kRuntimeHealthOp, healthReply(91.0f));
    // The incident opens with the sample at 120 s, and that is the one write counted further down.
    sampleUntil(120);
    ASSERT_TRUE(monitor().activeIncidentId());
    const std::string path = "boothHealthIncidents/" + monitor().activeIncidentId()->toStdString();
    // The condition stops for one sample, then comes back: it has to mature again, and while it
    // is seen the recovery count does not start.
    fakeCore_.reply(kRuntimeHealthOp, healthReply(20.0f));
    // This single clean sample ends the condition's run, so its two minutes start again at 140 s,
    // when the high CPU returns.
    sample(); // 130 s
    fakeCore_.reply(kRuntimeHealthOp, healthReply(91.0f));
    // At 250 s the condition has been back for 110 s. The last write is 130 s old by then, so it
    // is the missing maturity that holds the update back, not the one-minute spacing.
    sampleUntil(250);
    ASSERT_TRUE(monitor().activeIncidentId());
    EXPECT_EQ(text((*cloud_.storedFields(path))["status"]), "active");
    EXPECT_EQ(patchesTo(path).size(), 1u) << "no update before the condition matured again";
    sample(); // 260 s: matured again, a minute since the last write
    EXPECT_EQ(patchesTo(path).size(), 2u);
}

// The age of the tracked status at the time of the heartbeat, and whether the heartbeat is
// expected to carry it.
struct PrinterAgeCase {
    int ageSeconds;
    bool written;
};

class HeartbeatPrinterPart : public HealthMonitorTest,
                             public ::testing::WithParamInterface<PrinterAgeCase> {};

TEST_P(HeartbeatPrinterPart, CarriesATrackedStatusOnlyWithinTwoMinutes) {
    // The printer read of the heartbeat fails (the fake core has no printer reply).
    const auto observedAt = start_ - std::chrono::seconds(GetParam().ageSeconds);
    // Recorded before the first sample, which runs at start_ itself, so the status is exactly
    // ageSeconds old when the heartbeat is built.
    tracker_.record(trackedPrinter(), observedAt);
    sample();

    const auto heartbeats = patchesTo(kBoothPath);
    ASSERT_EQ(heartbeats.size(), 1u);
    const auto booth = cloud_.storedFields(kBoothPath);
    ASSERT_TRUE(booth);
    EXPECT_EQ(text((*booth)["health"]["mapValue"]["fields"]["appVersion"]), "1.0.22");
    if (GetParam().written) {
        // With the status left out, the mask must not name printer either: Firestore would delete
        // a masked field that the write lacks, and the marker "earlier" would be gone.
        EXPECT_EQ(query(heartbeats[0]),
                  "?updateMask.fieldPaths=health&updateMask.fieldPaths=printer");
        const auto& printer = (*booth)["printer"]["mapValue"]["fields"];
        EXPECT_EQ(text(printer["printerName"]), "DS620");
        EXPECT_EQ(text(printer["eventId"]), "event-7");
        EXPECT_EQ(printer["mediaRemaining"]["integerValue"], "140");
        // The time is that of the tracked reading and not of the heartbeat, so whoever reads the
        // document can see how old it is.
        EXPECT_EQ(text(printer["observedAt"]), platform::isoTimestampUtc(observedAt));
    } else {
        EXPECT_EQ(query(heartbeats[0]), "?updateMask.fieldPaths=health");
        EXPECT_EQ(text((*booth)["printer"]), "earlier");
    }
    // Holds for each age and shows that the printer part came from the tracker, since the fresh
    // read failed.
    EXPECT_NE(healthLog().find("printer.status failed count=1"), std::string::npos);
}

// One second on either side of the limit and the limit itself: at exactly 120 s the status is
// still carried.
INSTANTIATE_TEST_SUITE_P(Ages, HeartbeatPrinterPart,
                         ::testing::Values(PrinterAgeCase{119, true}, PrinterAgeCase{120, true},
                                           PrinterAgeCase{121, false}));

TEST_F(HealthMonitorTest, AFreshPrinterStatusIsReadAndTracked) {
    // The fields are read in this order. The fifth flag tells whether a count of remaining media
    // follows: here it is true and 55 comes next, while the reply in the test of unanswered
    // deliveries has false and goes straight on to the text.
    fakeCore_.ok(kPrinterStatusOp, Bytes()
                                       .text("DS620")
                                       .boolean(true)
                                       .boolean(true)
                                       .boolean(false)
                                       .boolean(false)
                                       .boolean(true)
                                       .u32(55)
                                       .text("4x6")
                                       .boolean(false)
                                       .text("SN-1")
                                       .text("printer.ready")
                                       .text("")
                                       .text("Ready.")
                                       .data());
    sample();
    ASSERT_TRUE(tracker_.lastStatus());
    EXPECT_EQ(tracker_.lastStatus()->mediaRemaining(), std::optional<qint64>(55));
    const auto booth = cloud_.storedFields(kBoothPath);
    EXPECT_EQ(text((*booth)["printer"]["mapValue"]["fields"]["serialNumber"]), "SN-1");
    // A fresh reading carries the time of its sample, 0 s, and replaces the seeded "earlier".
    EXPECT_EQ(text((*booth)["printer"]["mapValue"]["fields"]["observedAt"]), isoAt(0));
}

TEST_F(HealthMonitorTest, TheThirdHeartbeatFailureInARowIsReported) {
    // Exactly three writes are refused, so the fourth sample's heartbeat gets through without
    // further setup.
    cloud_.failNext("PATCH", kBoothPath, 500, "backend down", 3);
    // Counts the collected reports whose body mentions the operation, because printer and
    // heartbeat reports arrive at the same collector.
    const auto reportsOf = [&](const char* operation) {
        int count = 0;
        for (const auto& request : collector_.requests()) {
            count += request.body.contains(operation) ? 1 : 0;
        }
        return count;
    };
    sample();
    sample();
    // Two samples 10 s apart give two writes: after a refusal the next sample tries again instead
    // of waiting out the minute that follows a delivered heartbeat.
    EXPECT_EQ(patchesTo(kBoothPath).size(), 2u) << "a failed heartbeat is retried at once";
    // The failed printer read is reported at once (and once in five minutes); the heartbeat
    // not yet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reportsOf("printer.status") == 1; }, 20000));
    QTest::qWait(200); // room for any report that should not come
    EXPECT_EQ(reportsOf("health.heartbeat_delivery"), 0);

    sample(); // the third failure
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return reportsOf("health.heartbeat_delivery") == 1; }, 20000));
    QTest::qWait(200);
    // One printer report and one heartbeat report, in that order, so index 1 below is the
    // heartbeat's. The printer read fails in each sample but is reported once within five minutes.
    ASSERT_EQ(collector_.requests().size(), 2);
    const QByteArray envelope = collector_.requests()[1].body;
    EXPECT_TRUE(envelope.contains("\"booth_id\":\"booth-1\""));
    EXPECT_TRUE(envelope.contains("\"app_version\":\"1.0.22\""));

    // Logged once within five minutes, with the first count.
    const std::string log = healthLog();
    // The refusals at 10 and 20 s add no line of their own, so the log keeps the count of the
    // first one even though the third is reported.
    EXPECT_NE(log.find("health.heartbeat_delivery failed count=1 error=\""), std::string::npos);
    EXPECT_EQ(log.find("failed count=2"), std::string::npos);

    sample(); // the cloud answers again
    EXPECT_TRUE(cloud_.storedFields(kBoothPath)->contains("health"));
    // Three refused writes and the accepted one at 30 s.
    EXPECT_EQ(patchesTo(kBoothPath).size(), 4u);
}

// Without a token the monitor makes no request at all, not even one that the cloud would turn
// down.
TEST_F(HealthMonitorTest, WithoutATokenNothingIsWritten) {
    tokens_->current.reset();
    sample();
    sample();
    EXPECT_TRUE(cloud_.journal().empty());
    // The booth's id is also kept out of error reports in this state; with a token they carry it,
    // as the test of the third failure shows.
    EXPECT_FALSE(reporter_.buildEnvelope({}, QStringLiteral("0")).contains("booth-1"));
}

// Checks how single processes become groups, how long a start stays counted, and how a late tick
// shows up.
TEST_F(HealthMonitorTest, TheHeartbeatCarriesTheChildrenTheirStartsAndTheLoopDelay) {
    std::vector<Child> children;
    // Ids 500 to 509 are ten Python processes aged 100 to 109 s, and 510 to 514 are five gphoto2
    // processes of 1.5 MiB each.
    for (std::uint32_t pid = 500; pid < 515; ++pid) {
        children.push_back(pid < 510 ? Child{pid, "Python.exe", 1.25f, 10 * MiB, pid - 400u}
                                     : Child{pid, "gphoto2", 0.5f, MiB + MiB / 2, 30});
    }
    fakeCore_.reply(kRuntimeHealthOp, healthReplyWithChildren(children));
    // Reads the stored document anew on each call, so it must be called again after further
    // samples.
    const auto healthOfLastHeartbeat = [&] {
        return (*cloud_.storedFields(kBoothPath))["health"]["mapValue"]["fields"];
    };

    sample(); // every child of the first sample counts as started
    auto health = healthOfLastHeartbeat();
    EXPECT_EQ(health["childCount"]["integerValue"], "15");
    EXPECT_EQ(health["childStartsLastMinute"]["integerValue"], "15");
    // A condition is listed here as soon as it is seen, without the two minutes that an incident
    // needs.
    const auto& conditions = health["currentConditions"]["mapValue"]["fields"];
    EXPECT_EQ(text(conditions["child_count"]), "15 descendant processes");
    EXPECT_EQ(text(conditions["process_churn"]), "15 child processes started in one minute");
    const auto& processes = health["processes"]["arrayValue"]["values"];
    // The fifteen processes collapse into two groups, one for each name.
    ASSERT_EQ(processes.size(), 2u);
    const auto& python = processes[0]["mapValue"]["fields"];
    // Names are put in lower case for grouping, so "Python.exe" comes back as "python.exe".
    EXPECT_EQ(text(python["name"]), "python.exe");
    EXPECT_EQ(python["count"]["integerValue"], "10");
    // Sums over the group: 10 times 1.25% CPU here and 10 times 10 MiB below. The age is not
    // summed; it is the greatest one, 509 - 400 = 109 s.
    EXPECT_EQ(python["cpuPercent"]["doubleValue"], 12.5);
    EXPECT_EQ(python["memoryMb"]["integerValue"], "100");
    EXPECT_EQ(python["oldestSeconds"]["integerValue"], "109");
    const auto& gphoto = processes[1]["mapValue"]["fields"];
    EXPECT_EQ(gphoto["memoryMb"]["integerValue"], "8"); // 7.5 MB rounds up
    EXPECT_EQ(health["eventLoopDelayMs"]["integerValue"], "0");

    // The same children a minute on: still counted at 60 s, gone from the window after it.
    sampleUntil(60);
    // A start exactly 60 s old still counts, so the window includes its far edge.
    EXPECT_EQ(healthOfLastHeartbeat()["childStartsLastMinute"]["integerValue"], "15");
    // Stops just short of the heartbeat due at 120 s, so that the late tick is the one that sends
    // it.
    sampleUntil(110);
    // A tick that comes 3 s late.
    clock_->advance(3s);
    sample(); // 123 s
    health = healthOfLastHeartbeat();
    EXPECT_EQ(text(health["sampledAt"]), isoAt(123));
    // The same fifteen processes are still running, but known ids do not count as started again,
    // and their starts at 0 s have left the window.
    EXPECT_EQ(health["childStartsLastMinute"]["integerValue"], "0");
    // The tick came 13 s after the one before it instead of 10 s, and the difference is the delay.
    EXPECT_EQ(health["eventLoopDelayMs"]["integerValue"], "3000");
    EXPECT_EQ(text(health["currentConditions"]["mapValue"]["fields"]["ui_delay"]),
              "3000 ms event-loop delay");
    EXPECT_FALSE(health["currentConditions"]["mapValue"]["fields"].contains("process_churn"));
}

TEST_F(HealthMonitorTest, DeliveriesWithoutAnAnswerAreLoggedButNeverReported) {
    // Replaced before the first sample builds the monitor. With 200 ms for an attempt, the 2 s
    // answers below come too late.
    client_ = std::make_shared<FirestoreRestClient>(FirestoreRestClient::Config{
        qs(cloud_.documentsUrl()), currentToken(), refreshToken(), nullptr, 200ms});
    // A complete reply keeps the printer read from failing; its report would otherwise land in the
    // collector, which must stay empty here.
    fakeCore_.ok(kPrinterStatusOp, Bytes()
                                       .text("DS620")
                                       .boolean(true)
                                       .boolean(true)
                                       .boolean(false)
                                       .boolean(false)
                                       .boolean(false)
                                       .text("")
                                       .boolean(false)
                                       .text("")
                                       .text("printer.ready")
                                       .text("")
                                       .text("Ready.")
                                       .data());
    // One delayed answer for each of the four samples, one more than the three failures that are
    // enough for a report when the cloud answers with an error.
    for (int i = 0; i < 4; ++i) {
        cloud_.delayNext("PATCH", kBoothPath, 2s);
    }
    for (int i = 0; i < 4; ++i) {
        sample();
    }
    // Reports are sent in the background, so an empty collector means something only after some
    // time has passed.
    QTest::qWait(200);
    EXPECT_TRUE(collector_.requests().isEmpty());
    EXPECT_NE(healthLog().find("health.heartbeat_delivery failed count=1"), std::string::npos);
}

// sameOperator decides whether the remembered incident is stored under the signed-in account; name
// becomes the ending of the test's name.
struct RestartCase {
    const char* name;
    bool sameOperator;
};

class RestartedMonitor : public HealthMonitorTest,
                         public ::testing::WithParamInterface<RestartCase> {};

TEST_P(RestartedMonitor, ContinuesTheRememberedIncidentOnlyForTheSameOperator) {
    const std::string remembered = "boothHealthIncidents/health-1-remembered";
    // "earlier" is again a marker: continuing the incident must leave this first time as it is.
    cloud_.seedDocument(remembered, {{"ownerUid", {{"stringValue", uid()}}},
                                     {"status", {{"stringValue", "active"}}},
                                     {"firstObservedAt", {{"stringValue", "earlier"}}}});
    const QString owner = GetParam().sameOperator ? qs(uid()) : QStringLiteral("someone-else");
    // Written before the monitor exists, as an earlier run of the booth would have left it.
    repository_->settings().setAppSetting(QStringLiteral("health_active_incident"),
                                          owner + QStringLiteral("|health-1-remembered"));
    fakeCore_.reply(kRuntimeHealthOp, healthReply(91.0f));

    // At 0 s the CPU condition has not matured, so an active incident after this sample can only
    // be the remembered one. Another account's entry is dropped from the settings right away.
    sample();
    if (GetParam().sameOperator) {
        EXPECT_EQ(monitor().activeIncidentId(), QStringLiteral("health-1-remembered"));
    } else {
        EXPECT_EQ(setting("health_active_incident"), QString());
        EXPECT_FALSE(monitor().activeIncidentId());
    }
    // The condition matures at 120 s in both cases: it updates the continued incident, or opens a
    // new one when nothing was taken over.
    sampleUntil(120);

    const auto stored = cloud_.storedFields(remembered);
    if (GetParam().sameOperator) {
        ASSERT_EQ(patchesTo(remembered).size(), 1u);
        // A query means a masked update; an opening write has none and would have wiped the stored
        // first time.
        EXPECT_NE(query(patchesTo(remembered)[0]), "");
        EXPECT_EQ(text((*stored)["firstObservedAt"]), "earlier");
        EXPECT_EQ(text((*stored)["lastObservedAt"]), isoAt(120));
        EXPECT_EQ(patchesTo("boothHealthIncidents/").size(), 1u) << "no second incident";
    } else {
        // The other account's document is not written to at all, not even to close it.
        EXPECT_TRUE(patchesTo(remembered).empty());
        ASSERT_TRUE(monitor().activeIncidentId());
        EXPECT_NE(*monitor().activeIncidentId(), QStringLiteral("health-1-remembered"));
        // The new incident is remembered under the signed-in account, so the next restart can
        // continue it.
        EXPECT_EQ(setting("health_active_incident"),
                  qs(uid()) + u'|' + *monitor().activeIncidentId());
    }
}

INSTANTIATE_TEST_SUITE_P(Operators, RestartedMonitor,
                         ::testing::Values(RestartCase{"same", true}, RestartCase{"other", false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace mivo::cloud
