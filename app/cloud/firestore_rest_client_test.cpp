/*
 * Runs the client against a local service that stores documents and journals the requests it gets,
 * and checks both the results and what was sent. A test first seeds documents or queues a special
 * answer, then runs an operation with runTask, or takes its exception through failure(), and last
 * reads the journal, the stored fields or the token counters. A queued answer has to be in place
 * before the operation it is meant for. Tokens come from tokens_, whose values tests change after
 * the client exists.
 */
#include "app/cloud/cloud_test_fixture.h"
#include "app/cloud/firestore_rest_client.h"
#include "app/cloud/http_client.h"
#include "app/design/errors.h"

#include <chrono>
#include <cmath>
#include <functional>

namespace mivo::cloud {

// Lets GoogleTest show a PlainMap in a failed comparison as JSON. It is found through the
// argument's namespace, so it would not be picked up from the unnamed namespace below.
void PrintTo(const PlainMap& map, std::ostream* out) {
    *out << design::json::dump(PlainValue(map).toJson());
}

namespace {

using namespace std::chrono;
using namespace testsupport;

// Gives each test a fresh client with a working token and a refresh function; tests that need
// another setup build a second client from config().
class FirestoreClientTest : public CloudTest {
  protected:
    // Without refresh the source is an empty function, which tests false in the client and so
    // makes a 401 final. The null HTTP client makes each FirestoreRestClient create its own, so
    // closing one in a test does not touch another.
    FirestoreRestClient::Config config(bool withRefresh = true) const {
        return FirestoreRestClient::Config{qs(cloud_.documentsUrl()), currentToken(),
                                           withRefresh ? refreshToken() : IdTokenSource(), nullptr,
                                           kFirestoreAttemptTimeout};
    }
    std::string userPath() const { return "users/" + uid(); }
    QString userDocument() const { return qs(userPath()); }

    // The request error an operation raised.
    template <typename T>
    FirestoreRequestException failure(QCoro::Task<T> task) {
        // Waits for the task to fail and gives back the exception, so that a test can look at
        // status and body instead of only at the type.
        return raised<FirestoreRequestException>(std::move(task), "FirestoreRequestException");
    }

    // The base class is built before this member, so config() may already use cloud_ and the token
    // sources here.
    FirestoreRestClient client_{config()};
};

TEST_F(FirestoreClientTest, WithoutATokenNoOperationSendsARequest) {
    using Operation = std::function<FirestoreRequestException()>;
    // Functions instead of tasks, because a task starts running when the operation is called and
    // can be awaited for one result. Each function starts a new operation, so the 5 entries can
    // run once for each of the 2 token values.
    const std::pair<const char*, Operation> operations[] = {
        {"get", [&] { return failure(client_.getDocument("events/e1")); }},
        {"patch",
         [&] {
             return failure(client_.patchDocument("events/e1", {{"a", 1}}));
         }},
        {"delete", [&] { return failure(client_.deleteDocument("events/e1")); }},
        {"query",
         [&] {
             return failure(client_.runQuery({{"from", {{{"collectionId", "events"}}}}}));
         }},
        {"increment",
         [&] {
             return failure(
                 client_.incrementDocumentField("promptSettings/u", {{"ownerUid", "u"}}));
         }},
    };
    // An empty string and no value at all are different answers of a token source, and the client
    // has to refuse both.
    for (const std::optional<QString>& token :
         {std::optional<QString>(QString()), std::optional<QString>()}) {
        tokens_->current = token;
        for (const auto& [name, operation] : operations) {
            const auto error = operation();
            EXPECT_EQ(error.status(), 401) << name;
            EXPECT_EQ(error.body(), "No ID token available.") << name;
            EXPECT_STREQ(error.what(), "FirestoreRequestException(401): No ID token available.");
        }
    }
    // The 401 was raised before a send, so it must not reach the refresh. The empty journal shows
    // that no operation got as far as the network.
    EXPECT_EQ(tokens_->refreshCalls, 0);
    EXPECT_TRUE(cloud_.journal().empty());
}

TEST_F(FirestoreClientTest, A401IsSentOnceMoreWithTheRefreshedToken) {
    cloud_.seedDocument(userPath(), {{"uid", {{"stringValue", uid()}}}});
    const std::string expired = cloud_.expiredToken();
    // The service rejects this token on its own, so the 401 is a real one and not a queued answer.
    // The refresh then gives the account's valid token.
    tokens_->current = qs(expired);

    const auto fields = runTask(client_.getDocument(userDocument()));

    ASSERT_TRUE(fields.has_value());
    EXPECT_EQ(*fields, (PlainMap{{"uid", qs(uid())}}));
    const auto requests = requestsTo("/users/");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0]["headers"]["Authorization"], "Bearer " + expired);
    EXPECT_EQ(requests[0]["status"], 401) << "devcloud refuses the expired token itself";
    EXPECT_EQ(requests[1]["headers"]["Authorization"], "Bearer " + cloud_.account().idToken);
    EXPECT_EQ(requests[1]["status"], 200);
    // The retry reuses the request object and changes only its headers, so the target must be the
    // same.
    EXPECT_EQ(requests[1]["target"], requests[0]["target"]);
    EXPECT_EQ(tokens_->refreshCalls, 1);
}

TEST_F(FirestoreClientTest, TheAnswerToTheRetryIsFinal) {
    // One queued answer is used up by the first send and the other by the retry. The body "second"
    // below therefore shows which response was reported, and the count of 2 that no third send
    // followed.
    cloud_.failNext("PATCH", "/users/", 401, "first");
    cloud_.failNext("PATCH", "/users/", 401, "second");
    const auto error = failure(client_.patchDocument(userDocument(), {{"uid", qs(uid())}}));
    EXPECT_EQ(error.status(), 401);
    EXPECT_EQ(error.body(), "second");
    EXPECT_EQ(requestsTo("/users/").size(), 2u);
    EXPECT_EQ(tokens_->refreshCalls, 1);
}

TEST_F(FirestoreClientTest, A401IsFinalWithoutARefreshFunctionOrARefreshedToken) {
    // The fixture's own client can refresh, so this half needs another one. The 401 then comes
    // back with the server's body, after a single request.
    FirestoreRestClient withoutRefresh(config(false));
    cloud_.failNext("GET", "/users/", 401, "expired");
    auto error = failure(withoutRefresh.getDocument(userDocument()));
    EXPECT_EQ(error.status(), 401);
    EXPECT_EQ(error.body(), "expired");
    EXPECT_EQ(requestsTo("/users/").size(), 1u);

    cloud_.clearJournal();
    // Here the refresh runs but gives an empty token. setHeaders throws before the second send, so
    // the caller sees the client's own message instead of the body "expired", and the journal
    // holds just the first request.
    tokens_->refreshed = QString();
    cloud_.failNext("GET", "/users/", 401, "expired");
    error = failure(client_.getDocument(userDocument()));
    EXPECT_EQ(error.body(), "No ID token available.") << "the refresh gave an empty token";
    EXPECT_EQ(requestsTo("/users/").size(), 1u);
}

TEST_F(FirestoreClientTest, MissingAndForbiddenDocumentsReadAsAbsent) {
    EXPECT_EQ(runTask(client_.getDocument("events/none")), std::nullopt);

    // A document of another account: it exists, but the service refuses to show it. The same read
    // gives no value by default and raises the 403 once forbiddenAsAbsent is false.
    cloud_.seedForeignDocument("events/theirs", {{"name", {{"stringValue", "x"}}}});
    EXPECT_EQ(runTask(client_.getDocument("events/theirs")), std::nullopt) << "403 by default";
    EXPECT_EQ(failure(client_.getDocument("events/theirs", false)).status(), 403);

    // A document that exists without fields must stay distinct from a missing one: an empty map
    // here, no value above.
    cloud_.seedDocument(userPath(), Json::object());
    EXPECT_EQ(runTask(client_.getDocument(userDocument())), PlainMap())
        << "a document without fields";

    // Statuses other than 404 and 403 are not read as absence. The body goes into the message
    // unchanged, even when it is JSON.
    cloud_.failNext("GET", "/users/", 500, R"({"error":"boom"})");
    const auto error = failure(client_.getDocument(userDocument()));
    EXPECT_EQ(error.status(), 500);
    EXPECT_STREQ(error.what(), R"(FirestoreRequestException(500): {"error":"boom"})");
}

TEST_F(FirestoreClientTest, EveryRequestCarriesTheTokenAndTheJsonContentType) {
    // GET and DELETE are the two operations sent without a body, so they show that the content
    // type does not depend on having one.
    cloud_.seedDocument(userPath(), Json::object());
    runTask(client_.getDocument(userDocument()));
    runTask(client_.deleteDocument(userDocument()));
    const auto requests = requestsTo("/users/");
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& request : requests) {
        EXPECT_EQ(request["headers"]["Authorization"], "Bearer " + cloud_.account().idToken);
        EXPECT_EQ(request["headers"]["content-type"], "application/json") << request["method"];
        // The journal holds the target without scheme and host, so the service's base address is
        // cut off the front of the documents address before comparing.
        EXPECT_EQ(request["target"],
                  cloud_.documentsUrl().substr(cloud_.baseUrl().size()) + "/" + userPath());
    }
}

TEST_F(FirestoreClientTest, AMaskSendsOneParameterPerFieldInItsOrderAndKeepsTheRest) {
    // The stored document and the written fields overlap only in part, to show both sides of the
    // mask. "displayName" is stored but not named, so it stays; "ignored" is sent in the body but
    // not named, so it must not be stored.
    cloud_.seedDocument(userPath(), {{"uid", {{"stringValue", "old"}}},
                                     {"displayName", {{"stringValue", "Kept"}}}});
    runTask(client_.patchDocument(userDocument(),
                                  {{"uid", qs(uid())}, {"email", "a@b.c"}, {"ignored", 1}},
                                  {"uid", "email"}));

    const auto requests = requestsTo("/users/");
    ASSERT_EQ(requests.size(), 1u);
    const std::string target = requests[0]["target"];
    // From the question mark on, the target is the mask alone. The order is that of the list
    // passed in, which differs from alphabetical order.
    EXPECT_EQ(target.substr(target.find('?')),
              "?updateMask.fieldPaths=uid&updateMask.fieldPaths=email");
    const auto stored = runTask(client_.getDocument(userDocument()));
    EXPECT_EQ(stored, (PlainMap{{"uid", qs(uid())}, {"displayName", "Kept"}, {"email", "a@b.c"}}));
}

TEST_F(FirestoreClientTest, WithoutAMaskTheDocumentIsReplaced) {
    cloud_.seedDocument(userPath(), {{"old", {{"stringValue", "gone"}}}});
    runTask(client_.patchDocument(userDocument(), {{"uid", qs(uid())}}));
    // No query at all may be sent, since the mask is what keeps the other fields; without it "old"
    // disappears from the stored document.
    EXPECT_EQ(requestsTo("/users/")[0]["target"].get<std::string>().find('?'), std::string::npos);
    EXPECT_EQ(runTask(client_.getDocument(userDocument())), (PlainMap{{"uid", qs(uid())}}));
}

TEST_F(FirestoreClientTest, EveryKindSurvivesTheDatabaseAndDateTimesComeBackAsText) {
    // Microseconds since 1970: 1709211909 seconds are 2024-02-29 13:05:09 UTC, and the remaining
    // 123456 become the fraction. A leap day and six decimals make a wrong calendar or a rounded
    // fraction visible.
    const DateTime when = DateTime(microseconds(1709211909123456));
    // One value for each kind, plus the awkward ones: 9007199254740993 is 2^53 + 1, which a double
    // would round to ...992, 3.0 is a double without a fraction, and the empty list lies inside a
    // map inside a list.
    const PlainMap written{
        {"ownerUid", qs(uid())},
        {"count", 42},
        {"big", std::int64_t{9007199254740993}},
        {"ratio", 0.5},
        {"whole", 3.0},
        {"on", true},
        {"nothing", nullptr},
        {"tags", PlainList{"a", 1, PlainMap{{"in", PlainList{}}}}},
        {"when", when},
        {"nested", PlainMap{{"deep", PlainMap{{"x", -1}}}}},
    };
    runTask(client_.patchDocument("events/e1", written));

    const auto read = runTask(client_.getDocument("events/e1"));
    PlainMap expected = written;
    // Reading has no way back to DateTime, so this one entry is expected as text; everything else
    // must equal what was written.
    expected.set("when", QStringLiteral("2024-02-29T13:05:09.123456Z"));
    EXPECT_EQ(read, expected);
    EXPECT_EQ(cloud_.storedFields("events/e1").value()["big"],
              (Json{{"integerValue", "9007199254740993"}}))
        << "beyond a double's precision, so it must travel as text";
}

// NaN and infinity have no JSON number, and the codec refuses them. The zero token calls show that
// encoding comes before the token is asked for; moving it after the wait would break this test.
TEST_F(FirestoreClientTest, BadValuesFailBeforeAnythingIsSent) {
    EXPECT_THROW(runTask(client_.patchDocument("events/e1", {{"x", std::nan("")}})),
                 design::FormatError);
    EXPECT_THROW(runTask(client_.patchDocument("events/e1", {{"x", HUGE_VAL}})),
                 design::FormatError);
    EXPECT_EQ(tokens_->currentCalls, 0);
    EXPECT_TRUE(cloud_.journal().empty());
}

TEST_F(FirestoreClientTest, DeletingRemovesTheDocumentAndA404IsAFailure) {
    runTask(client_.patchDocument("events/e1", {{"ownerUid", qs(uid())}}));
    runTask(client_.deleteDocument("events/e1"));
    EXPECT_EQ(cloud_.storedFields("events/e1"), std::nullopt);
    // Deleting the document again, now that it is absent, raises nothing against this service. The
    // 404 therefore has to be queued to show how the client treats one.
    runTask(client_.deleteDocument("events/e1"));
    cloud_.failNext("DELETE", "/events/", 404, "gone");
    EXPECT_EQ(failure(client_.deleteDocument("events/e1")).status(), 404)
        << "unlike a read, a 404 is no success here";
}

TEST_F(FirestoreClientTest, AQueryGivesItsDocumentsInTheOrderOfTheAnswer) {
    // Ids and names run in opposite ways to the sort: descending by name puts B (t2) before A
    // (t1), while sorting by id would give t1 first. A client that reordered the answer by id
    // would fail.
    for (const auto& [id, name] : {std::pair{"t2", "B"}, std::pair{"t1", "A"}}) {
        runTask(client_.patchDocument(qs(std::string("layoutTemplates/") + id),
                                      {{"ownerUid", qs(uid())}, {"name", name}}));
    }
    const Json query = {
        {"from", {{{"collectionId", "layoutTemplates"}}}},
        {"where",
         {{"fieldFilter",
           {{"field", {{"fieldPath", "ownerUid"}}},
            {"op", "EQUAL"},
            {"value", {{"stringValue", uid()}}}}}}},
        {"orderBy", {{{"field", {{"fieldPath", "name"}}}, {"direction", "DESCENDING"}}}}};
    const auto documents = runTask(client_.runQuery(query));
    ASSERT_EQ(documents.size(), 2u);
    EXPECT_EQ(documents[0].id, "t2");
    EXPECT_EQ(documents[0].fields, (PlainMap{{"ownerUid", qs(uid())}, {"name", "B"}}));
    EXPECT_EQ(documents[1].id, "t1");
    const auto requests = requestsTo(":runQuery");
    ASSERT_EQ(requests.size(), 1u);
    // The caller's query must arrive as built, wrapped in one member and otherwise unchanged.
    EXPECT_EQ(Json::parse(requests[0]["body"].get<std::string>()),
              (Json{{"structuredQuery", query}}));
}

TEST_F(FirestoreClientTest, QueryEntriesWithoutADocumentAreSkipped) {
    struct Case {
        const char* name;
        Json answer;
        std::vector<FirestoreQueryDocument> documents;
    };
    // Full names as the service writes them; the client must cut this whole prefix off and return
    // just the last segment as the id.
    const std::string prefix = "projects/p/databases/(default)/documents/layoutTemplates/";
    // Of the six mixed entries the first and the last survive. The others fail one check each: an
    // empty name, a name that is a number, a document that is text, and an entry that is no
    // object. "abc" has no fields and gives an empty map. An answer that is no list gives no
    // documents and no error, although it holds a valid one.
    const Case cases[] = {
        {"only a read time", Json::array({Json{{"readTime", "2024-01-01T00:00:00Z"}}}), {}},
        {"an answer that is no list", Json{{"document", {{"name", prefix + "abc"}}}}, {}},
        {"mixed entries",
         Json::array(
             {Json{{"document", {{"name", prefix + "abc"}}}}, Json{{"document", {{"name", ""}}}},
              Json{{"document", {{"name", 5}}}}, Json{{"document", "abc"}}, Json(3),
              Json{{"document",
                    {{"name", prefix + "def"}, {"fields", {{"n", {{"integerValue", "2"}}}}}}}}}),
         {{PlainMap(), "abc"}, {PlainMap{{"n", 2}}, "def"}}},
    };
    for (const auto& row : cases) {
        cloud_.answerNext("POST", ":runQuery", 200, row.answer);
        EXPECT_EQ(runTask(client_.runQuery(Json::object())), row.documents) << row.name;
    }
    // A failure status is checked before the body is parsed; "bad query" is no JSON and would
    // otherwise end in a FormatError.
    cloud_.failNext("POST", ":runQuery", 400, "bad query");
    EXPECT_EQ(failure(client_.runQuery(Json::object())).body(), "bad query");
}

TEST_F(FirestoreClientTest, IncrementWritesTheFieldsAndBumpsTheRevisionInOneCommit) {
    const QString path = qs("promptSettings/" + uid());
    // The first commit finds no document and creates it, with the revision counted from nothing to
    // 1; the second raises it to 2. Running it twice tells an increment from a plain write of 1.
    runTask(client_.incrementDocumentField(path, {{"ownerUid", qs(uid())}}));
    runTask(client_.incrementDocumentField(path, {{"ownerUid", qs(uid())}}));

    const auto stored = runTask(client_.getDocument(path));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(*stored->find("promptLibraryRevision"), PlainValue(2));
    EXPECT_EQ(*stored->find("ownerUid"), PlainValue(qs(uid())));
    // The value is set by the server, so the test can check its type and its UTC ending but not
    // the time itself.
    const auto* updatedAt = stored->find("promptLibraryUpdatedAt");
    ASSERT_NE(updatedAt, nullptr);
    ASSERT_NE(updatedAt->get<QString>(), nullptr) << "the server's time, read back as text";
    EXPECT_TRUE(updatedAt->get<QString>()->endsWith(u'Z'));

    const auto commits = requestsTo(":commit");
    ASSERT_EQ(commits.size(), 2u);
    // The first commit is compared whole, because the stored result alone would not show the mask
    // or that everything went in a single write.
    const Json write = Json::parse(commits[0]["body"].get<std::string>())["writes"][0];
    // The name starts at "projects/", without host and version. The mask names only "ownerUid";
    // the two transformed fields are left out of it and of the fields.
    const Json expected = {
        {"update",
         {{"name", "projects/" + cloud_.settings().projectId + "/databases/(default)/documents/" +
                       "promptSettings/" + uid()},
          {"fields", {{"ownerUid", {{"stringValue", uid()}}}}}}},
        {"updateMask", {{"fieldPaths", {"ownerUid"}}}},
        {"updateTransforms", Json::array({Json{{"fieldPath", "promptLibraryRevision"},
                                               {"increment", {{"integerValue", "1"}}}},
                                          Json{{"fieldPath", "promptLibraryUpdatedAt"},
                                               {"setToServerValue", "REQUEST_TIME"}}})}};
    EXPECT_EQ(write.dump(), expected.dump()) << "members in this order";
}

TEST_F(FirestoreClientTest, SuccessBodiesMustBeJsonButNeedNotBeObjects) {
    // A list is valid JSON, so decode accepts it and gives an empty object, which a write drops
    // anyway.
    cloud_.answerNext("PATCH", "/events/", 200, Json::array({1}));
    runTask(client_.patchDocument("events/e1", {{"ownerUid", qs(uid())}}));

    // A page answered with status 200 by something between client and database must not pass for a
    // completed write. The status check lets it through, and parsing then raises the FormatError.
    cloud_.inject({{"method", "PATCH"},
                   {"targetContains", "/events/"},
                   {"status", 200},
                   {"body", "<html>proxy</html>"},
                   {"contentType", "text/html"}});
    EXPECT_THROW(runTask(client_.patchDocument("events/e1", {{"ownerUid", qs(uid())}})),
                 design::FormatError);
}

TEST_F(FirestoreClientTest, AnAttemptWithoutAnAnswerInTimeIsNotRetried) {
    auto slow = config();
    // The limit of 200 ms is far below the 3 s delay, so the attempt runs out of time while the
    // service is still holding its answer.
    slow.attemptTimeout = milliseconds(200);
    FirestoreRestClient client(slow);
    cloud_.delayNext("GET", "/users/", seconds(3));
    try {
        runTask(client.getDocument(userDocument()));
        // Reached only if the read returned normally, which would otherwise let the test pass
        // without a time-out.
        ADD_FAILURE() << "no time-out";
    } catch (const HttpTimeoutError& error) {
        EXPECT_NE(std::string(error.what()).find("GET http://127.0.0.1"), std::string::npos)
            << error.what();
    }
    // Sending again belongs to the 401 path alone. A time-out leaves as an exception from the
    // first send, so neither a second request nor a refresh may follow.
    EXPECT_EQ(requestsTo("/users/").size(), 1u);
    EXPECT_EQ(tokens_->refreshCalls, 0);
}

TEST_F(FirestoreClientTest, AClosedClientSendsNothing) {
    // The client object is still there after closing, so a later call must fail with a StateError
    // rather than wait or open a new connection.
    client_.close();
    EXPECT_THROW(runTask(client_.getDocument(userDocument())), design::StateError);
    EXPECT_TRUE(cloud_.journal().empty());
}

TEST_F(FirestoreClientTest, ARunningOperationOutlivesItsClient) {
    cloud_.seedDocument(userPath(), {{"uid", {{"stringValue", uid()}}}});
    // The delay keeps the answer from coming back before the client is gone.
    cloud_.delayNext("GET", "/users/", milliseconds(100));
    auto client = std::make_unique<FirestoreRestClient>(config());
    // The call itself starts the operation, which takes its copy of the shared state before it
    // first waits. That order is what the next line depends on.
    auto task = client->getDocument(userDocument());
    // Drops the client's reference while the task still holds its own. Were the operation to use
    // the client's members after a wait, it would read a destroyed object here.
    client.reset();
    EXPECT_EQ(runTask(std::move(task)), (PlainMap{{"uid", qs(uid())}}));
}

} // namespace
} // namespace mivo::cloud
