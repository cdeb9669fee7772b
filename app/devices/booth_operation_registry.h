#pragma once

#include "app/support/clock.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QString>
#include <chrono>
#include <map>
#include <memory>
#include <type_traits>

namespace mivo::devices {

// An operation that has run longer than it was expected to.
struct DiagnosticOperationSnapshot {
    QString name;
    std::chrono::microseconds elapsed;

    bool operator==(const DiagnosticOperationSnapshot&) const = default;
};

// The operations that are running now and when each kind last succeeded, so that the health
// monitor can find operations that run far longer than expected. Everything runs on the UI
// thread; several operations may be active at once, each under its own id.
class BoothOperationRegistry {
  public:
    // The process-wide registry, created on first use and never disposed of.
    static BoothOperationRegistry& instance();

    explicit BoothOperationRegistry(std::shared_ptr<const support::Clock> clock);

    // Runs `operation` while it is registered as active and completes with its result or its
    // error. The expected duration never stops the operation; it only serves `overdue`.
    template <class T>
    QCoro::Task<T> track(QString name, QCoro::Task<T> operation,
                         std::chrono::milliseconds expected);

    // Records a success of `name` without tracking anything.
    void recordSuccess(const QString& name);

    // The active operations whose elapsed time exceeds their expected duration, in registration
    // order.
    QList<DiagnosticOperationSnapshot> overdue(support::Clock::TimePoint now) const;
    // Each name's last success as UTC ISO-8601 text.
    QMap<QString, QString> recentSuccesses() const;

  private:
    struct ActiveOperation {
        QString name;
        support::Clock::TimePoint started;
        std::chrono::milliseconds expected;
    };

    int begin(const QString& name, std::chrono::milliseconds expected);
    void end(int id, const QString& name, bool succeeded);

    std::shared_ptr<const support::Clock> clock_;
    std::map<int, ActiveOperation> active_; // ids grow, so the map keeps registration order
    QMap<QString, support::Clock::TimePoint> lastSuccesses_;
    int nextId_ = 0;
};

template <class T>
QCoro::Task<T> BoothOperationRegistry::track(QString name, QCoro::Task<T> operation,
                                             std::chrono::milliseconds expected) {
    const int id = begin(name, expected);
    try {
        if constexpr (std::is_void_v<T>) {
            co_await operation;
            end(id, name, true);
        } else {
            T result = co_await operation;
            end(id, name, true);
            co_return result;
        }
    } catch (...) {
        end(id, name, false);
        throw;
    }
}

} // namespace mivo::devices
