// The public catalogue's loader: the cache file, the delivered copy and the catalogue function
// of devcloud (in this process), in their order and with their fallbacks.
#include "app/admin/public_prompt_catalog_service.h"
#include "app/design/errors.h"
#include "app/support/http_client.h"
#include "devcloud/test_cloud.h"
#include "platform/scoped_temp_folder.h"
#include "testing/run_task.h"

#include <QTest>
#include <csignal>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/resource.h>

namespace mivo::admin {
namespace {

using namespace std::chrono_literals;
using mivo::testing::runTask;
using Json = nlohmann::ordered_json;

// A catalogue with one category and one style whose names are given.
Json catalogueNamed(const Json& names, const char* id = "s1") {
    // The ordered Json keeps the members as written here, so dump() gives the same bytes on
    // repeated calls and the tests can compare the cache file with it as text.
    return {{"schemaVersion", 1},
            {"categories", {{{"id", "a"}, {"names", {{"en", "Art"}}}, {"position", 0}}}},
            {"prompts",
             {{{"id", id},
               {"names", names},
               {"prompt", "Make it art."},
               {"categoryIds", {"a"}},
               {"previewBeforeUrl", "https://site/b.jpg"},
               {"previewAfterUrl", "https://site/a.jpg"},
               {"previewPromptHash", "h"}}}}};
}

// A missing file reads as an empty string, so a test can poll the cache before the refresh has
// made it.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The cache lies in a folder "support" that does not exist at first, hence the directories. The
// temporary stream closes at the end of its statement, so the text is on disk before a service
// reads it.
void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

class CatalogueServiceTest : public ::testing::Test {
  protected:
    CatalogueServiceTest() {
        sources_.functionUrl = QUrl(QString::fromStdString(cloud_.catalogueUrl()));
        sources_.cacheFile = temp_.path() / "support" / "public-prompt-catalog.json";
        sources_.deliveredFile = QString::fromStdString((temp_.path() / "delivered.json").string());
        // The delivered copy says "Delivered" and the function "Fresh", so the name a load returns
        // tells which source it came from.
        writeFile(temp_.path() / "delivered.json", catalogueNamed({{"en", "Delivered"}}).dump(2));
        cloud_.setCatalogue(catalogueNamed({{"en", "Fresh"}}).dump(2));
    }

    // Loads and gives the first style's English name, noting an update's; then waits until the
    // background refresh has done what the test expects of it.
    QString loadName(const std::function<bool()>& refreshed) {
        // The service lives for this one call, and its destructor closes the client. The wait
        // below therefore has to come before the return, or the refresh would be cut off.
        PublicPromptCatalogService service(sources_);
        const PublicPromptCatalog catalog =
            runTask(service.load([this](PublicPromptCatalog update) {
                updates_.push_back(update.prompts.at(0).nameFor(u"en"));
            }));
        // The wait runs the event loop, which the refresh needs to go on, and ends as soon as the
        // condition holds. A time-out is noted without leaving the function, so the name is still
        // returned.
        EXPECT_TRUE(QTest::qWaitFor(refreshed, 5000)) << "the refresh did not come back";
        return catalog.prompts.at(0).nameFor(u"en");
    }
    std::function<bool()> cacheHolds(std::string text) {
        // The text is captured by value because the returned function outlives the parameter.
        return [this, text] { return cached() == text; };
    }
    std::string cached() const { return readFile(sources_.cacheFile); }

    devcloud::TestCloud cloud_;
    platform::ScopedTempFolder temp_{"catalogue"};
    PublicPromptCatalogSources sources_;
    std::vector<QString> updates_;
};

TEST_F(CatalogueServiceTest, TheCacheComesFirstAndTheFunctionUpdatesIt) {
    writeFile(sources_.cacheFile, catalogueNamed({{"en", "Cached"}}).dump());
    // Waiting for the update is enough for the cache check too: the refresh writes the file before
    // it calls onUpdate.
    EXPECT_EQ(loadName([this] { return !updates_.empty(); }), QStringLiteral("Cached"));
    EXPECT_EQ(updates_, std::vector<QString>{QStringLiteral("Fresh")});
    EXPECT_EQ(cached(), catalogueNamed({{"en", "Fresh"}}).dump(2)) << "the answer's own text";
}

TEST_F(CatalogueServiceTest, AnUnreadableCacheFallsBackToTheDeliveredCopy) {
    // The first text is JSON of an unsupported schema, the second is no JSON. Parsing throws
    // FormatError for both, and that sends readLocal on to the delivered copy.
    for (const std::string& bad :
         {std::string(R"({"schemaVersion":2,"categories":[],"prompts":[]})"), std::string("{ x")}) {
        SCOPED_TRACE(bad);
        // An update left from the first round would end the second round's wait at once.
        updates_.clear();
        // The first round's refresh has put the fresh catalogue into the cache, so the bad text
        // must be written anew.
        writeFile(sources_.cacheFile, bad);
        EXPECT_EQ(loadName([this] { return !updates_.empty(); }), QStringLiteral("Delivered"));
        EXPECT_EQ(updates_, std::vector<QString>{QStringLiteral("Fresh")});
        EXPECT_EQ(cached(), catalogueNamed({{"en", "Fresh"}}).dump(2));
    }
}

TEST_F(CatalogueServiceTest, AnAnswerThatDiffersOnlyInWhiteSpaceRewritesTheCacheWithoutAnUpdate) {
    // The cache is compact and the answer indented by two. Their canonical texts are equal, yet
    // the file must end up with the answer's own bytes.
    writeFile(sources_.cacheFile, catalogueNamed({{"en", "Fresh"}}).dump());
    EXPECT_EQ(loadName(cacheHolds(catalogueNamed({{"en", "Fresh"}}).dump(2))),
              QStringLiteral("Fresh"));
    // This check means something after a wait for the file alone, because the refresh has no
    // suspension point between writing the cache and calling onUpdate.
    EXPECT_TRUE(updates_.empty());
    EXPECT_EQ(cached(), catalogueNamed({{"en", "Fresh"}}).dump(2));

    // With the delivered copy the same: the cache is made, no update comes.
    std::filesystem::remove(sources_.cacheFile);
    // An indent of four differs from the delivered file's two, so the cached bytes can only be the
    // function's.
    cloud_.setCatalogue(catalogueNamed({{"en", "Delivered"}}).dump(4));
    EXPECT_EQ(loadName(cacheHolds(catalogueNamed({{"en", "Delivered"}}).dump(4))),
              QStringLiteral("Delivered"));
    EXPECT_TRUE(updates_.empty());
    EXPECT_EQ(cached(), catalogueNamed({{"en", "Delivered"}}).dump(4));

    // A change of member order counts as a change.
    Json reordered = catalogueNamed({{"en", "Delivered"}});
    // Erasing and adding again moves "categories" behind "prompts". The canonical text keeps
    // member order, so the refresh sees a difference although the content is the same.
    reordered.erase("categories");
    reordered["categories"] = catalogueNamed({}).at("categories");
    cloud_.setCatalogue(reordered.dump());
    EXPECT_EQ(loadName([this] { return !updates_.empty(); }), QStringLiteral("Delivered"));
    EXPECT_EQ(updates_, std::vector<QString>{QStringLiteral("Delivered")});
}

TEST_F(CatalogueServiceTest, WithNothingLocalTheLoadIsTheFunctionsAnswer) {
    sources_.deliveredFile = QStringLiteral(":/no/such/catalogue.json");
    // The condition is true at once: with nothing local no background refresh starts, and the load
    // itself writes the cache before it returns.
    EXPECT_EQ(loadName([] { return true; }), QStringLiteral("Fresh"));
    EXPECT_EQ(cached(), catalogueNamed({{"en", "Fresh"}}).dump(2));
    EXPECT_TRUE(updates_.empty());

    // The load above filled the cache, which would otherwise answer the next one and hide the
    // failure.
    std::filesystem::remove(sources_.cacheFile);
    PublicPromptCatalogService service(sources_);
    cloud_.failNext("GET", "publicPromptCatalog", 503);
    try {
        runTask(service.load({}));
        ADD_FAILURE() << "loaded";
    } catch (const PublicPromptCatalogHttpError& error) {
        EXPECT_EQ(error.status(), 503);
        EXPECT_STREQ(error.what(), "Public prompt catalogue returned 503.");
    }
    // The missing list of prompts makes parsing throw, and load parses before it writes, so the
    // cache file stays absent.
    cloud_.setCatalogue(R"({"schemaVersion":1,"categories":[]})");
    EXPECT_THROW(runTask(service.load({})), design::FormatError);
    EXPECT_FALSE(std::filesystem::exists(sources_.cacheFile)) << "nothing invalid is cached";
}

TEST_F(CatalogueServiceTest, TheFetchAndTheRefreshHaveTheirTimeLimits) {
    // The service copies the sources when it is made, so the limits are set first. The delay of
    // 1500 ms used below exceeds both of them.
    sources_.fetchTimeout = 300ms;
    sources_.refreshTimeout = 200ms;
    sources_.deliveredFile = QStringLiteral(":/no/such/catalogue.json");
    PublicPromptCatalogService service(sources_);
    cloud_.delayNext("GET", "publicPromptCatalog", 1500ms);
    EXPECT_THROW(runTask(service.load({})), support::HttpTimeoutError);

    // The refresh gives up sooner and leaves the cache alone.
    const std::string old = catalogueNamed({{"en", "Cached"}}).dump();
    // The service made above sees this file, as load reads the local sources anew at each call.
    writeFile(sources_.cacheFile, old);
    cloud_.delayNext("GET", "publicPromptCatalog", 1500ms);
    bool updated = false;
    const auto catalog = runTask(service.load([&](PublicPromptCatalog) { updated = true; }));
    EXPECT_EQ(catalog.prompts.at(0).nameFor(u"en"), QStringLiteral("Cached"));
    // 1800 ms is longer than the delayed answer's 1500, so an update from a late answer would have
    // shown by now.
    QTest::qWait(1800);
    EXPECT_FALSE(updated);
    EXPECT_EQ(cached(), old);
}

// A JSON answer that names no character set is UTF-8: read as Latin-1 every Czech and
// Ukrainian name would be garbled, on the screen and in the cache.
TEST_F(CatalogueServiceTest, AnAnswerWithoutACharsetIsReadAsUtf8) {
    sources_.deliveredFile = QStringLiteral(":/no/such/catalogue.json");
    const Json names = {{"cs", "Žluťoučký kůň"}, {"uk", "Зимова казка"}};
    // With no charset parameter in the content type, textOfBody falls through to UTF-8.
    cloud_.setCatalogue(catalogueNamed(names).dump(), "application/json");
    PublicPromptCatalogService service(sources_);
    const auto catalog = runTask(service.load({}));
    EXPECT_EQ(catalog.prompts.at(0).nameFor(u"cs"), QStringLiteral("Žluťoučký kůň"));
    EXPECT_EQ(catalog.prompts.at(0).nameFor(u"uk"), QStringLiteral("Зимова казка"));
    EXPECT_EQ(Json::parse(cached()), catalogueNamed(names));

    // A named character set is honoured.
    EXPECT_EQ(textOfBody(QByteArray("caf\xe9"), "text/plain; charset=ISO-8859-1"),
              QStringLiteral("café"));
    // The charset value may stand in quotes, which are stripped before the decoder is looked up.
    // The bytes c3 a9 are one é in UTF-8, where Latin-1 above needs the single byte e9.
    EXPECT_EQ(textOfBody(QByteArray("caf\xc3\xa9"), "application/json; charset=\"utf-8\""),
              QStringLiteral("café"));
}

// The disk refusing the new cache (here: a file size limit of a few bytes, which binds root
// too) leaves the old cache whole, and the load still succeeds.
TEST_F(CatalogueServiceTest, ACacheThatCannotBeWrittenKeepsTheOldFile) {
    const std::string old = catalogueNamed({{"en", "Cached"}}).dump();
    writeFile(sources_.cacheFile, old);
    PublicPromptCatalogService service(sources_);
    std::vector<QString> updates;
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // A write beyond the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
    // the write fail with an error that writeCache can handle.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tight = before;
    // Lowering the soft limit alone lets the test raise it again afterwards. Sixteen bytes are far
    // fewer than the catalogue has.
    tight.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    const auto catalog = runTask(service.load([&](PublicPromptCatalog update) {
        updates.push_back(update.prompts.at(0).nameFor(u"en"));
    }));
    // The limit must still hold while the refresh writes. It is lifted before the checks, so a
    // failing one cannot leave it on for later tests.
    const bool refreshed = QTest::qWaitFor([&] { return !updates.empty(); }, 5000);
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(catalog.prompts.at(0).nameFor(u"en"), QStringLiteral("Cached"));
    ASSERT_TRUE(refreshed);
    EXPECT_EQ(updates, std::vector<QString>{QStringLiteral("Fresh")});
    // QSaveFile writes to a temporary file and replaces the target on commit; the cancelled write
    // drops that temporary.
    EXPECT_EQ(cached(), old);
}

} // namespace
} // namespace mivo::admin
