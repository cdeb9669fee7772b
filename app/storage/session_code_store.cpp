/*
 * Keeps single-use session codes and their on/off switches in a SQLite file. Each public operation
 * hands a function to withDatabase, which opens the file, prepares the schema and returns the
 * function's result. Codes enter through generate as rows without a use time, and redeem sets that
 * time once; readStatus supplies the switches and counts to both status and redeem. The two
 * operations that read before they write do so inside one immediate transaction.
 */
#include "app/storage/session_code_store.h"

#include "app/design/errors.h"
#include "app/storage/sql.h"
#include "platform/crypto.h"
#include "platform/timestamp.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>
#include <set>
#include <stdexcept>

namespace mivo::storage {

namespace fs = std::filesystem;

namespace {

// This runs at each opening, so every statement must tolerate a file that already has the tables.
// "insert or ignore" creates the single settings row once and leaves a stored switch alone. A null
// used_at means unused, and the key over event and code lets two events hold the same number. A
// column added here would not reach existing files, because "if not exists" skips their tables.
constexpr char kSchema[] = R"(
create table if not exists settings (
  id integer primary key check (id = 1),
  enabled integer not null default 0
);
insert or ignore into settings (id, enabled) values (1, 0);
create table if not exists events (
  id text primary key,
  enabled integer not null default 0
);
create table if not exists codes (
  event_id text not null,
  code text not null,
  used_at text,
  primary key (event_id, code)
);
)";

// Trimming serves only this check; the id is stored and compared exactly as given, surrounding
// spaces included.
void validateEvent(const QString& eventId) {
    if (eventId.trimmed().isEmpty()) {
        throw std::invalid_argument("An event is required.");
    }
}

// Opens the file with its connection settings and schema, runs the action and closes the file
// (also when the action fails).
template <typename Action>
auto withDatabase(const fs::path& file, Action action) {
    fs::create_directories(file.parent_path());
    SQLite::Database db(file.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    // Wait up to five seconds for another connection's lock instead of failing at once. This comes
    // before the schema, which may itself have to write.
    db.setBusyTimeout(5000);
    // The setting belongs to the connection, not to the file, so it is repeated at each opening.
    db.exec("pragma synchronous = full");
    db.exec(kSchema);
    // The database closes right after this, so an action must return a finished value and nothing
    // that still refers to db.
    return action(db);
}

SessionCodeStatus readStatus(SQLite::Database& db, const QString& eventId) {
    SessionCodeStatus status;
    {
        SQLite::Statement global = sql::prepare(db, "select enabled from settings where id = 1");
        status.globalEnabled = global.executeStep() && global.getColumn(0).getInt() == 1;
    }
    {
        // An event without a row reads as switched off, so events need no registration.
        SQLite::Statement event =
            sql::prepare(db, "select enabled from events where id = ?", eventId);
        status.eventEnabled = event.executeStep() && event.getColumn(0).getInt() == 1;
    }
    // "is null" yields 1 or 0, so each sum counts rows: two unused codes and one used give 2 and
    // 1. Without rows a sum is null, which coalesce turns into 0.
    SQLite::Statement counts = sql::prepare(
        db,
        "select coalesce(sum(used_at is null), 0), coalesce(sum(used_at is not null), 0) "
        "from codes where event_id = ?",
        eventId);
    if (counts.executeStep()) {
        status.unused = counts.getColumn(0).getInt();
        status.used = counts.getColumn(1).getInt();
    }
    return status;
}

// Accepts only ASCII digits; QChar::isDigit would also let digits of other scripts through.
bool isFourDigits(const QString& code) {
    if (code.size() != 4) {
        return false;
    }
    for (const QChar c : code) {
        if (c < u'0' || c > u'9') {
            return false;
        }
    }
    return true;
}

} // namespace

// Only the path is worked out here; folder and file appear with the first operation.
SessionCodeStore::SessionCodeStore(const platform::KnownFolders& folders)
    : file_(folders.applicationSupport() / "session_codes.sqlite") {}

SessionCodeStatus SessionCodeStore::status(const QString& eventId) const {
    validateEvent(eventId);
    return withDatabase(file_, [&](SQLite::Database& db) { return readStatus(db, eventId); });
}

void SessionCodeStore::setGlobalEnabled(bool enabled) const {
    withDatabase(file_, [&](SQLite::Database& db) {
        return sql::run(db, "update settings set enabled = ? where id = 1", enabled);
    });
}

void SessionCodeStore::setEventEnabled(const QString& eventId, bool enabled) const {
    validateEvent(eventId);
    withDatabase(file_, [&](SQLite::Database& db) {
        // The first switch of an event inserts its row and later ones overwrite it. The event's
        // codes are not touched.
        return sql::run(db,
                        "insert into events (id, enabled) values (?, ?) "
                        "on conflict (id) do update set enabled = excluded.enabled",
                        eventId, enabled);
    });
}

SessionCodeBatch SessionCodeStore::generate(const QString& eventId) const {
    validateEvent(eventId);
    return withDatabase(file_, [&](SQLite::Database& db) {
        // Takes the write lock before the existing codes are read. A deferred transaction would
        // take it only at the first insert, when the set read below could already be out of date.
        SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
        // Holds used codes as well as unused ones, so a redeemed number is not issued to the same
        // event again.
        std::set<QString> existing;
        SQLite::Statement read =
            sql::prepare(db, "select code from codes where event_id = ?", eventId);
        while (read.executeStep()) {
            existing.insert(QString::fromStdString(read.getColumn(0).getString()));
        }
        QStringList remaining;
        for (int number = 0; number < 10000; ++number) {
            // Pads to four digits, 7 becoming "0007", to match the text form stored in the table.
            const QString code = QStringLiteral("%1").arg(number, 4, 10, QLatin1Char('0'));
            if (!existing.count(code)) {
                remaining.push_back(code);
            }
        }
        // With 9501 codes stored, 499 remain and this throws; with 9500 the last full batch still
        // succeeds. Nothing has been inserted yet, and the transaction's destructor rolls back.
        if (remaining.size() < kBatchSize) {
            throw design::StateError("Only " + std::to_string(remaining.size()) +
                                     " unused four-digit numbers remain.");
        }
        // A uniform shuffle with the secure generator.
        for (qsizetype last = remaining.size() - 1; last >= 1; --last) {
            // The bound is last + 1 so that an element may also stay where it is, which an even
            // shuffle needs. For last = 1 the choice is between 0 and 1.
            const auto other = static_cast<qsizetype>(
                platform::secureRandomBelow(static_cast<std::uint64_t>(last) + 1));
            remaining.swapItemsAt(last, other);
        }
        SessionCodeBatch batch;
        batch.codes = remaining.mid(0, kBatchSize);
        {
            SQLite::Statement insert(
                db, "insert into codes (event_id, code, used_at) values (?, ?, null)");
            for (const QString& code : batch.codes) {
                // SQLite refuses new bindings on a statement that has been stepped until it is
                // reset. Resetting lets one prepared statement serve the whole batch.
                insert.reset();
                insert.clearBindings();
                sql::bindOne(insert, 1, eventId);
                sql::bindOne(insert, 2, code);
                insert.exec();
            }
        }
        // Without the commit the transaction's destructor would discard the batch.
        transaction.commit();
        return batch;
    });
}

SessionCodeResult SessionCodeStore::redeem(const QString& eventId, const QString& code) const {
    validateEvent(eventId);
    return withDatabase(file_, [&](SQLite::Database& db) {
        SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
        const SessionCodeStatus current = readStatus(db, eventId);
        // Stays invalid for a malformed code, an unknown one and one that belongs to another
        // event.
        SessionCodeResult result = SessionCodeResult::invalid;
        // The switches are checked before the code, so even a used code answers "disabled" while
        // either one is off.
        if (!current.globalEnabled || !current.eventEnabled) {
            result = SessionCodeResult::disabled;
        } else if (isFourDigits(code)) {
            SQLite::Statement row = sql::prepare(
                db, "select used_at from codes where event_id = ? and code = ?", eventId, code);
            if (row.executeStep()) {
                if (!row.getColumn(0).isNull()) {
                    result = SessionCodeResult::used;
                } else {
                    // Runs only while used_at is null, so the first time of use is never
                    // overwritten. The lock taken above keeps another process from redeeming the
                    // code between the select and this update.
                    sql::run(db, "update codes set used_at = ? where event_id = ? and code = ?",
                             platform::isoTimestampUtcNow(), eventId, code);
                    result = SessionCodeResult::accepted;
                }
            }
        }
        transaction.commit();
        return result;
    });
}

QString SessionCodeStore::exportUnused(const QString& eventId) const {
    validateEvent(eventId);
    return withDatabase(file_, [&](SQLite::Database& db) {
        QString text;
        // Text order equals numeric order because stored codes are padded to four digits. An event
        // without unused codes gives an empty text.
        SQLite::Statement unused = sql::prepare(
            db, "select code from codes where event_id = ? and used_at is null order by code",
            eventId);
        while (unused.executeStep()) {
            text += QString::fromStdString(unused.getColumn(0).getString()) + u'\n';
        }
        return text;
    });
}

} // namespace mivo::storage
