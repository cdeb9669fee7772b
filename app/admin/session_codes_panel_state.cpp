/*
 * Loads an event's code status and carries out the operator's actions on it, keeping blocking
 * store and file work off the UI thread. An action that touches the store copies it, wraps its
 * work in a lambda and hands that to run(), which marks the state busy, awaits the work, reads the
 * status again and emits changed(). Blocking calls go through offUiThread(), which brings the
 * result or the exception back to the awaiting coroutine. After an await, members are used only
 * once a ticket shows that the object still exists.
 */
#include "app/admin/session_codes_panel_state.h"

#include "app/admin/folder_picker.h"
#include "app/l10n/localizations.h"
#include "app/support/task_guard.h"
#include "platform/replace_state_file.h"

#include <QClipboard>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QGuiApplication>
#include <QtConcurrent/QtConcurrentRun>
#include <chrono>
#include <exception>
#include <type_traits>

namespace mivo::admin {

namespace {

// The store's answer to work done on a worker thread, its failure thrown again on the UI
// thread (a QFuture passes on only QException).
template <typename Work>
QCoro::Task<std::invoke_result_t<Work>> offUiThread(Work work) {
    using Result = std::invoke_result_t<Work>;
    struct Outcome {
        // An optional of Result rules out void work, which is why the setters' lambdas return a
        // bool nobody reads.
        std::optional<Result> value;
        std::exception_ptr failure;
    };
    // The worker gets its own copy of the work, so what it uses does not depend on the coroutine's
    // frame. Exceptions are caught inside, before they can reach the QFuture.
    QFuture<Outcome> running = QtConcurrent::run([work]() {
        try {
            return Outcome{work(), nullptr};
        } catch (...) {
            return Outcome{std::nullopt, std::current_exception()};
        }
    });
    // QCoro resumes here on the thread that awaited, so the rethrow below lands in the caller's
    // coroutine there.
    Outcome outcome = co_await running;
    if (outcome.failure) {
        std::rethrow_exception(outcome.failure);
    }
    co_return std::move(*outcome.value);
}

QString failureText(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QString();
    }
}

} // namespace

const l10n::AppLocalizations& SessionCodesPanelState::texts() const {
    return environment_.texts ? *environment_.texts : l10n::boothLocalizations();
}

SessionCodesPanelState::SessionCodesPanelState(QString eventId,
                                               SessionCodesPanelEnvironment environment,
                                               QObject* parent)
    : QObject(parent), eventId_(std::move(eventId)), environment_(std::move(environment)) {
    // exportCodes() dereferences the clock unchecked, so it must be set from here on.
    if (!environment_.clock) {
        environment_.clock = std::make_shared<support::SystemClock>();
    }
}

SessionCodesPanelState::~SessionCodesPanelState() = default;

// Builds the store on first use. Callers copy the result before handing it to a worker, so no
// worker reaches into this object.
const storage::SessionCodeStore& SessionCodesPanelState::store() {
    if (!store_) {
        store_.emplace(environment_.folders);
    }
    return *store_;
}

QCoro::Task<> SessionCodesPanelState::run(std::function<QCoro::Task<>()> operation) {
    // Turns false when this object is destroyed; it must be tested after each co_await before a
    // member is used.
    const support::TaskTicket shown = support::TaskTicket::whileAlive(this);
    busy_ = true;
    error_.reset();
    info_.reset();
    Q_EMIT changed();
    // Fixed at the start, since setEventId() may change eventId_ during the awaits below.
    const QString eventId = eventId_;
    std::exception_ptr failure;
    try {
        // A coroutine lambda reads its captures from the closure itself. The closure lives in
        // operation, a parameter kept in this frame, so the captures last until the operation has
        // finished.
        QCoro::Task<> running = operation();
        co_await running;
        if (!shown) {
            co_return;
        }
        const storage::SessionCodeStore codes = store();
        QCoro::Task<storage::SessionCodeStatus> reading =
            offUiThread([codes, eventId] { return codes.status(eventId); });
        const storage::SessionCodeStatus status = co_await reading;
        // A status of an event the panel has left belongs to no one.
        if (shown && eventId_ == eventId) {
            status_ = status;
        }
    } catch (...) {
        // Only stored here: building the error text uses members, so the ticket has to be tested
        // first.
        failure = std::current_exception();
    }
    if (!shown) {
        co_return;
    }
    if (failure) {
        error_ = texts().sessionCodesFailed(failureText(failure));
    }
    busy_ = false;
    Q_EMIT changed();
}

// An empty operation leaves just run()'s status reading, which is the whole load.
QCoro::Task<> SessionCodesPanelState::start() {
    QCoro::Task<> running = run([]() -> QCoro::Task<> { co_return; });
    co_await running;
}

QCoro::Task<> SessionCodesPanelState::setEventId(QString eventId) {
    if (eventId == eventId_) {
        co_return;
    }
    eventId_ = std::move(eventId);
    // Dropped before the load, so the old event's counts do not stand under the new id, even when
    // the load fails.
    status_.reset();
    Q_EMIT changed();
    QCoro::Task<> running = start();
    co_await running;
}

QCoro::Task<> SessionCodesPanelState::setGlobalEnabled(bool on) {
    const storage::SessionCodeStore codes = store();
    QCoro::Task<> running = run([codes, on]() -> QCoro::Task<> {
        QCoro::Task<bool> writing = offUiThread([codes, on] {
            codes.setGlobalEnabled(on);
            return true;
        });
        co_await writing;
    });
    co_await running;
}

QCoro::Task<> SessionCodesPanelState::setEventEnabled(bool on) {
    const storage::SessionCodeStore codes = store();
    // The write goes to the event shown at the call, even if the panel moves on before the worker
    // runs.
    const QString eventId = eventId_;
    QCoro::Task<> running = run([codes, eventId, on]() -> QCoro::Task<> {
        QCoro::Task<bool> writing = offUiThread([codes, eventId, on] {
            codes.setEventEnabled(eventId, on);
            return true;
        });
        co_await writing;
    });
    co_await running;
}

QCoro::Task<> SessionCodesPanelState::generate() {
    const storage::SessionCodeStore codes = store();
    const QString eventId = eventId_;
    const support::TaskTicket shown = support::TaskTicket::whileAlive(this);
    QCoro::Task<> running = run([this, shown, codes, eventId]() -> QCoro::Task<> {
        QCoro::Task<storage::SessionCodeBatch> generating =
            offUiThread([codes, eventId] { return codes.generate(eventId); });
        const storage::SessionCodeBatch batch = co_await generating;
        if (shown) {
            info_ = texts().sessionCodesCreated(static_cast<qint64>(batch.codes.size()));
        }
    });
    co_await running;
}

QCoro::Task<> SessionCodesPanelState::exportCodes(FolderPicker& picker) {
    const storage::SessionCodeStore codes = store();
    const QString eventId = eventId_;
    const support::TaskTicket shown = support::TaskTicket::whileAlive(this);
    // The picker is held by reference and must outlive the task, which may wait long for the
    // operator.
    QCoro::Task<> running = run([this, shown, codes, eventId, &picker]() -> QCoro::Task<> {
        QCoro::Task<QString> reading =
            offUiThread([codes, eventId] { return codes.exportUnused(eventId); });
        const QString text = co_await reading;
        if (!shown) {
            co_return;
        }
        if (text.trimmed().isEmpty()) {
            info_ = texts().sessionCodesNoneUnused();
            co_return;
        }
        QCoro::Task<std::optional<QString>> picking =
            picker.pickFolder(texts().sessionCodesFolderTitle());
        const std::optional<QString> folder = co_await picking;
        // A cancel ends the operation normally: no info, no error, and run() still reloads the
        // status.
        if (!folder || !shown) {
            co_return;
        }
        // The name carries microseconds since the clock's epoch: 1 s and 5 µs gives
        // mivobox-kody-1000005.txt.
        const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                                environment_.clock->now().time_since_epoch())
                                .count();
        const QString file = QDir(*folder).filePath(
            QStringLiteral("mivobox-kody-%1.txt").arg(static_cast<qint64>(micros)));
        const std::string bytes = text.toStdString();
        QCoro::Task<bool> writing = offUiThread([file, bytes] {
            platform::replaceStateFile(file.toStdString(), bytes);
            return true;
        });
        co_await writing;
        if (shown) {
            info_ = texts().sessionCodesSaved(QDir::toNativeSeparators(file));
        }
    });
    co_await running;
}

QCoro::Task<> SessionCodesPanelState::copyCodes() {
    const storage::SessionCodeStore codes = store();
    const QString eventId = eventId_;
    const support::TaskTicket shown = support::TaskTicket::whileAlive(this);
    QCoro::Task<> running = run([this, shown, codes, eventId]() -> QCoro::Task<> {
        QCoro::Task<QString> reading =
            offUiThread([codes, eventId] { return codes.exportUnused(eventId); });
        const QString text = co_await reading;
        if (!shown) {
            co_return;
        }
        // The clipboard belongs to the GUI thread, which is why only the reading goes to a worker.
        QGuiApplication::clipboard()->setText(text);
        info_ = texts().sessionCodesCopied();
    });
    co_await running;
}

} // namespace mivo::admin
