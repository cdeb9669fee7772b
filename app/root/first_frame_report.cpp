#include "app/root/first_frame_report.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <ctime>

namespace mivo::root {

namespace {

long long monotonicNanoseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

} // namespace

FirstFrameReport::FirstFrameReport(QSet<QString> screens, std::FILE* sink, QObject* parent)
    : QObject(parent), left_(std::move(screens)), sink_(sink) {
    QCoreApplication::instance()->installEventFilter(this);
}

FirstFrameReport::~FirstFrameReport() {
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeEventFilter(this);
    }
}

bool FirstFrameReport::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && watched->isWidgetType() &&
        left_.contains(watched->objectName())) {
        const QString screen = watched->objectName();
        left_.remove(screen);
        // The paint event is one step of the window's repaint; the frame is whole once that
        // repaint (and its flush to the window) has returned to the event loop.
        QMetaObject::invokeMethod(
            this, [this, screen] { report(screen); }, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void FirstFrameReport::report(const QString& screen) {
    std::fprintf(sink_, "mivobox: first frame screen=%s monotonic_ns=%lld\n", qPrintable(screen),
                 monotonicNanoseconds());
    std::fflush(sink_);
    if (left_.isEmpty()) {
        QCoreApplication::instance()->removeEventFilter(this);
    }
}

QSet<QString> firstFrameScreens() {
    return {QStringLiteral("mivoLoginScreen"), QStringLiteral("adminServiceScreen")};
}

void reportFirstFramesIfAsked() {
    if (qEnvironmentVariable("MIVOBOX_REPORT_FIRST_FRAMES") != QLatin1String("1")) {
        return;
    }
    // Lives as long as the application; it stops watching once both screens were reported.
    new FirstFrameReport(firstFrameScreens(), stderr, QCoreApplication::instance());
}

} // namespace mivo::root
