/*
 * Drives the upload client against a local test cloud and checks both what it sends and how it
 * reads the answers. Most tests follow one path: write a file into a temporary folder, run the
 * coroutine to its end, then read the cloud's journal of requests. Scripted answers, failures and
 * delays apply to coming requests that match a method and part of the target, so they must be set
 * before the call. The journal lasts for the whole test, which is why it is cleared before
 * requests are counted again.
 */
#include "app/cloud/cloud_test_fixture.h"
#include "app/cloud/http_client.h"
#include "app/cloud/http_photo_upload_client.h"
#include "app/design/errors.h"
#include "platform/scoped_temp_folder.h"
#include "testing/file_text.h"

#include <chrono>
#include <filesystem>
#include <map>

namespace mivo::cloud {
namespace {

using namespace std::chrono;
using namespace testsupport;

// The cloud belongs to the base class and so exists before the members below, whose setup asks it
// for its address and bucket.
class PhotoUploadClientTest : public CloudTest {
  protected:
    // Builds the path without creating the file, which the missing-file case relies on.
    QString pathOf(const QString& name) const {
        return QString::fromStdString((folder_.path() / name.toStdString()).string());
    }
    QString file(const QString& name, const std::string& bytes = "file bytes") {
        mivo::testing::writeFileText(folder_.path() / name.toStdString(), bytes);
        return pathOf(name);
    }

    // A request the test cloud accepts, with the AI fields and the upload kind left at their
    // defaults. The tests expect those as "original", AI off and the simple prompt on.
    PhotoUploadRequest request(const QString& path) const {
        PhotoUploadRequest r;
        r.endpoint = qs(cloud_.uploadFunctionUrl());
        r.idToken = qs(cloud_.account().idToken);
        r.eventId = QStringLiteral("event-1");
        r.eventName = QStringLiteral("Svatba");
        r.sessionId = QStringLiteral("session-1");
        r.photoId = QStringLiteral("photo-1");
        r.filePath = path;
        return r;
    }

    // The function's requests, oldest first (storage and control calls left out).
    std::vector<Json> functionCalls() { return requestsTo("uploadBoothPhoto"); }
    // The journal holds a body as text, so it is parsed a second time here. This suits the JSON
    // calls, while multipart requests are read through their "parts".
    static Json bodyOf(const Json& entry) { return Json::parse(entry["body"].get<std::string>()); }
    // A multipart request's text fields, in order.
    static std::vector<std::pair<std::string, std::string>> fieldsOf(const Json& entry) {
        std::vector<std::pair<std::string, std::string>> fields;
        for (const Json& part : entry["parts"]) {
            // A part without a file name is a text field; the photo part has one and is left out.
            if (part["filename"].get<std::string>().empty()) {
                fields.emplace_back(part["name"], part["value"]);
            }
        }
        return fields;
    }
    // The download address the cloud gives for a code, used to tell which code an upload ended up
    // with.
    std::string pageUrl(const std::string& code) const { return cloud_.baseUrl() + "/f/" + code; }

    // Runs a task that must fail with Error and returns a copy of the exception for closer checks.
    // Classes derived from Error match too, but the copy keeps just the Error part.
    template <typename Error, typename T>
    Error failure(QCoro::Task<T> task) {
        try {
            runTask(std::move(task));
        } catch (const Error& error) {
            return error;
        } catch (const std::exception& other) {
            ADD_FAILURE() << "another failure: " << other.what();
            // The failure is already recorded; throwing again ends the test, as there is no Error
            // to return.
            throw;
        }
        // Reached when the task succeeds. The throw stands outside the try block, so the handlers
        // above cannot mistake it for a failure of the task.
        ADD_FAILURE() << "no failure";
        throw std::logic_error("no failure");
    }

    HttpPhotoUploadClient::Config config() const {
        // The null client makes each upload client create its own, so closing one leaves the
        // others alone. Both time limits keep their defaults.
        return {qs(cloud_.baseUrl()), qs(cloud_.settings().bucket), nullptr};
    }

    // Declared before the client and so destroyed after it: the files are there as long as the
    // client is.
    const platform::ScopedTempFolder folder_{"mivo-upload-test"};
    HttpPhotoUploadClient client_{config()};
};

using Fields = std::vector<std::pair<std::string, std::string>>;

TEST_F(PhotoUploadClientTest, APhotoGoesAsAMultipartForm) {
    struct Case {
        const char* name;
        QString eventId;
        std::optional<QString> downloadCode;
        std::set<int> numbers;
        QString prompt;
        Fields optional; // the fields after the fixed ones
    };
    // The first case covers blanks, which turn into the default event and no prompt. The second
    // covers trimming and the order of the numbers, where {3, 1} is sent as "[1,3]".
    const std::vector<Case> cases = {
        {"blank event, nothing optional",
         QStringLiteral("  "),
         std::nullopt,
         {},
         QStringLiteral(" "),
         {}},
        {"code, prompt and numbers",
         QStringLiteral(" event-1 "),
         QStringLiteral("CODE1"),
         {3, 1},
         QStringLiteral("  retro  "),
         {{"downloadCode", "CODE1"}, {"aiPrompt", "retro"}, {"aiPhotoNumbers", "[1,3]"}}},
    };
    for (const Case& c : cases) {
        // Leaves just this case's request in the journal, so the count of one below holds for the
        // second case too.
        cloud_.clearJournal();
        // Two escaped bytes and four letters make the six bytes checked below; "j" is no hex
        // digit, so the second escape ends before it. The blank in the name must reach the cloud
        // unchanged.
        PhotoUploadRequest r = request(file(QStringLiteral("photo 1.jpg"), "\xff\xd8jpeg"));
        r.eventId = c.eventId;
        r.downloadCode = c.downloadCode;
        r.aiPhotoNumbers = c.numbers;
        r.aiPrompt = c.prompt;
        r.aiEnabled = !c.numbers.empty();
        const PhotoUploadResult result = runTask(client_.uploadPhoto(r));

        const auto calls = functionCalls();
        ASSERT_EQ(calls.size(), 1u) << c.name;
        EXPECT_EQ(calls[0]["headers"]["Authorization"], "Bearer " + cloud_.account().idToken);
        Fields expected = {{"eventId", c.eventId.trimmed().isEmpty() ? "default-event" : "event-1"},
                           {"eventName", "Svatba"},
                           {"sessionId", "session-1"},
                           {"photoId", "photo-1"},
                           {"filename", "photo 1.jpg"},
                           {"uploadKind", "original"},
                           {"aiEnabled", c.numbers.empty() ? "false" : "true"},
                           {"aiUseSimplePrompt", "true"}};
        expected.insert(expected.end(), c.optional.begin(), c.optional.end());
        // Compares vectors of pairs, so the order of the fields counts as well as their values.
        EXPECT_EQ(fieldsOf(calls[0]), expected) << c.name;
        // The photo is expected as the last part, after the text fields.
        const Json& photo = calls[0]["parts"].back();
        EXPECT_EQ(photo["name"], "photo");
        EXPECT_EQ(photo["filename"], "photo 1.jpg");
        EXPECT_EQ(photo["contentType"], "application/octet-stream");
        EXPECT_EQ(photo["size"], 6);
        EXPECT_TRUE(result.downloadUrl.startsWith(qs(cloud_.baseUrl() + "/f/"))) << c.name;
        // Without a code of the request the cloud picks one, so only the start of the address can
        // be foretold.
        if (c.downloadCode) {
            EXPECT_EQ(result.downloadUrl.toStdString(), pageUrl("CODE1"));
        }
    }
}

TEST_F(PhotoUploadClientTest, APackageGoesThroughBeginStorageAndFinalize) {
    // Capitals in the extension still make it a package; begin's code goes into finalize.
    PhotoUploadRequest r = request(file(QStringLiteral("SESSION.ZIP"), "zip bytes"));
    r.eventId.clear();
    r.aiEnabled = true;
    r.aiPhotoNumbers = {3, 1};
    const PhotoUploadResult result = runTask(client_.uploadPhoto(r));

    const auto calls = functionCalls();
    // Two calls of the function, begin and finalize; the storage request between them is looked up
    // separately below.
    ASSERT_EQ(calls.size(), 2u);
    const Json begin = bodyOf(calls[0]);
    // Holds no "downloadCode", because the request has none. The flags are text while the numbers
    // are a real list, unlike in the multipart form.
    const Json expectedBegin = {{"action", "begin"},           {"eventId", "default-event"},
                                {"eventName", "Svatba"},       {"sessionId", "session-1"},
                                {"photoId", "photo-1"},        {"filename", "SESSION.ZIP"},
                                {"uploadKind", "original"},    {"aiEnabled", "true"},
                                {"aiUseSimplePrompt", "true"}, {"contentType", "application/zip"},
                                {"aiPhotoNumbers", {1, 3}}};
    EXPECT_EQ(begin, expectedBegin);

    const Json finalize = bodyOf(calls[1]);
    const std::string code = finalize.value("downloadCode", "");
    // The request had no code, so one found in finalize must have come from the answer to begin.
    ASSERT_FALSE(code.empty());
    EXPECT_EQ(finalize["action"], "finalize");
    EXPECT_EQ(finalize["aiPhotoNumbers"], Json({1, 3}));
    const std::string objectPath = finalize["objectPath"];
    // The code is a whole segment of the storage path, so path, finalize and download address must
    // agree on it.
    EXPECT_NE(objectPath.find("/" + code + "/"), std::string::npos);
    EXPECT_EQ(result.downloadUrl.toStdString(), pageUrl(code));

    const auto stored = requestsTo("/v0/b/");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]["headers"]["Content-Type"], "application/zip");
    EXPECT_EQ(stored[0]["body"], "zip bytes");
    // Shows that the object is really stored under the path that finalize names, not merely that a
    // request was made.
    EXPECT_TRUE(cloud_.objectMetadata(objectPath).has_value());
}

TEST_F(PhotoUploadClientTest, TheCodeOfBeginReplacesTheRequestsCodeInPlace) {
    PhotoUploadRequest r = request(file(QStringLiteral("session.zip")));
    r.downloadCode = QStringLiteral("OLDCODE");
    r.aiPrompt = QStringLiteral("sepia");
    // The scripted answer takes the place of the cloud's own, so the path is put together here
    // with the account's ID and the new code.
    const std::string objectPath =
        "booth-packages/" + uid() + "/event-1/NEWCODE/original/session.zip";
    // Applies to one request, the begin call. Finalize is answered by the cloud itself.
    cloud_.answerNext("POST", "uploadBoothPhoto", 200,
                      {{"objectPath", objectPath},
                       {"contentType", "application/x-zip"},
                       {"downloadCode", "NEWCODE"}});
    runTask(client_.uploadPhoto(r));

    const auto calls = functionCalls();
    ASSERT_EQ(calls.size(), 2u);
    // Begin still carries the caller's code, since the new one is known only from its answer.
    EXPECT_EQ(bodyOf(calls[0])["downloadCode"], "OLDCODE");
    std::vector<std::string> keys;
    const Json finalize = bodyOf(calls[1]);
    for (const auto& [key, value] : finalize.items()) {
        keys.push_back(key);
    }
    // "downloadCode" stands before "aiPrompt", where the old code was, while "action" and
    // "objectPath" follow at the end. In begin, "action" comes first.
    EXPECT_EQ(keys, (std::vector<std::string>{"eventId", "eventName", "sessionId", "photoId",
                                              "filename", "uploadKind", "aiEnabled",
                                              "aiUseSimplePrompt", "contentType", "downloadCode",
                                              "aiPrompt", "action", "objectPath"}));
    EXPECT_EQ(finalize["downloadCode"], "NEWCODE");
    // The content type named by begin wins over application/zip for the stored object.
    EXPECT_EQ(requestsTo("/v0/b/").at(0)["headers"]["Content-Type"], "application/x-zip");
}

TEST_F(PhotoUploadClientTest, MalformedAnswersFailWithTheirTexts) {
    struct Case {
        const char* name;
        QString fileName;
        int status;
        Json answer;      // the first answer of the function
        std::string text; // of the format error
        // Zero in each case of the table: a bad begin answer ends the package route before
        // storage, and the multipart route does not use storage.
        std::size_t storageRequests;
    };
    // The 201 case shows that the body is checked after success statuses other than 200 as well.
    // Missing and blank values share a text, while an answer of the wrong kind has its own.
    const std::vector<Case> cases = {
        {"begin without objectPath",
         "s.zip",
         200,
         {{"downloadCode", "C1"}},
         "Upload API nevrátilo objectPath.",
         0},
        {"begin with blank objectPath",
         "s.zip",
         200,
         {{"objectPath", ""}},
         "Upload API nevrátilo objectPath.",
         0},
        {"begin answer not an object", "s.zip", 200, Json::array({1}),
         "Upload API vrátilo neplatnou odpověď.", 0},
        {"multipart with blank downloadUrl",
         "p.jpg",
         200,
         {{"downloadUrl", "  "}},
         "Upload API nevrátilo downloadUrl.",
         0},
        {"multipart without downloadUrl",
         "p.png",
         201,
         {{"downloadCode", "C1"}},
         "Upload API nevrátilo downloadUrl.",
         0},
        {"multipart answer not an object", "p.jpg", 200, "text",
         "Upload API vrátilo neplatnou odpověď.", 0},
    };
    for (const Case& c : cases) {
        cloud_.clearJournal();
        cloud_.answerNext("POST", "uploadBoothPhoto", c.status, c.answer);
        const auto error =
            failure<design::FormatError>(client_.uploadPhoto(request(file(c.fileName))));
        EXPECT_EQ(std::string(error.what()), c.text) << c.name;
        EXPECT_EQ(requestsTo("/v0/b/").size(), c.storageRequests) << c.name;
    }

    // A finalize answer with a blank download address fails too: begin passes untouched (an
    // a delay without a status), finalize gets the answer.
    cloud_.clearJournal();
    // This rule is used up by begin, so the answer queued after it falls to finalize.
    cloud_.inject({{"method", "POST"}, {"targetContains", "uploadBoothPhoto"}, {"delayMs", 1}});
    cloud_.answerNext("POST", "uploadBoothPhoto", 200, {{"downloadUrl", ""}});
    const auto error =
        failure<design::FormatError>(client_.uploadPhoto(request(file(QStringLiteral("s.zip")))));
    EXPECT_EQ(std::string(error.what()), "Upload API nevrátilo downloadUrl.");
    // Begin and finalize both ran and the file was stored in between, so the error comes from the
    // last answer.
    EXPECT_EQ(functionCalls().size(), 2u);
    EXPECT_EQ(requestsTo("/v0/b/").size(), 1u);
}

TEST_F(PhotoUploadClientTest, FailureStatusesAndAMissingFile) {
    cloud_.failNext("POST", "uploadBoothPhoto", 500, R"({"error":"boom"})");
    auto error = failure<PhotoUploadRequestException>(
        client_.uploadPhoto(request(file(QStringLiteral("p.jpg")))));
    EXPECT_EQ(error.status(), 500);
    // The message holds the status alone; the "boom" of the answer's body does not appear in it.
    EXPECT_EQ(error.message(), QStringLiteral("Upload selhal (500)."));
    EXPECT_EQ(std::string(error.what()), "PhotoUploadRequestException(500): Upload selhal (500).");

    // A storage failure ends the package route before finalize.
    cloud_.clearJournal();
    cloud_.failNext("POST", "/v0/b/", 403, R"({"error":{"code":403}})");
    // Storage failures keep their own type, so a caller can tell them from failures of the
    // function.
    const auto storage = failure<StorageRequestException>(
        client_.uploadPhoto(request(file(QStringLiteral("s.zip")))));
    EXPECT_EQ(storage.status(), 403);
    // The one call is begin: finalize must not be sent for an object that was not stored.
    EXPECT_EQ(functionCalls().size(), 1u);

    cloud_.clearJournal();
    const QString missing = pathOf(QStringLiteral("gone.jpg"));
    const auto state = failure<design::StateError>(client_.uploadPhoto(request(missing)));
    EXPECT_EQ(QString::fromStdString(state.what()),
              QStringLiteral("Soubor fotky neexistuje: ") + missing);
    // The file is checked before a request is made, so not even begin reaches the cloud.
    EXPECT_TRUE(cloud_.journal().empty());
}

TEST_F(PhotoUploadClientTest, UploadTimeLimitGrowsWithStartedMebibytes) {
    // Sizes on both sides of a step: 1048576 bytes are one started mebibyte (36 s), one byte more
    // makes two (42 s). 44 give 30 + 264 = 294 s, and a byte more reaches 300 s. The largest value
    // shows that rounding up does not wrap.
    const std::vector<std::pair<std::uint64_t, seconds>> cases = {
        {0, 30s},
        {1, 36s},
        {1048576, 36s},
        {1048577, 42s},
        {44 * 1048576ull, 294s},
        {44 * 1048576ull + 1, 300s},
        {120 * 1048576ull, 300s},
        {~0ull, 300s},
    };
    for (const auto& [bytes, limit] : cases) {
        EXPECT_EQ(uploadTimeoutFor(bytes), limit) << bytes;
    }
}

TEST_F(PhotoUploadClientTest, UploadsAndCallsEndAtTheirTimeLimits) {
    // Needs this->, since the new variable hides the method of the same name from its own
    // initializer on.
    auto config = this->config();
    config.callTimeout = 200ms;
    // Without captures the lambda converts to the plain function pointer that the Config takes.
    config.uploadTimeout = [](std::uint64_t) -> milliseconds { return 200ms; };
    HttpPhotoUploadClient hasty(config);
    // The photo runs into the upload limit. The package is held up at begin, a JSON call, and so
    // runs into the call limit.
    for (const QString& name : {QStringLiteral("p.jpg"), QStringLiteral("s.zip")}) {
        cloud_.delayNext("POST", "uploadBoothPhoto", 3s);
        (void)failure<HttpTimeoutError>(hasty.uploadPhoto(request(file(name))));
    }
    // The status request uses the call limit too; the 3 s delay lies far above its 200 ms.
    cloud_.delayNext("GET", "uploadBoothPhoto", 3s);
    (void)failure<HttpTimeoutError>(hasty.fetchDownloadStatus(
        qs(cloud_.account().idToken), QStringLiteral("CODE"), qs(cloud_.uploadFunctionUrl())));
}

TEST_F(PhotoUploadClientTest, AnAiPackageIsAttachedToItsDownload) {
    PhotoUploadRequest original = request(file(QStringLiteral("session.zip")));
    original.downloadCode = QStringLiteral("CODE7");
    // Creates the download CODE7 first, so that the AI package has a record to be attached to.
    runTask(client_.uploadPhoto(original));
    cloud_.clearJournal();

    PhotoUploadRequest ai = request(file(QStringLiteral("ai.zip")));
    ai.downloadCode = QStringLiteral("CODE7");
    // These AI settings all differ from the defaults, so the checks below can show that
    // attachAiPackage drops them.
    ai.aiEnabled = true;
    ai.aiPrompt = QStringLiteral("retro");
    ai.aiPhotoNumbers = {2};
    ai.aiUseSimplePrompt = false;
    const PhotoUploadResult result = runTask(client_.attachAiPackage(ai));
    EXPECT_EQ(result.downloadUrl.toStdString(), pageUrl("CODE7"));

    const Json begin = bodyOf(functionCalls().at(0));
    EXPECT_EQ(begin["uploadKind"], "aiPackage");
    // The caller's true and false have turned into the defaults, and prompt and numbers are
    // missing altogether.
    EXPECT_EQ(begin["aiEnabled"], "false");
    EXPECT_EQ(begin["aiUseSimplePrompt"], "true");
    EXPECT_FALSE(begin.contains("aiPrompt"));
    EXPECT_FALSE(begin.contains("aiPhotoNumbers"));
    const auto record = cloud_.storedFields("photoDownloads/CODE7");
    ASSERT_TRUE(record.has_value());
    // The record of the original download gained the address, so the package was added to it and
    // not stored as a new download.
    EXPECT_TRUE(record->contains("aiPackageUrl"));
}

TEST_F(PhotoUploadClientTest, TheDownloadStatusKeepsOnlyUsableEditedPhotos) {
    const QString token = qs(cloud_.account().idToken);
    // The endpoint's path may end in "/" or not; the code is one more segment either way.
    for (const std::string& endpoint :
         {cloud_.uploadFunctionUrl(), cloud_.uploadFunctionUrl() + "/"}) {
        cloud_.clearJournal();
        // Of the four entries one is usable: number 0, an empty address and a plain text are
        // dropped, and 1.9 is cut to 1. The "ai" part has no "status", which gives "disabled"
        // despite "enabled" being true.
        cloud_.answerNext(
            "GET", "uploadBoothPhoto", 200,
            {{"downloadUrl", "https://x/f/C"},
             {"ai",
              {{"enabled", true},
               {"editedPhotos",
                {{{"photoNumber", 0}, {"url", "https://x/0"}},
                 {{"photoNumber", 2}, {"url", ""}},
                 "not an object",
                 {{"photoNumber", 1.9}, {"url", "https://x/1"}, {"mimeType", "image/png"}}}}}}});
        const PhotoDownloadStatus status =
            runTask(client_.fetchDownloadStatus(token, QStringLiteral("C1"), qs(endpoint)));
        EXPECT_EQ(status.status, QStringLiteral("disabled"));
        EXPECT_FALSE(status.aiDone());
        EXPECT_EQ(status.editedPhotos,
                  (std::vector<AiEditedPhoto>{{1, QStringLiteral("https://x/1")}}));
        const auto calls = functionCalls();
        ASSERT_EQ(calls.size(), 1u);
        // The full target shows that both forms of the endpoint lead to a single slash before the
        // code.
        EXPECT_EQ(calls[0]["target"], "/functions/uploadBoothPhoto/C1?status=1");
        EXPECT_EQ(calls[0]["headers"]["Authorization"], "Bearer " + cloud_.account().idToken);
    }
}

TEST_F(PhotoUploadClientTest, TheDownloadStatusOfARealDownloadAndItsFailures) {
    devcloud::TestCloud::Options options;
    options.simulateAi = true;
    // A second cloud with simulated AI, as the fixture's own is already running with its settings.
    // It needs a client, address and token of its own.
    devcloud::TestCloud aiCloud(options);
    HttpPhotoUploadClient client({qs(aiCloud.baseUrl()), qs(aiCloud.settings().bucket), nullptr});
    PhotoUploadRequest r = request(file(QStringLiteral("p.jpg")));
    r.endpoint = qs(aiCloud.uploadFunctionUrl());
    r.idToken = qs(aiCloud.account().idToken);
    r.downloadCode = QStringLiteral("AICODE");
    r.aiEnabled = true;
    runTask(client.uploadPhoto(r));
    // The answer comes from the cloud itself here, not from a script, so upload and status reading
    // are tested together.
    const PhotoDownloadStatus done =
        runTask(client.fetchDownloadStatus(r.idToken, QStringLiteral("AICODE"), r.endpoint));
    EXPECT_TRUE(done.aiDone());
    ASSERT_EQ(done.editedPhotos.size(), 1u);
    EXPECT_EQ(done.editedPhotos[0].photoNumber, 1);

    const auto unknown = failure<PhotoUploadRequestException>(
        client.fetchDownloadStatus(r.idToken, QStringLiteral("NOSUCH"), r.endpoint));
    EXPECT_EQ(unknown.status(), 404);
    // A failed status request has a fixed text without the number, unlike a failed upload; the
    // code is found in status().
    EXPECT_EQ(unknown.message(), QStringLiteral("Stav AI zpracování se nepodařilo načíst."));

    struct Case {
        const char* name;
        Json answer;
        const char* text; // empty: any type error
    };
    // Each wrong type must raise a FormatError even where the value is otherwise unused, as with
    // "downloadUrl" and "mimeType". An entry with an unusable number as text fails the call and is
    // not skipped.
    const std::vector<Case> malformed = {
        {"not an object", Json::array(), "Status API vrátilo neplatnou odpověď."},
        {"downloadUrl not text", {{"downloadUrl", 5}}, ""},
        {"status not text", {{"ai", {{"status", 1}}}}, ""},
        {"photoNumber not a number",
         {{"ai", {{"editedPhotos", {{{"photoNumber", "1"}, {"url", "u"}}}}}}},
         ""},
        {"mimeType not text",
         {{"ai", {{"editedPhotos", {{{"photoNumber", 1}, {"url", "u"}, {"mimeType", 3}}}}}}},
         ""},
    };
    for (const Case& c : malformed) {
        aiCloud.answerNext("GET", "uploadBoothPhoto", 200, c.answer);
        const auto error = failure<design::FormatError>(
            client.fetchDownloadStatus(r.idToken, QStringLiteral("AICODE"), r.endpoint));
        // Cases without a text check the exception type alone, as their wording comes from the
        // JSON helpers.
        if (*c.text != '\0') {
            EXPECT_EQ(std::string(error.what()), c.text) << c.name;
        }
    }
}

TEST_F(PhotoUploadClientTest, EmailAndAiRedoAreJsonCalls) {
    const QString token = qs(cloud_.account().idToken);
    const QString endpoint = qs(cloud_.uploadFunctionUrl());
    // Uploads a photo under MAILCODE first, so that both calls below refer to an existing
    // download.
    runTask(client_.uploadPhoto([&] {
        auto r = request(file(QStringLiteral("p.jpg")));
        r.downloadCode = QStringLiteral("MAILCODE");
        return r;
    }()));
    cloud_.clearJournal();

    runTask(client_.sendPhotoEmail(token, QStringLiteral("MAILCODE"), true,
                                   QStringLiteral("guest@example.test"), endpoint));
    runTask(client_.regenerateAi(token, QStringLiteral("MAILCODE"), {4, 2},
                                 QStringLiteral("  noir "), endpoint, false));
    const auto calls = functionCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0]["headers"]["Content-Type"], "application/json");
    // Compared as raw text, which fixes the order of the keys and shows "marketingOptIn" as a
    // boolean without quotes.
    EXPECT_EQ(calls[0]["body"], R"({"action":"sendPhotoEmail","downloadCode":"MAILCODE",)"
                                R"("toEmail":"guest@example.test","marketingOptIn":true})");
    // The set {4, 2} arrives as [2,4], and the prompt keeps its outer blanks.
    EXPECT_EQ(calls[1]["body"],
              R"({"action":"regenerateAi","downloadCode":"MAILCODE",)"
              R"("aiPrompt":"  noir ","aiUseSimplePrompt":false,"aiPhotoNumbers":[2,4]})");
    const auto mails = cloud_.outbox();
    // One mail for two calls: the AI redo adds none to the outbox.
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0]["email"], "guest@example.test");

    cloud_.failNext("POST", "uploadBoothPhoto", 403, "{}");
    const auto error = failure<PhotoUploadRequestException>(client_.sendPhotoEmail(
        token, QStringLiteral("MAILCODE"), false, QStringLiteral("guest@example.test"), endpoint));
    EXPECT_EQ(error.status(), 403);
    // The e-mail call shares its status check with begin and finalize, so its failure carries the
    // upload text.
    EXPECT_EQ(error.message(), QStringLiteral("Upload selhal (403)."));
}

} // namespace
} // namespace mivo::cloud
