#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

// The system touch keyboard's configuration: asked at start to come up only for a touch in an
// edit control, with the outcome in "touch-keyboard.log".
namespace mivo::host {

// A COM result code: negative (the high bit set) is a failure.
using HResult = std::uint32_t;
inline constexpr HResult kSucceeded = 0;
inline constexpr HResult kNotImplemented = 0x80004001; // E_NOTIMPL

// The system's input-panel configuration object.
class TouchKeyboardConfigurator {
  public:
    virtual ~TouchKeyboardConfigurator() = default;
    // Creates the object; its result code.
    virtual HResult create() = 0;
    // Only after create() succeeded.
    virtual HResult requireTouchInEditControl() = 0;
    // False where the platform has no such panel at all: then nothing is created or asked.
    virtual bool platformHasPanel() const { return true; }
};

// Linux has no system touch keyboard: the application's edit fields open the booth keyboard
// themselves, so there is nothing to configure.
class NoTouchKeyboardConfigurator : public TouchKeyboardConfigurator {
  public:
    HResult create() override { return kNotImplemented; }
    HResult requireTouchInEditControl() override { return kNotImplemented; }
    bool platformHasPanel() const override { return false; }
};

// The line logged where the platform has no panel: what was done in place of the configuration.
inline constexpr std::string_view kNoPanelLogLine =
    "No system touch keyboard on this platform: configuration skipped, edit fields use the "
    "booth keyboard";

// "0x" and the value in lower-case hexadecimal without leading zeros ("0x0" for success).
std::string formatHresult(HResult result);

// Appends "[native] ", the message and CR LF to the log, creating its folder. Failures are
// swallowed: the log is only a diagnosis.
void appendNativeLog(const std::filesystem::path& logFile, std::string_view message);

// Creates the configuration and asks for touch-only invocation, logging either the call's result
// or the creation's failure (or, where the platform has no panel, that it was skipped). Gives the
// configurator back when it was created (it is kept for the process's life whatever the call
// answered), else nothing.
std::unique_ptr<TouchKeyboardConfigurator>
configureTouchKeyboard(std::unique_ptr<TouchKeyboardConfigurator> configurator,
                       const std::filesystem::path& logFile);

} // namespace mivo::host
