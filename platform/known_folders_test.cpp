/*
 * Checks the order in which each folder takes its sources, with a map in place of the real
 * environment so that a test sees exactly the variables it lists. The three folders that follow
 * the same rule run through one table of member-function pointers, and the remaining lookups have
 * tests of their own. The temporary-folder tests work on the real file system, inside a
 * ScopedTempFolder.
 */
#include "platform/known_folders.h"
#include "platform/scoped_temp_folder.h"

#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>

namespace platform {
namespace {

using Variables = std::map<std::string, std::string>;

// Unlike processEnvironment, this hands an empty value through as it is, so the tests reach the
// check for emptiness in KnownFolders::variable.
EnvironmentLookup lookupIn(Variables variables) {
    return
        [variables = std::move(variables)](const std::string& name) -> std::optional<std::string> {
            auto found = variables.find(name);
            if (found == variables.end()) {
                return std::nullopt;
            }
            return found->second;
        };
}

using Folder = std::filesystem::path (KnownFolders::*)() const;

// One folder with its sources in order of preference: the Windows variable, the XDG variable, the
// path below the home folder.
struct FolderCase {
    const char* name;
    Folder folder;
    const char* windowsVariable;
    const char* xdgVariable;
    const char* homeDefault;
};

void PrintTo(const FolderCase& c, std::ostream* out) {
    *out << c.windowsVariable;
}

const FolderCase folderCases[] = {
    {"localAppData", &KnownFolders::localAppData, "LOCALAPPDATA", "XDG_DATA_HOME", ".local/share"},
    {"commonAppData", &KnownFolders::commonAppData, "PROGRAMDATA", "XDG_STATE_HOME",
     ".local/state"},
    {"roamingAppData", &KnownFolders::roamingAppData, "APPDATA", "XDG_CONFIG_HOME", ".config"},
};

class KnownFolderTest : public testing::TestWithParam<FolderCase> {};

TEST_P(KnownFolderTest, VariableIsUsedAsItIsWhenSet) {
    const FolderCase& c = GetParam();
    // All three sources are set, so the result shows which one is tried first.
    KnownFolders folders(lookupIn({{c.windowsVariable, "/set/by/operator"},
                                   {c.xdgVariable, "/xdg/folder"},
                                   {"HOME", "/home/booth"}}));
    EXPECT_EQ((folders.*c.folder)(), "/set/by/operator");
}

TEST_P(KnownFolderTest, UnsetVariableTakesTheXdgVariable) {
    const FolderCase& c = GetParam();
    KnownFolders folders(lookupIn({{c.xdgVariable, "/xdg/folder"}, {"HOME", "/home/booth"}}));
    EXPECT_EQ((folders.*c.folder)(), "/xdg/folder");
}

TEST_P(KnownFolderTest, EmptyVariablesCountAsUnset) {
    const FolderCase& c = GetParam();
    // Both variables are present but empty; neither may end the search, so HOME has to supply the
    // base.
    KnownFolders folders(
        lookupIn({{c.windowsVariable, ""}, {c.xdgVariable, ""}, {"HOME", "/home/booth"}}));
    EXPECT_EQ((folders.*c.folder)(), std::filesystem::path("/home/booth") / c.homeDefault);
}

TEST_P(KnownFolderTest, RelativeXdgValueIsIgnored) {
    const FolderCase& c = GetParam();
    KnownFolders folders(lookupIn({{c.xdgVariable, "relative/folder"}, {"HOME", "/home/booth"}}));
    EXPECT_EQ((folders.*c.folder)(), std::filesystem::path("/home/booth") / c.homeDefault);
}

TEST_P(KnownFolderTest, WithoutHomeTheAccountsHomeFolderIsUsed) {
    const FolderCase& c = GetParam();
    // With no variable at all the base comes from the account database, or from the temporary
    // folder if that has no home. The value depends on the machine, so only its being absolute and
    // its ending are checked.
    KnownFolders folders(lookupIn({}));
    const std::filesystem::path folder = (folders.*c.folder)();
    EXPECT_TRUE(folder.is_absolute()) << folder;
    EXPECT_TRUE(folder.string().ends_with(c.homeDefault)) << folder;
}

// The generator ends each test's name with the folder, as in
// RelativeXdgValueIsIgnored/localAppData. gtest requires these names to be unique and free of
// spaces and dashes.
INSTANTIATE_TEST_SUITE_P(Folders, KnownFolderTest, testing::ValuesIn(folderCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KnownFoldersTest, ApplicationSupportIsTheDataFolderThenMivobox) {
    EXPECT_EQ(KnownFolders(lookupIn({{"XDG_DATA_HOME", "/xdg/data"}, {"HOME", "/home/booth"}}))
                  .applicationSupport(),
              "/xdg/data/Mivobox");
    EXPECT_EQ(KnownFolders(lookupIn({{"HOME", "/home/booth"}})).applicationSupport(),
              "/home/booth/.local/share/Mivobox");
    // LOCALAPPDATA names a Windows folder; the application-support folder is the platform's.
    EXPECT_EQ(KnownFolders(lookupIn({{"LOCALAPPDATA", "/elsewhere"}, {"HOME", "/home/booth"}}))
                  .applicationSupport(),
              "/home/booth/.local/share/Mivobox");
}

TEST(KnownFoldersTest, FixedProgramDataIgnoresProgramData) {
    EXPECT_EQ(KnownFolders(lookupIn({{"PROGRAMDATA", "/set/by/operator"},
                                     {"XDG_STATE_HOME", "/xdg/state"},
                                     {"HOME", "/home/booth"}}))
                  .fixedProgramData(),
              "/xdg/state");
    // Without XDG_STATE_HOME the home default applies, not the PROGRAMDATA value that
    // commonAppData would return here.
    EXPECT_EQ(KnownFolders(lookupIn({{"PROGRAMDATA", "/set/by/operator"}, {"HOME", "/home/booth"}}))
                  .fixedProgramData(),
              "/home/booth/.local/state");
}

TEST(KnownFoldersTest, UserProfileAndHomeAreAbsentUnlessSet) {
    // Both variables are present but empty, which has to read as absent.
    KnownFolders unset(lookupIn({{"USERPROFILE", ""}, {"HOME", ""}}));
    EXPECT_EQ(unset.userProfile(), std::nullopt);
    EXPECT_EQ(unset.home(), std::nullopt);

    KnownFolders set(lookupIn({{"USERPROFILE", "/profiles/booth"}, {"HOME", "/home/booth"}}));
    EXPECT_EQ(set.userProfile(), std::filesystem::path("/profiles/booth"));
    EXPECT_EQ(set.home(), std::filesystem::path("/home/booth"));
}

TEST(KnownFoldersTest, VariableReadsFurtherVariablesWithEmptyAsUnset) {
    KnownFolders folders(lookupIn({{"TEMP", "/var/tmp/booth"}, {"TMP", ""}}));
    EXPECT_EQ(folders.variable("TEMP"), "/var/tmp/booth");
    // TMP is in the map but empty, while TMPDIR is not there at all; both must come back absent.
    EXPECT_EQ(folders.variable("TMP"), std::nullopt);
    EXPECT_EQ(folders.variable("TMPDIR"), std::nullopt);
}

TEST(KnownFoldersTest, PrivateTempFolderIsNewAndOnlyForItsOwner) {
    ScopedTempFolder parent("known-folders-test");
    // The same prefix and parent are used twice, so only the random suffix can keep the two
    // folders apart.
    auto first = makePrivateTempFolder("booth", parent.path());
    auto second = makePrivateTempFolder("booth", parent.path());
    EXPECT_NE(first, second);
    for (const auto& folder : {first, second}) {
        struct stat info {};
        ASSERT_EQ(stat(folder.c_str(), &info), 0) << folder;
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        // The mask 07777 keeps the set-user-ID, set-group-ID and sticky bits along with the
        // permissions, so one of those being set would fail the comparison too.
        EXPECT_EQ(info.st_mode & 07777, 0700u) << folder;
        EXPECT_EQ(info.st_uid, getuid());
        EXPECT_TRUE(std::filesystem::is_empty(folder));
        EXPECT_EQ(folder.parent_path(), parent.path());
        // Searching backwards from position 0 can match only at the very start, so a result of 0
        // means the name begins with the prefix and the dash.
        EXPECT_EQ(folder.filename().string().rfind("booth-", 0), 0u) << folder;
    }
}

TEST(KnownFoldersTest, PrivateTempFolderFailureIsAnError) {
    ScopedTempFolder parent("known-folders-test");
    // mkdtemp creates only the last folder of the path, so a parent that does not exist makes it
    // fail.
    EXPECT_THROW(makePrivateTempFolder("booth", parent.path() / "missing"), std::system_error);
}

} // namespace
} // namespace platform
