#pragma once

#include "app/payments/payment_serial_operations.h"

#include <memory>

namespace mivo::devices {
class NativeCoreLibrary;
}

// The payment serial operations of the native core as the application reaches them: numbered
// operations posted over the library's boundary, run on the core's worker threads and completed
// on the UI thread. The core's own port lock orders a write behind a read that is still waiting
// for bytes. An error reply arrives as devices::NativeCoreError with the core's text unchanged.
namespace mivo::payments {

class NativePaymentSerialOperations final : public PaymentSerialOperations {
  public:
    // Over a library already loaded (and kept) by the caller.
    explicit NativePaymentSerialOperations(std::shared_ptr<devices::NativeCoreLibrary> core);
    // Over the library at NativeCoreLibrary::defaultPath(), loaded by the first call, so that a
    // booth without its core can still open the payment controller; until the library loads,
    // every call fails with the load error.
    NativePaymentSerialOperations();
    ~NativePaymentSerialOperations() override;

    QCoro::Task<> open(QString port, std::uint32_t baud) override;
    QCoro::Task<QByteArray> read() override;
    QCoro::Task<> write(QByteArray bytes) override;
    QCoro::Task<> close() override;
    QCoro::Task<QStringList> ports() override;

  private:
    // Loads the default library on first use; throws devices::NativeCoreLoadError.
    std::shared_ptr<devices::NativeCoreLibrary> core();
    QCoro::Task<> callForNothing(std::uint32_t operation, QByteArray arguments);

    std::shared_ptr<devices::NativeCoreLibrary> core_;
};

} // namespace mivo::payments
