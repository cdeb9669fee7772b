/*
 * Runs the client over real HTTP against a collector started by the fixture. Each test takes the
 * collector's DSN, captures one event, waits for the eventSent signal and then asks the collector
 * what it kept. The collector and the clock are made afresh for each test, so reports do not carry
 * over from one to the next.
 */
#include "app/devices/error_reporter.h"
#include "devcloud/test_cloud.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace mivo::devices {
namespace {

// The booth's own error-reporting client against devcloud's collector: what it sends is what
// the collector takes and keeps.
class ErrorReporterDevcloudTest : public ::testing::Test {
  protected:
    ErrorReporterOptions options(const QString& dsn) const {
        // Filled by position, so the values must follow the field order of ErrorReporterOptions:
        // DSN, release, environment, breadcrumb limit.
        return {dsn, QStringLiteral("mivobox@1.0.22"), QStringLiteral("production"), 120};
    }

    devcloud::TestCloud cloud;
    std::shared_ptr<support::ManualClock> clock = std::make_shared<support::ManualClock>();
};

TEST_F(ErrorReporterDevcloudTest, AReportedErrorCanBeReadBack) {
    ErrorReporter reporter(options(QString::fromStdString(cloud.errorReportDsn())), clock);
    reporter.setTag(QStringLiteral("booth_id"), QStringLiteral("booth_1"));
    // The spy has to be connected before the capture, or the signal could be missed.
    QSignalSpy sent(&reporter, &ErrorReporter::eventSent);
    ErrorEvent event;
    event.typeName = QStringLiteral("CameraError");
    event.text = QStringLiteral("camera busy");
    event.fingerprint = {QStringLiteral("camera.capture"), QStringLiteral("CameraError")};
    event.tags[QStringLiteral("operation")] = QStringLiteral("camera.capture");
    const QString id = reporter.captureEvent(event);

    // wait() runs the event loop, without which the network reply would not be processed.
    ASSERT_TRUE(sent.wait(20000));
    EXPECT_TRUE(sent.first().at(1).toBool()) << "the collector answered 2xx";
    const auto reports = cloud.errorReports();
    // A fatal assertion, because the lines below index into the first report.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0]["header"]["event_id"], id.toStdString());
    const auto& payload = reports[0]["items"][0]["payload"];
    EXPECT_EQ(payload["exception"]["values"][0]["type"], "CameraError");
    EXPECT_EQ(payload["exception"]["values"][0]["value"], "camera busy");
    EXPECT_EQ(payload["tags"]["operation"], "camera.capture");
    // Set on the client and not on the event, so this shows that both sets of tags are merged.
    EXPECT_EQ(payload["tags"]["booth_id"], "booth_1");
    EXPECT_EQ(payload["release"], "mivobox@1.0.22");
}

TEST_F(ErrorReporterDevcloudTest, AWrongKeyIsRefusedAndNothingKept) {
    const std::string dsn = cloud.errorReportDsn();
    const auto at = dsn.find('@');
    // Just the key is replaced: the text from '@' on keeps the host, port and project, so the
    // request still reaches the collector.
    const std::string wrong = "http://00000000000000000000000000000000" + dsn.substr(at);
    ErrorReporter reporter(options(QString::fromStdString(wrong)), clock);
    QSignalSpy sent(&reporter, &ErrorReporter::eventSent);
    ErrorEvent event;
    event.typeName = QStringLiteral("E");
    event.text = QStringLiteral("x");
    reporter.captureEvent(event);
    ASSERT_TRUE(sent.wait(20000));
    EXPECT_FALSE(sent.first().at(1).toBool());
    EXPECT_TRUE(cloud.errorReports().empty());
}

} // namespace
} // namespace mivo::devices
