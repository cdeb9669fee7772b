#pragma once

#include "platform/known_folders.h"

#include <QString>
#include <QStringList>
#include <filesystem>

namespace mivo::storage {

struct SessionCodeStatus {
    bool globalEnabled = false;
    bool eventEnabled = false;
    int unused = 0;
    int used = 0;

    bool operator==(const SessionCodeStatus&) const = default;
};

// The new codes of one generation, in the order in which they were drawn.
struct SessionCodeBatch {
    QStringList codes;
};

enum class SessionCodeResult { accepted, used, invalid, disabled };

// The four-digit session codes that an event may require before a guest starts a session, in a
// small database file of their own (session_codes.sqlite, directly in the application-support
// folder). Every operation opens the file, prepares the schema, does its work and closes the file
// again, so any number of instances, in any number of processes, share one state; generation and
// redemption hold the write lock for their whole read-check-write, so a code is accepted once.
// Every operation that takes an event id throws std::invalid_argument("An event is required.")
// for a blank one, before the file is opened; database errors are passed on.
class SessionCodeStore {
  public:
    static constexpr int kBatchSize = 500;

    explicit SessionCodeStore(const platform::KnownFolders& folders = platform::KnownFolders());

    const std::filesystem::path& file() const { return file_; }

    SessionCodeStatus status(const QString& eventId) const;
    void setGlobalEnabled(bool enabled) const;
    void setEventEnabled(const QString& eventId, bool enabled) const;
    // 500 new codes for the event; throws design::StateError("Only N unused four-digit numbers
    // remain.") when fewer are left, adding nothing.
    SessionCodeBatch generate(const QString& eventId) const;
    SessionCodeResult redeem(const QString& eventId, const QString& code) const;
    // The unused codes in ascending order, each followed by a line feed.
    QString exportUnused(const QString& eventId) const;

  private:
    std::filesystem::path file_;
};

} // namespace mivo::storage
