/*
 * Tests the protector and the private file helpers on real files in a temporary folder. The cases
 * cover the round trip, telling sealed from plain text, refusal of changed or foreign texts, a
 * damaged key file, and the mode and replacement of private files.
 */
#include "platform/data_protector.h"

#include "platform/scoped_temp_folder.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace platform {
namespace {

namespace fs = std::filesystem;

unsigned modeOf(const fs::path& file) {
    struct stat info {};
    EXPECT_EQ(::stat(file.c_str(), &info), 0) << file;
    // The mask drops the file type bits and leaves the permissions.
    return info.st_mode & 0777;
}

class DataProtectorTest : public ::testing::Test {
  protected:
    // Declared before protector_, whose key path is built from it; members are initialised in this
    // order. The folders below it do not exist yet, so the first protect() has to create them.
    ScopedTempFolder folder_{"protector"};
    DataProtector protector_{folder_.path() / "config" / "Mivobox" / "data-protection.key"};
};

TEST_F(DataProtectorTest, RoundTripsUnderAFreshPrivateKey) {
    const std::string plain = R"({"idToken":"a.b.c","refreshToken":"r-secret"})";
    const std::string sealed = protector_.protect(plain);
    EXPECT_TRUE(DataProtector::isProtected(sealed));
    EXPECT_EQ(sealed.find("r-secret"), std::string::npos);
    EXPECT_EQ(protector_.unprotect(sealed), plain);
    EXPECT_EQ(modeOf(protector_.keyFile()), 0600u);
    EXPECT_EQ(fs::file_size(protector_.keyFile()), 32u);

    // The same key is used again, and each protection gets its own nonce.
    const std::string again = protector_.protect(plain);
    EXPECT_NE(again, sealed);
    // A second protector on the same path opens the text, which shows that the key comes from the
    // file and not from the object.
    EXPECT_EQ(DataProtector(protector_.keyFile()).unprotect(again), plain);
    EXPECT_EQ(protector_.unprotect(protector_.protect("")), "");
}

TEST_F(DataProtectorTest, PlainJsonIsNotTheProtectedForm) {
    EXPECT_FALSE(DataProtector::isProtected(R"({"email":"a@b.c"})"));
    EXPECT_FALSE(DataProtector::isProtected(""));
    EXPECT_FALSE(DataProtector::isProtected(kProtectedMagic.substr(0, 5)));
}

TEST_F(DataProtectorTest, RefusesWhatDoesNotOpenWithTheKey) {
    const std::string sealed = protector_.protect("operator session");
    std::string changedBody = sealed;
    // The nonce takes offsets 0 to 11 after the magic, so offset 14 is the third byte of cipher
    // text.
    changedBody[kProtectedMagic.size() + 14] ^= 0x01;
    std::string changedTag = sealed;
    changedTag.back() ^= 0x40;
    const struct {
        const char* name;
        std::string data;
    } cases[] = {
        {"changed body", changedBody},
        {"changed tag", changedTag},
        {"cut short", sealed.substr(0, kProtectedMagic.size() + 20)},
        {"plain text", "operator session"},
    };
    for (const auto& entry : cases) {
        EXPECT_THROW(protector_.unprotect(entry.data), ProtectionError) << entry.name;
    }

    // Another user's key (another key file) cannot open it, and opening never makes a key.
    const DataProtector other(folder_.path() / "other" / "data-protection.key");
    EXPECT_THROW(other.unprotect(sealed), ProtectionError);
    EXPECT_FALSE(fs::exists(other.keyFile()));
    // Now the other key exists, so the next refusal comes from the tag and not from a missing
    // file.
    other.protect("x");
    EXPECT_THROW(other.unprotect(sealed), ProtectionError);
}

TEST_F(DataProtectorTest, ADamagedKeyFileIsAnErrorNotANewKey) {
    // Five bytes instead of 32. Replacing such a key would hide the damage, so the file must stay
    // as it is.
    writePrivateFile(protector_.keyFile(), "short");
    EXPECT_THROW(protector_.protect("x"), ProtectionError);
    EXPECT_EQ(readWholeFile(protector_.keyFile()), "short");
}

TEST_F(DataProtectorTest, PrivateFileReplacesContentWithMode0600) {
    const fs::path file = folder_.path() / "a" / "b" / "session.json";
    writePrivateFile(file, "first");
    writePrivateFile(file, "second");
    EXPECT_EQ(readWholeFile(file), "second");
    EXPECT_EQ(modeOf(file), 0600u);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(file.parent_path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1u); // no temporary file is left behind
    EXPECT_THROW(readWholeFile(folder_.path() / "missing"), std::system_error);
}

} // namespace
} // namespace platform
