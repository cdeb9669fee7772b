/*
 * Maps the payment enumerations to their member names and, for adapters and journal stages, back
 * again, and decides which stages close a payment. One table per enumeration serves both
 * directions through two shared search templates, so a name that is written can also be read back.
 */
#include "app/payments/payment_types.h"

#include <array>
#include <utility>

namespace mivo::payments {

namespace {

// The size has to match the number of rows. With too few rows the rest would be zero-initialized,
// giving the first enumerator an additional, empty name that memberIn could match.
constexpr std::array<std::pair<PaymentAdapter, std::string_view>, 2> kAdapters{{
    {PaymentAdapter::qibixx, "qibixx"},
    {PaymentAdapter::wafer, "wafer"},
}};

constexpr std::array<std::pair<PaymentState, std::string_view>, 12> kStates{{
    {PaymentState::disabled, "disabled"},
    {PaymentState::disconnected, "disconnected"},
    {PaymentState::initializing, "initializing"},
    {PaymentState::ready, "ready"},
    {PaymentState::waitingForCard, "waitingForCard"},
    {PaymentState::approved, "approved"},
    {PaymentState::completing, "completing"},
    {PaymentState::cancelling, "cancelling"},
    {PaymentState::declined, "declined"},
    {PaymentState::cancelled, "cancelled"},
    {PaymentState::unavailable, "unavailable"},
    {PaymentState::needsReview, "needsReview"},
}};

// These names are stored in journal lines. After a rename, fromJson would throw on lines written
// with the old name.
constexpr std::array<std::pair<PaymentJournalStage, std::string_view>, 10> kStages{{
    {PaymentJournalStage::requesting, "requesting"},
    {PaymentJournalStage::approved, "approved"},
    {PaymentJournalStage::completeRequested, "completeRequested"},
    {PaymentJournalStage::revertRequested, "revertRequested"},
    {PaymentJournalStage::unresolved, "unresolved"},
    {PaymentJournalStage::completed, "completed"},
    {PaymentJournalStage::reverted, "reverted"},
    {PaymentJournalStage::cancelled, "cancelled"},
    {PaymentJournalStage::declined, "declined"},
    {PaymentJournalStage::resolved, "resolved"},
}};

// Gives an empty view for a value without a row, so a new enumerator needs its row too. The views
// point at string literals and stay valid for the whole run.
template <typename Table, typename Value>
std::string_view nameIn(const Table& table, Value value) {
    for (const auto& [member, name] : table) {
        if (member == value) {
            return name;
        }
    }
    return {};
}

// The result type comes from the table's first column, so one template serves each enumeration.
// Names must match exactly, including case.
template <typename Table>
auto memberIn(const Table& table, std::string_view name)
    -> std::optional<typename Table::value_type::first_type> {
    for (const auto& [member, memberName] : table) {
        if (memberName == name) {
            return member;
        }
    }
    return std::nullopt;
}

} // namespace

std::string_view memberName(PaymentAdapter adapter) {
    return nameIn(kAdapters, adapter);
}
std::string_view memberName(PaymentState state) {
    return nameIn(kStates, state);
}
std::string_view memberName(PaymentJournalStage stage) {
    return nameIn(kStages, stage);
}

std::optional<PaymentAdapter> paymentAdapterNamed(std::string_view name) {
    return memberIn(kAdapters, name);
}
std::optional<PaymentJournalStage> journalStageNamed(std::string_view name) {
    return memberIn(kStages, name);
}

// A stage not listed here counts as open, unresolved among them, and so would a newly added one
// until it gets a case.
bool isClosed(PaymentJournalStage stage) {
    switch (stage) {
    case PaymentJournalStage::completed:
    case PaymentJournalStage::reverted:
    case PaymentJournalStage::cancelled:
    case PaymentJournalStage::declined:
    case PaymentJournalStage::resolved:
        return true;
    default:
        return false;
    }
}

} // namespace mivo::payments
