/*
 * Pins down how asset references in layout and screen JSON are read, annotated, healed, resolved
 * and merged, mostly by comparing whole output texts, so that key order and number format count as
 * well as values. Each case builds its own input and shares no state with the others. The healing
 * case feeds one rewrite's output into the next, which shows the order the two steps need. The
 * last two cases cover content types, storage paths and the ids that may serve as file names.
 */
#include "app/cloud/event_assets.h"

#include <gtest/gtest.h>

namespace mivo::cloud {
namespace {

TEST(EventAssetsTest, TheManifestReadsLeniently) {
    EXPECT_TRUE(decodeEventAssets("").empty());
    EXPECT_TRUE(decodeEventAssets("  ").empty());
    EXPECT_TRUE(decodeEventAssets("{not json").empty());
    EXPECT_TRUE(decodeEventAssets("[1]").empty());
    // Three members give two entries: "bad" is dropped whole because its value is a number, while
    // the number under downloadUrl only makes that one field empty. "asset-b" stays ahead of
    // "asset-a", so the order is the text's and not the alphabet's.
    const EventAssetManifest manifest = decodeEventAssets(
        R"({"asset-b":{"storagePath":"p","downloadUrl":7,"updatedAt":"t"},"bad":3,"asset-a":{}})");
    ASSERT_EQ(manifest.size(), 2u);
    EXPECT_EQ(manifest[0].first, QStringLiteral("asset-b"));
    EXPECT_EQ(manifest[0].second,
              (EventAssetEntry{QStringLiteral("p"), QString(), QString(), QStringLiteral("t")}));
    // All four keys are written even for an entry read from {}, so a manifest that is decoded and
    // encoded again can differ from the text it came from.
    EXPECT_EQ(encodeEventAssets(manifest),
              R"({"asset-b":{"storagePath":"p","downloadUrl":"","contentType":"","updatedAt":"t"},)"
              R"("asset-a":{"storagePath":"","downloadUrl":"","contentType":"","updatedAt":""}})");
}

TEST(EventAssetsTest, MergingKeepsTheNewerEntryAndNeverDrops) {
    // Both "a" entries carry the same time and the local one stays; the remote "b" is one second
    // newer and wins. Comparing as text works here because these UTC times have a fixed width, so
    // "10:00:01.000Z" sorts after "10:00:00.000Z".
    const std::string local =
        R"({"a":{"storagePath":"local-a","updatedAt":"2024-01-01T10:00:00.000Z"},)"
        R"("b":{"storagePath":"local-b","updatedAt":"2024-01-01T10:00:00.000Z"},"c":{"storagePath":"local-c"}})";
    const std::string remote =
        R"({"a":{"storagePath":"remote-a","updatedAt":"2024-01-01T10:00:00.000Z"},)"
        R"("b":{"storagePath":"remote-b","updatedAt":"2024-01-01T10:00:01.000Z"},"d":{"storagePath":"remote-d"}})";
    const EventAssetManifest merged = decodeEventAssets(mergeEventAssetManifests(local, remote));
    // Asserted rather than expected, since merged[3] below needs four entries: a, b and c from the
    // local text, then the appended d.
    ASSERT_EQ(merged.size(), 4u);
    EXPECT_EQ(findAsset(merged, QStringLiteral("a"))->storagePath, QStringLiteral("local-a"));
    EXPECT_EQ(findAsset(merged, QStringLiteral("b"))->storagePath, QStringLiteral("remote-b"));
    EXPECT_EQ(findAsset(merged, QStringLiteral("c"))->storagePath, QStringLiteral("local-c"));
    EXPECT_EQ(merged[3].first, QStringLiteral("d"));
}

TEST(EventAssetsTest, TheWalkKeepsKeyOrderAndLeavesBadJsonAlone) {
    // Three kinds of reference in one text: one with an empty id beside its path, one whose web
    // address is not in the map, and a nested one that has no id key at all.
    const std::string layout =
        R"({"z":1,"elements":[{"type":"photo","assetPath":"/pics/a.png","assetId":"","x":2.0},)"
        R"({"url":"https://web/b.png","asset_id":""},{"nested":{"backgroundPath":"/pics/bg.jpg"}}]})";
    const JsonRewrite rewritten = annotateAssetReferences(
        layout, {{QStringLiteral("/pics/a.png"), QStringLiteral("asset-1")},
                 {QStringLiteral("/pics/bg.jpg"), QStringLiteral("asset-2")}});
    EXPECT_TRUE(rewritten.changed);
    // The nested object gains "backgroundAssetId" after its path, the web reference keeps its
    // empty id, and 2.0 is still written as 2.0 after the text was encoded again.
    EXPECT_EQ(
        rewritten.text,
        R"({"z":1,"elements":[{"type":"photo","assetPath":"/pics/a.png","assetId":"asset-1","x":2.0},)"
        R"({"url":"https://web/b.png","asset_id":""},)"
        R"({"nested":{"backgroundPath":"/pics/bg.jpg","backgroundAssetId":"asset-2"}}]})");

    for (const char* bad : {"", "  ", "{oops", "[1,"}) {
        const JsonRewrite untouched =
            annotateAssetReferences(bad, {{QStringLiteral("x"), QStringLiteral("y")}});
        EXPECT_FALSE(untouched.changed);
        EXPECT_EQ(untouched.text, bad);
    }
    // Nothing to change: the text comes back as given, spacing and all.
    const std::string spaced = R"({ "assetPath" : "/none.png" })";
    EXPECT_EQ(annotateAssetReferences(spaced, {}).text, spaced);
}

TEST(EventAssetsTest, OnlyLocalPathsWithoutAnIdAreUnsynced) {
    // "/a.png" stands under two different path keys but is listed once, and "/c.png" is left out
    // because it already has an id. The web address and the data URI are not local paths.
    const std::string screen =
        R"([{"url":"https://web/b.png"},{"url":"data:image/png;base64,AA"},{"url":"/a.png"},)"
        R"({"image_url":"/a.png"},{"assetPath":"/c.png","assetId":"asset-9"},{"tileImagePath":"/d.png"}])";
    EXPECT_EQ(collectUnsyncedAssetPaths(screen),
              (QStringList{QStringLiteral("/a.png"), QStringLiteral("/d.png")}));
    EXPECT_EQ(collectReferencedAssetIds(screen), (std::set<QString>{QStringLiteral("asset-9")}));
}

TEST(EventAssetsTest, AnIdStoredAsAPathIsHealedAndThenResolved) {
    const std::string screen = R"({"logo":{"asset_id":"","url":"asset-7"}})";
    // Healing has to come first: the resolver is asked by id, and the id field is empty until
    // "asset-7" has moved into it from "url".
    const JsonRewrite healed = healAssetIdsStoredAsPaths(screen, {QStringLiteral("asset-7")});
    EXPECT_EQ(healed.text, R"({"logo":{"asset_id":"asset-7","url":""}})");
    const JsonRewrite resolved = resolveAssetReferencePaths(
        healed.text,
        [](const QString& id) -> std::optional<QString> { return "/cache/" + id + ".png"; },
        [](const QString&) { return false; });
    EXPECT_EQ(resolved.text, R"({"logo":{"asset_id":"asset-7","url":"/cache/asset-7.png"}})");
}

TEST(EventAssetsTest, ALiveLocalPathIsNeverRewritten) {
    const std::string layout = R"({"assetId":"asset-1","assetPath":"/here/photo.png"})";
    // The resolver offers a path that differs from the stored one, so it is only the liveness
    // answer for "/here/photo.png" that keeps the text unchanged.
    const JsonRewrite resolved = resolveAssetReferencePaths(
        layout,
        [](const QString&) -> std::optional<QString> { return QStringLiteral("/cache/x.png"); },
        [](const QString& path) { return path == QStringLiteral("/here/photo.png"); });
    EXPECT_FALSE(resolved.changed);
    EXPECT_EQ(resolved.text, layout);
}

TEST(EventAssetsTest, ResolvedPathsCarryOverIntoANewerCopy) {
    const std::string source = R"([{"assetId":"asset-1","assetPath":"/cache/asset-1.png"}])";
    // The second reference holds the id in its path field. It must end with both parts filled, the
    // id moved to its own key and the path copied from the source.
    const std::string target =
        R"([{"assetId":"asset-1","assetPath":""},{"assetId":"","assetPath":"asset-1"}])";
    const JsonRewrite merged = mergeResolvedAssetReferencePaths(target, source);
    EXPECT_TRUE(merged.changed);
    EXPECT_EQ(merged.text, R"([{"assetId":"asset-1","assetPath":"/cache/asset-1.png"},)"
                           R"({"assetId":"asset-1","assetPath":"/cache/asset-1.png"}])");
    EXPECT_FALSE(mergeResolvedAssetReferencePaths(target, "[]").changed);
}

TEST(EventAssetsTest, ContentTypesAndExtensions) {
    // The extension is matched without regard to case, as .JPG and .MOV show. An extension outside
    // the known ones, such as .webm, gives the same general type as a name with no extension.
    const std::pair<const char*, const char*> types[] = {
        {"/a/photo.JPG", "image/jpeg"},
        {"x.jpeg", "image/jpeg"},
        {"x.png", "image/png"},
        {"x.webp", "image/webp"},
        {"x.gif", "image/gif"},
        {"x.svg", "image/svg+xml"},
        {"x.mp4", "video/mp4"},
        {"x.MOV", "video/quicktime"},
        {"clip.webm", "application/octet-stream"},
        {"noextension", "application/octet-stream"},
    };
    for (const auto& [path, type] : types) {
        EXPECT_EQ(contentTypeForFilePath(QString::fromLatin1(path)), QString::fromLatin1(type))
            << path;
    }
    // Blanks around the type and its case are ignored. Two extensions lead to image/jpeg, but the
    // way back gives only ".jpg".
    EXPECT_EQ(extensionForContentType(QStringLiteral(" Image/JPEG ")), QStringLiteral(".jpg"));
    EXPECT_EQ(extensionForContentType(QStringLiteral("application/octet-stream")),
              QStringLiteral(".bin"));
    EXPECT_EQ(extensionForContentType(QStringLiteral("video/quicktime")), QStringLiteral(".mov"));
    EXPECT_TRUE(isLocalAssetPath(QStringLiteral("/a.png")));
    EXPECT_FALSE(isLocalAssetPath(QString()));
    EXPECT_FALSE(isLocalAssetPath(QStringLiteral("https://x/a.png")));
    EXPECT_FALSE(isLocalAssetPath(QStringLiteral("data:image/png;base64,AA")));
    // The arguments run asset, event, account while the path runs account, event, asset; three
    // distinct ids make a swap show up.
    EXPECT_EQ(storageObjectPathForAsset(QStringLiteral("asset-1"), QStringLiteral("evt-2"),
                                        QStringLiteral("uid-3")),
              QStringLiteral("event-assets/uid-3/evt-2/asset-1"));
}

TEST(EventAssetsTest, OnlyPlainFileNamesAreAcceptedAsAssetIds) {
    // The length limit is tested on both sides: 128 characters pass and 129 do not.
    const QString longest(kMaxAssetIdLength, u'a');
    const struct {
        QString id;
        // Dots are refused anywhere, so even "logo.png" fails, and the last row shows that a
        // letter outside ASCII does not count as a letter.
        bool safe;
    } cases[] = {
        {QStringLiteral("asset-1700000000000000-abc123"), true},
        {QStringLiteral("Asset_2"), true},
        {longest, true},
        {longest + u'a', false},
        {QString(), false},
        {QStringLiteral("."), false},
        {QStringLiteral(".."), false},
        {QStringLiteral("../x"), false},
        {QStringLiteral("a/b"), false},
        {QStringLiteral("a\\b"), false},
        {QStringLiteral("logo.png"), false},
        {QStringLiteral("a b"), false},
        {QStringLiteral("a\nb"), false},
        {QStringLiteral("C:x"), false},
        {QString::fromUtf8("\xc3\xa1sset"), false},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(isSafeAssetId(row.id), row.safe) << row.id.toStdString();
    }
}

} // namespace
} // namespace mivo::cloud
