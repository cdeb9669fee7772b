/*
 * Runs the loads, saves and clears of two record files one after another on pool threads, by
 * hanging each on the end of a chain of futures. Each coroutine hands enqueue a job that owns
 * copies of the folder and the JSON, then awaits its own step, where an exception from the file
 * work comes out. Both records share the helpers and the one queue; they differ in type and file
 * name.
 */
#include "app/payments/prepaid_qr_session_store.h"

#include "platform/replace_state_file.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <stdexcept>

namespace mivo::payments {
namespace {

namespace fs = std::filesystem;
using design::Json;

// Loads and clears come through here too, so they also create the folder, and they throw when it
// cannot be made.
fs::path fileIn(const fs::path& folder, const char* name) {
    fs::create_directories(folder);
    return folder / name;
}

// The decoded file, or none when it is missing or holds no JSON. Throws when it cannot be read.
std::optional<Json> readJsonFile(const fs::path& file) {
    if (!fs::exists(file)) {
        return std::nullopt;
    }
    QFile in(QString::fromStdString(file.string()));
    if (!in.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read " + file.string() + ": " +
                                 in.errorString().toStdString());
    }
    const QByteArray text = in.readAll();
    // readAll has no way to report an error. Without this check a failed read could pass for an
    // empty or cut-off file and so count as nothing stored.
    if (in.error() != QFileDevice::NoError) {
        throw std::runtime_error("cannot read " + file.string() + ": " +
                                 in.errorString().toStdString());
    }
    return design::json::tryParse(std::string_view(text.constData(), text.size()));
}

template <typename Record>
std::optional<Record> loadRecord(const fs::path& folder, const char* name) {
    const std::optional<Json> value = readJsonFile(fileIn(folder, name));
    if (!value) {
        return std::nullopt;
    }
    return Record::fromJson(*value);
}

void saveRecord(const fs::path& folder, const char* name, const Json& value) {
    platform::replaceStateFile(fileIn(folder, name), design::json::dump(value));
}

void clearRecord(const fs::path& folder, const char* name) {
    // Removing a file that is not there is no error for fs::remove, so clearing twice succeeds.
    fs::remove(fileIn(folder, name));
}

} // namespace

PrepaidQrSessionStore::PrepaidQrSessionStore(fs::path applicationSupport)
    : folder_(std::move(applicationSupport)), tail_(QtFuture::makeReadyFuture()) {}

bool PrepaidQrSessionStore::holdsNothing() const {
    // This comes first because a queued save may not have written its file yet, and the folder
    // would look empty.
    if (!tail_.isFinished()) {
        return false;
    }
    for (const char* name : {kPrepaidSessionFileName, kPendingCheckoutFileName}) {
        // The path is built without fileIn so that looking does not create the folder, and the
        // error code keeps exists from throwing.
        std::error_code error;
        const bool there = fs::exists(folder_ / name, error);
        if (there || error) {
            return false;
        }
    }
    return true;
}

// The store lives as long as the process; whatever is queued still finishes on the pool.
PrepaidQrSessionStore::~PrepaidQrSessionStore() = default;

template <typename T>
QFuture<T> PrepaidQrSessionStore::enqueue(std::function<T()> work) {
    // tail_ is read here and replaced below without a lock, so operations must be called from one
    // thread.
    QFuture<T> step = tail_.then(QtFuture::Launch::Async, std::move(work));
    // A continuation that takes the future runs whether the step succeeded or failed, so the
    // queue goes on after a failure that only this step's caller sees.
    tail_ = step.then([](QFuture<T>) {});
    return step;
}

QCoro::Task<std::optional<PrepaidQrSession>> PrepaidQrSessionStore::load() {
    // A QCoro task runs at once up to its first wait, so the operation joins the queue during the
    // call and not when the caller awaits it.
    QFuture<std::optional<PrepaidQrSession>> step =
        enqueue<std::optional<PrepaidQrSession>>([folder = folder_] {
            return loadRecord<PrepaidQrSession>(folder, kPrepaidSessionFileName);
        });
    std::optional<PrepaidQrSession> session = co_await step;
    co_return session;
}

QCoro::Task<> PrepaidQrSessionStore::save(const PrepaidQrSession& session) {
    // The JSON is made before the first wait, so the job never reads the caller's session, which
    // may change or go away meanwhile.
    QFuture<void> step = enqueue<void>([folder = folder_, value = session.toJson()] {
        saveRecord(folder, kPrepaidSessionFileName, value);
    });
    co_await step;
}

QCoro::Task<> PrepaidQrSessionStore::clear() {
    QFuture<void> step =
        enqueue<void>([folder = folder_] { clearRecord(folder, kPrepaidSessionFileName); });
    co_await step;
}

QCoro::Task<std::optional<PendingQrCheckout>> PrepaidQrSessionStore::loadPending() {
    QFuture<std::optional<PendingQrCheckout>> step =
        enqueue<std::optional<PendingQrCheckout>>([folder = folder_] {
            return loadRecord<PendingQrCheckout>(folder, kPendingCheckoutFileName);
        });
    std::optional<PendingQrCheckout> checkout = co_await step;
    co_return checkout;
}

QCoro::Task<> PrepaidQrSessionStore::savePending(const PendingQrCheckout& checkout) {
    // As in save, the job owns a finished JSON value; it also waits for session operations called
    // earlier, since the queue is shared.
    QFuture<void> step = enqueue<void>([folder = folder_, value = checkout.toJson()] {
        saveRecord(folder, kPendingCheckoutFileName, value);
    });
    co_await step;
}

QCoro::Task<> PrepaidQrSessionStore::clearPending() {
    QFuture<void> step =
        enqueue<void>([folder = folder_] { clearRecord(folder, kPendingCheckoutFileName); });
    co_await step;
}

} // namespace mivo::payments
