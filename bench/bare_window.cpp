// The yardstick of the start-up benchmark: a bare Qt Widgets window, started by the benchmark
// exactly as it starts the booth (same environment, offscreen platform), that reports its first
// painted frame on standard error in the booth's own words:
//   mivobox: first frame screen=bareWindow monotonic_ns=<CLOCK_MONOTONIC in nanoseconds>
// It links Qt Widgets and nothing of the booth.
#include <QApplication>
#include <QEvent>
#include <QMetaObject>
#include <QWidget>
#include <cstdio>
#include <ctime>

namespace {

// Writes the line once the window's first repaint has returned to the event loop, as the booth
// does.
class FirstPaint final : public QObject {
  public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!reported_ && event->type() == QEvent::Paint && watched->isWidgetType()) {
            reported_ = true;
            QMetaObject::invokeMethod(this, &FirstPaint::report, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    void report() {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        std::fprintf(stderr, "mivobox: first frame screen=bareWindow monotonic_ns=%lld\n",
                     static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec);
        std::fflush(stderr);
    }

    bool reported_ = false;
};

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    FirstPaint firstPaint;
    QWidget window;
    window.setObjectName(QStringLiteral("bareWindow"));
    window.installEventFilter(&firstPaint);
    window.resize(1280, 720);
    window.show();
    return QApplication::exec();
}
