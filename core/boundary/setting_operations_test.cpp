// The settings operations as the application calls them: numbered, with encoded arguments, on
// the call pool of the shipping registry, against the process's own environment.
#include "core/boundary/byte_reader.h"
#include "core/boundary/byte_writer.h"
#include "core/boundary/call_layer.h"
#include "core/boundary/record_codec.h"
#include "core/boundary/shipping_operations.h"
#include "core/hardware/studio_flash_hook.h"
#include "platform/scoped_temp_folder.h"
#include "testing/private_cupsd.h"

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>

namespace nativecore::boundary {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// Sets variables of the process environment for one test and puts the old values back.
class ScopedEnvironment {
  public:
    // An empty optional marks a variable that did not exist before the test. It is removed again,
    // because setting it to "" would leave it defined.
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }
    void set(const std::string& name, const std::string& value) {
        save(name);
        setenv(name.c_str(), value.c_str(), 1);
    }
    void unset(const std::string& name) {
        save(name);
        unsetenv(name.c_str());
    }

  private:
    // Only the first change of a name records its value. When the fixture unsets a path variable
    // and a test then sets it, the second save finds the entry and keeps the value from before the
    // fixture, which is the one to restore.
    void save(const std::string& name) {
        if (saved_.count(name) == 0) {
            const char* value = std::getenv(name.c_str());
            saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
        }
    }
    std::map<std::string, std::optional<std::string>> saved_;
};

std::string readBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

// Takes a raw byte and not a bool so that a test can also send a value such as 2, which is no
// truth value.
Bytes boolArgument(std::uint8_t byte) {
    return {byte};
}

Bytes textArgument(const std::string& text) {
    ByteWriter writer;
    writer.writeText(text);
    return writer.take();
}

// Finishing the reader makes the check strict: a result with bytes after the truth value does not
// pass as a valid one.
bool boolResult(const DecodedReply& reply) {
    ByteReader reader(reply.result);
    const bool value = reader.readBool();
    reader.finish();
    return value;
}

std::string textResult(const DecodedReply& reply) {
    ByteReader reader(reply.result);
    std::string value = reader.readText();
    reader.finish();
    return value;
}

// Gives each test its own settings folders and a call layer over the shipping operations. The path
// overrides are cleared first, since a value inherited from the developer's shell could send the
// writes outside the temporary folder.
class SettingOperations : public ::testing::Test {
  protected:
    SettingOperations() {
        env.set("LOCALAPPDATA", (folder.path() / "local").string());
        env.set("HOME", (folder.path() / "home").string());
        for (const char* name : {"MIVOBOX_STUDIO_FLASH_PATH", "MIVOBOX_CAMERA_MIRROR_PATH",
                                 "MIVOBOX_PRINTER_SELECTION_PATH"}) {
            env.unset(name);
        }
    }

    // Turns the posted call into a blocking one. The reply callback refers to this function's
    // locals, so the function must not return until the callback has stored the reply.
    DecodedReply call(OperationNumber number, const Bytes& arguments) {
        std::mutex mutex;
        std::condition_variable arrived;
        std::optional<DecodedReply> reply;
        layer.post(static_cast<std::uint32_t>(number), arguments,
                   [&](std::span<const std::uint8_t> bytes) {
                       std::lock_guard lock(mutex);
                       reply = decodeReply(bytes);
                       // Notifying with the mutex still held keeps the waiting side from
                       // returning, and so from destroying the condition variable, while
                       // notify_all is running.
                       arrived.notify_all();
                   });
        std::unique_lock lock(mutex);
        // The predicate covers a reply that arrives before the wait begins: it is then already
        // stored and the wait ends at once.
        arrived.wait(lock, [&] { return reply.has_value(); });
        return *reply;
    }

    fs::path settingsFile(const char* name) const {
        return folder.path() / "local" / "Mivobox" / name;
    }

    // Order matters here. Members are destroyed in reverse, so the call layer goes first, then the
    // environment is restored, and the folder that the variables point into goes last.
    platform::ScopedTempFolder folder{"mivo-setting-operations"};
    ScopedEnvironment env;
    CallLayer layer{shippingOperations(), 2};
};

TEST_F(SettingOperations, SwitchesAreStoredAndAnsweredAsTruthValues) {
    std::vector<bool> camera;
    hardware::setStudioFlashHandler([&](bool enabled) { camera.push_back(enabled); });
    // The handler refers to the local vector, so it must be gone before the vector is. A
    // destructor does this even when a failed ASSERT leaves the test early.
    struct Uninstall {
        ~Uninstall() { hardware::setStudioFlashHandler({}); }
    } uninstall;

    const auto flashOn = call(OperationNumber::set_studio_flash, boolArgument(1));
    ASSERT_EQ(flashOn.outcome, Outcome::ok) << flashOn.text;
    EXPECT_TRUE(boolResult(flashOn));
    EXPECT_EQ(readBytes(settingsFile("studio-flash.txt")), "1");

    const auto mirrorOff = call(OperationNumber::set_camera_mirror, boolArgument(0));
    ASSERT_EQ(mirrorOff.outcome, Outcome::ok) << mirrorOff.text;
    EXPECT_FALSE(boolResult(mirrorOff));
    EXPECT_EQ(readBytes(settingsFile("camera-mirror.txt")), "0");

    // One entry, although two switches were set: the flash change reached the handler and the
    // mirror change did not.
    EXPECT_EQ(camera, std::vector<bool>{true});

    // An argument that cannot be decoded is trouble in the call itself, hence failure and not
    // error.
    const auto bad = call(OperationNumber::set_camera_mirror, boolArgument(2));
    EXPECT_EQ(bad.outcome, Outcome::failure);
}

TEST_F(SettingOperations, AFailedWriteIsTheOperationsOwnError) {
    // The override names an existing folder where a file is expected, so the write cannot succeed.
    env.set("MIVOBOX_STUDIO_FLASH_PATH", folder.path().string());
    env.set("MIVOBOX_CAMERA_MIRROR_PATH", folder.path().string());
    // The expected reason comes from the standard library, so the test does not depend on the
    // platform's wording.
    const std::string reason = std::make_error_code(std::errc::is_a_directory).message();

    const auto flash = call(OperationNumber::set_studio_flash, boolArgument(1));
    EXPECT_EQ(flash.outcome, Outcome::error);
    EXPECT_EQ(flash.text, "Could not save the studio flash setting: " + reason);

    const auto mirror = call(OperationNumber::set_camera_mirror, boolArgument(1));
    EXPECT_EQ(mirror.outcome, Outcome::error);
    EXPECT_EQ(mirror.text, "Could not save the camera mirroring setting: " + reason);
}

TEST_F(SettingOperations, SelectPrinterStoresAnInstalledQueue) {
    auto started = mivo_testing::PrivateCupsd::start({mivo_testing::ds620Queue()});
    if (!started.cupsd) {
        GTEST_SKIP() << "no private cupsd: " << started.whyNot;
    }
    // Surrounding whitespace is dropped before the lookup, and both the answer and the file hold
    // the trimmed name.
    const auto stored = call(OperationNumber::select_printer, textArgument("  DP-DS620\n"));
    ASSERT_EQ(stored.outcome, Outcome::ok) << stored.text;
    EXPECT_EQ(textResult(stored), "DP-DS620");
    EXPECT_EQ(readBytes(settingsFile("selected-printer.txt")), "DP-DS620");

    // The match is case-sensitive, blank input counts as no choice, and a line break inside the
    // name is refused although one at its end was trimmed above.
    const struct {
        std::string name;
        std::string error;
    } refusals[] = {
        {"dp-ds620", "Printer 'dp-ds620' is not installed."},
        {" \t ", "Choose an installed printer."},
        {"DP\rDS620", "Choose an installed printer."},
        {"DP\nDS620", "Choose an installed printer."},
    };
    for (const auto& refusal : refusals) {
        // PrintToString escapes control characters, so a failing name stays readable in the trace.
        SCOPED_TRACE(::testing::PrintToString(refusal.name));
        const auto reply = call(OperationNumber::select_printer, textArgument(refusal.name));
        EXPECT_EQ(reply.outcome, Outcome::error);
        EXPECT_EQ(reply.text, refusal.error);
    }
    // None of the four refusals has touched the choice stored earlier.
    EXPECT_EQ(readBytes(settingsFile("selected-printer.txt")), "DP-DS620");
}

TEST_F(SettingOperations, PrintingAndPrinterStatusAnswerTheirRecords) {
    auto started = mivo_testing::PrivateCupsd::start({mivo_testing::ds620Queue()});
    if (!started.cupsd) {
        GTEST_SKIP() << "no private cupsd: " << started.whyNot;
    }
    env.set("PROGRAMDATA", (folder.path() / "programdata").string());
    // An ofstream does not create missing folders, so the settings folder has to exist before the
    // file is written.
    fs::create_directories(folder.path() / "local" / "Mivobox");
    // Stores a queue name that the private server does not have. The temporary stream closes at
    // the end of the statement, so the text is on disk before the first call.
    std::ofstream(settingsFile("selected-printer.txt")) << "Gone";

    ByteWriter arguments;
    arguments.writeText("/nowhere/photo.png");
    arguments.writeU32(2);
    arguments.writeBool(true);
    const auto printed = call(OperationNumber::print_photo, arguments.take());
    // The reply is ok although nothing was printed: a print problem travels inside the record, not
    // as an error text.
    ASSERT_EQ(printed.outcome, Outcome::ok) << printed.text;
    const auto job = decodeRecord<hardware::PrintJobStatus>(printed.result);
    EXPECT_FALSE(job.ok);
    EXPECT_EQ(job.code, "printer.not_installed");
    EXPECT_EQ(job.detail, "Gone");

    const auto status = call(OperationNumber::printer_status, {});
    ASSERT_EQ(status.outcome, Outcome::ok) << status.text;
    const auto printer = decodeRecord<hardware::PrinterStatus>(status.result);
    EXPECT_EQ(printer.code, "printer.not_installed");
    EXPECT_TRUE(printer.has_error);
    // The stamp takes 1 + 13 + 2 = 16 characters. Finding the text at exactly 16 also shows that
    // this is the log's first line, so the print call before it logged nothing ahead of it.
    EXPECT_EQ(readBytes(folder.path() / "programdata" / "Mivobox" / "print.log")
                  .find("Printer status for '': printer.not_installed remaining=None media=\"\""),
              16u)
        << "after the \"[<13-digit ms>] \" stamp";
}

} // namespace
} // namespace nativecore::boundary
