/*
 * Runs the layout library against devcloud with real REST clients and real files on disk, so a
 * test sees what went over the wire as well as what the service returned. A test typically saves a
 * layout, reads the request journal and the stored document or objects, then lists, copies or
 * deletes the template. Failures are armed in devcloud before the call under test, and the journal
 * is cleared where a test counts requests in more than one round. The last test replaces the
 * fixture's folders with the booth's own store and carries a layout between two events.
 */
#include "app/cloud/cloud_test_fixture.h"
#include "app/cloud/layout_library_placement.h"
#include "app/cloud/layout_library_service.h"
#include "app/design/errors.h"
#include "app/storage/store_fixture.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace mivo::cloud {
namespace {

using namespace testsupport;
using mivo::testing::readFileText;
using mivo::testing::writeFileText;
namespace fs = std::filesystem;

// Holds two folders that may be uploaded from (events_ and support_), one that may not (outside_)
// and a sandbox for downloads. The ready-made service_ covers most tests; those needing other
// upload folders call makeService themselves.
class LayoutLibraryTest : public CloudTest {
  protected:
    // The files must exist before a save, because references to missing files are left alone
    // instead of uploaded. id_rsa lies in neither upload folder, which makes it the file that must
    // not leave the machine.
    LayoutLibraryTest() {
        writeFileText(eventAssets() / "frame.png", "png-bytes");
        writeFileText(eventAssets() / "logo.jpg", "jpeg-bytes");
        writeFileText(outside_.path() / "id_rsa", "secret");
    }

    // Gives a new client on every call, since a service takes ownership of the one it gets. Tests
    // also call it directly, to put objects in place or read them back without going through the
    // service.
    std::unique_ptr<FirebaseStorageRestClient> storageClient() const {
        return std::make_unique<FirebaseStorageRestClient>(
            FirebaseStorageRestClient::Config{qs(cloud_.baseUrl()), qs(cloud_.settings().bucket),
                                              currentToken(), nullptr, kStorageRequestTimeout});
    }
    LayoutLibraryService makeService() const {
        return makeService(AssetUploadFolders(events_.path(), support_.path()));
    }
    // The folders are the only part that varies; the account, the token functions and temporary_
    // come from the fixture. temporary_ therefore has to be set before this is called.
    LayoutLibraryService makeService(AssetUploadFolders folders) const {
        return LayoutLibraryService(
            {std::make_unique<FirestoreRestClient>(
                 FirestoreRestClient::Config{qs(cloud_.documentsUrl()), currentToken(),
                                             refreshToken(), nullptr, kFirestoreAttemptTimeout}),
             storageClient(), qs(uid()), std::move(folders), temporary_});
    }

    fs::path eventAssets() const { return events_.path() / "ples" / "assets"; }
    QString eventAsset(const char* name) const {
        return QString::fromStdString((eventAssets() / name).string());
    }
    // Element 0 is always a photo, so the image for paths[i] sits at elements[i + 1] with the id
    // "i" followed by i + 1. With two paths the elements are p, i1 and i2. The tests index the
    // saved and the copied layouts by this rule.
    static design::NamedPrintLayout layoutWithImages(const QStringList& paths) {
        design::Json elements = design::Json::array({{{"id", "p"}, {"type", "photo"}}});
        int n = 0;
        for (const QString& path : paths) {
            elements.push_back({{"id", "i" + std::to_string(++n)},
                                {"type", "image"},
                                {"assetPath", path.toStdString()}});
        }
        return design::NamedPrintLayout::fromJson(
            {{"id", "layout-1"}, {"name", "Ples"}, {"elements", elements}});
    }

    // The object names of the uploads devcloud received, in order.
    std::vector<std::string> uploadedNames() {
        std::vector<std::string> names;
        // The journal holds only the path and query of a request, so a dummy host is put in front
        // to make a URL that QUrl can parse. Full decoding turns an escaped slash (%2F) in the
        // object name back into "/", which lets names be compared with storage paths.
        for (const auto& request : requestsTo("uploadType=media")) {
            const QUrl url(qs("http://x" + request["target"].get<std::string>()));
            names.push_back(
                QUrlQuery(url).queryItemValue("name", QUrl::FullyDecoded).toStdString());
        }
        return names;
    }
    // The one template document devcloud holds, by its path.
    std::pair<std::string, Json> onlyTemplate() {
        const auto writes = requestsTo("documents/layoutTemplates/");
        // A wrong count is recorded but does not stop the function; with no write at all, at(0)
        // then throws and ends the test.
        EXPECT_EQ(writes.size(), 1u);
        const std::string target = writes.at(0)["target"];
        const auto start = target.find("layoutTemplates/");
        // Keeps what lies between the collection name and the query:
        // ".../documents/layoutTemplates/abc?x=1" gives "layoutTemplates/abc". Without a "?" the
        // length is huge and substr simply runs to the end.
        const std::string path = target.substr(start, target.find('?') - start);
        return {path, cloud_.storedFields(path).value_or(Json())};
    }

    // Returns the path it created, so a member initializer can make the folder and store its path
    // in one step.
    static fs::path makeFolder(const fs::path& folder) {
        fs::create_directories(folder);
        return folder;
    }
    std::vector<LayoutTemplate> list(LayoutLibraryService& service) {
        return runTask(service.list());
    }

    // Members are initialized in the order they are declared, and makeService reads events_,
    // support_ and temporary_. These must stay above service_, and sandbox_ above temporary_.
    platform::ScopedTempFolder events_{"mivo-library-events"};
    platform::ScopedTempFolder support_{"mivo-library-support"};
    platform::ScopedTempFolder outside_{"mivo-library-outside"};
    // The private folders are made one level down, so that a download that escaped its folder
    // would still land inside this test's own folder.
    platform::ScopedTempFolder sandbox_{"mivo-library-sandbox"};
    fs::path temporary_ = makeFolder(sandbox_.path() / "tmp");
    LayoutLibraryService service_ = makeService();
};

TEST_F(LayoutLibraryTest, SaveUploadsEachLiveFileOnceAndPointsTheReferencesAtIt) {
    // Five image references cover the cases: frame.png twice, a file that does not exist, logo.jpg
    // and a web address. Only two distinct local files can be read, so two uploads are expected.
    const QString missing = eventAsset("gone.png");
    runTask(
        service_.save(layoutWithImages({eventAsset("frame.png"), missing, eventAsset("frame.png"),
                                        eventAsset("logo.jpg"), "https://web.example/badge.png"}),
                      "Svatba", "event-7"));

    const auto names = uploadedNames();
    ASSERT_EQ(names.size(), 2u);
    const auto [path, fields] = onlyTemplate();
    const QString templateId = qs(path).section('/', 1);
    EXPECT_TRUE(QRegularExpression("^[A-Za-z0-9]{20}$").match(templateId).hasMatch()) << path;

    std::vector<std::string> keys;
    for (const auto& [key, value] : fields.items()) {
        keys.push_back(key);
    }
    // Comparing vectors checks the order of the fields as well as their names, so a field that is
    // added, dropped or moved fails here.
    EXPECT_EQ(keys, (std::vector<std::string>{"ownerUid", "name", "layoutJson", "assets",
                                              "sourceEventId", "createdAt", "updatedAt"}));
    EXPECT_EQ(fields["ownerUid"]["stringValue"], uid());
    EXPECT_EQ(fields["name"]["stringValue"], "Svatba");
    EXPECT_EQ(fields["sourceEventId"]["stringValue"], "event-7");
    EXPECT_TRUE(fields["createdAt"].contains("timestampValue"));
    EXPECT_EQ(fields["createdAt"], fields["updatedAt"]);

    // The layout is stored as one string field and has to be parsed a second time. Its own id is
    // left out, and its name is the one given to save ("Svatba"), not the "Ples" it had before.
    const Json layout = Json::parse(fields["layoutJson"]["stringValue"].get<std::string>());
    EXPECT_FALSE(layout.contains("id"));
    EXPECT_EQ(layout["name"], "Svatba");
    const Json& elements = layout["elements"];
    // The document database wraps every value in its type, so a map's entries lie under mapValue
    // and then fields. The entries here are keyed by asset id.
    const Json& assets = fields["assets"]["mapValue"]["fields"];
    // Both references to frame.png carry the one copy.
    const std::string frameId = elements[1]["assetId"];
    // Elements 1 and 3 are the two references to frame.png, the first and third paths after the
    // photo at 0.
    EXPECT_EQ(elements[3]["assetId"], frameId);
    EXPECT_EQ(elements[3]["assetPath"], elements[1]["assetPath"]);
    EXPECT_TRUE(QRegularExpression("^asset-[0-9]+-[A-Za-z0-9]{8}$").match(qs(frameId)).hasMatch())
        << frameId;
    const Json& frame = assets[frameId]["mapValue"]["fields"];
    EXPECT_EQ(frame["storagePath"]["stringValue"],
              "template-assets/" + uid() + "/" + templateId.toStdString() + "/" + frameId);
    EXPECT_EQ(frame["contentType"]["stringValue"], "image/png");
    EXPECT_EQ(elements[1]["assetPath"], frame["downloadUrl"]["stringValue"]);
    // Uploads follow the order of the elements, so names[0] belongs to frame.png, the first image.
    EXPECT_EQ(names[0], frame["storagePath"]["stringValue"]);
    EXPECT_EQ((*cloud_.objectMetadata(names[0]))["contentType"], "image/png");
    // Reading the object back proves that the file's bytes arrived, which the name and the
    // metadata alone would not show.
    EXPECT_EQ(runTask(storageClient()->downloadObject(qs(names[0]))), QByteArray("png-bytes"));
    EXPECT_EQ(assets[elements[4]["assetId"].get<std::string>()]["mapValue"]["fields"]["contentType"]
                    ["stringValue"],
              "image/jpeg");
    // The missing file and the web address stay as they were.
    EXPECT_EQ(elements[2]["assetPath"], missing.toStdString());
    EXPECT_FALSE(elements[2].contains("assetId"));
    EXPECT_EQ(elements[5]["assetPath"], "https://web.example/badge.png");
    EXPECT_EQ(assets.size(), 2u);
}

// A layout can arrive from the cloud naming any path; only the booth's own folders are uploaded.
TEST_F(LayoutLibraryTest, SaveNeverUploadsAFileOutsideTheAssetFolders) {
    fs::create_directories(events_.path() / "ples");
    // By its own path the link lies inside the events folder, but its target does not. A check
    // that compared paths without resolving links would let it through.
    fs::create_symlink(outside_.path() / "id_rsa", events_.path() / "ples" / "link.png");
    // The path starts inside an allowed folder and climbs out: from <events>/ples/assets the three
    // ".." lead to ples, to <events> and to its parent, where the outside folder is found by name.
    // A plain prefix check would accept it.
    const std::string escaping =
        (eventAssets() / ".." / ".." / ".." / outside_.path().filename() / "id_rsa").string();
    const QStringList paths = {
        QString::fromStdString((outside_.path() / "id_rsa").string()),
        QString::fromStdString((events_.path() / "ples" / "link.png").string()),
        QString::fromStdString(escaping),
        eventAsset(""), // the folder itself
    };
    runTask(service_.save(layoutWithImages(paths), "Cizí", "event-7"));

    EXPECT_TRUE(uploadedNames().empty());
    const auto [path, fields] = onlyTemplate();
    const Json layout = Json::parse(fields["layoutJson"]["stringValue"].get<std::string>());
    // A refused file is no error: the save goes through, the reference keeps its text exactly, and
    // no asset id is added.
    for (int i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(layout["elements"][i + 1]["assetPath"], paths[i].toStdString());
        EXPECT_FALSE(layout["elements"][i + 1].contains("assetId"));
    }
    // An empty map may come back without its "fields" key, so a missing key counts as empty.
    EXPECT_TRUE(fields["assets"]["mapValue"].value("fields", Json::object()).empty());

    // A file of the screen editor's own folder is the booth's too.
    writeFileText(support_.path() / "screen_assets" / "bg.png", "bg");
    // The journal still holds the first save's requests; clearing it makes the count below cover
    // the second save alone.
    cloud_.clearJournal();
    runTask(service_.save(layoutWithImages({QString::fromStdString(
                              (support_.path() / "screen_assets" / "bg.png").string())}),
                          "Pozadí", "event-7"));
    EXPECT_EQ(uploadedNames().size(), 1u);
}

TEST_F(LayoutLibraryTest, AFailedSaveDeletesWhatItUploaded) {
    // One row of the table: arrange arms the failures just before the save, and remainingObjects
    // is how many of the two uploads should still be in storage afterwards.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        int remainingObjects;
    };
    const Case cases[] = {
        {"the document write fails",
         [&] { cloud_.failNext("PATCH", "layoutTemplates", 500, "write refused"); }, 0},
        // A failed clean-up is ignored; the write's failure is still what the caller sees.
        {"one clean-up fails too",
         [&] {
             cloud_.failNext("PATCH", "layoutTemplates", 500, "write refused");
             // Only the next matching deletion fails. The first clean-up is refused and the second
             // goes through, which leaves one object.
             cloud_.failNext("DELETE", "template-assets", 503, "busy");
         },
         1},
    };
    for (const auto& row : cases) {
        // Without this, the second row would also count the first row's uploads.
        cloud_.clearJournal();
        row.arrange();
        try {
            runTask(service_.save(
                layoutWithImages({eventAsset("frame.png"), eventAsset("logo.jpg")}), "X", "e"));
            // Reached only when save returns normally. It records the failure without throwing, so
            // the remaining rows still run.
            ADD_FAILURE() << row.name << ": no failure";
        } catch (const FirestoreRequestException& error) {
            // Status 500 with this body identifies the document write. In the second row a 503
            // here would mean that the clean-up's failure had hidden the real cause.
            EXPECT_EQ(error.status(), 500) << row.name;
            EXPECT_EQ(error.body(), "write refused") << row.name;
        }
        const auto names = uploadedNames();
        ASSERT_EQ(names.size(), 2u) << row.name;
        // The uploads carry the object name in their target too, so they match as well: four
        // requests less two uploads leaves two. The second deletion is thus tried even when the
        // first one fails.
        EXPECT_EQ(requestsTo("template-assets").size() - 2, 2u) << row.name; // two deletions
        int remaining = 0;
        for (const auto& name : names) {
            remaining += cloud_.objectMetadata(name).has_value() ? 1 : 0;
        }
        EXPECT_EQ(remaining, row.remainingObjects) << row.name;
    }
}

TEST_F(LayoutLibraryTest, ListGivesTheAccountsReadableTemplatesNewestFirst) {
    const auto text = [](const std::string& value) { return Json{{"stringValue", value}}; };
    const auto time = [](const std::string& value) { return Json{{"timestampValue", value}}; };
    // Writes the document straight into devcloud, since save could produce neither broken layout
    // JSON nor a chosen date. A null updatedAt leaves the field out altogether, which makes the
    // template undated.
    const auto seed = [&](const std::string& id, const Json& layoutJson, const Json& updatedAt) {
        Json fields = {{"ownerUid", text(uid())}, {"name", text(id)}, {"layoutJson", layoutJson}};
        if (!updatedAt.is_null()) {
            fields["updatedAt"] = updatedAt;
        }
        cloud_.seedDocument("layoutTemplates/" + id, fields);
    };
    // The seeding order differs from the expected one, so a list that merely kept the order of
    // arrival would fail.
    seed("middle", text("{}"), time("2024-03-01T10:00:00Z"));
    seed("undated", text("{}"), nullptr);
    seed("newest", text(R"({"elements":[]})"), time("2024-06-01T10:00:00Z"));
    seed("oldest", text("{}"), time("2023-01-01T10:00:00Z"));
    // These three are unreadable in different ways: only a space, JSON cut short, and valid JSON
    // that is an array instead of an object. Their 2025 date is later than that of any readable
    // template, so one that slipped through would head the list.
    seed("blank", text(" "), time("2025-01-01T10:00:00Z"));
    seed("broken", text("{\"elements\":"), time("2025-01-01T10:00:00Z"));
    seed("array", text("[]"), time("2025-01-01T10:00:00Z"));
    // Its 2026 date is the latest of all, so a query that did not keep to the account would put it
    // first.
    cloud_.seedForeignDocument("layoutTemplates/theirs",
                               {{"name", text("theirs")},
                                {"layoutJson", text("{}")},
                                {"updatedAt", time("2026-01-01T10:00:00Z")}});

    std::vector<QString> ids;
    for (const auto& found : list(service_)) {
        ids.push_back(found.id);
    }
    EXPECT_EQ(ids, (std::vector<QString>{"newest", "middle", "oldest", "undated"}));
}

TEST_F(LayoutLibraryTest, ASavedTemplateCopiesIntoTheEventThroughAPrivateFolder) {
    runTask(service_.save(layoutWithImages({eventAsset("frame.png"), eventAsset("logo.jpg")}),
                          "Svatba", "event-7"));
    const auto templates = list(service_);
    ASSERT_EQ(templates.size(), 1u);
    ASSERT_EQ(templates[0].assets.size(), 2u);
    // Only the photo element counts; the two images do not.
    EXPECT_EQ(templates[0].photoCount(), 1);

    std::vector<fs::path> handed;
    std::vector<std::string> contents;
    const fs::path target = events_.path() / "svatba" / "assets";
    auto copier = [&](const fs::path& source) {
        handed.push_back(source);
        // The content has to be read inside the copier, because the private folder no longer
        // exists once copyIntoEvent has returned.
        contents.push_back(readFileText(source));
        fs::create_directories(target);
        const fs::path copy = target / ("copy-" + source.filename().string());
        fs::copy_file(source, copy);
        return copy;
    };
    const design::NamedPrintLayout copied = runTask(service_.copyIntoEvent(templates[0], copier));

    ASSERT_EQ(handed.size(), 2u);
    EXPECT_TRUE(handed[0].parent_path().filename().string().starts_with("mivo-template-"));
    EXPECT_EQ(handed[0].parent_path().parent_path(), temporary_);
    // The name is built from a running number and the content type, not from the original file
    // name: the second asset, image/jpeg, becomes template-asset-2.jpg.
    EXPECT_EQ(handed[0].filename(), "template-asset-1.png");
    EXPECT_EQ(handed[1].filename(), "template-asset-2.jpg");
    EXPECT_EQ(contents, (std::vector<std::string>{"png-bytes", "jpeg-bytes"}));
    EXPECT_TRUE(fs::is_empty(temporary_)); // the private folder is gone

    EXPECT_TRUE(copied.id().startsWith("layout-")) << copied.id().toStdString();
    EXPECT_EQ(copied.name(), "Svatba");
    Json json = copied.toJson(); // not const: a missing key reads as null
    EXPECT_EQ(json["elements"][1]["assetPath"], (target / "copy-template-asset-1.png").string());
    // Holds whether the key was removed or set to an empty string; either way the copied element
    // no longer refers to the cloud asset.
    EXPECT_EQ(json["elements"][1].value("assetId", ""), "");
    EXPECT_EQ(json["elements"][2]["assetPath"], (target / "copy-template-asset-2.jpg").string());
}

// The cloud's asset ids and content types are outside input: neither may choose where a download
// is written.
TEST_F(LayoutLibraryTest, DownloadsAreNamedByTheBoothWhateverTheTemplateSays) {
    auto storage = storageClient();
    const std::string base = "template-assets/" + uid() + "/t1/";
    runTask(storage->uploadObject("one", "image/png", qs(base + "a1")));
    runTask(storage->uploadObject("two", "text/plain", qs(base + "a2")));
    LayoutTemplate layoutTemplate;
    layoutTemplate.id = "t1";
    layoutTemplate.name = "Cloud";
    // The first asset id is a path that climbs two folders up, and the third belongs to an asset
    // with no storage path.
    layoutTemplate.layoutJson = R"({"elements":[
        {"id":"i1","type":"image","assetId":"../../escape","assetPath":"https://cdn/1"},
        {"id":"i2","type":"image","assetId":"a2","assetPath":"https://cdn/2"},
        {"id":"i3","type":"image","assetId":"nofile","assetPath":"https://cdn/3"}]})";
    // " IMAGE/PNG " has to give .png despite its spaces and capitals, and an unknown type falls
    // back to .bin. The entry with an empty storage path has nothing to download and is skipped
    // without an error.
    layoutTemplate.assets = {
        {"../../escape", {qs(base + "a1"), "https://cdn/1", " IMAGE/PNG ", ""}},
        {"a2", {qs(base + "a2"), "https://cdn/2", "application/x-unknown", ""}},
        {"nofile", {"", "https://cdn/3", "image/png", ""}},
    };
    std::vector<fs::path> handed;
    const auto copied = runTask(service_.copyIntoEvent(layoutTemplate, [&](const fs::path& from) {
        handed.push_back(from);
        // Nothing is copied here; the returned path alone decides what the layout will point at.
        return fs::path("/event/assets") / from.filename();
    }));

    ASSERT_EQ(handed.size(), 2u);
    EXPECT_EQ(handed[0].filename(), "template-asset-1.png");
    EXPECT_EQ(handed[1].filename(), "template-asset-2.bin");
    for (const auto& file : handed) {
        EXPECT_TRUE(file.parent_path().filename().string().starts_with("mivo-template-"));
    }
    // Used as a file name, "../../escape" would lead from tmp/mivo-template-.../ to the sandbox
    // itself. Finding nothing but tmp there shows that no download took that way.
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(sandbox_.path()), {}),
              std::vector<fs::path>{temporary_});
    Json json = copied.toJson(); // not const: a missing key reads as null
    EXPECT_EQ(json["elements"][0]["assetPath"], "/event/assets/template-asset-1.png");
    EXPECT_EQ(json["elements"][1]["assetPath"], "/event/assets/template-asset-2.bin");
    EXPECT_EQ(json["elements"][2]["assetId"], "nofile"); // nothing was copied for it
}

TEST_F(LayoutLibraryTest, AFailedCopyRemovesItsFolderAndRaises) {
    auto storage = storageClient();
    const QString object = qs("template-assets/" + uid() + "/t1/a1");
    runTask(storage->uploadObject("one", "image/png", object));
    // The layout "{}" refers to no asset, yet the object named here must still be fetched for the
    // first two cases to fail as expected. The asset map decides what is downloaded, not the
    // references in the layout.
    const auto templateWith = [&](std::string layoutJson, QString storagePath) {
        LayoutTemplate result;
        result.id = "t1";
        result.layoutJson = std::move(layoutJson);
        result.assets = {{"a1", {storagePath, "", "image/png", ""}}};
        return result;
    };
    const auto copyOf = [](const fs::path& from) { return from; };
    const auto failingCopier = [](const fs::path&) -> fs::path {
        throw std::invalid_argument("Layout asset does not exist: x");
    };
    struct Case {
        const char* name;
        LayoutTemplate layoutTemplate;
        LayoutAssetCopier copier;
        // Judges the exception by its type, because the three failures come from different places:
        // the storage client, the copier and the reading of the layout.
        std::function<bool(const std::exception&)> expected;
    };
    const Case cases[] = {
        {"a missing object", templateWith("{}", object + "-gone"), copyOf,
         [](const std::exception& e) {
             return dynamic_cast<const StorageRequestException*>(&e) != nullptr;
         }},
        {"a copier failure", templateWith("{}", object), failingCopier,
         [](const std::exception& e) {
             return dynamic_cast<const std::invalid_argument*>(&e) != nullptr;
         }},
        {"a layout that is no object", templateWith("[1]", object), copyOf,
         [](const std::exception& e) {
             return dynamic_cast<const design::FormatError*>(&e) != nullptr;
         }},
    };
    for (const auto& row : cases) {
        try {
            runTask(service_.copyIntoEvent(row.layoutTemplate, row.copier));
            ADD_FAILURE() << row.name << ": no failure";
        } catch (const std::exception& error) {
            EXPECT_TRUE(row.expected(error)) << row.name << ": " << error.what();
        }
        // The clean-up has to happen on every way out, whether the download, the copier or the
        // layout failed.
        EXPECT_TRUE(fs::is_empty(temporary_)) << row.name;
    }
}

TEST_F(LayoutLibraryTest, DeletingRemovesTheDocumentThenItsFiles) {
    runTask(service_.save(layoutWithImages({eventAsset("frame.png"), eventAsset("logo.jpg")}),
                          "Svatba", "event-7"));
    const auto names = uploadedNames();
    // Taken before any deletion, because deleteTemplate needs the asset list, and the same value
    // is used again for the second try.
    const LayoutTemplate saved = list(service_).at(0);

    // The document first: when it cannot be removed, nothing is.
    cloud_.failNext("DELETE", "documents/layoutTemplates", 503, "busy");
    EXPECT_THROW(runTask(service_.deleteTemplate(saved)), FirestoreRequestException);
    // Template and files are both still complete, so the deletion can simply be tried again.
    EXPECT_EQ(list(service_).size(), 1u);
    for (const auto& name : names) {
        EXPECT_TRUE(cloud_.objectMetadata(name).has_value()) << name;
    }

    // A file that cannot be removed does not stop the others.
    cloud_.failNext("DELETE", "template-assets", 503, "busy");
    // Must return normally although one file was refused. The first file, names[0], stays in
    // storage while the document and names[1] are gone.
    runTask(service_.deleteTemplate(saved));
    EXPECT_TRUE(list(service_).empty());
    EXPECT_TRUE(cloud_.objectMetadata(names[0]).has_value());
    EXPECT_FALSE(cloud_.objectMetadata(names[1]).has_value());
}

TEST_F(LayoutLibraryTest, OnlyASignedInOperatorWithAnAccountIdGetsALibrary) {
    const auto authWith = [&](bool session) {
        auto auth = std::make_shared<CloudUploadAuth>();
        auth->endpoint = qs(cloud_.uploadFunctionUrl());
        auth->currentIdToken = currentToken();
        auth->forceRefreshIdToken = refreshToken();
        // The session flag is captured by value because authWith has returned by the time this
        // runs. A coroutine lambda reads its captures from the lambda object, so the auth object
        // holding it must live until the call is done.
        auth->hasSession = [session]() -> QCoro::Task<std::optional<bool>> {
            co_return std::optional<bool>(session);
        };
        return auth;
    };
    const LayoutLibraryService::Endpoints endpoints{qs(cloud_.documentsUrl()), qs(cloud_.baseUrl()),
                                                    qs(cloud_.settings().bucket)};
    const auto open = [&](std::shared_ptr<const CloudUploadAuth> auth) {
        return runTask(LayoutLibraryService::forSignedInOperator(
            std::move(auth), endpoints, AssetUploadFolders(events_.path(), support_.path())));
    };
    // Four ways to get no library: no auth object, no session, a token that names no account, and
    // no token at all. None of them raises; the caller gets a null pointer.
    EXPECT_EQ(open(nullptr), nullptr);
    EXPECT_EQ(open(authWith(false)), nullptr);
    tokens_->current = QString("not.a.jwt");
    EXPECT_EQ(open(authWith(true)), nullptr);
    tokens_->current.reset();
    EXPECT_EQ(open(authWith(true)), nullptr);

    tokens_->current = qs(cloud_.account().idToken);
    const auto service = open(authWith(true));
    ASSERT_NE(service, nullptr);
    runTask(service->save(layoutWithImages({eventAsset("frame.png")}), "Svatba", "e"));
    ASSERT_EQ(runTask(service->list()).size(), 1u);
    // rfind with position 0 matches only at the very start, so this tests that the name begins
    // with the account's folder.
    EXPECT_EQ(uploadedNames().at(0).rfind("template-assets/" + uid() + "/", 0), 0u);
    // Closing is final for this service: a later call raises a StateError instead of starting a
    // request.
    service->close();
    EXPECT_THROW(runTask(service->list()), design::StateError);
}

// The whole way with the booth's own store: a layout of one event goes into the library and comes
// back into another event with its picture copied into that event's folder.
TEST_F(LayoutLibraryTest, ALayoutTravelsFromOneEventToAnotherThroughTheLibrary) {
    storage::testing::StoreFixture store;
    const auto repo = store.open();
    // The store has its own events root, and the picture will lie there. The fixture's service_
    // allows other folders and would leave the reference without uploading the file.
    LayoutLibraryService service =
        makeService(AssetUploadFolders(repo->eventsRoot(), store.supportFolder()));
    repo->events().createAndSelectEvent({.name = QStringLiteral("Ples"), .language = "cs"});
    const auto source = *repo->events().loadAdminSnapshot().currentEvent;
    // The copy goes to whichever event is selected, so the event has to be created first. The
    // original lies outside this service's upload folders; only the copy inside the store can be
    // uploaded.
    const fs::path picture =
        repo->events().copyLayoutAssetToCurrentEvent(eventAssets() / "frame.png");
    runTask(service.save(layoutWithImages({QString::fromStdString(picture.string())}), "Rámeček",
                         source.id));

    // Selecting the second event before copyIntoEvent is what sends the downloaded picture there;
    // otherwise the copier would put it back into the first event's folder.
    repo->events().createAndSelectEvent({.name = QStringLiteral("Svatba"), .language = "cs"});
    const auto target = *repo->events().loadAdminSnapshot().currentEvent;
    const auto templates = runTask(service.list());
    ASSERT_EQ(templates.size(), 1u);
    const design::NamedPrintLayout copied =
        runTask(service.copyIntoEvent(templates[0], [&](const fs::path& file) {
            return repo->events().copyLayoutAssetToCurrentEvent(file);
        }));

    Json json = copied.toJson(); // not const: a missing key reads as null
    const fs::path local = json["elements"][1]["assetPath"].get<std::string>();
    // The parent folder is the second event's, which shows that the layout no longer depends on
    // the first event's file.
    EXPECT_EQ(local.parent_path(), repo->eventsRoot() / target.slug.toStdString() / "assets");
    EXPECT_EQ(local.extension(), ".png");
    EXPECT_EQ(readFileText(local), "png-bytes");
    EXPECT_EQ(copied.name(), QString::fromUtf8("Rámeček"));

    // A new event still has its starting layout, which the copy replaces.
    const design::PrintLayoutSet placed =
        insertLibraryLayout(design::PrintLayoutSet::defaultSet(), copied);
    ASSERT_EQ(placed.layouts().size(), 1u);
    EXPECT_EQ(placed.selectedId(), copied.id());
}

} // namespace
} // namespace mivo::cloud
