#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <cstdio>

namespace mivo::root {

// Tells a watcher outside the process when the booth's first screens reached the window: the
// start-up benchmark measures from the exec of the program to the first painted frame of the
// login screen (or of the admin console with a saved session), and nothing in the program knows
// when a frame was painted except the paint itself. Once per watched screen, after its first
// paint has finished, it writes one line to the sink:
//   mivobox: first frame screen=<object name> monotonic_ns=<CLOCK_MONOTONIC in nanoseconds>
// The clock is the system's monotonic clock, which the watcher reads too, so the line's delay
// through a pipe does not count. It watches every event of the application while screens are left
// to report, so the booth makes one only when asked (reportFirstFramesIfAsked).
class FirstFrameReport final : public QObject {
  public:
    FirstFrameReport(QSet<QString> screens, std::FILE* sink, QObject* parent = nullptr);
    ~FirstFrameReport() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void report(const QString& screen);

    QSet<QString> left_;
    std::FILE* sink_;
};

// The login screen's and the admin console's object names.
QSet<QString> firstFrameScreens();

// With MIVOBOX_REPORT_FIRST_FRAMES=1 in the environment, reports the first frames of the login
// screen and the admin console on standard error; otherwise does nothing.
void reportFirstFramesIfAsked();

} // namespace mivo::root
