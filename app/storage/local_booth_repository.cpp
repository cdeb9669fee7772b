#include "app/storage/local_booth_repository.h"

#include "app/storage/store_folders.h"
#include "platform/system_locale.h"

namespace mivo::storage {

std::unique_ptr<LocalBoothRepository>
LocalBoothRepository::open(const platform::EnvironmentLookup& environment) {
    const platform::KnownFolders folders(environment);
    const std::filesystem::path dataFolder = storeDataFolder(folders);
    std::filesystem::create_directories(dataFolder);
    std::unique_ptr<LocalBoothRepository> repository(
        new LocalBoothRepository(dataFolder / "local_booth.sqlite"));
    repository->eventsRoot_ = storePicturesFolder(folders) / "Events";
    repository->systemLocaleName_ = QString::fromStdString(platform::systemLocaleName(environment));
    repository->migrate();
    return repository;
}

LocalBoothRepository::LocalBoothRepository(const std::filesystem::path& databasePath)
    : db_(databasePath.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE),
      databasePath_(databasePath) {
    configureDatabase();
}

LocalBoothRepository::~LocalBoothRepository() = default;

void LocalBoothRepository::reportHandled(const std::exception& error,
                                         const QString& operation) const {
    if (handledErrorSink_) {
        handledErrorSink_(error, operation);
    }
}

void LocalBoothRepository::configureDatabase() {
    // Another connection to the file (the session-code store) may hold the lock briefly; the
    // write-ahead log lets readers and the writer work side by side, and every commit is on disk
    // before the statement returns.
    db_.exec("PRAGMA busy_timeout = 5000");
    db_.exec("PRAGMA journal_mode = WAL");
    db_.exec("PRAGMA synchronous = FULL");
    // The store is a few megabytes read in small pieces, and the connection lives as long as the
    // booth: half a megabyte of page cache instead of SQLite's two, which a booth running for
    // weeks would otherwise come to hold in full.
    db_.exec("PRAGMA cache_size = -512");
}

} // namespace mivo::storage
