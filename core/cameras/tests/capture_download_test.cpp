/*
 * Finds the photo that a capture left in a download folder, describes such a folder as one line of
 * text, and recognises gPhoto output that reports a download. The folder tests write small files
 * with chosen modification times into a temporary folder, because the choice depends on time and
 * extension and not on content. The output check works on text alone.
 */
#include "core/cameras/capture_download.h"
#include "platform/scoped_temp_folder.h"

#include <fstream>
#include <gtest/gtest.h>

namespace nativecore::cameras {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class DownloadFolder : public ::testing::Test {
  protected:
    // The time is set after the temporary stream has closed, since a later write would replace it
    // with the current time.
    fs::path write(const std::string& name, const std::string& bytes, fs::file_time_type written) {
        const fs::path path = temp.path() / name;
        std::ofstream(path, std::ios::binary) << bytes;
        fs::last_write_time(path, written);
        return path;
    }

    platform::ScopedTempFolder temp{"cameras-download"};
    const fs::file_time_type base = fs::file_time_type::clock::now() - 1h;
};

// The raw and partial files are four seconds newer than `capt0001.JPEG`, so choosing by time alone
// would return one of them. The upper-case extension must count as a JPEG.
TEST_F(DownloadFolder, TheJpegWrittenLastIsTheDownload) {
    write("capt0000.jpg", "older", base);
    write("capt0001.JPEG", "newer", base + 1s);
    write("capt0002.cr2", "raw files are not taken", base + 5s);
    write("capt0003.jpg.part", "nor partial ones", base + 5s);

    EXPECT_EQ(find_downloaded_jpeg(temp.path()), temp.path() / "capt0001.JPEG");
}

TEST_F(DownloadFolder, WithEqualTimesTheEntryListedLaterWins) {
    write("a.jpg", "a", base);
    write("b.jpg", "b", base);
    write("c.jpg", "c", base);
    // The order of a directory iterator is unspecified, so the expected file is found by listing
    // the folder and not assumed to be `c.jpg`.
    fs::path listedLast;
    for (const auto& entry : fs::directory_iterator(temp.path())) {
        listedLast = entry.path();
    }

    EXPECT_EQ(find_downloaded_jpeg(temp.path()), listedLast);
}

TEST_F(DownloadFolder, NoJpegOrNoFolderIsNoDownload) {
    EXPECT_EQ(find_downloaded_jpeg(temp.path()), std::nullopt);
    write("notes.txt", "x", base);
    EXPECT_EQ(find_downloaded_jpeg(temp.path()), std::nullopt);
    EXPECT_EQ(find_downloaded_jpeg(temp.path() / "missing"), std::nullopt);
}

TEST_F(DownloadFolder, TheListingNamesEachEntryWithSizeAndTime) {
    EXPECT_EQ(folderListingText(temp.path()), "[]");
    EXPECT_EQ(folderListingText(temp.path() / "missing"), "unreadable");

    // Midnight UTC on that day is 1715904000000 ms after 1970; adding 1234 ms gives the
    // 1715904001234 expected below, which also shows that the milliseconds are kept.
    const auto written = fs::file_time_type::clock::from_sys(
        std::chrono::sys_days{std::chrono::year{2024} / 5 / 17} + 1234ms);
    write("capture_preview.jpg", "12345", written);
    EXPECT_EQ(folderListingText(temp.path()), "capture_preview.jpg:5:1715904001234");

    write("second.jpg", "", written);
    // Either file may be listed first, so the parts are checked instead of the whole string.
    const std::string listing = folderListingText(temp.path());
    EXPECT_EQ(listing.find(' '), std::string::npos);
    EXPECT_NE(listing.find("second.jpg:0:1715904001234"), std::string::npos);
    EXPECT_NE(listing.find(','), std::string::npos);
}

// The echoed command contains "download" but reports nothing. Matching is case-sensitive, and a
// stray byte inside the phrase prevents a match.
TEST(DownloadReport, EitherOfGphotosSavingLinesReportsTheDownload) {
    const std::vector<std::pair<std::string, bool>> cases{
        {"capture-image-and-download\n", false},
        {"New file is in location /capt0000.jpg on the camera\n", true},
        {"Saving file as capt0000.jpg\n", true},
        {"saving file as capt0000.jpg\n", false},
        {std::string("Sav\xFF") + "ing file", false},
    };
    for (const auto& [output, reports] : cases) {
        EXPECT_EQ(output_reports_download(output), reports) << output;
    }
}

} // namespace
} // namespace nativecore::cameras
