/*
 * Keeps payment settings and payment stages as JSON lines in two append-only files and works out
 * from them what is still pending. Writing goes from append or saveConfig to appendLine, which
 * returns after the line and any new folder entries are synced. Reading takes the whole file,
 * splits and checks it in readJsonLines and then builds records. replayJournal joins both readings
 * and turns a failure in either into a blocked result instead of an exception.
 */
#include "app/payments/file_payment_store.h"

#include "app/design/errors.h"
#include "app/payments/strict_json.h"
#include "platform/known_folders.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>
#include <unistd.h>

namespace mivo::payments {

namespace fs = std::filesystem;

namespace {

// Reads errno, so it must still hold the failed call's value. Callers that close a descriptor
// first save errno and put it back, because close can overwrite it.
[[noreturn]] void throwErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// On POSIX systems a file's own fsync need not save its name in the folder, so the folder is
// opened and synced separately.
void syncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        throwErrno("cannot open " + folder.string());
    }
    const int result = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    if (result != 0) {
        errno = error;
        throwErrno("cannot sync " + folder.string());
    }
}

// Creates the folder and each missing parent, syncing each parent that gained an entry.
void createFolders(const fs::path& folder) {
    std::error_code error;
    if (fs::is_directory(folder, error)) {
        return;
    }
    // The second test ends the recursion at the root, where parent_path of "/" is "/" again.
    // Parents come first: with only /x present, /x/a/b creates a and syncs /x, then creates b and
    // syncs a.
    if (folder.has_parent_path() && folder.parent_path() != folder) {
        createFolders(folder.parent_path());
    }
    // create_directory returns false without an error when the folder already exists, for instance
    // if it appeared after the check above. That counts as success.
    if (!fs::create_directory(folder, error) && error) {
        throw std::system_error(error, "cannot create " + folder.string());
    }
    // A relative name such as "a" has an empty parent path; its entry lies in the current folder.
    syncFolder(folder.parent_path().empty() ? fs::path(".") : folder.parent_path());
}

// Appends one line in a single write and syncs it before returning.
void appendLine(const fs::path& file, const std::string& line) {
    createFolders(file.parent_path());
    std::error_code error;
    // Must be asked before open, since O_CREAT makes the file exist.
    const bool existed = fs::exists(file, error);
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        throwErrno("cannot open " + file.string());
    }
    const std::string bytes = line + "\n";
    std::size_t written = 0;
    // write may accept fewer bytes than asked, so the loop goes on from where it stopped; normally
    // one pass is enough. An interrupted call wrote nothing and is repeated.
    while (written < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int writeError = errno;
            ::close(fd);
            errno = writeError;
            throwErrno("cannot write " + file.string());
        }
        written += static_cast<std::size_t>(count);
    }
    if (::fsync(fd) != 0) {
        const int syncError = errno;
        ::close(fd);
        errno = syncError;
        throwErrno("cannot sync " + file.string());
    }
    if (::close(fd) != 0) {
        throwErrno("cannot close " + file.string());
    }
    if (!existed) {
        // The new file's name must survive a power cut too.
        syncFolder(file.parent_path());
    }
}

// The whole file, or none when it is missing.
std::optional<std::string> readWholeFile(const fs::path& file) {
    std::error_code error;
    if (!fs::exists(file, error)) {
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw std::system_error(errno, std::generic_category(), "cannot read " + file.string());
    }
    std::stringstream text;
    // An empty file sets the stream's fail bit here but still gives an empty string, which stays
    // distinct from the none of a missing file.
    text << in.rdbuf();
    return text.str();
}

} // namespace

std::vector<nlohmann::ordered_json> readJsonLines(std::string_view text) {
    std::vector<nlohmann::ordered_json> objects;
    if (text.empty()) {
        return objects;
    }
    if (text.back() != '\n') {
        throw design::FormatError(kUnfinishedWriteText);
    }
    std::size_t start = 0;
    while (start < text.size()) {
        // A line feed is always found, because the text is known to end with one; end is therefore
        // never npos.
        const std::size_t end = text.find('\n', start);
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // Only a line of zero length is skipped. One of spaces goes to the parser and fails.
        if (line.empty()) {
            continue;
        }
        nlohmann::ordered_json value;
        try {
            value = nlohmann::ordered_json::parse(line);
        } catch (const nlohmann::json::exception& error) {
            // Parser errors become FormatError, so callers see one type for damaged text.
            throw design::FormatError(error.what());
        }
        if (!value.is_object()) {
            throw design::FormatError("A payment storage line is not a JSON object.");
        }
        objects.push_back(std::move(value));
    }
    return objects;
}

std::vector<PaymentTransaction> readJournalText(std::string_view text) {
    std::vector<PaymentTransaction> journal;
    for (const auto& object : readJsonLines(text)) {
        journal.push_back(PaymentTransaction::fromJson(object));
    }
    return journal;
}

FilePaymentStore::FilePaymentStore(fs::path directory) : directory_(std::move(directory)) {}

fs::path FilePaymentStore::defaultDirectory(const platform::KnownFolders& folders) {
    return folders.applicationSupport() / "mivobox" / "payments";
}

void FilePaymentStore::append(const PaymentTransaction& transaction) const {
    appendLine(journalFile(), strict::compact(transaction.toJson()));
}

std::vector<PaymentTransaction> FilePaymentStore::loadJournal() const {
    const auto text = readWholeFile(journalFile());
    return text ? readJournalText(*text) : std::vector<PaymentTransaction>{};
}

void FilePaymentStore::saveConfig(const PaymentConfig& config) const {
    // Must come before the write: lines are never removed, and a bad last line would be the one
    // loadConfig picks.
    config.validate();
    appendLine(settingsFile(), strict::compact(config.toJson()));
}

PaymentConfig FilePaymentStore::loadConfig() const {
    const auto text = readWholeFile(settingsFile());
    if (!text) {
        return PaymentConfig::defaults();
    }
    // Earlier lines must be JSON objects too, but only the last is read as settings.
    const auto objects = readJsonLines(*text);
    return objects.empty() ? PaymentConfig::defaults() : PaymentConfig::fromJson(objects.back());
}

std::vector<PaymentTransaction> unfinishedPayments(const std::vector<PaymentTransaction>& journal) {
    std::vector<std::string> order;
    // The pointers refer into the caller's journal, which does not change during the call; the
    // result holds copies. For a requesting, b requesting, a completed, the map ends with a
    // completed and b requesting, so only b is returned.
    std::map<std::string, const PaymentTransaction*> latest;
    for (const PaymentTransaction& record : journal) {
        auto [slot, inserted] = latest.try_emplace(record.id, &record);
        if (inserted) {
            order.push_back(record.id);
        } else {
            slot->second = &record;
        }
    }
    std::vector<PaymentTransaction> unfinished;
    for (const std::string& id : order) {
        if (!latest.at(id)->isClosed()) {
            unfinished.push_back(*latest.at(id));
        }
    }
    return unfinished;
}

JournalReplay replayJournal(const FilePaymentStore& store) {
    JournalReplay replay;
    std::vector<PaymentTransaction> unfinished;
    try {
        replay.config = store.loadConfig();
        unfinished = unfinishedPayments(store.loadJournal());
    } catch (const std::exception&) {
        // The settings may have loaded before the journal failed; they are dropped so that a
        // blocked replay of damaged storage carries none.
        replay.config.reset();
        replay.blocked = true;
        replay.reviewText = kDamagedStorageReviewText;
        return replay;
    }
    if (unfinished.size() == 1) {
        replay.current = unfinished.front();
        replay.reviewText = kEarlierPaymentReviewText;
    } else if (unfinished.size() > 1) {
        // No payment is picked as current, while the settings that were read stay available.
        replay.blocked = true;
        replay.reviewText = kMultipleUnfinishedReviewText;
    }
    return replay;
}

} // namespace mivo::payments
