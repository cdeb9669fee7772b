// The first-frame lines the start-up benchmark waits for: one per watched screen, once its paint
// has finished, stamped on the monotonic clock; nothing for other widgets or later paints.
#include "app/root/first_frame_report.h"

#include <QRegularExpression>
#include <QTest>
#include <QWidget>
#include <chrono>
#include <gtest/gtest.h>

namespace mivo::root {
namespace {

// Reads from the start at each call and stops at the end of the file, so the next line of the
// report is appended after what was read.
QString sinkText(std::FILE* sink) {
    std::fflush(sink);
    std::rewind(sink);
    QByteArray text;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, sink) != nullptr) {
        text += buffer;
    }
    return QString::fromUtf8(text);
}

// On Linux the steady clock is CLOCK_MONOTONIC, so these values can be compared directly with the
// stamps in the lines.
long long monotonicNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

TEST(FirstFrameReportTest, EachWatchedScreenOnceAfterItsFirstPaint) {
    std::FILE* sink = std::tmpfile();
    ASSERT_NE(sink, nullptr);
    FirstFrameReport report(firstFrameScreens(), sink);

    QWidget window;
    // The window is painted as well, but its name is not watched, so it must not add a line.
    window.setObjectName(QStringLiteral("hostWindow"));
    window.resize(320, 200);
    auto* login = new QWidget(&window);
    login->setObjectName(QStringLiteral("mivoLoginScreen"));
    login->resize(320, 200);
    EXPECT_EQ(sinkText(sink), QString()) << "nothing before a paint";

    const long long beforeShow = monotonicNow();
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sinkText(sink).isEmpty(); }, 5000));
    // Asks for a second paint of a screen already reported; the wait lets it happen, and a
    // repeated line would break the count of two below.
    login->update();
    QTest::qWait(100);
    // Made only after the login screen's line was seen, which fixes the order of the lines. A
    // child added to a visible window stays hidden until it is shown.
    auto* console = new QWidget(&window);
    console->setObjectName(QStringLiteral("adminServiceScreen"));
    console->resize(320, 200);
    console->show();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return sinkText(sink).count(QLatin1Char('\n')) >= 2; }, 5000));
    console->update();
    QTest::qWait(100);
    const long long afterAll = monotonicNow();

    const QStringList lines = sinkText(sink).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << lines.join(QLatin1Char('|')).toStdString();
    const QRegularExpression line(
        QStringLiteral("^mivobox: first frame screen=(\\w+) monotonic_ns=(\\d+)$"));
    long long previous = beforeShow;
    const QStringList screens{QStringLiteral("mivoLoginScreen"),
                              QStringLiteral("adminServiceScreen")};
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QRegularExpressionMatch match = line.match(lines.at(i));
        ASSERT_TRUE(match.hasMatch()) << lines.at(i).toStdString();
        EXPECT_EQ(match.captured(1), screens.at(i));
        const long long stamp = match.captured(2).toLongLong();
        // Together with the next check this gives one chain: before the show, login stamp, console
        // stamp, end of the test.
        EXPECT_GE(stamp, previous);
        EXPECT_LE(stamp, afterAll);
        previous = stamp;
    }
    std::fclose(sink);
}

} // namespace
} // namespace mivo::root
