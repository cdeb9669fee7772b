/*
 * Checks how the host turns argv into a QStringList and how it reads two requests from that list:
 * fullscreen, and the payment check with its result file. The decoding tests go through
 * argumentsOf, while the other two pass lists directly.
 */
#include "host/host_arguments.h"

#include <gtest/gtest.h>
#include <vector>

namespace mivo::host {
namespace {

// Puts a program name in front, as a real argv has. No null pointer follows the last entry, so the
// conversion must go by the count.
QStringList argumentsOf(std::vector<const char*> argv) {
    argv.insert(argv.begin(), "/opt/mivobox/mivobox");
    return commandLineArguments(int(argv.size()), argv.data());
}

TEST(HostArgumentsTest, ProgramNameDroppedEveryArgumentKept) {
    EXPECT_EQ(argumentsOf({}), QStringList());
    EXPECT_EQ(argumentsOf({"--fullscreen", "Fotobudka \xc5\xbe", ""}),
              (QStringList{"--fullscreen", QString::fromUtf8("Fotobudka \xc5\xbe"), ""}));
}

TEST(HostArgumentsTest, ArgumentThatIsNoUtf8BecomesEmpty) {
    // The byte 0xff never occurs in UTF-8, and c0 af is an overlong form of the slash. Each bad
    // argument keeps its place as an empty string, so four go in and four come out.
    EXPECT_EQ(argumentsOf({"a", "\xff\xfe", "\xc0\xaf", "b"}), (QStringList{"a", "", "", "b"}));
}

TEST(HostArgumentsTest, FullscreenOnlyByTheExactWholeArgument) {
    struct Case {
        QStringList arguments;
        bool fullscreen;
    };
    const Case cases[] = {
        {{"--fullscreen"}, true},
        {{"--payment", "x", "--fullscreen"}, true},
        {{"--Fullscreen"}, false},
        {{"--FULLSCREEN"}, false},
        {{"--fullscreen=1"}, false},
        {{"--fullscreen "}, false},
        {{"-fullscreen"}, false},
        {{"x--fullscreen"}, false},
        {{}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        EXPECT_EQ(fullscreenRequested(c.arguments), c.fullscreen);
    }
}

TEST(HostArgumentsTest, PaymentCheckIsExactlyThreeArguments) {
    struct Case {
        QStringList arguments;
        std::optional<std::filesystem::path> resultFile;
    };
    // The first argument must match exactly and the third is the result file; a missing or
    // additional argument makes it no payment check at all.
    const Case cases[] = {
        {{"--payment-check", "/dev/ttyUSB0", "/tmp/result.json"}, "/tmp/result.json"},
        {{"--payment-check", "/dev/ttyUSB0"}, std::nullopt},
        {{"--payment-check", "/dev/ttyUSB0", "/tmp/result.json", "--fullscreen"}, std::nullopt},
        {{"--fullscreen", "/dev/ttyUSB0", "/tmp/result.json"}, std::nullopt},
        {{"--Payment-Check", "/dev/ttyUSB0", "/tmp/result.json"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        EXPECT_EQ(paymentCheckResultFile(c.arguments), c.resultFile);
    }
}

} // namespace
} // namespace mivo::host
