#pragma once

#include "lenslink/sdk/camera_sdk.h"
#include "lenslink/sdk/notification_thread.h"
#include "lenslink/sdk/scenario.h"

#include <fstream>
#include <map>
#include <mutex>

namespace lenslink::sdk {

// A camera that plays a scenario behind the SDK interface. Its notifications arrive on a thread of
// its own, as the vendor SDK's do. When the scenario names a journal file, every call that changes
// the camera is appended to it as one line, so tests can see what the helper asked for.
class SimulatedCamera final : public CameraSdk {
  public:
    explicit SimulatedCamera(Scenario scenario);
    ~SimulatedCamera() override;

    bool init(std::uint32_t logType) override;
    void release() override;
    ResultCode enumCameraObjects(std::unique_ptr<CameraList>& list,
                                 std::uint8_t timeoutSeconds) override;
    ResultCode connect(const CameraDescriptor& camera, DeviceCallback& callback,
                       DeviceHandle& handle) override;
    ResultCode disconnect(DeviceHandle handle) override;
    ResultCode releaseDevice(DeviceHandle handle) override;
    ResultCode setSaveInfo(DeviceHandle handle, const std::u16string& folder,
                           const std::u16string& prefix, std::int32_t startNumber) override;
    ResultCode getSelectDeviceProperties(DeviceHandle handle, std::span<const std::uint32_t> codes,
                                         std::vector<DeviceProperty>& properties) override;
    ResultCode setDeviceProperty(DeviceHandle handle, const DeviceProperty& property) override;
    ResultCode getLiveViewImageInfo(DeviceHandle handle, ImageInfo& info) override;
    ResultCode getLiveViewImage(DeviceHandle handle, ImageDataBlock& block) override;
    ResultCode executeControlCodeValue(DeviceHandle handle, std::uint32_t code,
                                       std::uint64_t value) override;
    ResultCode sendCommand(DeviceHandle handle, std::uint32_t command,
                           std::uint32_t parameter) override;

  private:
    // The caller holds mutex_.
    void journal(const std::string& line);
    bool known(DeviceHandle handle) const;
    ResultCode resultOf(const std::string& call);
    void schedule(DeviceHandle handle, const ScenarioSteps& steps);
    void scheduleRelease(DeviceHandle handle);
    void run(DeviceHandle handle, const ScenarioStep& step);
    const std::string& nextFrame() const;

    const Scenario scenario_;
    std::mutex mutex_;
    std::ofstream journal_;
    std::map<std::uint32_t, std::uint64_t> properties_;
    std::map<DeviceHandle, DeviceCallback*> devices_;
    std::map<std::string, std::uint32_t> calls_;
    DeviceHandle nextHandle_ = 1;
    std::u16string saveFolder_;
    std::u16string prefix_;
    unsigned fileNumber_ = 0;
    std::size_t releases_ = 0;
    std::uint32_t liveViewInfos_ = 0;
    std::size_t frame_ = 0;
    // Last, so that it stops before the state its notifications use goes away.
    NotificationThread thread_;
};

} // namespace lenslink::sdk
