/*
 * Builds a small tree of real files and links in a temporary folder and asks mayUpload() about
 * paths in and around it. Real files are needed because the answer depends on what the file system
 * resolves. The links cross the folder border in both directions, which shows that the target
 * decides and not the link's own place.
 */
#include "app/cloud/asset_upload_folders.h"
#include "platform/known_folders.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace mivo::cloud {
namespace {

namespace fs = std::filesystem;

class AssetUploadFoldersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        base_ = platform::makePrivateTempFolder("asset-upload-folders");
        eventsRoot_ = base_ / "Pictures" / "Mivobox" / "Events";
        support_ = base_ / "support";
        write(eventsRoot_ / "party" / "assets" / "logo.png");
        write(eventsRoot_ / "party" / "thumbs" / "t.jpg");
        write(support_ / "screen_assets" / "1700000000000_intro.mp4");
        write(support_ / "booth.sqlite");
        // Events2 begins with the same letters as Events, so a plain text prefix check would let
        // this file through.
        write(base_ / "Pictures" / "Mivobox" / "Events2" / "x.png");
        write(base_ / "secret.txt");
        // The first link lies inside and leads out, so it must be refused; the second lies outside
        // and leads in.
        fs::create_symlink(base_ / "secret.txt", eventsRoot_ / "party" / "assets" / "link.png");
        fs::create_symlink(eventsRoot_ / "party" / "assets" / "logo.png",
                           base_ / "outside-link.png");
    }
    void TearDown() override { fs::remove_all(base_); }

    static void write(const fs::path& file) {
        // The stream does not create missing parent folders, so they have to exist before the file
        // is opened.
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "x";
    }

    fs::path base_;
    fs::path eventsRoot_;
    fs::path support_;
};

TEST_F(AssetUploadFoldersTest, OnlyFilesInTheBoothsOwnFoldersMayBeUploaded) {
    const AssetUploadFolders folders(eventsRoot_, support_);
    // In the case with five "..", the steps lead from assets up to base_, where secret.txt exists,
    // so it is refused for its place and not for being missing.
    const struct {
        fs::path path;
        bool allowed;
    } cases[] = {
        {eventsRoot_ / "party" / "assets" / "logo.png", true},
        {eventsRoot_ / "party" / "thumbs" / "t.jpg", true},
        {support_ / "screen_assets" / "1700000000000_intro.mp4", true},
        // A link into the folders names a file that is in them.
        {base_ / "outside-link.png", true},
        {support_ / "booth.sqlite", false},
        {base_ / "secret.txt", false},
        {eventsRoot_ / "party" / "assets" / ".." / ".." / ".." / ".." / ".." / "secret.txt", false},
        {eventsRoot_ / "party" / "assets" / "link.png", false},
        {base_ / "Pictures" / "Mivobox" / "Events2" / "x.png", false},
        {eventsRoot_ / "party" / "assets" / "missing.png", false},
        {eventsRoot_ / "party" / "assets", false},
        {eventsRoot_, false},
        {"relative/logo.png", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(folders.mayUpload(QString::fromStdString(c.path.string())), c.allowed) << c.path;
    }
}

TEST_F(AssetUploadFoldersTest, AFolderThatDoesNotExistHoldsNothing) {
    const AssetUploadFolders folders(base_ / "no-events", base_ / "no-support");
    EXPECT_FALSE(folders.mayUpload(
        QString::fromStdString((eventsRoot_ / "party" / "assets" / "logo.png").string())));
    ASSERT_EQ(folders.folders().size(), 2U);
    EXPECT_EQ(folders.folders()[1], base_ / "no-support" / "screen_assets");
}

} // namespace
} // namespace mivo::cloud
