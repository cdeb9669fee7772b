/*
 * Drives handled-error reporting end to end: an error passed to reportHandledError must appear in
 * handled-error.log and arrive as an HTTP request at a collector on loopback. The fixture swaps
 * the process-wide error reporter, log writer and handled-error memory for ones that share a
 * manual clock, so a test ages the report window by advancing that clock, while waits for the
 * network run in real time on the Qt event loop. Sending is asynchronous, so a test waits for a
 * request before it reads one, and pauses briefly before it claims that no more came. The tests at
 * the end need no fixture: they check breadcrumb storage, DSN parsing and exception naming
 * directly.
 */
#include "app/devices/booth_log.h"
#include "app/devices/error_reporter.h"
#include "app/devices/handled_error_reporter.h"
#include "app/devices/loopback_collector.h"
#include "platform/scoped_temp_folder.h"
#include "testing/file_text.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>

namespace mivo::devices {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using Json = nlohmann::ordered_json;
using testing::LoopbackCollector;

// The search resumes one character after each match, so overlapping matches count: "aa" occurs
// twice in "aaa".
int countOf(const std::string& text, const std::string& part) {
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// A type of its own, so that an error can differ from a std::runtime_error with the same text by
// type alone. Being in the anonymous namespace, it has a demangled name with that namespace in it,
// and the expected strings below spell it out.
class CameraError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The envelope's event: its third line.
Json eventOf(const LoopbackCollector::Request& request) {
    // With fewer than three lines the check records a failure and goes on; value(2) then yields an
    // empty array instead of reading past the end, and the parse throws.
    const QList<QByteArray> lines = request.body.split('\n');
    EXPECT_GE(lines.size(), 3);
    return Json::parse(lines.value(2).toStdString());
}

// The process-wide writer, reporter and handled-error memory, pointed at a temporary folder, a
// manual clock and a collector on loopback.
class HandledErrorTest : public ::testing::Test {
  protected:
    // The process's reporter is in place before the writer is given the process's breadcrumb sink,
    // and before the handled-error memory, which has no client of its own and looks up the
    // process's one at each report.
    void SetUp() override {
        reporter_ = std::make_unique<ErrorReporter>(
            ErrorReporterOptions{collector_.dsn(QStringLiteral("pubkey"), QStringLiteral("42")),
                                 QStringLiteral("mivobox@1.0.22"), QStringLiteral("production"),
                                 120},
            clock_);
        // Only a raw pointer is handed over; the fixture stays the owner.
        setProcessErrorReporter(reporter_.get());
        previousWriter_ = setBoothLogWriter(
            std::make_shared<BoothLogWriter>(logFolder(), clock_, processBreadcrumbSink()));
        previousReporter_ = setHandledErrorReporter(std::make_shared<HandledErrorReporter>(clock_));
    }
    void TearDown() override {
        setHandledErrorReporter(previousReporter_);
        setBoothLogWriter(previousWriter_);
        // The reporter dies with the fixture, so the process must not keep pointing at it.
        setProcessErrorReporter(nullptr);
    }

    fs::path logFolder() const { return folder_.path() / "Mivobox"; }
    std::string handledLog() const {
        return mivo::testing::readFileText(logFolder() / kHandledErrorLog);
    }

    // Waits until the collector holds count requests; with a short grace period for any that
    // should not come.
    bool waitForRequests(int count) {
        // The wait runs the event loop, which the sending and the collector depend on. It accepts
        // more than count, so a test that needs an exact number checks the size again afterwards.
        return QTest::qWaitFor([&] { return collector_.requests().size() >= count; }, 20000);
    }
    void settle() {
        // Whatever was started has had its chance to arrive: the reporter answers each send.
        QTest::qWait(200);
    }

    // Members are destroyed in reverse order: the reporter goes before the collector it sends to
    // and the clock it was given, and the temporary folder goes last.
    platform::ScopedTempFolder folder_{"handled-error"};
    // This is 2024-02-29T13:05:09.123Z, the time the breadcrumb check below expects. It stands
    // still until a test advances it.
    std::shared_ptr<support::ManualClock> clock_ = std::make_shared<support::ManualClock>(
        support::Clock::TimePoint(milliseconds(1709211909123)));
    LoopbackCollector collector_;
    std::unique_ptr<ErrorReporter> reporter_;
    std::shared_ptr<BoothLogWriter> previousWriter_;
    std::shared_ptr<HandledErrorReporter> previousReporter_;
};

TEST_F(HandledErrorTest, TheCollectorReceivesTheEventWithItsTagsAndBreadcrumbs) {
    reporter_->setTag(QStringLiteral("booth_id"), QStringLiteral("booth_1700000000000000_ab12"));
    reporter_->setTag(QStringLiteral("app_version"), QStringLiteral("1.0.22"));
    // The breadcrumbs are not added by hand: ordinary log lines must reach the reporter through
    // the writer's sink.
    guestFlowLog(QStringLiteral("countdown started"));
    guestFlowLog(QStringLiteral("capture requested"));

    reportHandledError(CameraError("camera busy"), QStringLiteral("#0 capture()"),
                       QStringLiteral("camera.capture"),
                       Json{{"photo_id", "photo_1"}, {"slot", 2}});

    ASSERT_TRUE(waitForRequests(1));
    const auto& request = collector_.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/api/42/envelope/");
    EXPECT_EQ(request.headers.value("content-type"), "application/x-sentry-envelope");
    EXPECT_THAT(request.headers.value("x-sentry-auth").toStdString(),
                ::testing::HasSubstr("sentry_key=pubkey"));

    const Json event = eventOf(request);
    EXPECT_EQ(event["level"], "error");
    EXPECT_EQ(event["release"], "mivobox@1.0.22");
    EXPECT_EQ(event["environment"], "production");
    EXPECT_EQ(event["exception"]["values"][0]["type"],
              "mivo::devices::(anonymous namespace)::CameraError");
    EXPECT_EQ(event["exception"]["values"][0]["value"], "camera busy");
    EXPECT_EQ(event["extra"]["stack_trace"], "#0 capture()");
    // An ordered_json object compares its keys in order too, so this also fixes the order of the
    // tags: app_version comes first although booth_id was set first.
    EXPECT_EQ(event["tags"], (Json{{"app_version", "1.0.22"},
                                   {"booth_id", "booth_1700000000000000_ab12"},
                                   {"operation", "camera.capture"}}));
    // The fingerprint leaves the error text out, so errors that differ only in text share one. The
    // key of the report window does include the text.
    EXPECT_EQ(
        event["fingerprint"],
        (Json::array({"camera.capture", "mivo::devices::(anonymous namespace)::CameraError"})));
    EXPECT_EQ(event["contexts"]["operation_context"], (Json{{"photo_id", "photo_1"}, {"slot", 2}}));

    // The two guest-flow lines and the handled-error line itself, oldest first.
    const Json& crumbs = event["breadcrumbs"]["values"];
    ASSERT_EQ(crumbs.size(), 3u);
    EXPECT_EQ(crumbs[0]["message"], "countdown started");
    EXPECT_EQ(crumbs[0]["category"], "booth.guest-flow");
    EXPECT_EQ(crumbs[0]["level"], "info");
    EXPECT_EQ(crumbs[0]["timestamp"], "2024-02-29T13:05:09.123Z");
    // The event carries the breadcrumb of its own log line, which means that the line is logged
    // before the event is built.
    EXPECT_EQ(crumbs[2]["category"], "booth.handled-error");
    EXPECT_EQ(crumbs[2]["message"], "operation=camera.capture error=\"camera busy\"");

    // The envelope's item header announces the event's exact length.
    const QList<QByteArray> lines = request.body.split('\n');
    // The length counts the bytes of the event line without the newline that ends it.
    EXPECT_EQ(Json::parse(lines[1].toStdString())["length"], lines[2].size());
}

TEST_F(HandledErrorTest, TheSameErrorIsReportedOnceInFiveMinutesAndLoggedEveryTime) {
    const CameraError error("camera busy");
    reportHandledError(error, {}, QStringLiteral("camera.capture"));
    ASSERT_TRUE(waitForRequests(1));
    // One second short of the 300 s window, so the second report is logged but not sent.
    clock_->advance(seconds(299));
    reportHandledError(error, {}, QStringLiteral("camera.capture"));
    settle();

    // The newline in the pattern shows that nothing follows the error text when there is no
    // context or stack trace.
    EXPECT_EQ(countOf(handledLog(), "operation=camera.capture error=\"camera busy\"\n"), 2);
    EXPECT_EQ(collector_.requests().size(), 1);

    // 300 s after the first report it goes out again.
    clock_->advance(seconds(1));
    // Exactly 300 s is enough to send again. It also shows that the suppressed report at 299 s did
    // not restart the window; otherwise just 1 s of it would have passed here.
    reportHandledError(error, {}, QStringLiteral("camera.capture"));
    ASSERT_TRUE(waitForRequests(2));
    EXPECT_EQ(countOf(handledLog(), "error=\"camera busy\""), 3);
}

TEST_F(HandledErrorTest, KeysDifferByOperationTypeAndText) {
    // Each of the three reports after this one changes a single part of the key: the operation,
    // then the type, then the text. The clock does not move, so a part missing from the key would
    // suppress a report.
    reportHandledError(CameraError("same text"), {}, QStringLiteral("camera.capture"));
    reportHandledError(CameraError("same text"), {}, QStringLiteral("printer.print"));
    reportHandledError(std::runtime_error("same text"), {}, QStringLiteral("camera.capture"));
    reportHandledError(CameraError("other text"), {}, QStringLiteral("camera.capture"));
    ASSERT_TRUE(waitForRequests(4));
    settle();
    EXPECT_EQ(collector_.requests().size(), 4);
}

// The stack trace is empty as well, and that is what leaves "extra" out of the event.
TEST_F(HandledErrorTest, AnEmptyContextAddsNoOperationContext) {
    reportHandledError(CameraError("a"), {}, QStringLiteral("camera.capture"));
    ASSERT_TRUE(waitForRequests(1));
    const Json event = eventOf(collector_.requests().first());
    EXPECT_FALSE(event.contains("contexts"));
    EXPECT_FALSE(event.contains("extra"));
}

TEST_F(HandledErrorTest, ForgetsKeysOnceTheirWindowHasPassed) {
    auto reporter = std::make_shared<HandledErrorReporter>(clock_, reporter_.get());
    // Fifty different texts at the same instant make fifty keys. They are counted without waiting
    // for the network, because a key is remembered by the time report returns.
    for (int i = 0; i < 50; ++i) {
        reporter->report({QStringLiteral("E"), QString::number(i)}, {},
                         QStringLiteral("health.sample"), {});
    }
    EXPECT_EQ(reporter->rememberedKeys(), 50u);
    // All fifty keys are now exactly 300 s old, and that age already counts as expired: the next
    // report drops them and leaves just its own key.
    clock_->advance(seconds(300));
    reporter->report({QStringLiteral("E"), QStringLiteral("later")}, {},
                     QStringLiteral("health.sample"), {});
    EXPECT_EQ(reporter->rememberedKeys(), 1u);
}

TEST_F(HandledErrorTest, NoKeyOrTokenReachesALogOrAReport) {
    const std::vector<std::string> secrets = {"AIzaSECRETKEY", "RTDBAUTHSECRET", "eyJBEARERSECRET",
                                              "DOWNLOADTOKEN"};
    QStringList warnings;
    // Qt takes a plain function pointer as message handler, so the lambda cannot capture the list;
    // it reaches it through this static pointer.
    static QStringList* sink = nullptr;
    sink = &warnings;
    const auto previousHandler = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { sink->push_back(text); });

    // The secrets go in by each route a text can take here: two logs, a tag, the error text, the
    // stack trace and the context, including a nested object.
    authLog(
        QStringLiteral("refresh failed: POST https://securetoken.test/v1/token?key=AIzaSECRETKEY"));
    guestFlowLog(QStringLiteral("upload with Authorization: Bearer eyJBEARERSECRET"));
    reporter_->setTag(QStringLiteral("last_url"),
                      QStringLiteral("https://rt.test/x.json?auth=RTDBAUTHSECRET"));
    reportHandledError(
        std::runtime_error("GET https://db.test/booths.json?auth=RTDBAUTHSECRET&key=AIzaSECRETKEY "
                           "failed (Bearer eyJBEARERSECRET)"),
        QStringLiteral("at fetch(https://st.test/a.jpg?alt=media&token=DOWNLOADTOKEN)"),
        QStringLiteral("photo.upload"),
        Json{{"url", "https://st.test/a.jpg?alt=media&token=DOWNLOADTOKEN"},
             {"nested", {{"header", "Bearer eyJBEARERSECRET"}}}});
    ASSERT_TRUE(waitForRequests(1));
    qInstallMessageHandler(previousHandler);

    std::string everything;
    // Reads every file in the folder, since the auth and guest-flow lines go to logs other than
    // handled-error.log.
    for (const auto& entry : fs::directory_iterator(logFolder())) {
        everything += mivo::testing::readFileText(entry.path());
    }
    everything += collector_.requests().first().body.toStdString();
    everything += warnings.join(u'\n').toStdString();
    // These two checks keep the loop below from passing on empty output: the report must be there,
    // and something in it must have been redacted.
    ASSERT_THAT(everything, ::testing::HasSubstr("photo.upload"));
    ASSERT_THAT(everything, ::testing::HasSubstr("[redacted]"));
    for (const auto& secret : secrets) {
        EXPECT_THAT(everything, ::testing::Not(::testing::HasSubstr(secret))) << secret;
    }
}

TEST_F(HandledErrorTest, AReportThatCannotBeSentIsDroppedAndNotRetried) {
    // A collector that answers 503; the report is lost, the window still holds.
    LoopbackCollector failing(503);
    ErrorReporterOptions options;
    options.dsn = failing.dsn(QStringLiteral("k"), QStringLiteral("1"));
    ErrorReporter reporter(options, clock_);
    HandledErrorReporter handled(clock_, &reporter);
    // The spy is connected before the report, so the signal cannot be missed.
    QSignalSpy sent(&reporter, &ErrorReporter::eventSent);

    handled.report({QStringLiteral("E"), QStringLiteral("down")}, {},
                   QStringLiteral("health.sample"), {});
    ASSERT_TRUE(sent.wait(20000));
    EXPECT_FALSE(sent.first().at(1).toBool());
    // The same key at the same clock time: a failed send does not give its place in the window
    // back, so the collector still holds one request after the pause.
    handled.report({QStringLiteral("E"), QStringLiteral("down")}, {},
                   QStringLiteral("health.sample"), {});
    QTest::qWait(200);
    EXPECT_EQ(failing.requests().size(), 1);
}

TEST(ErrorReporter, KeepsTheLastBreadcrumbsUpToItsLimit) {
    auto clock = std::make_shared<support::ManualClock>();
    ErrorReporter reporter({QString(), {}, {}, 120}, clock);
    for (int i = 0; i < 130; ++i) {
        reporter.addBreadcrumb(
            {QString::number(i), QStringLiteral("booth.x"), QStringLiteral("info"), {}});
    }
    const auto crumbs = reporter.breadcrumbs();
    ASSERT_EQ(crumbs.size(), 120);
    // 130 were added and 120 are kept, so the ten oldest, "0" to "9", are gone.
    EXPECT_EQ(crumbs.first().message, QStringLiteral("10"));
    EXPECT_EQ(crumbs.last().message, QStringLiteral("129"));
}

TEST(ErrorReporter, WithoutAUsableDsnSendsNothing) {
    auto clock = std::make_shared<support::ManualClock>();
    // Among these, one address has no key before the host, one has no project after it, and one is
    // not a web address.
    for (const char* dsn : {"", "not a url", "https://errors.test/42", "https://key@errors.test/",
                            "file://key@/42"}) {
        ErrorReporterOptions options;
        options.dsn = QString::fromUtf8(dsn);
        ErrorReporter reporter(options, clock);
        EXPECT_FALSE(reporter.enabled()) << dsn;
        ErrorEvent event;
        event.typeName = QStringLiteral("E");
        event.text = QStringLiteral("x");
        EXPECT_TRUE(reporter.captureEvent(event).isEmpty());
    }
}

TEST(ErrorReportingEndpoint, IsTheEnvelopeAddressOfTheDsn) {
    struct Case {
        const char* dsn;
        const char* url;
        const char* key;
    };
    // The last path segment is the project and "api" goes in front of it, so /prefix/5/ becomes
    // /prefix/api/5/envelope/. A port is kept, and the key is taken out of the address.
    for (const Case& c :
         {Case{"https://abc@errors.example.test/42", "https://errors.example.test/api/42/envelope/",
               "abc"},
          Case{"http://k1@127.0.0.1:9000/7", "http://127.0.0.1:9000/api/7/envelope/", "k1"},
          Case{"https://k@host.test/prefix/5/", "https://host.test/prefix/api/5/envelope/", "k"}}) {
        const auto endpoint = ErrorReportingEndpoint::fromDsn(QString::fromUtf8(c.dsn));
        ASSERT_TRUE(endpoint.has_value()) << c.dsn;
        EXPECT_EQ(endpoint->envelopeUrl.toString().toStdString(), c.url);
        EXPECT_EQ(endpoint->publicKey.toStdString(), c.key);
    }
}

TEST(HandledError, NamesTheDynamicTypeOfTheException) {
    try {
        throw std::invalid_argument("bad");
    } catch (...) {
        // Has to be called inside the catch block, while the exception is still being handled.
        // Since catch (...) names no type, the type name can come only from the exception itself.
        const HandledError error = HandledError::current();
        EXPECT_EQ(error.typeName, QStringLiteral("std::invalid_argument"));
        EXPECT_EQ(error.text, QStringLiteral("bad"));
    }
    try {
        throw 42;
    } catch (...) {
        EXPECT_EQ(HandledError::current().typeName, QStringLiteral("unknown exception"));
    }
}

} // namespace
} // namespace mivo::devices
