#include "app/shell/touch_keyboard.h"

#include "app/devices/booth_log.h"
#include "app/devices/local_timestamp.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputMethod>
#include <QThreadPool>
#include <fstream>
#include <system_error>

namespace mivo::shell {

namespace fs = std::filesystem;

namespace {

// One thread, so that the lines reach the file in the order they were logged.
QThreadPool& logWriter() {
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(1);
        return made;
    }();
    return *pool;
}

const fs::path& logPath() {
    static const fs::path path = touchKeyboardLogPath(platform::KnownFolders());
    return path;
}

void appendLine(const fs::path& path, const std::string& line) noexcept {
    try {
        std::error_code error;
        fs::create_directories(path.parent_path(), error);
        if (error) {
            return;
        }
        std::ofstream out(path, std::ios::binary | std::ios::app);
        out << line;
        out.flush();
    } catch (...) {
        // The line is lost; the log never fails visibly.
    }
}

} // namespace

fs::path touchKeyboardLogPath(const platform::KnownFolders& folders) {
    return devices::BoothLogWriter::defaultFolder(folders) / kTouchKeyboardLog;
}

QString touchKeyboardLogLine(std::chrono::system_clock::time_point time, const QString& message) {
    return QStringLiteral("[") + QString::fromStdString(devices::isoTimestampLocal(time)) +
           QStringLiteral("] ") + message + QLatin1Char('\n');
}

void logTouchKeyboardEvent(const QString& message) {
    const std::string line =
        touchKeyboardLogLine(std::chrono::system_clock::now(), message).toStdString();
    const fs::path& path = logPath();
    logWriter().start([path, line] { appendLine(path, line); });
}

void clearTouchKeyboardClient() {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            // Qt's input method answers neither request; a request that reached it counts as
            // sent, as the platform gives no failure to report.
            QInputMethod* inputMethod = QGuiApplication::inputMethod();
            inputMethod->reset();
            logTouchKeyboardEvent(QStringLiteral("TextInput.clearClient sent"));
            inputMethod->hide();
            logTouchKeyboardEvent(QStringLiteral("TextInput.hide sent"));
        },
        Qt::QueuedConnection);
}

} // namespace mivo::shell
