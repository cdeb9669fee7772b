/*
 * Drives the upload function, and the zip reader its packages depend on, with small hand-made
 * inputs. Apart from the zip reader's own test, the tests send HTTP requests to a TestCloud owned
 * by the fixture, then check the answer against what the cloud kept: the download record, the
 * files behind its links, the request journal, the mails and the referrals. A package goes through
 * three requests in a fixed order: begin gives the object path, the bytes are posted to storage
 * under that path, and finalize turns them into a download. Since gtest builds a new fixture for
 * every test, records and codes do not carry over from one test to another.
 */
#include "devcloud/stored_zip.h"
#include "devcloud/test_http.h"
#include "devcloud/typed_value.h"

#include <gtest/gtest.h>

namespace devcloud {
namespace {

using namespace testhttp;

// A zip archive of stored entries, as the booth packs its session packages (CRCs left 0; the
// function does not check them).
std::string storedZip(const std::vector<std::pair<std::string, std::string>>& entries) {
    // Appends the low bytes of value, lowest first, as the zip format wants its numbers. With
    // width 4, 0x04034b50 becomes 50 4b 03 04, the "PK" mark of a local header. Bits above the
    // width are dropped, so a two-byte field holds at most 65535.
    const auto le = [](std::string& out, std::uint32_t value, int width) {
        for (int i = 0; i < width; ++i) {
            out += char((value >> (8 * i)) & 0xff);
        }
    };
    // The two parts grow side by side because the central directory must follow all the entries,
    // yet needs the position of each one.
    std::string body, directory;
    for (const auto& [name, content] : entries) {
        // Taken before the header is appended, so it points at the header's first byte. A first
        // entry with a 19-byte name and 1 byte of content takes 30 + 19 + 1 bytes, which puts the
        // second at offset 50.
        const auto offset = std::uint32_t(body.size());
        le(body, 0x04034b50, 4);
        le(body, 20, 2);
        le(body, 0x0800, 2);
        // Method 0 means stored, so the compressed and the plain size written below are both the
        // content's length.
        le(body, 0, 2);
        le(body, 0, 4);
        le(body, 0, 4);
        le(body, std::uint32_t(content.size()), 4);
        le(body, std::uint32_t(content.size()), 4);
        le(body, std::uint32_t(name.size()), 2);
        le(body, 0, 2);
        body += name + content;
        le(directory, 0x02014b50, 4);
        le(directory, 20, 2);
        le(directory, 20, 2);
        le(directory, 0x0800, 2);
        le(directory, 0, 2);
        le(directory, 0, 4);
        le(directory, 0, 4);
        le(directory, std::uint32_t(content.size()), 4);
        le(directory, std::uint32_t(content.size()), 4);
        le(directory, std::uint32_t(name.size()), 2);
        le(directory, 0, 2);
        le(directory, 0, 2);
        le(directory, 0, 2);
        le(directory, 0, 2);
        // The upper half of the external attributes holds Unix permissions, here read and write
        // for the owner and read for others.
        le(directory, 0644u << 16, 4);
        le(directory, offset, 4);
        directory += name;
    }
    std::string out = body + directory;
    // The end record is what leads a reader to the directory: it gives the entry count, the
    // directory's size and its offset, which equals the body's size because the directory comes
    // right after it.
    le(out, 0x06054b50, 4);
    le(out, 0, 2);
    le(out, 0, 2);
    le(out, std::uint32_t(entries.size()), 2);
    le(out, std::uint32_t(entries.size()), 2);
    le(out, std::uint32_t(directory.size()), 4);
    le(out, std::uint32_t(body.size()), 4);
    le(out, 0, 2);
    return out;
}

TEST(StoredZipTest, ReadsStoredEntriesAndRefusesOtherBytes) {
    const auto entries =
        readStoredZip(storedZip({{"photos/photo-01.jpg", "A"}, {"final-print-layout.png", "BC"}}));
    // Stops here when nothing was read, as the lines below dereference the result.
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_EQ((*entries)[1].name, "final-print-layout.png");
    EXPECT_EQ((*entries)[1].content, "BC");
    EXPECT_FALSE(readStoredZip("not a zip at all, just some text"));
    std::string truncated = storedZip({{"a", "12345"}});
    // Cuts five bytes out of the local header, not off the end. The end record still puts the
    // directory at byte 36 (30 + 1 + 5), but it now starts at byte 31, so the recorded positions
    // no longer fit the bytes.
    truncated.erase(10, 5);
    EXPECT_FALSE(readStoredZip(truncated));
}

class UploadFunctionTest : public ::testing::Test {
  protected:
    // The flag reaches the cloud's options, so a derived fixture can turn on the simulated AI edit
    // before the cloud starts. The token is read from the cloud, which therefore has to be
    // declared before it.
    explicit UploadFunctionTest(bool simulateAi = false)
        : cloud(TestCloud::Options{{}, simulateAi}), token(cloud.account().idToken) {}

    // All values are strings, even the flags, so that the same set can serve as form fields and as
    // a JSON body.
    Json commonFields(const std::string& filename) const {
        return {{"eventId", "ev1"},     {"eventName", "Party"},       {"sessionId", "s1"},
                {"photoId", "p1"},      {"filename", filename},       {"uploadKind", "original"},
                {"aiEnabled", "false"}, {"aiUseSimplePrompt", "true"}};
    }
    // An empty token stands for the fixture's own account, so this helper cannot send a request
    // without a sign-in.
    httplib::Result call(const Json& body, const std::string& as = {}) {
        return cloud.client()->Post("/functions/uploadBoothPhoto", bearer(as.empty() ? token : as),
                                    body.dump(), "application/json");
    }
    httplib::Result multipart(httplib::MultipartFormDataItems items, const std::string& as = {}) {
        return cloud.client()->Post("/functions/uploadBoothPhoto", bearer(as.empty() ? token : as),
                                    items);
    }
    // Null when no document is stored under the code.
    Json record(const std::string& code) {
        const auto fields = cloud.storedFields("photoDownloads/" + code);
        return fields ? plainFromFields(*fields) : Json();
    }
    // Takes a full link that starts with the cloud's base URL and requests the rest of it. No
    // token is sent, so a success also shows that the link works without a sign-in.
    httplib::Result fetch(const std::string& url) {
        const std::string path = url.substr(cloud.baseUrl().size());
        return cloud.client()->Get(path);
    }
    // Begin, storage upload and finalize of one package; gives the finalize answer.
    Json uploadPackage(const std::string& zip, Json fields) {
        Json begin = {{"action", "begin"}};
        // The action is kept because the fields passed in hold none; one among them would replace
        // it here.
        begin.update(fields);
        const auto begun = call(begin);
        // EXPECT and not ASSERT, since gtest's fatal checks return without a value and do not
        // compile in a function that returns Json.
        EXPECT_EQ(begun->status, 200) << begun->body;
        const Json answer = json(begun);
        const std::string objectPath = answer["objectPath"];
        const auto stored = cloud.client()->Post(
            "/v0/b/" + cloud.settings().bucket +
                "/o?uploadType=media&name=" + percentEncode(objectPath),
            bearer(token), zip, answer["contentType"].get<std::string>().c_str());
        EXPECT_EQ(stored->status, 200) << stored->body;
        Json finalize = fields;
        // The code comes from the begin answer, so the helper also works for fields that name no
        // code.
        finalize["downloadCode"] = answer["downloadCode"];
        finalize["action"] = "finalize";
        finalize["objectPath"] = objectPath;
        const auto finalized = call(finalize);
        EXPECT_EQ(finalized->status, 200) << finalized->body;
        return json(finalized);
    }

    TestCloud cloud;
    std::string token;
};

TEST_F(UploadFunctionTest, MultipartUploadRecordsTheDownload) {
    httplib::MultipartFormDataItems items;
    const Json fields = commonFields("photo-01.jpg");
    // The order of the parts is checked further down, which relies on Json keeping its keys in
    // insertion order: eventId goes out before aiEnabled.
    for (const auto& [key, value] : fields.items()) {
        items.push_back({key, value.get<std::string>(), "", ""});
    }
    // A form carries text, so the numbers travel as a JSON array in a string and are expected back
    // in the record as real numbers.
    items.push_back({"aiPhotoNumbers", "[1,3]", "", ""});
    // The part's type is deliberately general: the record must still say image/jpeg.
    items.push_back({"photo", "JPEG", "photo-01.jpg", "application/octet-stream"});
    const auto result = multipart(items);
    ASSERT_EQ(result->status, 200) << result->body;
    const Json answer = json(result);
    const std::string code = answer["downloadCode"];
    EXPECT_EQ(answer["downloadUrl"], cloud.baseUrl() + "/f/" + code);

    const Json download = record(code);
    EXPECT_EQ(download["ownerUid"], cloud.account().uid);
    EXPECT_EQ(download["eventId"], "ev1");
    EXPECT_EQ(download["sessionId"], "s1");
    EXPECT_EQ(download["photoId"], "p1");
    EXPECT_EQ(download["contentType"], "image/jpeg");
    EXPECT_EQ(download["ai"]["photoNumbers"], (Json{1, 3}));
    ASSERT_EQ(download["files"].size(), 1u);
    EXPECT_EQ(download["files"][0]["kind"], "photo");
    EXPECT_EQ(download["files"][0]["photoNumber"], 1);
    EXPECT_EQ(fetch(download["downloadUrl"])->body, "JPEG");
    // A single photo serves as its own thumbnail.
    EXPECT_EQ(fetch(download["thumbUrl"])->body, "JPEG");
    EXPECT_EQ(fetch(answer["downloadUrl"])->status, 200) << "the public download page";

    const auto journal = cloud.journal();
    // Entries with "parts" are the multipart requests, which tells this upload apart from other
    // POSTs.
    const auto upload = std::find_if(journal.begin(), journal.end(), [](const Json& entry) {
        return entry["method"] == "POST" && entry.contains("parts");
    });
    ASSERT_NE(upload, journal.end());
    EXPECT_EQ((*upload)["parts"].size(), items.size());
    std::vector<std::string> names;
    for (const auto& part : (*upload)["parts"]) {
        names.push_back(part["name"]);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"eventId", "eventName", "sessionId", "photoId",
                                               "filename", "uploadKind", "aiEnabled",
                                               "aiUseSimplePrompt", "aiPhotoNumbers", "photo"}))
        << "the parts in the order sent";
    EXPECT_EQ((*upload)["parts"].back()["filename"], "photo-01.jpg");
    EXPECT_EQ((*upload)["parts"].back()["size"], 4);

    // The photo was added last, so this leaves the nine text fields, and the refusal can be due to
    // nothing but the absent file.
    items.pop_back();
    EXPECT_EQ(multipart(items)->status, 400) << "without the photo part";
}

TEST_F(UploadFunctionTest, PackageBeginFinalizeAndRefresh) {
    Json fields = commonFields("download-001.zip");
    fields["contentType"] = "application/zip";
    // A fixed code lets the second upload below meet the record of the first.
    fields["downloadCode"] = "code123";
    const std::string zip = storedZip({{"photos/photo-01.jpg", "ONE"},
                                       {"photos/photo-02.jpg", "TWO"},
                                       {"final-print-layout.png", "PRINT"}});
    const Json finalized = uploadPackage(zip, fields);
    EXPECT_EQ(finalized["downloadUrl"], cloud.baseUrl() + "/f/code123");

    const Json download = record("code123");
    EXPECT_EQ(download["contentType"], "application/zip");
    EXPECT_EQ(fetch(download["downloadUrl"])->body, zip);
    // The thumbnail of a package is the print layout, not its first photo.
    EXPECT_EQ(fetch(download["thumbUrl"])->body, "PRINT");
    std::vector<std::pair<std::string, int>> photos;
    for (const auto& file : download["files"]) {
        // The files list may hold other kinds too, so the photos are picked out before their
        // content and numbers are compared in archive order.
        if (file["kind"] == "photo") {
            photos.emplace_back(fetch(file["url"])->body, file["photoNumber"].get<int>());
        }
    }
    EXPECT_EQ(photos, (std::vector<std::pair<std::string, int>>{{"ONE", 1}, {"TWO", 2}}));

    const Json again = uploadPackage(zip, fields);
    EXPECT_EQ(again["downloadCode"], "code123");
    const Json refreshed = record("code123");
    // Uploading again under the same code refreshes the record but keeps its creation time.
    EXPECT_EQ(refreshed["createdAt"], download["createdAt"]);
    // Equality is allowed because both uploads can fall on the same clock reading. The times are
    // compared as text.
    EXPECT_GE(refreshed["updatedAt"].get<std::string>(), download["updatedAt"].get<std::string>());
}

TEST_F(UploadFunctionTest, BeginGivesACodeWhenTheBoothHasNone) {
    Json begin = commonFields("download-002.zip");
    begin["action"] = "begin";
    const Json answer = json(call(begin));
    const std::string code = answer["downloadCode"];
    EXPECT_FALSE(code.empty());
    // rfind from position 0 can match at the start alone, so this tests for a prefix: the path
    // lies under the caller's own uid.
    EXPECT_EQ(answer["objectPath"].get<std::string>().rfind(
                  "booth-packages/" + cloud.account().uid + "/", 0),
              0u);
}

TEST_F(UploadFunctionTest, FinalizeRefusesPackagesThatAreNotThere) {
    Json fields = commonFields("download-001.zip");
    fields["action"] = "finalize";
    fields["downloadCode"] = "c1";
    fields["objectPath"] =
        "booth-packages/" + cloud.account().uid + "/ev1/c1/original/download-001.zip";
    EXPECT_EQ(call(fields)->status, 404) << "never uploaded";
    // This object does not exist either, yet the answer is 403 and not 404: ownership of the path
    // is checked before the object is looked up.
    fields["objectPath"] = "booth-packages/someone-else/ev1/c1/original/download-001.zip";
    EXPECT_EQ(call(fields)->status, 403);
    // The path still belongs to someone else, so a 400 here shows that the missing code is noticed
    // before the ownership.
    fields.erase("downloadCode");
    EXPECT_EQ(call(fields)->status, 400);
}

TEST_F(UploadFunctionTest, StatusEmailAndRegenerate) {
    Json fields = commonFields("download-001.zip");
    fields["aiEnabled"] = "true";
    fields["aiPrompt"] = "comic";
    fields["aiPhotoNumbers"] = Json::array({2});
    fields["downloadCode"] = "aicode";
    uploadPackage(storedZip({{"photos/photo-01.jpg", "1"}, {"photos/photo-02.jpg", "2"}}), fields);

    const auto status =
        cloud.client()->Get("/functions/uploadBoothPhoto/aicode?status=1", bearer(token));
    ASSERT_EQ(status->status, 200);
    // Simulation is off in this fixture, so the edit stays pending and the list of edited photos
    // is present but empty.
    EXPECT_EQ(json(status)["ai"]["status"], "pending");
    EXPECT_EQ(json(status)["ai"]["editedPhotos"], Json::array());
    EXPECT_EQ(
        cloud.client()->Get("/functions/uploadBoothPhoto/nocode?status=1", bearer(token))->status,
        404);
    // A second account separates the two refusals: an unknown code gives 404, a known code of
    // another owner 403.
    const TestAccount other = cloud.signUp("other@example.test", "other-secret");
    EXPECT_EQ(cloud.client()
                  ->Get("/functions/uploadBoothPhoto/aicode?status=1", bearer(other.idToken))
                  ->status,
              403);

    ASSERT_EQ(call({{"action", "sendPhotoEmail"},
                    {"downloadCode", "aicode"},
                    {"toEmail", "guest@example.test"},
                    {"marketingOptIn", true}})
                  ->status,
              200);
    const auto mails = cloud.outbox();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0]["kind"], "PHOTO_EMAIL");
    EXPECT_EQ(mails[0]["email"], "guest@example.test");
    EXPECT_EQ(mails[0]["payload"]["marketingOptIn"], true);
    EXPECT_EQ(
        call({{"action", "sendPhotoEmail"}, {"downloadCode", "aicode"}, {"toEmail", "x"}})->status,
        400);

    ASSERT_EQ(call({{"action", "regenerateAi"},
                    {"downloadCode", "aicode"},
                    {"aiPrompt", " noir "},
                    {"aiUseSimplePrompt", false},
                    {"aiPhotoNumbers", Json::array({1, 2})}})
                  ->status,
              200);
    const Json ai = record("aicode")["ai"];
    // The prompt is stored as sent, with its outer spaces.
    EXPECT_EQ(ai["prompt"], " noir ");
    EXPECT_EQ(ai["useSimplePrompt"], false);
    EXPECT_EQ(ai["photoNumbers"], (Json{1, 2}));
    // Counts the requests to redo the edit; the upload that started the first one is not included.
    EXPECT_EQ(ai["regenerations"], 1);
    EXPECT_EQ(call({{"action", "explode"}})->status, 400);
}

class SimulatedAiTest : public UploadFunctionTest {
  protected:
    SimulatedAiTest() : UploadFunctionTest(true) {}
};

TEST_F(SimulatedAiTest, ReportsTheChosenPhotosAsEdited) {
    Json fields = commonFields("download-001.zip");
    fields["aiEnabled"] = "true";
    // Of the two photos in the package just the second is chosen, so one result numbered 2 is
    // expected and photo 1 must not appear.
    fields["aiPhotoNumbers"] = Json::array({2});
    fields["downloadCode"] = "simcode";
    uploadPackage(storedZip({{"photos/photo-01.jpg", "1"}, {"photos/photo-02.jpg", "2"}}), fields);
    const Json ai = json(
        cloud.client()->Get("/functions/uploadBoothPhoto/simcode?status=1", bearer(token)))["ai"];
    EXPECT_EQ(ai["status"], "done");
    ASSERT_EQ(ai["editedPhotos"].size(), 1u);
    EXPECT_EQ(ai["editedPhotos"][0]["photoNumber"], 2);
    // The simulated result has the same bytes as the uploaded photo.
    EXPECT_EQ(fetch(ai["editedPhotos"][0]["url"])->body, "2");
}

TEST_F(UploadFunctionTest, ReferralCodeIsAttachedOncePerAccount) {
    // Takes the token as given, unlike the fixture's helpers, so that an empty one can be sent and
    // refused with 401.
    const auto attach = [&](const Json& body, const std::string& as) {
        return cloud.client()->Post("/functions/attachReferralCode", bearer(as), body.dump(),
                                    "application/json");
    };
    EXPECT_EQ(attach({{"code", "FRIEND1"}}, "")->status, 401);
    EXPECT_EQ(attach({{"code", ""}}, token)->status, 400);
    EXPECT_EQ(attach({{"code", "FRIEND1"}}, token)->status, 200);
    EXPECT_EQ(attach({{"code", "FRIEND1"}}, token)->status, 200) << "the same code again";
    // Repeating the attached code succeeds, but a different one conflicts and must not replace it,
    // so a single referral with the first code remains.
    EXPECT_EQ(attach({{"code", "FRIEND2"}}, token)->status, 409);
    const auto referrals = cloud.referrals();
    ASSERT_EQ(referrals.size(), 1u);
    EXPECT_EQ(referrals[0]["uid"], cloud.account().uid);
    EXPECT_EQ(referrals[0]["code"], "FRIEND1");
}

} // namespace
} // namespace devcloud
