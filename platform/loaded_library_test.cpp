#include "platform/crypto.h"
#include "platform/cups_library.h"
#include "platform/loaded_library.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace platform {
namespace {

using Length = std::size_t (*)(const char*);

TEST(LoadedLibrary, GivesAFunctionOfALibraryThatIsThere) {
    LoadedLibrary library("libc.so.6");
    ASSERT_TRUE(library.isOpen()) << library.error();
    Length length = nullptr;
    ASSERT_TRUE(library.resolve("strlen", length));
    EXPECT_EQ(length("booth"), 5U);
    EXPECT_EQ(library.error(), "");
}

TEST(LoadedLibrary, NamesTheMissingLibraryOrFunction) {
    struct Case {
        const char* file;
        const char* function;
        bool opens;
        std::string error;
    };
    const Case cases[] = {
        {"libmivo-no-such-library.so.1", "strlen", false,
         "libmivo-no-such-library.so.1 cannot be loaded: "},
        {"libc.so.6", "mivo_no_such_function", true, "libc.so.6 lacks mivo_no_such_function"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        LoadedLibrary library(c.file);
        EXPECT_EQ(library.isOpen(), c.opens);
        Length length = &std::strlen;
        EXPECT_FALSE(library.resolve(c.function, length));
        EXPECT_EQ(length, nullptr);
        EXPECT_EQ(library.error().substr(0, c.error.size()), c.error);
        // The first reason stays: a later lookup does not hide why the library is unusable.
        EXPECT_FALSE(library.resolve("mivo_another_missing_function", length));
        EXPECT_EQ(library.error().substr(0, c.error.size()), c.error);
    }
}

// Whether a library whose file name starts so is mapped into this process.
bool mapped(const std::string& name) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find('/' + name) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// This program links neither library: each arrives with its first call, complete.
TEST(LoadedLibrary, TheSpoolerLibraryArrivesWithTheFirstCall) {
    if (!std::ifstream("/proc/self/maps")) {
        GTEST_SKIP() << "no /proc/self/maps";
    }
    EXPECT_FALSE(mapped("libcups.so"));
    const CupsLibrary* cups = CupsLibrary::get();
    ASSERT_NE(cups, nullptr) << CupsLibrary::loadError();
    EXPECT_EQ(CupsLibrary::loadError(), "");
    EXPECT_TRUE(mapped("libcups.so"));
    EXPECT_EQ(CupsLibrary::get(), cups);
    // Calls through the table reach the library itself.
    EXPECT_GT(cups->ippPort(), 0);
    ipp_t* request = cups->ippNewRequest(IPP_OP_GET_JOBS);
    ASSERT_NE(request, nullptr);
    cups->ippDelete(request);
}

TEST(LoadedLibrary, TheCryptoLibraryArrivesWithTheFirstCall) {
    if (!std::ifstream("/proc/self/maps")) {
        GTEST_SKIP() << "no /proc/self/maps";
    }
    EXPECT_FALSE(mapped("libcrypto.so"));
    // The digest of "abc" from FIPS 180-2.
    EXPECT_EQ(toLowerHex(sha256("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_TRUE(mapped("libcrypto.so"));
}

} // namespace
} // namespace platform
