/*
 * Checks the configurator that configureTouchKeyboard() gives back and the exact log text for a
 * platform without a panel, a failed creation and a successful one. FakeConfigurator supplies the
 * result codes, and each log lies in a temporary folder and is compared whole, so line endings and
 * order count too.
 */
#include "host/touch_keyboard_configuration.h"
#include "platform/scoped_temp_folder.h"
#include "testing/file_text.h"

#include <gtest/gtest.h>

namespace mivo::host {
namespace {

namespace fs = std::filesystem;

// A configurator whose answers the test gives, counting the calls.
class FakeConfigurator : public TouchKeyboardConfigurator {
  public:
    // The count lives in the test, since configureTouchKeyboard() owns the fake and destroys it
    // when creation fails.
    FakeConfigurator(HResult created, HResult required, int& calls)
        : created_(created), required_(required), calls_(calls) {}
    HResult create() override { return created_; }
    HResult requireTouchInEditControl() override {
        ++calls_;
        return required_;
    }

  private:
    HResult created_;
    HResult required_;
    int& calls_;
};

TEST(TouchKeyboardConfigurationTest, ResultCodesInLowerCaseHexWithoutLeadingZeros) {
    EXPECT_EQ(formatHresult(0), "0x0");
    EXPECT_EQ(formatHresult(1), "0x1");
    EXPECT_EQ(formatHresult(0x80004001), "0x80004001");
    EXPECT_EQ(formatHresult(0x8000FFFF), "0x8000ffff");
    EXPECT_EQ(formatHresult(0x00ABCDEF), "0xabcdef");
}

TEST(TouchKeyboardConfigurationTest, LinuxLogsThatTheConfigurationWasSkipped) {
    platform::ScopedTempFolder temp;
    // Neither parent folder exists yet, so this also covers the log creating its own path.
    const fs::path log = temp.path() / "state" / "Mivobox" / "touch-keyboard.log";
    EXPECT_EQ(configureTouchKeyboard(std::make_unique<NoTouchKeyboardConfigurator>(), log),
              nullptr);
    EXPECT_EQ(testing::readFileText(log),
              "[native] No system touch keyboard on this platform: configuration skipped, edit "
              "fields use the booth keyboard\r\n");
}

TEST(TouchKeyboardConfigurationTest, CreatedConfiguratorIsAskedOnceAndKept) {
    struct Case {
        HResult required;
        const char* line;
    };
    // 0x80070005 has the high bit set and is a failure, yet the configurator is kept: only the
    // creation's result decides that.
    const Case cases[] = {
        {0, "[native] RequireTouchInEditControl result 0x0\r\n"},
        {0x80070005, "[native] RequireTouchInEditControl result 0x80070005\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // A new folder for each case, because the log is appended to and a shared one would hold
        // both lines.
        platform::ScopedTempFolder temp;
        const fs::path log = temp.path() / "touch-keyboard.log";
        int calls = 0;
        const auto kept =
            configureTouchKeyboard(std::make_unique<FakeConfigurator>(0, c.required, calls), log);
        EXPECT_NE(kept, nullptr) << "kept whatever the call answered";
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(testing::readFileText(log), c.line);
    }
}

TEST(TouchKeyboardConfigurationTest, FailedCreationAsksNothingAndLinesAppend) {
    platform::ScopedTempFolder temp;
    const fs::path log = temp.path() / "touch-keyboard.log";
    appendNativeLog(log, "earlier");
    int calls = 0;
    // 0x80040154 has the high bit set, so the function returns before the second call and the
    // count stays 0.
    EXPECT_EQ(configureTouchKeyboard(std::make_unique<FakeConfigurator>(0x80040154, 0, calls), log),
              nullptr);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(testing::readFileText(log),
              "[native] earlier\r\n"
              "[native] CoCreateInstance(InputPanelConfiguration) failed 0x80040154\r\n");
}

TEST(TouchKeyboardConfigurationTest, UnwritableLogIsIgnored) {
    platform::ScopedTempFolder temp;
    const fs::path blocker = temp.path() / "file";
    // Makes "file" a regular file, so the folder needed for the log below cannot be created. The
    // null result comes from the missing panel; the point is that nothing is thrown.
    appendNativeLog(blocker, "a file where the log's folder should be");
    EXPECT_EQ(configureTouchKeyboard(std::make_unique<NoTouchKeyboardConfigurator>(),
                                     blocker / "touch-keyboard.log"),
              nullptr);
}

} // namespace
} // namespace mivo::host
