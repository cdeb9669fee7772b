#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The camera remote SDK as the helper uses it: enumeration, one connection with notifications that
// arrive on the SDK's own threads, camera properties, live-view frames, control codes and commands,
// and the folder the SDK saves captured files into.
//
// Every call that can fail answers a ResultCode: 0 is success, any other value is the SDK's error
// code, which the helper reports without interpreting it. The simulated camera stands behind this
// interface on machines without the vendor library; a binding of the vendor library can stand
// behind it unchanged.
namespace lenslink::sdk {

using ResultCode = std::uint32_t;
inline constexpr ResultCode resultOk = 0;

// The SDK's name for one opened device; 0 means none.
using DeviceHandle = std::int64_t;

// One enumerated camera.
struct CameraDescriptor {
    std::optional<std::u16string> model; // absent when the SDK knows no model name
    std::u16string connectionType;       // "USB" for a camera on the USB cable
};

// The cameras of one enumeration. Its descriptors stay valid while the list is held.
class CameraList {
  public:
    virtual ~CameraList() = default;
    virtual std::uint32_t count() const = 0;
    // nullptr when the SDK holds no descriptor at that index.
    virtual const CameraDescriptor* item(std::uint32_t index) const = 0;
};

// One camera property and its current value.
class DeviceProperty {
  public:
    DeviceProperty() = default;
    DeviceProperty(std::uint32_t code, std::uint64_t value) : code_(code), value_(value) {}
    std::uint32_t code() const { return code_; }
    std::uint64_t getCurrentValue() const { return value_; }
    void setCurrentValue(std::uint64_t value) { value_ = value; }

  private:
    std::uint32_t code_ = 0;
    std::uint64_t value_ = 0;
};

// What a live-view frame needs.
struct ImageInfo {
    std::uint32_t bufferSize = 0; // 0 while no frame is ready
    std::uint32_t getBufferSize() const { return bufferSize; }
};

// The caller's buffer for one live-view frame; the SDK places the JPEG bytes somewhere inside it.
class ImageDataBlock {
  public:
    void setData(std::uint8_t* buffer) { buffer_ = buffer; }
    void setSize(std::uint32_t size) { size_ = size; }
    std::uint8_t* buffer() const { return buffer_; }
    std::uint32_t size() const { return size_; }

    // Filled by the SDK.
    void setImage(std::uint32_t offset, std::uint32_t imageSize) {
        offset_ = offset;
        imageSize_ = imageSize;
    }
    const std::uint8_t* getImageData() const {
        return buffer_ == nullptr ? nullptr : buffer_ + offset_;
    }
    std::uint32_t getImageSize() const { return imageSize_; }

  private:
    std::uint8_t* buffer_ = nullptr;
    std::uint32_t size_ = 0;
    std::uint32_t offset_ = 0;
    std::uint32_t imageSize_ = 0;
};

// Notifications of one connection. The SDK calls them on threads of its own, at any time, also
// while a call of the helper is running. The SDK offers further notifications; the helper has no
// use for them, so a binding leaves them out.
class DeviceCallback {
  public:
    virtual void onConnected() = 0;
    virtual void onDisconnected(std::uint32_t error) = 0;
    virtual void onPropertyChanged(std::span<const std::uint32_t> codes) = 0;
    // The full UTF-16 path of a file the SDK saved; absent when the SDK gives none.
    virtual void onDownloadComplete(const std::optional<std::u16string>& path) = 0;
    virtual void onWarning(std::uint32_t warning) = 0;
    virtual void onError(std::uint32_t error) = 0;

  protected:
    ~DeviceCallback() = default;
};

class CameraSdk {
  public:
    virtual ~CameraSdk() = default;

    virtual bool init(std::uint32_t logType) = 0;
    virtual void release() = 0;

    // Fills list (which may stay empty) with the cameras found within timeoutSeconds.
    virtual ResultCode enumCameraObjects(std::unique_ptr<CameraList>& list,
                                         std::uint8_t timeoutSeconds) = 0;

    // Opens camera for remote control without automatic reconnection and without credentials.
    // On success handle names the device; the connection itself is reported through callback,
    // which must live until the device is released.
    virtual ResultCode connect(const CameraDescriptor& camera, DeviceCallback& callback,
                               DeviceHandle& handle) = 0;
    virtual ResultCode disconnect(DeviceHandle handle) = 0;
    // After this no notification of the device arrives any more.
    virtual ResultCode releaseDevice(DeviceHandle handle) = 0;

    // The camera's files are saved into folder with the name prefix; startNumber -1 lets the
    // camera number them.
    virtual ResultCode setSaveInfo(DeviceHandle handle, const std::u16string& folder,
                                   const std::u16string& prefix, std::int32_t startNumber) = 0;

    // Reads the given properties; the list may come back shorter or empty.
    virtual ResultCode getSelectDeviceProperties(DeviceHandle handle,
                                                 std::span<const std::uint32_t> codes,
                                                 std::vector<DeviceProperty>& properties) = 0;
    virtual ResultCode setDeviceProperty(DeviceHandle handle, const DeviceProperty& property) = 0;

    virtual ResultCode getLiveViewImageInfo(DeviceHandle handle, ImageInfo& info) = 0;
    virtual ResultCode getLiveViewImage(DeviceHandle handle, ImageDataBlock& block) = 0;

    virtual ResultCode executeControlCodeValue(DeviceHandle handle, std::uint32_t code,
                                               std::uint64_t value) = 0;
    virtual ResultCode sendCommand(DeviceHandle handle, std::uint32_t command,
                                   std::uint32_t parameter) = 0;
};

} // namespace lenslink::sdk
