/*
 * Points a store's environment into the temporary folder, opens stores there and gives tests
 * direct access to the same database file. The path methods rebuild what the store resolves from
 * XDG_DATA_HOME, so the two must change together.
 */
#include "app/storage/store_fixture.h"

namespace mivo::storage::testing {

StoreFixture::StoreFixture() {
    environment = {
        {"XDG_DATA_HOME", (root() / "data").string()},
        {"HOME", (root() / "home").string()},
        {"LANG", "cs_CZ.UTF-8"},
    };
}

std::unique_ptr<LocalBoothRepository> StoreFixture::open() const {
    // The lookup owns a copy of the map, so later changes to environment do not reach an open
    // store. An empty variable counts as unset.
    return LocalBoothRepository::open(
        [variables = environment](const std::string& name) -> std::optional<std::string> {
            auto found = variables.find(name);
            if (found == variables.end() || found->second.empty()) {
                return std::nullopt;
            }
            return found->second;
        });
}

std::filesystem::path StoreFixture::supportFolder() const {
    return root() / "data" / "Mivobox";
}

std::filesystem::path StoreFixture::dataFolder() const {
    return supportFolder() / "Mivobox";
}

std::filesystem::path StoreFixture::databasePath() const {
    return dataFolder() / "local_booth.sqlite";
}

std::filesystem::path StoreFixture::homeFolder() const {
    return root() / "home";
}

SQLite::Database StoreFixture::inspect() const {
    // Without the create flag this throws when no database exists yet, instead of leaving an empty
    // one behind.
    return SQLite::Database(databasePath().string(), SQLite::OPEN_READWRITE);
}

void StoreFixture::seedDatabase(const std::vector<std::string>& statements) const {
    std::filesystem::create_directories(dataFolder());
    SQLite::Database db(databasePath().string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    for (const std::string& statement : statements) {
        db.exec(statement);
    }
}

} // namespace mivo::storage::testing
