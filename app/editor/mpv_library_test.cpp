// libmpv as the players load it: found without loading it, then loaded once with every function
// they call.
#include "app/editor/mpv_library.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace mivo::editor {
namespace {

// True only if the file opened and write() took every byte.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

TEST(MpvLibraryTest, IsFoundOnTheSearchPathOrInTheLoaderCacheByItsWholeName) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString first = root.filePath(QStringLiteral("first"));
    const QString second = root.filePath(QStringLiteral("second"));
    const QString folderNamed = root.filePath(QStringLiteral("folder"));
    // A folder with the library's own name, for the case where the name exists but is no file.
    ASSERT_TRUE(QDir().mkpath(first) && QDir().mkpath(second) &&
                QDir().mkpath(folderNamed + QStringLiteral("/libmpv.so.2")));
    // The content is never read; the search only asks whether a file is there.
    ASSERT_TRUE(writeFile(second + QStringLiteral("/libmpv.so.2"), "ELF"));
    // The length is given because the text holds zero bytes, at which a plain C string would end:
    // 12 + 12 + 21 = 45, each entry with its zero.
    const QString named = root.filePath(QStringLiteral("named.cache"));
    ASSERT_TRUE(
        writeFile(named, QByteArray("ld.so-1.7.0\0libmpv.so.2\0/usr/lib/libmpv.so.2\0", 45)));
    // Here libmpv.so.2 is followed by the digit 0, not by a zero byte, so the lookup must fail.
    const QString longer = root.filePath(QStringLiteral("longer.cache"));
    ASSERT_TRUE(writeFile(longer, QByteArray("ld.so-1.7.0\0libmpv.so.20\0libmpv.so\0", 35)));
    // Never written, so opening it fails and the search path alone decides.
    const QString missing = root.filePath(QStringLiteral("missing.cache"));

    struct Case {
        const char* what;
        QString searchPath;
        QString cache;
        bool found;
    };
    const Case cases[] = {
        {"in the second folder of the search path", first + u':' + second, missing, true},
        {"named by the cache", QString(), named, true},
        {"only a longer name in the cache", QString(), longer, false},
        {"the search path's folders lack it, no cache", first + QStringLiteral("::"), missing,
         false},
        {"a folder of that name is not the file", folderNamed, missing, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(libraryInstalled(QStringLiteral("libmpv.so.2"), c.searchPath, c.cache), c.found)
            << c.what;
    }
}

TEST(MpvLibraryTest, LoadsOnceWithEveryFunctionThePlayersCall) {
    ASSERT_TRUE(mpvLibraryInstalled()) << mpvLibraryName();
    const MpvLibrary* library = MpvLibrary::get();
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(MpvLibrary::get(), library);
    // Calling through the table shows that the pointer leads to a working libmpv function, not
    // only that it is set.
    EXPECT_STREQ(library->error_string(MPV_ERROR_SUCCESS), "success");
    EXPECT_NE(library->render_context_render, nullptr);
    EXPECT_NE(library->create, nullptr);
}

} // namespace
} // namespace mivo::editor
