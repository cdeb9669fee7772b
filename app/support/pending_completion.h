#pragma once

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QObject>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace mivo::support {

// Tells the waiters of a PendingCompletion that it has settled.
class CompletionNotifier : public QObject {
    Q_OBJECT

  signals:
    void settled();
};

// A result that somebody else will deliver later, once: a value or a failure. Any number of
// coroutines on the UI thread may wait for it, each with a time limit of its own. Copies share
// one completion, so a waiter keeps it alive while it waits even when its owner has dropped it.
template <typename T>
class PendingCompletion {
  public:
    PendingCompletion() : state_(std::make_shared<State>()) {}

    bool isSettled() const { return state_->settled; }

    // The first settlement wins; later ones are ignored.
    void complete(T value) {
        if (state_->settled) {
            return;
        }
        state_->value = std::move(value);
        settle();
    }
    void fail(std::exception_ptr error) {
        if (state_->settled) {
            return;
        }
        state_->error = std::move(error);
        settle();
    }

    // Waits until it has settled, for at most timeout (a negative timeout waits for ever).
    // Gives the value, throws the failure, or gives nothing when the time ran out first.
    QCoro::Task<std::optional<T>> wait(std::chrono::milliseconds timeout) const {
        const std::shared_ptr<State> state = state_;
        if (!state->settled) {
            co_await qCoro(&state->notifier, &CompletionNotifier::settled, timeout);
        }
        if (!state->settled) {
            co_return std::nullopt;
        }
        if (state->error) {
            std::rethrow_exception(state->error);
        }
        // A copy for each waiter: QCoro moves from an lvalue that is co_returned, which would
        // leave the value empty for every waiter after the first.
        std::optional<T> value = state->value;
        co_return value;
    }

    bool operator==(const PendingCompletion& other) const { return state_ == other.state_; }

  private:
    struct State {
        bool settled = false;
        std::optional<T> value;
        std::exception_ptr error;
        CompletionNotifier notifier;
    };

    void settle() {
        state_->settled = true;
        emit state_->notifier.settled();
    }

    std::shared_ptr<State> state_;
};

} // namespace mivo::support
