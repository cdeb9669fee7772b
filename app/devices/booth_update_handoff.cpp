#include "app/devices/booth_update_handoff.h"

#include "app/devices/local_timestamp.h"
#include "app/devices/watchdog_folder.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <stdexcept>
#include <string>
#include <system_error>

namespace mivo::devices {

namespace {

// Runs work on the thread pool; the future holds its error text, "" when it succeeded.
// Exceptions do not cross a QFuture as they are, so the text is carried back and thrown again on
// the caller's side. (Not a coroutine itself: g++ 12 destroys coroutine parameters of class type
// twice.)
QFuture<std::string> offThread(std::function<void()> work) {
    return QtConcurrent::run([work = std::move(work)]() -> std::string {
        try {
            work();
            return {};
        } catch (const std::exception& failure) {
            return failure.what()[0] == '\0' ? std::string("failed") : std::string(failure.what());
        } catch (...) {
            return "failed";
        }
    });
}

void throwIfFailed(const std::string& error) {
    if (!error.empty()) {
        throw std::runtime_error(error);
    }
}

} // namespace

BoothUpdateHandoff::BoothUpdateHandoff(std::optional<std::filesystem::path> file,
                                       std::shared_ptr<const support::Clock> clock)
    : file_(std::move(file)), clock_(std::move(clock)) {}

std::optional<std::filesystem::path>
BoothUpdateHandoff::defaultFile(const platform::KnownFolders& folders) {
    if (auto folder = watchdogFolder(folders)) {
        return *folder / "update-until.txt";
    }
    return std::nullopt;
}

QCoro::Task<> BoothUpdateHandoff::begin() {
    if (!file_) {
        co_return;
    }
    const std::int64_t until = epochMilliseconds(clock_->now() + kUpdateHandoffWindow);
    const std::filesystem::path file = *file_;
    QFuture<std::string> done = offThread([file, until] {
        replaceFileContent(file, QByteArray::number(static_cast<qint64>(until)));
    });
    throwIfFailed(co_await done);
}

QCoro::Task<> BoothUpdateHandoff::cancel() {
    if (!file_) {
        co_return;
    }
    const std::filesystem::path file = *file_;
    QFuture<std::string> done = offThread([file] {
        std::error_code error;
        std::filesystem::remove(file, error);
        if (error) {
            throw std::system_error(error, "cannot delete " + file.string());
        }
    });
    throwIfFailed(co_await done);
}

} // namespace mivo::devices
