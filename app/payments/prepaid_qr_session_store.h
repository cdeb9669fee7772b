#pragma once

#include "app/payments/prepaid_qr_session.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <filesystem>
#include <functional>
#include <optional>

namespace mivo::payments {

inline constexpr char kPrepaidSessionFileName[] = "prepaid_qr_session.json";
inline constexpr char kPendingCheckoutFileName[] = "prepaid_qr_pending.json";

// Keeps the paid prepayment and the checkout still waiting for payment across restarts, in two
// files of the application-support folder, so that a guest who has paid is not lost. The files
// are the whole state; the store itself holds only its queue.
//
// Every operation starts only when the one called before it has finished, successfully or not,
// so they take effect in the order of the calls (a save followed at once by a load reads what
// was saved); the file work runs off the UI thread and the caller resumes on its own thread. A
// failed operation fails only its own caller. A missing file, text that is no JSON and a record
// that does not fit all read as nothing stored; file-system errors are thrown. Saves replace the
// file through a temporary one, so an interrupted save leaves the old file whole.
class PrepaidQrSessionStore {
  public:
    explicit PrepaidQrSessionStore(std::filesystem::path applicationSupport);
    ~PrepaidQrSessionStore();
    PrepaidQrSessionStore(const PrepaidQrSessionStore&) = delete;
    PrepaidQrSessionStore& operator=(const PrepaidQrSessionStore&) = delete;

    QCoro::Task<std::optional<PrepaidQrSession>> load();
    QCoro::Task<> save(const PrepaidQrSession& session);
    QCoro::Task<> clear();

    QCoro::Task<std::optional<PendingQrCheckout>> loadPending();
    QCoro::Task<> savePending(const PendingQrCheckout& checkout);
    QCoro::Task<> clearPending();

    // Neither file exists and no operation is under way: a look at the folder on the calling
    // thread, so that a caller with nothing stored need not wait for the queue. False whenever
    // it cannot tell.
    bool holdsNothing() const;

  private:
    template <typename T>
    QFuture<T> enqueue(std::function<T()> work);

    const std::filesystem::path folder_;
    // Finishes when the last queued operation has; never fails.
    QFuture<void> tail_;
};

} // namespace mivo::payments
