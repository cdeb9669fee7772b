#pragma once

#include "lenslink/sdk/camera_sdk.h"

namespace lenslink::sdk {

// The SDK on a machine where the vendor library is not installed: it never starts, so the helper
// answers PROBE and CONNECT with its initialisation failure and goes on reading commands.
class UnavailableSdk final : public CameraSdk {
  public:
    bool init(std::uint32_t) override { return false; }
    void release() override {}
    ResultCode enumCameraObjects(std::unique_ptr<CameraList>&, std::uint8_t) override {
        return notStarted;
    }
    ResultCode connect(const CameraDescriptor&, DeviceCallback&, DeviceHandle&) override {
        return notStarted;
    }
    ResultCode disconnect(DeviceHandle) override { return notStarted; }
    ResultCode releaseDevice(DeviceHandle) override { return notStarted; }
    ResultCode setSaveInfo(DeviceHandle, const std::u16string&, const std::u16string&,
                           std::int32_t) override {
        return notStarted;
    }
    ResultCode getSelectDeviceProperties(DeviceHandle, std::span<const std::uint32_t>,
                                         std::vector<DeviceProperty>&) override {
        return notStarted;
    }
    ResultCode setDeviceProperty(DeviceHandle, const DeviceProperty&) override {
        return notStarted;
    }
    ResultCode getLiveViewImageInfo(DeviceHandle, ImageInfo&) override { return notStarted; }
    ResultCode getLiveViewImage(DeviceHandle, ImageDataBlock&) override { return notStarted; }
    ResultCode executeControlCodeValue(DeviceHandle, std::uint32_t, std::uint64_t) override {
        return notStarted;
    }
    ResultCode sendCommand(DeviceHandle, std::uint32_t, std::uint32_t) override {
        return notStarted;
    }

  private:
    static constexpr ResultCode notStarted = 0x8000;
};

} // namespace lenslink::sdk
