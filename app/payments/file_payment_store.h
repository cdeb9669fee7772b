#pragma once

#include "app/payments/payment_config.h"
#include "app/payments/payment_transaction.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class KnownFolders;
}

namespace mivo::payments {

inline constexpr char kJournalFileName[] = "transactions.jsonl";
inline constexpr char kSettingsFileName[] = "settings.jsonl";
inline constexpr char kUnfinishedWriteText[] =
    "Payment storage contains an unfinished write; operator review required.";

// The objects of a JSON Lines text: the text must end with a line feed (else the last write did
// not finish and nothing is used), empty lines are skipped, and every other line must be one
// JSON object. Throws FormatError.
std::vector<nlohmann::ordered_json> readJsonLines(std::string_view text);

// Every record of a journal text in file order; one bad record fails the whole text.
std::vector<PaymentTransaction> readJournalText(std::string_view text);

// The card terminal's two files in one folder, which only ever grow: settings.jsonl (the
// settings history, the last line wins) and transactions.jsonl (every stage of every payment).
// Each line is on disk (written, flushed and synced, with the folder synced when the file is
// new) before append or saveConfig returns, so that a power cut loses nothing that was reported
// written. It never repairs a file. One process owns the folder; there are no locks.
class FilePaymentStore {
  public:
    explicit FilePaymentStore(std::filesystem::path directory);

    // "mivobox/payments" in the per-user application-support folder.
    static std::filesystem::path defaultDirectory(const platform::KnownFolders& folders);

    const std::filesystem::path& directory() const { return directory_; }
    std::filesystem::path journalFile() const { return directory_ / kJournalFileName; }
    std::filesystem::path settingsFile() const { return directory_ / kSettingsFileName; }

    // Throws std::system_error when the disk refuses.
    void append(const PaymentTransaction& transaction) const;
    // Empty when the journal is missing or empty; throws FormatError for a damaged one.
    std::vector<PaymentTransaction> loadJournal() const;

    // Validates, then appends; throws FormatError or std::system_error.
    void saveConfig(const PaymentConfig& config) const;
    // The last settings line, or the defaults when there is none; throws FormatError.
    PaymentConfig loadConfig() const;

  private:
    std::filesystem::path directory_;
};

// What the journal says when the controller loads it.
struct JournalReplay {
    // The settings, when they could be read and validated.
    std::optional<PaymentConfig> config;
    // The one unfinished payment, which becomes the current payment under review.
    std::optional<PaymentTransaction> current;
    // No payment, settings change or review acknowledgement until support has looked.
    bool blocked = false;
    // The review text when the controller must enter needsReview; none when nothing is pending.
    std::optional<std::string> reviewText;
};

inline constexpr char kEarlierPaymentReviewText[] =
    "An earlier payment did not finish safely; check the terminal/account before resolving it.";
inline constexpr char kMultipleUnfinishedReviewText[] =
    "Multiple unfinished payments require manual journal review.";
inline constexpr char kDamagedStorageReviewText[] =
    "Payment settings or journal are damaged; preserve the records and ask support to review them.";

// The unfinished payments: for each id its latest record, kept when it is not closed, in the
// order in which the ids first appear.
std::vector<PaymentTransaction> unfinishedPayments(const std::vector<PaymentTransaction>& journal);

// Reads the settings and the journal and decides what is pending.
JournalReplay replayJournal(const FilePaymentStore& store);

} // namespace mivo::payments
