#pragma once

#include "lenslink/sdk/camera_sdk.h"

namespace lenslink {

class CameraSession;

// The session's notification object handed to the SDK's connect; it lives as long as the session.
class DeviceCallback final : public sdk::DeviceCallback {
  public:
    explicit DeviceCallback(CameraSession& session) : session_(session) {}

    void onConnected() override;
    void onDisconnected(std::uint32_t error) override;
    void onPropertyChanged(std::span<const std::uint32_t> codes) override;
    void onDownloadComplete(const std::optional<std::u16string>& path) override;
    void onWarning(std::uint32_t warning) override;
    void onError(std::uint32_t error) override;

  private:
    CameraSession& session_;
};

} // namespace lenslink
