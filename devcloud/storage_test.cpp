/*
 * Exercises the storage routes of an in-process devcloud over HTTP: upload, download by bearer
 * token or by download token, metadata, delete and the files on disk. The fixture builds a fresh
 * TestCloud for each test, so accounts, objects and journal start anew. The helpers turn an object
 * name into a request, and the tests compare the status and body that come back. Setup steps use
 * ASSERT, which ends the test at once, because later lines depend on the object they stored.
 */
#include "devcloud/test_http.h"
#include "platform/known_folders.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace devcloud {
namespace {

using namespace testhttp;

class StorageTest : public ::testing::Test {
  protected:
    // The whole name is encoded into one path segment, slashes included: "a/b.jpg" is requested as
    // "a%2Fb.jpg".
    std::string objectPath(const std::string& name) const {
        return "/v0/b/" + cloud->settings().bucket + "/o/" + percentEncode(name);
    }
    httplib::Result upload(const std::string& name, const std::string& bytes,
                           const std::string& token, const std::string& type = "image/jpeg") {
        return cloud->client()->Post("/v0/b/" + cloud->settings().bucket +
                                         "/o?uploadType=media&name=" + percentEncode(name),
                                     bearer(token), bytes, type.c_str());
    }
    httplib::Result download(const std::string& name, const std::string& token) {
        return cloud->client()->Get(objectPath(name) + "?alt=media", bearer(token));
    }
    httplib::Result downloadWithToken(const std::string& name, const std::string& token) {
        return cloud->client()->Get(objectPath(name) + "?alt=media&token=" + token);
    }
    // The second segment is the uid of the current cloud's account, so a name must be built again
    // after cloud has been replaced.
    std::string assetName(const std::string& leaf) const {
        return "event-assets/" + cloud->account().uid + "/e1/" + leaf;
    }

    std::unique_ptr<TestCloud> cloud = std::make_unique<TestCloud>();
};

TEST_F(StorageTest, UploadGivesATokenThatDownloadsTheBytes) {
    const std::string name = assetName("a photo/1.jpg");
    const auto uploaded = upload(name, "JPEG-BYTES", cloud->account().idToken);
    ASSERT_EQ(uploaded->status, 200) << uploaded->body;
    const Json meta = json(uploaded);
    EXPECT_EQ(meta["name"], name);
    EXPECT_EQ(meta["contentType"], "image/jpeg");
    // The size is a decimal string, not a number: "JPEG-BYTES" has 10 bytes.
    EXPECT_EQ(meta["size"], "10");
    const std::string token = meta["downloadTokens"];
    ASSERT_FALSE(token.empty());

    const auto byBearer = download(name, cloud->account().idToken);
    ASSERT_EQ(byBearer->status, 200);
    EXPECT_EQ(byBearer->body, "JPEG-BYTES");
    EXPECT_EQ(byBearer->get_header_value("Content-Type"), "image/jpeg");
    const auto byToken = downloadWithToken(name, token);
    ASSERT_EQ(byToken->status, 200);
    EXPECT_EQ(byToken->body, "JPEG-BYTES");

    // The last entry has to be the download by token just made, with its target still
    // percent-encoded. A decoded target would hold "a photo/1.jpg" and the search would fail.
    const auto journal = cloud->journal();
    EXPECT_NE(journal.back()["target"].get<std::string>().find("a%20photo%2F1.jpg"),
              std::string::npos);
}

TEST_F(StorageTest, ZeroOneOrTwoDownloadTokens) {
    const std::string name = assetName("tokens.png");
    ASSERT_EQ(upload(name, "PNG", cloud->account().idToken, "image/png")->status, 200);
    // With no tokens the field must be missing rather than empty; two tokens are joined by a comma
    // in the order they were set.
    const struct {
        std::vector<std::string> tokens;
        std::optional<std::string> field;
    } cases[] = {{{}, std::nullopt}, {{"t1"}, "t1"}, {{"t1", "t2"}, "t1,t2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tokens.size());
        // Replaces the token list, so the first round also drops the token that the upload gave.
        cloud->setObjectTokens(name, c.tokens);
        const Json meta =
            json(cloud->client()->Get(objectPath(name), bearer(cloud->account().idToken)));
        EXPECT_EQ(meta.contains("downloadTokens"), c.field.has_value());
        if (c.field) {
            EXPECT_EQ(meta["downloadTokens"], *c.field);
        }
        for (const auto& token : c.tokens) {
            EXPECT_EQ(downloadWithToken(name, token)->status, 200);
        }
        // t3 is never set, so it must be refused in each round, even when the object has no
        // tokens.
        EXPECT_EQ(downloadWithToken(name, "t3")->status, 403);
    }
}

TEST_F(StorageTest, RefusesCallersWithoutRights) {
    const std::string name = assetName("private.jpg");
    ASSERT_EQ(upload(name, "x", cloud->account().idToken)->status, 200);
    const TestAccount other = cloud->signUp("other@example.test", "other-secret");
    // A request without a usable token gets 401; a signed-in account without rights to the object
    // gets 403.
    EXPECT_EQ(upload(name, "y", "")->status, 401);
    EXPECT_EQ(cloud->client()->Get(objectPath(name) + "?alt=media")->status, 401);
    EXPECT_EQ(download(name, other.idToken)->status, 403);
    EXPECT_EQ(upload(name, "y", other.idToken)->status, 403) << "another account's object";
    // Nothing is stored under this name, so the refusal must come from the uid in the path and not
    // from an existing object's owner.
    EXPECT_EQ(
        upload("event-assets/" + cloud->account().uid + "/e2/x.jpg", "y", other.idToken)->status,
        403)
        << "another account's folder";
    EXPECT_EQ(cloud->client()->Delete(objectPath(name), bearer(other.idToken))->status, 403);
    // Still "x": neither the refused uploads of "y" nor the refused delete may have touched the
    // object.
    EXPECT_EQ(download(name, cloud->account().idToken)->body, "x");
}

TEST_F(StorageTest, DeleteRemovesTheObject) {
    const std::string name = assetName("gone.jpg");
    ASSERT_EQ(upload(name, "x", cloud->account().idToken)->status, 200);
    // Read before the delete, since the metadata goes with the object and the token is needed to
    // show that it stops working too.
    const auto token = json(cloud->client()->Get(
        objectPath(name), bearer(cloud->account().idToken)))["downloadTokens"]
                           .get<std::string>();
    EXPECT_EQ(cloud->client()->Delete(objectPath(name), bearer(cloud->account().idToken))->status,
              204);
    EXPECT_EQ(cloud->client()->Delete(objectPath(name), bearer(cloud->account().idToken))->status,
              404);
    EXPECT_EQ(download(name, cloud->account().idToken)->status, 404);
    EXPECT_EQ(downloadWithToken(name, token)->status, 404);
}

TEST_F(StorageTest, ANameWithDotDotStaysInsideTheDataFolder) {
    const auto root = platform::makePrivateTempFolder("devcloud-storage");
    const auto data = root / "data";
    // The first cloud is stopped before its replacement starts. The new one signs up its own
    // account, so the name below must be built after this point.
    cloud.reset();
    cloud = std::make_unique<TestCloud>(TestCloud::Options{data});
    // Five steps up from a name three folders deep would end two levels above the place where
    // names begin, which is why root is searched and not just data.
    const std::string name = assetName("../../../../../escaped.txt");
    ASSERT_EQ(upload(name, "inside", cloud->account().idToken, "text/plain")->status, 200);
    EXPECT_EQ(download(name, cloud->account().idToken)->body, "inside");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        SCOPED_TRACE(entry.path().string());
        EXPECT_EQ(entry.path().filename().string().find("escaped"), std::string::npos);
        if (entry.is_regular_file() && entry.path().parent_path().filename() == "objects") {
            // The file name has a fixed length whatever the object is called: a digest of 64
            // characters and the 4 of ".bin".
            EXPECT_EQ(entry.path().filename().string().size(), 64u + 4u) << "digest.bin";
        }
    }
    // Stops devcloud before its data folder is deleted, so that it is no longer using the files.
    cloud.reset();
    std::filesystem::remove_all(root);
}

} // namespace
} // namespace devcloud
