/*
 * Gathers the figures of one moment of a run: process figures from /proc, heap use from glibc, Qt
 * object and widget counts, rows per SQLite table and files per folder. takeSample() calls the
 * other functions here and fills one SoakSample. A target that is not set is skipped, while an
 * unreadable process or database throws.
 */
#include "testing/soak/soak_sample.h"

#include <QApplication>
#include <SQLiteCpp/SQLiteCpp.h>
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#define MIVO_SOAK_HEAP_FIGURES 1
#include <malloc.h>
#endif
#include <stdexcept>
#include <unistd.h>

namespace mivo::soak {

// The 1 is the root itself: a root with two children, one of which has a child, gives 4. Objects
// without a parent chain to the root are not counted.
int liveObjectsUnder(const QObject& root) {
    return 1 + int(root.findChildren<QObject*>(Qt::FindChildrenRecursively).size());
}

// The cast gives null both when no application exists and when it is a plain QCoreApplication,
// which has no widgets.
int applicationWidgets() {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr
               ? int(QApplication::allWidgets().size())
               : 0;
}

std::map<std::string, std::int64_t> tableRowCounts(const std::filesystem::path& database) {
    std::map<std::string, std::int64_t> rows;
    try {
        // Opened read-only, so that counting cannot change the store and a missing file is an
        // error, not a new empty database.
        SQLite::Database db(database.string(), SQLite::OPEN_READONLY);
        std::vector<std::string> tables;
        // An underscore matches any character in LIKE, so it is escaped: only SQLite's internal
        // tables are left out, and one named "sqlitex" would still be counted.
        SQLite::Statement names(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name "
                                    "NOT LIKE 'sqlite\\_%' ESCAPE '\\'");
        while (names.executeStep()) {
            tables.push_back(names.getColumn(0).getString());
        }
        for (const std::string& table : tables) {
            // A table name cannot be a parameter; it is quoted as an identifier instead.
            std::string quoted = "\"";
            for (const char c : table) {
                quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
            }
            quoted += "\"";
            rows[table] = db.execAndGet("SELECT COUNT(*) FROM " + quoted).getInt64();
        }
    } catch (const SQLite::Exception& error) {
        throw std::runtime_error("cannot count the rows of " + database.string() + ": " +
                                 error.what());
    }
    return rows;
}

std::int64_t filesUnder(const std::filesystem::path& folder) {
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        return 0;
    }
    std::int64_t count = 0;
    // A session may remove a file while the folder is read; what is gone no longer counts.
    const auto options = std::filesystem::directory_options::skip_permission_denied;
    for (std::filesystem::recursive_directory_iterator it(folder, options, error), end;
         !error && it != end; it.increment(error)) {
        // Kept apart from the walk's error, so that one file vanishing before its type is read
        // does not end the loop.
        std::error_code typeError;
        if (it->is_regular_file(typeError)) {
            ++count;
        }
    }
    return count;
}

std::int64_t heapInUse() {
    // Under the address sanitizer blocks come from its own allocator, which glibc does not see.
#if defined(MIVO_SOAK_HEAP_FIGURES)
    const struct mallinfo2 figures = ::mallinfo2();
    // Blocks that malloc maps on their own, usually large ones, are in hblkhd and not in uordblks,
    // so both are added.
    return static_cast<std::int64_t>(figures.uordblks + figures.hblkhd);
#else
    return 0;
#endif
}

SoakSample takeSample(int sessions, double elapsedSeconds, const SoakTargets& targets, pid_t pid) {
    SoakSample sample;
    sample.sessions = sessions;
    sample.elapsedSeconds = elapsedSeconds;
    sample.process = sampleProcess(pid == 0 ? ::getpid() : pid);
    // glibc reports only on the calling process, so the heap figure of another process is not
    // filled in. The object and widget counts below also describe the caller, whatever pid is
    // given.
    if (pid == 0 || pid == ::getpid()) {
        sample.heapInUseBytes = heapInUse();
    }
    sample.liveObjects = targets.root != nullptr ? liveObjectsUnder(*targets.root) : 0;
    sample.widgets = applicationWidgets();
    if (!targets.database.empty()) {
        sample.tableRows = tableRowCounts(targets.database);
    }
    for (const auto& [name, folder] : targets.folders) {
        sample.folderFiles[name] = filesUnder(folder);
    }
    return sample;
}

} // namespace mivo::soak
