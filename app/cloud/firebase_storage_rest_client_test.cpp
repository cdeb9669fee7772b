/*
 * Runs the storage client against the fixture's cloud and checks results together with the journal
 * of requests that reached it. Scripted answers, failures and delays are set just before the call
 * they are meant for. The token source follows tokens_->current, so a test changes the signed-in
 * account, or removes the token, without building a new client. Where requests are counted after
 * earlier traffic, the journal is cleared first.
 */
#include "app/cloud/cloud_test_fixture.h"
#include "app/cloud/firebase_storage_rest_client.h"
#include "app/cloud/http_client.h"
#include "app/design/errors.h"

#include <chrono>
#include <functional>

namespace mivo::cloud {
namespace {

using namespace std::chrono;
using namespace testsupport;

class StorageClientTest : public CloudTest {
  protected:
    FirebaseStorageRestClient::Config config() const {
        // The null client makes each storage client built from this create an HTTP client of its
        // own.
        return {qs(cloud_.baseUrl()), qs(cloud_.settings().bucket), currentToken(), nullptr,
                kStorageRequestTimeout};
    }
    std::string objectsTarget() const { return "/v0/b/" + cloud_.settings().bucket + "/o"; }

    // A template because uploads, downloads and deletes yield different types; the exception is
    // returned so that tests can look at its status and text.
    template <typename T>
    StorageRequestException failure(QCoro::Task<T> task) {
        return raised<StorageRequestException>(std::move(task), "StorageRequestException");
    }

    QString upload(const QString& name, const QByteArray& bytes = "bytes") {
        return runTask(client_.uploadObject(bytes, "image/jpeg", name));
    }

    // The base class is constructed before this member, so config() can already read cloud_ here.
    FirebaseStorageRestClient client_{config()};
};

TEST_F(StorageClientTest, NamesTravelAsOneEncodedSegmentAndTheAddressIsPublic) {
    // The slashes and spaces make both kinds of encoding visible in the expected text.
    const QString name = qs("event-assets/" + uid() + "/e 1/photo 1.jpg");
    const std::string encoded = "event-assets%2F" + uid() + "%2Fe%201%2Fphoto%201.jpg";

    // The first two bytes are not valid UTF-8, so a detour through text on the way up or down
    // would change the content and fail the comparisons below.
    const QString address = upload(name, "\xff\xd8jpeg");

    auto requests = cloud_.journal();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["method"], "POST");
    EXPECT_EQ(requests[0]["target"], objectsTarget() + "?uploadType=media&name=" + encoded);
    EXPECT_EQ(requests[0]["headers"]["Content-Type"], "image/jpeg");
    EXPECT_EQ(requests[0]["headers"]["Authorization"], "Bearer " + cloud_.account().idToken);

    const auto metadata = cloud_.objectMetadata(name.toStdString());
    ASSERT_TRUE(metadata.has_value());
    // The token comes from the cloud's own record of the object, so the expected address does not
    // depend on what the client returned.
    const std::string token = (*metadata)["downloadTokens"];
    EXPECT_EQ(address.toStdString(),
              cloud_.baseUrl() + objectsTarget() + "/" + encoded + "?alt=media&token=" + token);
    EXPECT_EQ(client_.storageTokenDownloadUrl(name, qs(token)), address);
    // Anyone with the address may fetch the object, without a sign-in.
    const auto fetched =
        cloud_.client()->Get(address.mid(qs(cloud_.baseUrl()).size()).toStdString());
    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched->status, 200);
    EXPECT_EQ(fetched->body, "\xff\xd8jpeg");

    // Without this the upload and the public fetch could count among the requests, and the check
    // for exactly one would not speak for the download alone.
    cloud_.clearJournal();
    EXPECT_EQ(runTask(client_.downloadObject(name)), QByteArray("\xff\xd8jpeg"));
    requests = cloud_.journal();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["target"], objectsTarget() + "/" + encoded + "?alt=media");
}

TEST_F(StorageClientTest, TheAddressIsMadeFromTheFirstDownloadTokenOnly) {
    const QString name = qs("event-assets/" + uid() + "/e1/a1");
    struct Case {
        const char* name;
        Json answer;
        QString address;
    };
    const Case cases[] = {
        {"two tokens", {{"downloadTokens", "t1,t2"}}, client_.storageTokenDownloadUrl(name, "t1")},
        {"empty tokens", {{"downloadTokens", ""}}, QString()},
        {"empty first token", {{"downloadTokens", ",t2"}}, QString()},
        {"no tokens", {{"name", "x"}}, QString()},
        {"tokens of another kind", {{"downloadTokens", 5}}, QString()},
        {"an answer that is no object", Json::array({"t1"}), QString()},
    };
    for (const auto& row : cases) {
        // Replaces the cloud's answer to the next upload only, so it is set again for each row.
        cloud_.answerNext("POST", "uploadType=media", 200, row.answer);
        EXPECT_EQ(upload(name), row.address) << row.name;
    }
    // The body is plain text under a 200, which shows that a success status alone does not make an
    // upload succeed.
    cloud_.inject(
        {{"method", "POST"}, {"status", 200}, {"body", "not json"}, {"contentType", "text/plain"}});
    EXPECT_THROW(upload(name), design::FormatError);
}

TEST_F(StorageClientTest, DeletingAMissingObjectSucceedsAndAForbiddenOneFails) {
    const QString name = qs("event-assets/" + uid() + "/e1/a1");
    upload(name);
    runTask(client_.deleteObject(name));
    EXPECT_EQ(cloud_.objectMetadata(name.toStdString()), std::nullopt);
    // The same missing object is an error for a download, unlike for the delete below.
    EXPECT_EQ(failure(client_.downloadObject(name)).status(), 404);

    cloud_.clearJournal();
    runTask(client_.deleteObject(name));
    // The journal proves that the delete was really sent and answered with 404; the success comes
    // from how the client reads that status, not from skipping the request.
    ASSERT_EQ(cloud_.journal().size(), 1u);
    EXPECT_EQ(cloud_.journal()[0]["status"], 404);

    // An object of another account, in a folder that anyone may write.
    const auto other = cloud_.signUp("other@example.test", "other-secret-1");
    tokens_->current = qs(other.idToken);
    upload("shared/theirs.txt");
    // Back to the first account before the delete; with the other token still set, the owner would
    // be deleting its own object and no 403 would be expected.
    tokens_->current = qs(cloud_.account().idToken);
    const auto error = failure(client_.deleteObject("shared/theirs.txt"));
    EXPECT_EQ(error.status(), 403);
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // and leaves the rest of the message open.
    EXPECT_EQ(std::string(error.what()).rfind("StorageRequestException(403): ", 0), 0u)
        << error.what();
}

TEST_F(StorageClientTest, A401IsFinal) {
    cloud_.failNext("GET", "", 401, "expired");
    const auto error = failure(client_.downloadObject("event-assets/x/y/z"));
    EXPECT_EQ(error.status(), 401);
    EXPECT_EQ(error.body(), "expired");
    // One request and one token read together show that the client neither repeats the call nor
    // asks for another token.
    EXPECT_EQ(cloud_.journal().size(), 1u);
    EXPECT_EQ(tokens_->currentCalls, 1);
}

TEST_F(StorageClientTest, WithoutATokenNothingIsSent) {
    using Operation = std::function<StorageRequestException()>;
    // The lambdas delay each call until the loop has set the token; std::function gives the three
    // different operations one type.
    const std::pair<const char*, Operation> operations[] = {
        {"upload", [&] { return failure(client_.uploadObject("b", "text/plain", "n")); }},
        {"download", [&] { return failure(client_.downloadObject("n")); }},
        {"delete", [&] { return failure(client_.deleteObject("n")); }},
    };
    for (const std::optional<QString>& token :
         {std::optional<QString>(QString()), std::optional<QString>()}) {
        tokens_->current = token;
        for (const auto& [name, operation] : operations) {
            const auto error = operation();
            EXPECT_EQ(error.status(), 401) << name;
            EXPECT_STREQ(error.what(), "StorageRequestException(401): No ID token available.");
        }
    }
    // Covers all six attempts, three operations with an empty and with an absent token, because
    // the journal is not cleared in between.
    EXPECT_TRUE(cloud_.journal().empty());
}

TEST_F(StorageClientTest, AnUploadWaitsForItsOwnLimitAndOtherRequestsForTheClients) {
    // The answer comes after 3 s, while client_ would wait 60 s by default, so only the upload's
    // own 200 ms can cause the timeout.
    cloud_.delayNext("POST", "uploadType=media", seconds(3));
    EXPECT_THROW(runTask(client_.uploadObject(
                     "b", "text/plain", qs("event-assets/" + uid() + "/e/a"), milliseconds(200))),
                 HttpTimeoutError);

    // A download takes no limit of its own, so the short one has to come from the configuration of
    // a second client.
    auto quick = config();
    quick.requestTimeout = milliseconds(200);
    FirebaseStorageRestClient client(quick);
    cloud_.delayNext("GET", "alt=media", seconds(3));
    EXPECT_THROW(runTask(client.downloadObject("n")), HttpTimeoutError);
}

} // namespace
} // namespace mivo::cloud
