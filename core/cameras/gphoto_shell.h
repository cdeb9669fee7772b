#pragma once

#include "core/cameras/capture_settings.h"
#include "core/cameras/gphoto_context.h"
#include "core/cameras/outcome.h"
#include "platform/child_process.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

// One gphoto2 kept running in its shell mode, so that the camera is opened once and stays with the
// booth between commands. Only the gPhoto worker thread touches a shell, one command at a time.
namespace nativecore::cameras {

// How one command is sent. A quiet command writes no command, output or completion line to the
// camera log (a failure is still logged); onOutput sees the whole reply so far after every piece
// that arrives, so a caller can act on a line long before the prompt returns.
struct CommandStyle {
    bool quiet = false;
    using OnOutput = std::function<void(std::string_view soFar)>;
    OnOutput onOutput;
};

class GphotoShell {
  public:
    // Releasing a shell ends its gphoto2: "quit", then a kill when it has not ended within the
    // quit grace. Its working folder and files stay for the next start.
    ~GphotoShell();
    GphotoShell(const GphotoShell&) = delete;
    GphotoShell& operator=(const GphotoShell&) = delete;

    // Sends one command line and returns the reply, untrimmed and ending with the prompt. A reply
    // with an error marker fails with the trimmed reply. A time-out leaves the shell in place;
    // the output the command still owes is read and dropped before the next command is written,
    // so it is never taken for that command's reply.
    Outcome<std::string> command(std::string_view text, std::chrono::milliseconds limit,
                                 const CommandStyle& style = {});

    // close_gphoto_shell: "quit", then a kill when gphoto2 has not ended within the quit grace.
    // Returns how it ended; releasing the shell closes it too.
    platform::ExitStatus close();

    CameraVendor vendor() const { return vendor_; }
    const std::filesystem::path& workingFolder() const { return workingFolder_; }
    pid_t pid() const { return process_.pid(); }
    std::uint64_t previewFrameCount = 0;

    // The shell's folder: "mivobox-gphoto-shell" in the system temporary folder.
    static std::filesystem::path folderFor(const GphotoContext& context);
    // The file in the shell's folder that names the gphoto2 this program started there.
    static constexpr const char* pidFileName = "gphoto2.pid";

  private:
    friend Outcome<GphotoShell*> start_gphoto_shell(const GphotoContext& context,
                                                    std::unique_ptr<GphotoShell>& session);

    GphotoShell(const GphotoContext& context, platform::ChildProcess process,
                std::filesystem::path folder, CameraVendor vendor);

    // Reads up to and including the next prompt.
    Outcome<std::string> readReply(std::chrono::milliseconds limit,
                                   const CommandStyle::OnOutput* onOutput = nullptr);
    // Reads the prompt that a command which timed out still owes, and drops it with its output.
    Outcome<Done> settleEarlierReply(std::chrono::milliseconds limit);
    void describeExit(std::string_view reason, std::string_view bytes);

    GphotoContext context_;
    platform::ChildProcess process_;
    std::filesystem::path workingFolder_;
    CameraVendor vendor_;
    bool promptOwed_ = false;
};

// Returns the shell in session, starting one first when there is none: ends a stray gphoto2 that
// an earlier run of this program left, clears stale capture files, works out the vendor from
// "--auto-detect", starts "gphoto2 --force-overwrite --shell", waits for the first prompt and sends
// the capture settings. A shell already there is returned as it is, alive or not.
Outcome<GphotoShell*> start_gphoto_shell(const GphotoContext& context,
                                         std::unique_ptr<GphotoShell>& session);

// Sends the capture settings of the shell's vendor, each with the set-up limit; a setting the
// camera refuses is logged and skipped. Never fails.
void gphoto_setup_capture(GphotoShell& shell, const GphotoContext& context);

} // namespace nativecore::cameras
