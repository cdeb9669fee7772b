#pragma once

#include "lenslink/device_callback.h"
#include "lenslink/reply_writer.h"
#include "lenslink/sdk/camera_sdk.h"
#include "lenslink/timing.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>

namespace lenslink {

// The helper's one connection to a camera through the SDK. Commands run on the command thread,
// each under commandMutex_; the SDK's notification threads change the state marked (N) under
// stateMutex_ and wake the command thread through stateChanged_. Lock order: commandMutex_ before
// stateMutex_; the SDK is never called and no line is written while stateMutex_ is held.
class CameraSession {
  public:
    // saveFolder: where the camera saves its files and the live-view frame goes. diagnostics:
    // where a property that could not be set is reported (standard error).
    CameraSession(sdk::CameraSdk& sdk, ReplyWriter& writer, std::filesystem::path saveFolder,
                  Timing timing, std::ostream& diagnostics);
    ~CameraSession();
    CameraSession(const CameraSession&) = delete;
    CameraSession& operator=(const CameraSession&) = delete;

    // The commands; each takes commandMutex_ itself.
    bool openSession(std::string& model, std::string& error);
    // PROBE: the connected camera's model, else an enumeration.
    bool probeCommand(std::string& model, std::string& error);
    bool saveLiveView(std::string& path, std::string& error);
    bool autofocus(std::string& error);
    bool studioFlash(bool on, std::string& error);
    bool capture(std::string& path, bool& forced, std::string& error);
    // Disconnects the camera and stops the SDK; also run by the destructor.
    void shutdown();

  private:
    friend class DeviceCallback;

    // The caller holds commandMutex_.
    bool probe(std::string& model, std::string& error);
    bool startSdk(std::string& error);
    bool applySaveFolder(std::string& error);
    bool createSaveFolder(std::string& error);
    void disconnect();
    void dropDevice();
    bool autofocusLock();
    bool releaseShutter(bool forced, int attempt, std::string& error);
    bool setPropertyIfChanged(std::uint32_t code, std::uint64_t value, std::string& error);
    void setPropertyLogged(std::uint32_t code, std::uint64_t value);
    bool isConnected();

    // Also called on a notification thread.
    bool readProperty(std::uint32_t code, sdk::DeviceProperty& property, std::string& error);

    // Notifications, on the SDK's threads.
    void onConnected();
    void onDisconnected(std::uint32_t code);
    void onPropertyChanged(std::span<const std::uint32_t> codes);
    void onDownloadComplete(const std::optional<std::u16string>& path);
    void onWarning(std::uint32_t code);
    void onError(std::uint32_t code);

    // A timed wait with a condition; the caller holds stateMutex_ through lock.
    template <class Condition>
    bool waitFor(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds shipping,
                 Condition condition) {
        return stateChanged_.wait_until(lock, timing_.deadline(shipping), condition);
    }

    sdk::CameraSdk& sdk_;
    ReplyWriter& writer_;
    Timing timing_;
    std::ostream& diagnostics_;

    std::mutex commandMutex_;
    std::mutex stateMutex_;
    std::condition_variable stateChanged_;
    DeviceCallback notifier_;
    bool sdkInitialised_ = false;
    bool connected_ = false;            // (N)
    bool connectionEvent_ = false;      // (N)
    bool downloading_ = false;          // (N)
    std::uint64_t focusIndication_ = 0; // (N)
    // Written by the command thread, read by the focus tracking on a notification thread.
    std::atomic<sdk::DeviceHandle> deviceHandle_{0};
    std::unique_ptr<sdk::CameraList> cameraList_;
    std::string modelText_;
    std::string connectionError_;   // (N)
    std::string captureError_;      // (N)
    std::u16string downloadedPath_; // (N)
    std::u16string saveFolder_;
};

} // namespace lenslink
