/*
 * Opens the local store step by step: data folder, database file, resolved folders and locale,
 * then the schema migration, so a caller only ever gets a migrated store.
 */
#include "app/storage/local_booth_repository.h"

#include "app/storage/store_folders.h"
#include "platform/system_locale.h"

namespace mivo::storage {

std::unique_ptr<LocalBoothRepository>
LocalBoothRepository::open(const platform::EnvironmentLookup& environment) {
    const platform::KnownFolders folders(environment);
    const std::filesystem::path dataFolder = storeDataFolder(folders);
    std::filesystem::create_directories(dataFolder);
    // The constructor is private, so `std::make_unique` cannot call it. If a later step throws,
    // the pointer closes the database.
    std::unique_ptr<LocalBoothRepository> repository(
        new LocalBoothRepository(dataFolder / "local_booth.sqlite"));
    repository->connection_.setResolvedFolders(
        storePicturesFolder(folders) / "Events",
        QString::fromStdString(platform::systemLocaleName(environment)));
    repository->migrate();
    return repository;
}

LocalBoothRepository::LocalBoothRepository(const std::filesystem::path& databasePath)
    : connection_(databasePath) {}

LocalBoothRepository::~LocalBoothRepository() = default;

} // namespace mivo::storage
