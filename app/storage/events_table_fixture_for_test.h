#pragma once

#include "app/storage/sql.h"
#include "app/storage/store_fixture.h"

#include <QString>
#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace mivo::storage::testing {

// A store on a folder of its own, with a second connection that reads the events table as an
// outside inspector does.
class EventsTableTest : public ::testing::Test {
  protected:
    StoreFixture store;
    std::unique_ptr<LocalBoothRepository> repo = store.open();
    SQLite::Database db = store.inspect();

    // The column of the event's row as text; "<no row>" when there is none.
    QString column(const char* name, const QString& id) {
        const std::string text = std::string("select ") + name + " from events where id = ?";
        return sql::firstText(db, text.c_str(), id).value_or(QStringLiteral("<no row>"));
    }
};

} // namespace mivo::storage::testing
