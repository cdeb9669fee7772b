#pragma once

#include "app/storage/local_booth_repository.h"
#include "platform/scoped_temp_folder.h"

#include <QString>
#include <SQLiteCpp/Database.h>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// A local store under a private temporary folder: the application-support, home and locale
// variables point into it, nothing of the running user's is read or written.
namespace mivo::storage::testing {

class StoreFixture {
  public:
    StoreFixture();

    // The environment the store sees; tests may change it before open.
    std::map<std::string, std::string> environment;

    std::unique_ptr<LocalBoothRepository> open() const;

    const std::filesystem::path& root() const { return temp_.path(); }
    // The application-support folder the store resolves its data folder under.
    std::filesystem::path supportFolder() const;
    std::filesystem::path dataFolder() const;
    std::filesystem::path databasePath() const;
    std::filesystem::path homeFolder() const;

    // A second connection to the database file, as an outside inspector sees it.
    SQLite::Database inspect() const;
    // Writes a database of an older version before the store first opens it.
    void seedDatabase(const std::vector<std::string>& statements) const;

  private:
    platform::ScopedTempFolder temp_{"mivo-store"};
};

} // namespace mivo::storage::testing

// Texts in failure messages as text, not as bytes. Other test headers define it only without this
// one.
#define MIVO_QSTRING_PRINT_TO 1
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
