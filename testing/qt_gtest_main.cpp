// main() for GoogleTest programs whose code needs a running QApplication:
// timers, queued calls, widgets. Tests run on the application's thread and
// drive the event loop themselves (QCoreApplication::processEvents, QTRY_*).
#include <QApplication>
#include <QThreadPool>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Offscreen unless a test run asks for something else.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Work that ran on the global pool's threads may leave per-thread state (OpenSSL keeps its
    // random state there) that is freed only as a thread ends; ending them here, not in the exit
    // sequence, keeps that from racing the leak check at exit.
    QThreadPool::globalInstance()->waitForDone();
    return result;
}
