/*
 * Packs small files through SessionPackageService and checks the resulting zip from outside. The
 * fixture gives each test its own temporary folder, and its helpers write source files there and
 * run the packaging task to its end. readBack() then has Python list the archive as JSON, so
 * names, order, flags, modes, times and bytes are judged by a second zip implementation. The last
 * test needs no files: it checks the pure functions that derive the entry names. The archive tests
 * need the Python interpreter that MIVO_PYTHON3 names.
 */
#include "app/design/session_package_service.h"
#include "platform/scoped_temp_folder.h"
#include "testing/run_task.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>

namespace mivo::design {
namespace {

using nlohmann::json;

// Python's zipfile reads the package back: a reader that shares no code with the writer.
constexpr char kZipReader[] = R"(
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as archive:
    entries = [{
        "name": info.filename,
        "method": info.compress_type,
        "flags": info.flag_bits,
        "system": info.create_system,
        "mode": info.external_attr >> 16,
        "time": list(info.date_time),
        "content": archive.read(info).decode("latin-1"),
    } for info in archive.infolist()]
    print(json.dumps({"bad": archive.testzip(), "entries": entries}))
)";

// Passes the script with -c and the zip path as its argument, then parses what it prints. If
// Python fails, its error output goes into the failure message, and parsing the incomplete output
// throws, which ends the test.
json readBack(const QString& zipPath) {
    QProcess python;
    python.start(QStringLiteral(MIVO_PYTHON3), {QStringLiteral("-c"), kZipReader, zipPath});
    EXPECT_TRUE(python.waitForFinished(60000));
    const QByteArray errors = python.readAllStandardError();
    EXPECT_EQ(python.exitCode(), 0) << errors.toStdString();
    return json::parse(python.readAllStandardOutput().toStdString());
}

class SessionPackageTest : public ::testing::Test {
  protected:
    QString path(const QString& name) const {
        return QString::fromStdString((folder_.path() / name.toStdString()).string());
    }
    // Creates the parent folders first, so a name may contain subfolders. The QFile is closed when
    // it goes out of scope, so the caller finds the content on disk.
    QString writeFile(const QString& name, const QByteArray& content) const {
        const QString file = path(name);
        QDir().mkpath(QFileInfo(file).path());
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(content);
        return file;
    }
    // Blocks until the coroutine has finished; an exception from the packaging comes out here,
    // which the unwritable-path test relies on.
    void createZip(const QString& finalPrint, const QString& zip, const SessionPhotoPaths& photos) {
        testing::runTask(SessionPackageService::instance().createZip(finalPrint, zip, photos));
    }

    // googletest builds a new fixture object for each test, so no test sees another's files.
    platform::ScopedTempFolder folder_{"session-package"};
};

TEST_F(SessionPackageTest, PhotosInMapOrderThenTheFinalPrintAllStoredWithUtf8Names) {
    const QString two = writeFile("originals/2.jpg", "second photo");
    const QString one = writeFile("originals/1.jpeg", "first photo");
    // The explicit length is needed because the content starts with a zero byte, which would
    // otherwise end the C string at once. The accented name and upper-case extension must survive
    // packing too.
    const QString twelve = writeFile(QString::fromUtf8("originals/dvanáct.JPÉG"),
                                     QByteArray("\x00\xff\xd8 twelve", 9));
    const QString hundred = writeFile("originals/archive.v2.png", "hundredth");
    const QString print = writeFile("finals/final.png", "the final print");
    const QString zip = path("package/session.zip");

    // The keys 2, 1, 12, 100 are deliberately unsorted: the entries must follow the order given
    // here, not the numeric one.
    createZip(print, zip, {{2, two}, {1, one}, {12, twelve}, {100, hundred}});

    const json archive = readBack(zip);
    // testzip() gives the name of the first damaged entry, or None, which arrives as JSON null.
    EXPECT_TRUE(archive["bad"].is_null()) << "CRC mismatch in " << archive["bad"];
    struct Expected {
        const char* name;
        std::string content;
    };
    // The number comes from the key and is padded to two digits, so 2 becomes 02 while 100 keeps
    // its three. Only the extension survives from the source name: archive.v2.png gives .png.
    const Expected expected[] = {
        {"photos/photo-02.jpg", "second photo"},
        {"photos/photo-01.jpeg", "first photo"},
        {"photos/photo-12.JPÉG", std::string("\x00\xff\xd8 twelve", 9)},
        {"photos/photo-100.png", "hundredth"},
        {"final-print-layout.png", "the final print"},
    };
    const json& entries = archive["entries"];
    // ASSERT rather than EXPECT, because the loop below indexes the entries by position.
    ASSERT_EQ(entries.size(), std::size(expected));
    const QDateTime now = QDateTime::currentDateTime();
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const json& entry = entries[i];
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(entry["name"], expected[i].name);
        // latin-1 maps every byte to the code point of the same value.
        EXPECT_EQ(QString::fromStdString(entry["content"].get<std::string>()).toLatin1(),
                  QByteArray::fromStdString(expected[i].content));
        EXPECT_EQ(entry["method"], 0) << "stored, not compressed";
        EXPECT_NE(entry["flags"].get<int>() & (1 << 11), 0) << "UTF-8 name flag";
        EXPECT_EQ(entry["system"], 3) << "attributes made on Unix";
        EXPECT_EQ(entry["mode"], 0644);
        // The local time of packaging, to the zip format's two seconds; a loaded machine may
        // take a while between packing and this check.
        const json& time = entry["time"];
        // Python's date_time holds the full year and a month counted from 1, just as QDate takes
        // them.
        const QDateTime modified(QDate(time[0], time[1], time[2]),
                                 QTime(time[3], time[4], time[5]));
        EXPECT_LE(std::abs(modified.secsTo(now)), 600) << modified.toString().toStdString();
    }
}

TEST_F(SessionPackageTest, MissingFilesAreLeftOutAndTheRestKeepTheirNames) {
    const QString three = writeFile("originals/3.jpg", "third");
    const QString print = writeFile("finals/final-without-extension", "print");
    const QString zip = path("session.zip");

    // Key 1 names a missing file and key 4 a folder; neither is a file that can be packed. The
    // photo with key 3 must stay photo-03 although it becomes the first entry.
    createZip(print, zip, {{1, path("originals/missing.jpg")}, {3, three}, {4, path("originals")}});

    const json entries = readBack(zip)["entries"];
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]["name"], "photos/photo-03.jpg");
    // A print without an extension gets the bare name, with no trailing dot.
    EXPECT_EQ(entries[1]["name"], "final-print-layout");
}

TEST_F(SessionPackageTest, NothingToPackGivesAValidEmptyZipInNewFolders) {
    const QString zip = path("event/session/package/empty.zip");

    // Neither source exists, and none of the zip's three parent folders does: packing must create
    // them and still write an archive that Python can open.
    createZip(path("finals/none.png"), zip, {{1, path("none.jpg")}});

    const json archive = readBack(zip);
    EXPECT_TRUE(archive["bad"].is_null());
    EXPECT_TRUE(archive["entries"].empty());
}

TEST_F(SessionPackageTest, AnExistingZipIsReplaced) {
    // The old file is 65536 bytes long and no zip, so left-over content would show up in the size
    // check below.
    const QString zip = writeFile("session.zip", QByteArray(64 * 1024, 'x'));
    const QString photo = writeFile("1.jpg", "photo");

    createZip(path("no-print.png"), zip, {{1, photo}});

    const json entries = readBack(zip)["entries"];
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]["name"], "photos/photo-01.jpg");
    // One five-byte photo with its headers stays far below 1024 bytes, so a larger file would mean
    // that the old bytes remained.
    EXPECT_LT(QFileInfo(zip).size(), 1024);
}

TEST_F(SessionPackageTest, AZipPathThatCannotBeWrittenFails) {
    const QString photo = writeFile("1.jpg", "photo");
    const QString plainFile = writeFile("not-a-folder", "x");
    QDir().mkpath(path("a-folder"));

    // The first path has a plain file where a folder is needed; the second is itself an existing
    // folder.
    const QString unwritable[] = {plainFile + "/session.zip", path("a-folder")};
    for (const QString& zip : unwritable) {
        SCOPED_TRACE(zip.toStdString());
        // The photo does exist, so the failure can only come from the target path.
        EXPECT_THROW(createZip(path("none.png"), zip, {{1, photo}}), std::runtime_error);
    }
}

TEST(SessionPackageNames, ExtensionIsTheFileNamesPartFromItsLastDot) {
    struct Case {
        const char* path;
        const char* extension;
    };
    // A dot in a folder name does not count, so /a/b.c/photo has no extension. A trailing dot is
    // an extension of its own, and a hidden file's whole name is one.
    const Case cases[] = {
        {"/a/b/photo.jpg", ".jpg"}, {"/a/b.c/photo", ""},
        {"/a/photo.tar.gz", ".gz"}, {"photo.", "."},
        {"/a/.hidden", ".hidden"},  {"/a/Foto.JPEG", ".JPEG"},
        {"/a/fotka-ž.png", ".png"}, {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fileExtensionOf(QString::fromUtf8(c.path)), QString::fromUtf8(c.extension))
            << c.path;
    }
    // Padding holds for 0 as well, and a source without an extension leaves the entry name without
    // a dot.
    EXPECT_EQ(sessionPhotoEntryName(0, "x.jpg"), "photos/photo-00.jpg");
    EXPECT_EQ(sessionPhotoEntryName(7, "x"), "photos/photo-07");
}

} // namespace
} // namespace mivo::design
