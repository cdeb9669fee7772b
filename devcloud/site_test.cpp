/*
 * Drives a running TestCloud over HTTP and checks what a client of the site receives: the update
 * manifest and installer, the support chat, the pictures, the prompt catalogue and the download
 * page. The tests change the server's state through configureUpdate(), setCatalogue() and
 * seedDocument(), then look at the answers. The fixture owns the cloud, and GoogleTest builds a
 * new fixture for each test, so a setting made in one test does not reach the next.
 */
#include "devcloud/catalogue_function.h"
#include "devcloud/test_http.h"
#include "devcloud/typed_value.h"
#include "devcloud/update_site.h"

#include <gtest/gtest.h>
#include <set>
#include <turbojpeg.h>

namespace devcloud {
namespace {

using namespace testhttp;

// The address's path below the site, for a client of the site.
std::string pathOf(const std::string& url, const std::string& site) {
    // rfind() with position 0 can match only at the start, so this is a prefix test. EXPECT lets
    // the test go on after a mismatch, and the cut below then takes off as many characters as the
    // site has, whatever they are.
    EXPECT_EQ(url.rfind(site, 0), 0u) << url;
    return url.substr(site.size());
}

class SiteTest : public ::testing::Test {
  protected:
    Json manifest() { return json(cloud.client()->Get("/download/update-manifest.json")); }

    TestCloud cloud;
};

// Nothing is configured first, so these are the server's defaults. The version appears in both the
// manifest and the installer's file name, and the two must change together.
TEST_F(SiteTest, ByDefaultThePublishedVersionIsTheBoothsOwn) {
    const Json published = manifest();
    EXPECT_EQ(published["version"], "1.0.22");
    EXPECT_EQ(published["installerUrl"],
              cloud.publicSiteUrl() + "/download/MivoboxSetup-1.0.22.exe");
    EXPECT_EQ(published["mandatory"], false);
}

struct DigestCase {
    // Sent to configureUpdate() as its "sha256" value; it selects how the manifest's digest is
    // made and is not itself a digest.
    const char* mode;
    bool present;
    // Looked at only when present is true.
    bool matches; // compared without regard to case
};

class UpdateDigestTest : public SiteTest, public ::testing::WithParamInterface<DigestCase> {};

TEST_P(UpdateDigestTest, NewerManifestAndItsInstaller) {
    cloud.configureUpdate({{"version", "1.0.23"},
                           {"notes", "Faster prints"},
                           {"mandatory", true},
                           {"sha256", GetParam().mode},
                           {"installerBytes", 100000}});
    const Json published = manifest();
    EXPECT_EQ(published["version"], "1.0.23");
    EXPECT_EQ(published["notes"], "Faster prints");
    EXPECT_EQ(published["mandatory"], true);
    // An ASSERT, because the digest is read from the manifest further down and the comparison
    // means nothing if its presence is already wrong.
    ASSERT_EQ(published.contains("sha256"), GetParam().present);

    // The manifest holds a full address while the client takes a path, so the site's part is cut
    // off first.
    const auto installer =
        cloud.client()->Get(pathOf(published["installerUrl"], cloud.publicSiteUrl()));
    ASSERT_TRUE(installer);
    ASSERT_EQ(installer->status, 200);
    EXPECT_EQ(installer->body.size(), 100000u);
    if (GetParam().present) {
        std::string given = published["sha256"];
        for (char& c : given) {
            // tolower() is undefined for negative values, which a plain char can hold, hence the
            // cast. Lowering lets the "upper" case compare equal to sha256Hex().
            c = char(std::tolower(static_cast<unsigned char>(c)));
        }
        // Compares two truths: for "wrong" the digests must differ, so false is expected to equal
        // false. A digest that matched by mistake would fail the test.
        EXPECT_EQ(given == sha256Hex(installer->body), GetParam().matches);
    }
}

// The last case has no digest in the manifest; it still checks the installer's status and its
// 100000 bytes.
INSTANTIATE_TEST_SUITE_P(Digests, UpdateDigestTest,
                         ::testing::Values(DigestCase{"match", true, true},
                                           DigestCase{"upper", true, true},
                                           DigestCase{"wrong", true, false},
                                           DigestCase{"none", false, false}));

TEST_F(SiteTest, SlowInstallerArrivesWholeAndAnOldNameIsGone) {
    // 4096 bytes in chunks of 512 make 8 chunks, sent with a delay of 20 ms, so the body arrives
    // in pieces and the comparison shows that none is lost or out of order.
    cloud.configureUpdate({{"version", "2.0.0"},
                           {"installerBytes", 4096},
                           {"chunkBytes", 512},
                           {"chunkDelayMs", 20}});
    const auto installer = cloud.client()->Get("/download/MivoboxSetup-2.0.0.exe");
    ASSERT_TRUE(installer);
    EXPECT_EQ(installer->body, installerBytes("2.0.0", 4096));
    // Once 2.0.0 is published, the default version's file name must no longer be found.
    EXPECT_EQ(cloud.client()->Get("/download/MivoboxSetup-1.0.22.exe")->status, 404);
}

TEST_F(SiteTest, InstallerHeadThatNeverComesUntilReleased) {
    cloud.configureUpdate({{"version", "1.0.30"}, {"headNeverComes", true}});
    auto impatient = cloud.client();
    // One second is enough to show that no head arrives; with a longer timeout the test would only
    // take longer, since this request is meant to fail.
    impatient->set_read_timeout(1);
    const auto given = impatient->Get("/download/MivoboxSetup-1.0.30.exe");
    EXPECT_FALSE(given) << "no answer while the head is held back";

    // Only the one setting is sent. The request below still finds version 1.0.30, so the test also
    // relies on configureUpdate() keeping the values it is not given.
    cloud.configureUpdate({{"headNeverComes", false}});
    const auto released = cloud.client()->Get("/download/MivoboxSetup-1.0.30.exe");
    ASSERT_TRUE(released);
    EXPECT_EQ(released->status, 200);
}

// Uses no fixture, because the cloud has to be destroyed inside the test body. A shutdown that
// waited for the held-back answer would hang at the reset.
TEST(SiteStopTest, StoppingReleasesAHeldBackInstaller) {
    auto cloud = std::make_unique<TestCloud>();
    cloud->configureUpdate({{"version", "1.0.30"}, {"headNeverComes", true}});
    httplib::Client client(cloud->baseUrl());
    client.set_read_timeout(1);
    EXPECT_FALSE(client.Get("/download/MivoboxSetup-1.0.30.exe"));
    cloud.reset(); // must not wait for the held-back answer
}

TEST_F(SiteTest, SupportPageSpeaksTheAskedLanguageAndHoldsTheChatContract) {
    const auto czech = cloud.client()->Get("/podpora.html?lang=cs");
    ASSERT_EQ(czech->status, 200);
    EXPECT_NE(czech->body.find("lang=\"cs\""), std::string::npos);
    EXPECT_NE(czech->body.find("Podpora Mivobox"), std::string::npos);
    EXPECT_NE(czech->body.find("window.mivoSupportChat"), std::string::npos);
    EXPECT_NE(czech->body.find("type: 'keyboard'"), std::string::npos);

    // The parameter decodes to a quote, a closing bracket and an opening script tag. It is not a
    // known language, so the page must fall back to "en".
    const auto odd = cloud.client()->Get("/podpora.html?lang=%22%3E%3Cscript%3E");
    ASSERT_EQ(odd->status, 200);
    EXPECT_NE(odd->body.find("lang=\"en\""), std::string::npos);
    // The page has a script element of its own, but that follows a line break. Searching with the
    // quote and bracket in front finds only an echoed parameter.
    EXPECT_EQ(odd->body.find("\"><script>"), std::string::npos);

    const auto sent = cloud.client()->Post(
        "/support/messages", Json{{"lang", "cs"}, {"text", "Tiskárna"}}.dump(), "application/json");
    ASSERT_EQ(sent->status, 200);
    // Read back through the test-control route, which shows that the post was stored and not
    // merely answered with 200.
    const Json kept = json(cloud.client()->Get("/__devcloud/supportMessages"));
    ASSERT_EQ(kept["messages"].size(), 1u);
    EXPECT_EQ(kept["messages"][0]["text"], "Tiskárna");
}

TEST_F(SiteTest, PublishedPicturesAreJpegsOfTheirOwn) {
    std::set<std::string> seen;
    const auto decoder = tjInitDecompress();
    for (const char* key : {"cartoon", "popart", "party", "reference"}) {
        const auto picture = cloud.client()->Get(std::string("/photos/ai-prompt-") + key + ".jpg");
        ASSERT_EQ(picture->status, 200) << key;
        EXPECT_EQ(picture->get_header_value("Content-Type"), "image/jpeg");
        int width = 0, height = 0, subsampling = 0, colourspace = 0;
        // Returns 0 when the JPEG header can be read. The pixels are not decoded, so this proves
        // the format and the size only.
        EXPECT_EQ(tjDecompressHeader3(
                      decoder, reinterpret_cast<const unsigned char*>(picture->body.data()),
                      picture->body.size(), &width, &height, &subsampling, &colourspace),
                  0)
            << key;
        EXPECT_GT(width, 0);
        seen.insert(picture->body);
    }
    tjDestroy(decoder);
    // Equal bodies would fall together in the set, so 4 entries for 4 keys mean that no two
    // pictures are the same.
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_EQ(cloud.client()->Get("/photos/ai-prompt-unknown.jpg")->status, 404);
}

TEST_F(SiteTest, CatalogueIsServedWithoutCredentialsAndCanBeReplaced) {
    const auto served = cloud.client()->Get("/functions/publicPromptCatalog");
    ASSERT_EQ(served->status, 200);
    const Json catalogue = json(served);
    EXPECT_EQ(catalogue["schemaVersion"], 1);
    // Stops here on a wrong count; with an empty list the loop below would pass without checking
    // anything.
    ASSERT_EQ(catalogue["prompts"].size(), 10u);
    std::set<std::string> categories;
    // Collected before the styles are checked, so that each category id a style names can be
    // looked up among those the catalogue declares.
    for (const auto& category : catalogue["categories"]) {
        categories.insert(category["id"]);
    }
    for (const auto& style : catalogue["prompts"]) {
        for (const auto& id : style["categoryIds"]) {
            EXPECT_TRUE(categories.count(id)) << style["id"];
        }
        // The hash covers the exact prompt text, so a prompt edited without a new hash fails here.
        EXPECT_EQ(style["previewPromptHash"], sha256Hex(style["prompt"].get<std::string>()));
        const auto after =
            cloud.client()->Get(pathOf(style["previewAfterUrl"], cloud.publicSiteUrl()));
        EXPECT_EQ(after->status, 200) << style["previewAfterUrl"];
    }

    cloud.setCatalogue("{\"schemaVersion\": 2}");
    // The replacement must come back byte for byte, including the space after the colon, and not
    // as JSON written anew.
    EXPECT_EQ(cloud.client()->Get("/functions/publicPromptCatalog")->body,
              "{\"schemaVersion\": 2}");
}

TEST_F(SiteTest, DownloadPageLinksTheSessionFiles) {
    const std::string code = "lq2x5abc123";
    // The addresses are only text for the page to link; the test never fetches them. Each has an
    // "&", which must appear as "&amp;" inside the href.
    const Json record = {
        {"ownerUid", cloud.account().uid},
        {"downloadCode", code},
        {"files", Json::array({Json{{"kind", "final"},
                                    {"objectPath", "booth-uploads/u/e/" + code + "/final.png"},
                                    {"url", "http://127.0.0.1:1/o/final.png?alt=media&token=t"}},
                               Json{{"kind", "photo"},
                                    {"objectPath", "booth-uploads/u/e/" + code + "/p1.jpg"},
                                    {"url", "http://127.0.0.1:1/o/p1.jpg?alt=media&token=t"}}})}};
    cloud.seedDocument("photoDownloads/" + code, fieldsFromPlain(record));
    const auto page = cloud.client()->Get("/f/" + code);
    ASSERT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("href=\"http://127.0.0.1:1/o/final.png?alt=media&amp;token=t\""),
              std::string::npos)
        << page->body;
    EXPECT_NE(page->body.find("href=\"http://127.0.0.1:1/o/p1.jpg?alt=media&amp;token=t\""),
              std::string::npos);
    EXPECT_EQ(cloud.client()->Get("/f/unknown")->status, 404);
}

} // namespace
} // namespace devcloud
