// The harness as printing tests use it: a scheduler that starts, answers on its own socket,
// prints to its file device and goes away again.
#include "testing/private_cupsd.h"

#include <chrono>
#include <cstdlib>
#include <cups/cups.h>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <thread>

namespace {

// A file that is missing or cannot be opened reads as an empty string, so the test can poll an
// output file before the first print has created it.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

// Keeps an unset variable (nullopt) apart from one set to an empty string, so the before and after
// checks notice either change.
std::optional<std::string> cupsServer() {
    const char* value = std::getenv("CUPS_SERVER");
    return value ? std::optional<std::string>(value) : std::nullopt;
}

TEST(PrivateCupsd, PrintsADocumentUnchangedToTheQueuesFile) {
    const auto before = cupsServer();
    auto started = mivo_testing::PrivateCupsd::start({mivo_testing::ds620Queue()});
    if (!started.cupsd) {
        GTEST_SKIP() << "no private cupsd: " << started.whyNot;
    }
    auto& cupsd = *started.cupsd;
    ASSERT_STREQ(std::getenv("CUPS_SERVER"), cupsd.socketPath().c_str());

    const auto document = cupsd.folder() / "document.bin";
    // The length is given because the bytes hold a NUL: without it the string would end after the
    // first 8 of its 15 bytes.
    const std::string bytes("\x89PNG\r\n\x1a\n\0binary", 15);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before CUPS reads it.
    std::ofstream(document, std::ios::binary) << bytes;
    const int job = cupsPrintFile("DP-DS620", document.c_str(), "harness", 0, nullptr);
    ASSERT_GT(job, 0) << cupsLastErrorString() << "\n" << cupsd.errorLog();

    // The job runs on the scheduler's own time; wait for it to finish, however loaded the
    // machine is.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The whole content is compared, so a half-written file just means another round.
    while (readFile(cupsd.outputFile("DP-DS620")) != bytes) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << cupsd.errorLog();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    const auto folder = cupsd.folder();
    cupsd.stop();
    EXPECT_EQ(cupsServer(), before);
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST(PrivateCupsd, SaysWhyWhenTheSchedulerCannotStart) {
    const auto before = cupsServer();
    // One program starts but ends at once, the other cannot be executed at all; both must leave
    // CUPS_SERVER as it was.
    const struct {
        const char* program;
        const char* why;
    } cases[] = {
        {"/bin/false", "cupsd ended at start"},
        {"/nonexistent/cupsd", "cannot start /nonexistent/cupsd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        auto started = mivo_testing::PrivateCupsd::start({mivo_testing::ds620Queue()}, c.program);
        EXPECT_EQ(started.cupsd, nullptr);
        EXPECT_NE(started.whyNot.find(c.why), std::string::npos) << started.whyNot;
        EXPECT_EQ(cupsServer(), before);
    }
}

} // namespace
