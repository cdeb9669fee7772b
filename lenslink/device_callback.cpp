/*
 * Passes each SDK notification straight to the session on the thread that delivered it; locking
 * and filtering are left to the session, whose handlers are private and open to this class as a
 * friend.
 */
#include "lenslink/device_callback.h"

#include "lenslink/camera_session.h"

namespace lenslink {

void DeviceCallback::onConnected() {
    session_.onConnected();
}
void DeviceCallback::onDisconnected(std::uint32_t error) {
    session_.onDisconnected(error);
}
void DeviceCallback::onPropertyChanged(std::span<const std::uint32_t> codes) {
    session_.onPropertyChanged(codes);
}
void DeviceCallback::onDownloadComplete(const std::optional<std::u16string>& path) {
    session_.onDownloadComplete(path);
}
void DeviceCallback::onWarning(std::uint32_t warning) {
    session_.onWarning(warning);
}
void DeviceCallback::onError(std::uint32_t error) {
    session_.onError(error);
}

} // namespace lenslink
