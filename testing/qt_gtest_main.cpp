// main() for GoogleTest programs whose code needs a running QApplication:
// timers, queued calls, widgets. Tests run on the application's thread and
// drive the event loop themselves (QCoreApplication::processEvents, QTRY_*).
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Offscreen unless a test run asks for something else.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
