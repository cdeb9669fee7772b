#pragma once

#include <optional>
#include <string>
#include <string_view>

// The card-terminal side's enumerations. Stored and written by member name.
namespace mivo::payments {

// The adapter between the booth and the card reader.
enum class PaymentAdapter { qibixx, wafer };

// The payment controller's state. Never stored; the card-reader probe writes the member name.
enum class PaymentState {
    disabled,
    disconnected,
    initializing,
    ready,
    waitingForCard,
    approved,
    completing,
    cancelling,
    declined,
    cancelled,
    unavailable,
    needsReview,
};

// The stage of one journal record; the last five close a payment.
enum class PaymentJournalStage {
    requesting,
    approved,
    completeRequested,
    revertRequested,
    unresolved,
    completed,
    reverted,
    cancelled,
    declined,
    resolved,
};

std::string_view memberName(PaymentAdapter adapter);
std::string_view memberName(PaymentState state);
std::string_view memberName(PaymentJournalStage stage);

std::optional<PaymentAdapter> paymentAdapterNamed(std::string_view name);
std::optional<PaymentJournalStage> journalStageNamed(std::string_view name);

bool isClosed(PaymentJournalStage stage);

} // namespace mivo::payments
