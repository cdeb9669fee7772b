/*
 * Opens, probes and closes the camera connection, reads and writes its properties, and takes in
 * the SDK's notifications. A command starts the SDK if needed, enumerates, connects and then waits
 * until a notification reports the outcome through the shared state. That state is guarded by
 * stateMutex_, and notifications that matter to a waiting command wake it through stateChanged_.
 * Losing the camera only clears connected_; the device handle stays held until the next opening or
 * the shutdown releases it.
 */
#include "lenslink/camera_session.h"

#include "lenslink/camera_codes.h"
#include "lenslink/messages.h"
#include "lenslink/sdk/utf16.h"
#include "lenslink/sdk_text.h"

#include <algorithm>
#include <system_error>

namespace lenslink {

CameraSession::CameraSession(sdk::CameraSdk& sdk, ReplyWriter& writer,
                             std::filesystem::path saveFolder, Timing timing,
                             std::ostream& diagnostics)
    : sdk_(sdk), writer_(writer), timing_(timing), diagnostics_(diagnostics), notifier_(*this),
      saveFolder_(sdk::utf8ToUtf16(saveFolder.string())) {}

CameraSession::~CameraSession() {
    shutdown();
}

bool CameraSession::isConnected() {
    std::lock_guard state(stateMutex_);
    return connected_;
}

bool CameraSession::startSdk(std::string& error) {
    // Runs init once for however many commands follow; after a failed init the flag stays false,
    // so the next command tries again.
    if (sdkInitialised_) {
        return true;
    }
    if (!sdk_.init(0)) {
        error = messages::initFailed;
        return false;
    }
    sdkInitialised_ = true;
    return true;
}

bool CameraSession::openSession(std::string& model, std::string& error) {
    std::lock_guard command(commandMutex_);
    // A second CONNECT on a live connection answers with the stored model and touches neither the
    // SDK nor the save folder.
    if (isConnected()) {
        model = modelText_;
        return true;
    }
    if (!startSdk(error)) {
        return false;
    }
    // A camera that was lost is still held; let it go before a new device is obtained, so that
    // neither the old handle leaks nor its late notifications reach the new connection.
    dropDevice();

    // The chosen descriptor below points to an item of this list, so the list has to stay held
    // until connect has used it.
    cameraList_.reset();
    if (const auto result = sdk_.enumCameraObjects(cameraList_, codes::enumerationSeconds);
        result != sdk::resultOk) {
        cameraList_.reset();
        error = formatSdkError(result);
        return false;
    }
    if (!cameraList_ || cameraList_->count() == 0) {
        cameraList_.reset();
        error = messages::noCamera;
        return false;
    }
    // A camera on the USB cable first, else the first camera there is.
    const sdk::CameraDescriptor* chosen = nullptr;
    // With a null item, a network camera and a USB camera in that order, index 0 is skipped, index
    // 1 is kept as the fallback and index 2 replaces it and ends the search.
    for (std::uint32_t index = 0; index < cameraList_->count(); ++index) {
        const auto* item = cameraList_->item(index);
        if (item == nullptr) {
            continue;
        }
        if (item->connectionType == u"USB") {
            chosen = item;
            break;
        }
        if (chosen == nullptr) {
            chosen = item;
        }
    }
    if (chosen == nullptr) {
        cameraList_.reset();
        error = messages::emptyDescriptor;
        return false;
    }
    modelText_ = wideToAsciiModel(chosen->model);

    {
        // Reset before connect, because the notification may arrive on another thread before
        // connect returns; a reset afterwards could wipe it out and leave the wait below to time
        // out.
        std::lock_guard state(stateMutex_);
        connectionEvent_ = false;
        connectionError_.clear();
    }
    sdk::DeviceHandle handle = 0;
    if (const auto result = sdk_.connect(*chosen, notifier_, handle); result != sdk::resultOk) {
        dropDevice();
        error = formatSdkError(result);
        return false;
    }
    deviceHandle_ = handle;

    std::string failure;
    {
        std::unique_lock state(stateMutex_);
        // An event that has already come ends the wait at once. Connection, disconnection and
        // error notifications all set connectionEvent_, so the event alone is no success: the
        // error text and then connected_ are checked after it.
        if (!waitFor(state, waits::connection, [this] { return connectionEvent_; })) {
            failure = messages::connectTimedOut;
        } else if (!connectionError_.empty()) {
            failure = connectionError_;
        } else if (!connected_) {
            failure = messages::didNotConnect;
        }
    }
    if (!failure.empty()) {
        dropDevice();
        error = failure;
        return false;
    }
    if (!applySaveFolder(error)) {
        // By now the camera is connected, so it gets the full disconnection with its wait; the
        // failures above only drop the device.
        disconnect();
        return false;
    }
    // The camera needs a moment after taking the save folder before it answers reliably.
    timing_.sleep(waits::afterConnect);
    model = modelText_;
    return true;
}

bool CameraSession::probeCommand(std::string& model, std::string& error) {
    std::lock_guard command(commandMutex_);
    if (isConnected()) {
        model = modelText_;
        return true;
    }
    return probe(model, error);
}

// Uses a list of its own, so cameraList_ is left alone. It reports the first item, without the
// preference for USB that openSession has, so with several cameras the two can name different
// models.
bool CameraSession::probe(std::string& model, std::string& error) {
    if (!startSdk(error)) {
        return false;
    }
    std::unique_ptr<sdk::CameraList> list;
    const auto result = sdk_.enumCameraObjects(list, codes::enumerationSeconds);
    if (result == sdk::resultOk && list && list->count() > 0) {
        const auto* item = list->item(0);
        model = item != nullptr ? wideToAsciiModel(item->model) : std::string("Sony camera");
        return true;
    }
    error = result != sdk::resultOk ? formatSdkError(result) : std::string(messages::noCamera);
    return false;
}

// A folder that exists already is no error here, which lets each capture repeat the call and
// restore a folder deleted in the meantime.
bool CameraSession::createSaveFolder(std::string& error) {
    std::error_code failure;
    std::filesystem::create_directories(std::filesystem::path(sdk::utf16ToUtf8(saveFolder_)),
                                        failure);
    if (failure) {
        error = messages::folderNotCreated + failure.message();
        return false;
    }
    return true;
}

bool CameraSession::applySaveFolder(std::string& error) {
    if (!createSaveFolder(error)) {
        return false;
    }
    if (const auto result = sdk_.setSaveInfo(deviceHandle_, saveFolder_, codes::filePrefix, -1);
        result != sdk::resultOk) {
        error = formatSdkError(result);
        return false;
    }
    return true;
}

// Ends the connection in the order disconnect, wait, release. Without a device handle only the
// camera list is let go, so a repeated call does no harm.
void CameraSession::disconnect() {
    if (deviceHandle_ != 0) {
        if (isConnected()) {
            {
                std::lock_guard state(stateMutex_);
                connectionEvent_ = false;
            }
            sdk_.disconnect(deviceHandle_);
            std::unique_lock state(stateMutex_);
            // The result is not needed: when the camera does not confirm in time, the device is
            // released all the same and connected_ is cleared below. The lock ends with this
            // block, before the SDK is called again.
            waitFor(state, waits::disconnection, [this] { return !connected_; });
        }
        sdk_.releaseDevice(deviceHandle_);
        deviceHandle_ = 0;
        std::lock_guard state(stateMutex_);
        connected_ = false;
    }
    cameraList_.reset();
}

// For a connection that is lost or never came about: releases the handle without a disconnect call
// or a wait. With no handle it only clears connected_.
void CameraSession::dropDevice() {
    if (deviceHandle_ != 0) {
        sdk_.releaseDevice(deviceHandle_);
        deviceHandle_ = 0;
    }
    std::lock_guard state(stateMutex_);
    connected_ = false;
}

// The device goes before the SDK that it belongs to. A second call, such as the destructor's after
// the command loop has ended, finds no handle and no started SDK and does nothing more.
void CameraSession::shutdown() {
    std::lock_guard command(commandMutex_);
    disconnect();
    if (sdkInitialised_) {
        sdk_.release();
        sdkInitialised_ = false;
    }
}

// Must be called without stateMutex_, since it goes into the SDK. A successful call that returns
// an empty list counts as a failure too, with its own message.
bool CameraSession::readProperty(std::uint32_t code, sdk::DeviceProperty& property,
                                 std::string& error) {
    std::vector<sdk::DeviceProperty> list;
    const std::uint32_t wanted[] = {code};
    const auto result = sdk_.getSelectDeviceProperties(deviceHandle_, wanted, list);
    if (result == sdk::resultOk && !list.empty()) {
        property = list.front();
        return true;
    }
    error = result != sdk::resultOk ? formatSdkError(result)
                                    : std::string(messages::propertyUnavailable);
    return false;
}

// Reads first and writes only a different value. With the half-press at 1, a request for 2 writes
// and then sleeps; a repeated request for 2 returns true at once. A property that cannot be read
// is not written.
bool CameraSession::setPropertyIfChanged(std::uint32_t code, std::uint64_t value,
                                         std::string& error) {
    sdk::DeviceProperty property;
    if (!readProperty(code, property, error)) {
        return false;
    }
    if (property.getCurrentValue() == value) {
        return true;
    }
    property.setCurrentValue(value);
    if (const auto result = sdk_.setDeviceProperty(deviceHandle_, property);
        result != sdk::resultOk) {
        error = formatSdkError(result);
        return false;
    }
    // The camera takes a moment to apply a new value before the next call sees it.
    timing_.sleep(waits::afterPropertySet);
    return true;
}

// For settings whose failure must not end the command: the reason goes to the diagnostics and the
// caller learns nothing of it.
void CameraSession::setPropertyLogged(std::uint32_t code, std::uint64_t value) {
    std::string error;
    if (!setPropertyIfChanged(code, value, error)) {
        diagnostics_ << "Sony property " << code << " could not be set to " << value << ": "
                     << error << '\n'
                     << std::flush;
    }
}

// Clears an error noted earlier in the same attempt, so that openSession does not take the
// connection for a failed one.
void CameraSession::onConnected() {
    std::lock_guard state(stateMutex_);
    connected_ = true;
    connectionEvent_ = true;
    connectionError_.clear();
    stateChanged_.notify_all();
}

void CameraSession::onDisconnected(std::uint32_t code) {
    std::lock_guard state(stateMutex_);
    connected_ = false;
    connectionEvent_ = true;
    // Code 0 adds no error text, so an opening in progress then reports that the camera did not
    // connect, unless an error was noted before. A capture or focusing in progress ends because
    // connected_ is false.
    if (code != 0) {
        connectionError_ = formatSdkError(code);
    }
    stateChanged_.notify_all();
}

// Only a change of the focus state is of interest. The parameter has the name of the namespace,
// but a name before :: is looked up among namespaces and types only, so codes::focusState still
// means the constant.
void CameraSession::onPropertyChanged(std::span<const std::uint32_t> codes) {
    if (std::find(codes.begin(), codes.end(), codes::focusState) == codes.end()) {
        return;
    }
    if (!isConnected()) {
        return;
    }
    // The notification carries codes without values, so the value is read here, before stateMutex_
    // is taken.
    sdk::DeviceProperty property;
    std::string ignored;
    if (!readProperty(codes::focusState, property, ignored)) {
        return;
    }
    std::lock_guard state(stateMutex_);
    focusIndication_ = property.getCurrentValue();
    stateChanged_.notify_all();
}

void CameraSession::onDownloadComplete(const std::optional<std::u16string>& path) {
    if (!path || !isJpegFileName(*path)) {
        return;
    }
    bool announce = false;
    {
        std::lock_guard state(stateMutex_);
        downloadedPath_ = *path;
        // The warning or the file may come first; the flag lets only the first of them announce
        // the download, until the next capture resets it. The line is written after the lock is
        // released.
        if (!downloading_) {
            downloading_ = true;
            announce = true;
        }
        stateChanged_.notify_all();
    }
    if (announce) {
        writer_.writeEventLine("DOWNLOADING");
    }
}

void CameraSession::onWarning(std::uint32_t code) {
    if (code != codes::transferWarning) {
        return;
    }
    bool announce = false;
    {
        std::lock_guard state(stateMutex_);
        if (!downloading_) {
            downloading_ = true;
            announce = true;
        }
    }
    // The waits are not woken: a capture sees the flag when next woken or at its deadline.
    if (announce) {
        writer_.writeEventLine("DOWNLOADING");
    }
}

// It is not known here which command is waiting, so the error is noted for both an opening and a
// capture. The text stays until the next opening, focusing command or capture clears its own copy.
void CameraSession::onError(std::uint32_t code) {
    std::lock_guard state(stateMutex_);
    captureError_ = formatSdkError(code);
    connectionError_ = captureError_;
    connectionEvent_ = true;
    stateChanged_.notify_all();
}

} // namespace lenslink
