// Every query the booth sends pins its caller as the owner, so the document database's rules
// (a query is refused unless every document it could return is readable by its caller) let it
// run; a query made for another account is refused whole.
#include "app/cloud/cloud_test_fixture.h"
#include "app/cloud/firestore_rest_client.h"
#include "app/cloud/gallery_sync.h"
#include "app/cloud/layout_library_service.h"
#include "app/cloud/sync_index_queries.h"

#include <functional>

namespace mivo::cloud {
namespace {

using namespace testsupport;

class BoothQueriesTest : public CloudTest {
  protected:
    FirestoreRestClient client_{FirestoreRestClient::Config{qs(cloud_.documentsUrl()),
                                                            currentToken(), refreshToken(), nullptr,
                                                            kFirestoreAttemptTimeout}};
};

TEST_F(BoothQueriesTest, EachPinsItsOwnerAndSeesOnlyTheOwnersDocuments) {
    const auto owned = [&](const std::string& owner) {
        return Json{{"ownerUid", {{"stringValue", owner}}},
                    {"eventId", {{"stringValue", "e1"}}},
                    {"updatedAt", {{"stringValue", "2026-12-01T10:00:00Z"}}}};
    };
    const struct {
        const char* name;
        const char* collection;
        std::function<design::Json(const QString&)> query;
    } queries[] = {
        {"event index", "events", eventIndexQuery},
        {"AI-style index", "promptLibraries", promptIndexQuery},
        {"gallery downloads", "photoDownloads",
         [](const QString& owner) { return galleryDownloadsQuery(owner, QStringLiteral("e1")); }},
        {"layout library", "layoutTemplates", layoutTemplatesQuery},
    };
    for (const auto& q : queries) {
        SCOPED_TRACE(q.name);
        const std::string collection = q.collection;
        cloud_.seedDocument(collection + "/mine", owned(uid()));
        const std::string other = cloud_.seedForeignDocument(collection + "/theirs");
        cloud_.seedDocument(collection + "/theirs", owned(other));

        const auto found = runTask(client_.runQuery(q.query(qs(uid()))));
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].id, QStringLiteral("mine"));

        try {
            runTask(client_.runQuery(q.query(qs(other))));
            ADD_FAILURE() << "another account's query ran";
        } catch (const FirestoreRequestException& error) {
            EXPECT_EQ(error.status(), 403);
        }
    }
}

} // namespace
} // namespace mivo::cloud
