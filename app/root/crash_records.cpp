/*
 * Carries a process's death by a fatal signal over to a later start, and reports exceptions that
 * reached the top of the program. recordFatalSignalsIn fixes the file path and installs the
 * handler; the handler writes two lines there, and sendCrashRecords in a later process parses
 * them, sends an event and deletes the file. Writer and reader share only that text form and the
 * file suffix, so both sides must change together. The path buffer has to be filled before a
 * handler is installed, because the handler reads it without checking.
 */
#include "app/root/crash_records.h"

#include "app/devices/error_reporter.h"
#include "app/devices/handled_error_reporter.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QTimeZone>
#include <array>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <unistd.h>

namespace mivo::root {
namespace {

Q_LOGGING_CATEGORY(startupLog, "mivo.root.startup")

namespace fs = std::filesystem;

constexpr std::array kFatalSignals = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr const char* kRecordSuffix = ".crash";

// The record's path, formed before any signal can come: the handler may not allocate.
char recordPath[4096];

// Writes the decimal digits of value at out, gives the length.
std::size_t writeDecimal(char* out, long long value) {
    // Holds the 20 digits of the largest 64-bit value; they come out lowest first.
    char digits[24];
    std::size_t count = 0;
    const bool negative = value < 0;
    // Negating in unsigned arithmetic keeps the smallest long long defined, since its magnitude
    // does not fit the signed type.
    unsigned long long rest = negative ? 0ULL - static_cast<unsigned long long>(value)
                                       : static_cast<unsigned long long>(value);
    // Runs at least once, so 0 gives "0" and not an empty text.
    do {
        digits[count++] = char('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    std::size_t length = 0;
    if (negative) {
        out[length++] = '-';
    }
    // Turns the order round: 305 was stored as 5, 0, 3 and is copied out as 3, 0, 5, with length
    // 3. No terminating zero is written.
    while (count > 0) {
        out[length++] = digits[--count];
    }
    return length;
}

extern "C" void onFatalSignal(int signal) {
    // Only async-signal-safe calls: clock_gettime, open, write, close, signal, raise.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // Enough for the longest record: 7 + 11 + 6 + 20 + 1 = 45 bytes.
    char text[96];
    std::size_t length = 0;
    std::memcpy(text, "signal ", 7);
    length += 7;
    length += writeDecimal(text + length, signal);
    std::memcpy(text + length, "\ntime ", 6);
    length += 6;
    length += writeDecimal(text + length, static_cast<long long>(now.tv_sec));
    text[length++] = '\n';
    // When the file cannot be opened the record is lost, but the process still ends by its signal
    // below.
    const int file = ::open(recordPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(file, text, length);
        ::close(file);
    }
    // The default action must be back before the raise, or the handler would run again. The signal
    // is blocked while its handler runs, so the raised one takes effect on return.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

QString signalName(int signal) {
    switch (signal) {
    case SIGSEGV:
        return QStringLiteral("SIGSEGV");
    case SIGABRT:
        return QStringLiteral("SIGABRT");
    case SIGBUS:
        return QStringLiteral("SIGBUS");
    case SIGFPE:
        return QStringLiteral("SIGFPE");
    case SIGILL:
        return QStringLiteral("SIGILL");
    default:
        return QStringLiteral("signal %1").arg(signal);
    }
}

// The signal and the time of one record, or none for a file that is no record.
std::optional<std::pair<int, qint64>> readRecord(const fs::path& file) {
    std::ifstream in(file);
    std::string signalWord;
    std::string timeWord;
    int signal = 0;
    long long seconds = 0;
    // Words are split at any white space. A text such as "nothing useful" fails at the number, and
    // a cut-off record fails at the first missing part.
    if (!(in >> signalWord >> signal >> timeWord >> seconds) || signalWord != "signal" ||
        timeWord != "time") {
        return std::nullopt;
    }
    return std::pair{signal, qint64(seconds)};
}

} // namespace

std::optional<fs::path> prepareCrashReportDatabase(const platform::KnownFolders& folders) {
    try {
        const fs::path database = folders.commonAppData() / "Mivobox" / "crash-db";
        fs::create_directories(database);
        if (!fs::is_directory(database)) {
            return std::nullopt;
        }
        return database;
    } catch (const std::exception& error) {
        qCWarning(startupLog) << "no crash folder:" << error.what();
        return std::nullopt;
    }
}

void recordFatalSignalsIn(const fs::path& database) {
    // The process id keeps the records of different processes apart, as in "fatal-4711.crash";
    // sendCrashRecords selects by the suffix.
    const std::string path =
        (database / ("fatal-" + std::to_string(::getpid()) + kRecordSuffix)).string();
    // The terminating zero needs a byte too, so 4095 characters is the longest path. With a longer
    // one no handler is installed.
    if (path.size() >= sizeof recordPath) {
        return;
    }
    std::memcpy(recordPath, path.c_str(), path.size() + 1);
    struct sigaction action {};
    action.sa_handler = onFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    for (const int signal : kFatalSignals) {
        sigaction(signal, &action, nullptr);
    }
}

int sendCrashRecords(const fs::path& database, devices::ErrorReporter& reporter) {
    int sent = 0;
    std::error_code ignored;
    // A folder that cannot be opened gives an empty loop and the result 0.
    for (const auto& entry : fs::directory_iterator(database, ignored)) {
        if (!entry.is_regular_file(ignored) || entry.path().extension() != kRecordSuffix) {
            continue;
        }
        if (const auto record = readRecord(entry.path())) {
            const QString time =
                QDateTime::fromSecsSinceEpoch(record->second, Qt::UTC).toString(Qt::ISODate);
            devices::ErrorEvent event;
            event.typeName = QStringLiteral("FatalSignal");
            event.text =
                QStringLiteral("The booth ended on %1 at %2").arg(signalName(record->first), time);
            event.level = QStringLiteral("fatal");
            event.tags[QStringLiteral("mechanism")] = QStringLiteral("signal");
            reporter.captureEvent(event);
            ++sent;
        }
        // Done for readable and unreadable records alike; one left behind would be handled again
        // at the next start.
        fs::remove(entry.path(), ignored);
    }
    return sent;
}

void reportUnhandledError(std::exception_ptr error, const QString& where) {
    // Stays as it is for a thrown value that is not a std::exception.
    devices::HandledError described{QStringLiteral("unknown exception"), QString()};
    try {
        // Rethrowing is how the stored exception's type is reached; the pointer must not be null.
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        described = devices::HandledError::of(failure);
    } catch (...) {
    }
    qCCritical(startupLog).noquote() << where << "failed:" << described.typeName << described.text;
    devices::ErrorReporter* reporter = devices::processErrorReporter();
    if (reporter == nullptr) {
        return;
    }
    devices::ErrorEvent event;
    event.typeName = described.typeName;
    event.text = described.text;
    event.level = QStringLiteral("fatal");
    event.tags[QStringLiteral("mechanism")] = QStringLiteral("unhandled");
    event.tags[QStringLiteral("where")] = where;
    reporter->captureEvent(event);
}

} // namespace mivo::root
