/*
 * Checks the parts of the update check that need no network: reading a parsed manifest, comparing
 * its version with the running one, and turning a version into the installer's file name. Literal
 * text goes in and the result is compared, with no state shared between the tests, so they can run
 * in any order. The failure texts are compared word for word, so rewording one in the manifest
 * reader breaks a test here.
 */
#include "app/design/errors.h"
#include "app/shell/installer_download.h"
#include "app/shell/update_manifest.h"

#include <gtest/gtest.h>

namespace mivo::shell {
namespace {

struct VersionCase {
    const char* manifest;
    // The expected answer against the fixed running version 1.0.22; equal numbers count as not
    // newer.
    bool newer;
};

class VersionTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionTest, ComparesThreeNumbersAgainstTheRunningVersion) {
    MivoUpdateManifest manifest;
    manifest.version = QString::fromUtf8(GetParam().manifest);
    EXPECT_EQ(manifest.isNewerThan(QStringLiteral("1.0.22")), GetParam().newer)
        << GetParam().manifest;
}

INSTANTIATE_TEST_SUITE_P(
    Versions, VersionTest,
    ::testing::Values(VersionCase{"1.0.22", false}, VersionCase{"1.0.22+5", false},
                      VersionCase{"1.0.22-rc1", false}, VersionCase{"1.0.23", true},
                      VersionCase{"1.1", true}, VersionCase{"1.0", false}, VersionCase{"2", true},
                      VersionCase{"1.0.23-beta+7", true}, VersionCase{"1.0.x", false},
                      VersionCase{"1.0.21.9", false}, VersionCase{"0.9.99", false}));

TEST(VersionNumbersTest, CutsBuildAndPreReleaseAndFillsMissingParts) {
    EXPECT_EQ(versionNumbers(QStringLiteral("1.0.23-beta+7")),
              (std::array<long long, 3>{1, 0, 23}));
    EXPECT_EQ(versionNumbers(QStringLiteral("2")), (std::array<long long, 3>{2, 0, 0}));
    // Parts that are no number count as 0 instead of failing, so a garbled version text offers no
    // update.
    EXPECT_EQ(versionNumbers(QStringLiteral("a.b.c")), (std::array<long long, 3>{0, 0, 0}));
}

TEST(UpdateManifestTest, ReadsTheManifestsKeys) {
    // The texts carry spaces at both ends to show that they are trimmed, and the unknown key
    // "extra" must be ignored.
    const auto manifest = MivoUpdateManifest::fromJson(design::json::parse(
        R"({"version":" 1.0.23 ","installerUrl":" https://example.test/setup ","sha256":" ABC ",)"
        R"("mandatory":true,"notes":"Faster printing.","extra":1})"));
    EXPECT_EQ(manifest.version, QStringLiteral("1.0.23"));
    EXPECT_EQ(manifest.installerUrl, QStringLiteral("https://example.test/setup"));
    EXPECT_EQ(manifest.sha256, QStringLiteral("ABC"));
    EXPECT_TRUE(manifest.mandatory);
    EXPECT_EQ(manifest.notes, QStringLiteral("Faster printing."));

    // Only a JSON true makes an update mandatory: the text "yes" is read as false and is not
    // refused.
    const auto plain = MivoUpdateManifest::fromJson(
        design::json::parse(R"({"version":"1","installerUrl":"u","mandatory":"yes"})"));
    EXPECT_FALSE(plain.mandatory);
    EXPECT_TRUE(plain.sha256.isEmpty());
    EXPECT_TRUE(plain.notes.isEmpty());
}

TEST(UpdateManifestTest, RefusesManifestsWithoutVersionOrAddress) {
    // A blank or non-text version counts as missing. The optional sha256 and notes may be absent,
    // but a value of another type is refused.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"installerUrl":"u"})", "Update manifest is missing version."},
        {R"({"version":"  ","installerUrl":"u"})", "Update manifest is missing version."},
        {R"({"version":1,"installerUrl":"u"})", "Update manifest is missing version."},
        {R"({"version":"1"})", "Update manifest is missing installerUrl."},
        {R"({"version":"1","installerUrl":"u","sha256":7})",
         "Update manifest field sha256 must be text."},
        {R"({"version":"1","installerUrl":"u","notes":[]})",
         "Update manifest field notes must be text."},
        {R"(["version"])", "Update manifest is not a JSON object."},
    };
    for (const auto& [json, error] : cases) {
        try {
            MivoUpdateManifest::fromJson(design::json::parse(json));
            // Reached only when the manifest was accepted. An exception of another type is not
            // caught below and fails the test as well.
            ADD_FAILURE() << "accepted " << json;
        } catch (const design::FormatError& failure) {
            EXPECT_STREQ(failure.what(), error) << json;
        }
    }
}

TEST(InstallerFileNameTest, TheVersionBecomesAPlainFileNamePart) {
    EXPECT_EQ(MivoUpdater::installerFileName(QStringLiteral("1.0.23")),
              QStringLiteral("MivoboxSetup-1.0.23"));
    // Slashes and colons each become an underscore while dots inside a longer name stay, so the
    // result cannot lead to another folder.
    EXPECT_EQ(MivoUpdater::installerFileName(QStringLiteral("../1:2/3")),
              QStringLiteral("MivoboxSetup-.._1_2_3"));
    // A version that is nothing but ".." is replaced as a whole by one underscore.
    EXPECT_EQ(MivoUpdater::installerFileName(QStringLiteral("..")),
              QStringLiteral("MivoboxSetup-_"));
}

} // namespace
} // namespace mivo::shell
