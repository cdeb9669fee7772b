/*
 * Plays a Scenario behind the SDK interface. Calls take mutex_, and those given a handle check it
 * against devices_ before they answer with a scripted result or change the camera's state.
 * Connecting, disconnecting, a half press and a shutter release turn scenario steps into timed
 * posts on the notification thread. There run applies each step to the shared state under the lock
 * and then calls the callback without it. Once a handle has left devices_, its remaining steps do
 * nothing.
 */
#include "lenslink/sdk/simulated_camera.h"

#include "lenslink/sdk/utf16.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace lenslink::sdk {

namespace {

// What the simulated SDK answers for a handle it does not know or a buffer that is too small.
constexpr ResultCode invalidHandle = 0x8203;
constexpr ResultCode bufferTooSmall = 0x8204;

constexpr std::uint32_t halfPressProperty = 0x0001;
constexpr std::uint32_t forcedReleaseCode = 0xD2C2;
constexpr std::uint32_t releaseCommand = 0;

// Where a live-view frame starts inside the caller's buffer; not 0, as with a real camera.
constexpr std::uint32_t frameOffset = 16;

// Pads to at least four digits, so 1 becomes 0x0001. The longest 64-bit value takes 18 characters
// and the end mark, which fits the buffer.
std::string hex(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%04llx", static_cast<unsigned long long>(value));
    return text;
}

// Converts the scenario's cameras once, on construction. The vector does not change afterwards, so
// the pointers from item stay valid as long as the list lives.
class SimulatedList final : public CameraList {
  public:
    explicit SimulatedList(const std::vector<std::optional<ScenarioCamera>>& cameras) {
        for (const auto& camera : cameras) {
            if (!camera) {
                // A null camera still takes an index: for a camera, null and another camera, count
                // is 3 and item(1) returns null.
                items_.emplace_back();
                continue;
            }
            CameraDescriptor descriptor;
            if (camera->model) {
                descriptor.model = utf8ToUtf16(*camera->model);
            }
            descriptor.connectionType = utf8ToUtf16(camera->connection);
            items_.emplace_back(std::move(descriptor));
        }
    }
    std::uint32_t count() const override { return static_cast<std::uint32_t>(items_.size()); }
    const CameraDescriptor* item(std::uint32_t index) const override {
        if (index >= items_.size() || !items_[index]) {
            return nullptr;
        }
        return &*items_[index];
    }

  private:
    std::vector<std::optional<CameraDescriptor>> items_;
};

} // namespace

// scenario_ is declared before properties_ and so is initialised first; properties_ must copy from
// the member, because the parameter has already been moved from. The copy is what later property
// changes alter, while scenario_ stays constant.
SimulatedCamera::SimulatedCamera(Scenario scenario)
    : scenario_(std::move(scenario)), properties_(scenario_.properties) {
    if (scenario_.journal) {
        // Appending keeps the lines of earlier runs that used the same journal file.
        journal_.open(*scenario_.journal, std::ios::app);
    }
}

SimulatedCamera::~SimulatedCamera() {
    thread_.cancelAll();
}

void SimulatedCamera::journal(const std::string& line) {
    if (journal_.is_open()) {
        journal_ << line << '\n';
        // Flushed line by line, so a test can read the journal while the process still runs or
        // after it was killed.
        journal_.flush();
    }
}

ResultCode SimulatedCamera::resultOf(const std::string& call) {
    // A new map entry starts at 0 and is incremented before use, so the first call has number 1,
    // as fromCall expects. Calls that return before this point, such as those with an unknown
    // handle, are not counted.
    return scenario_.result(call, ++calls_[call]);
}

bool SimulatedCamera::known(DeviceHandle handle) const {
    return devices_.count(handle) != 0;
}

bool SimulatedCamera::init(std::uint32_t logType) {
    std::lock_guard lock(mutex_);
    journal("init " + std::to_string(logType));
    return scenario_.init;
}

void SimulatedCamera::release() {
    {
        // The devices go first, so a step that starts before cancelAll finds no device and
        // returns. The lock ends before cancelAll because run takes mutex_ too; waiting for it
        // with the lock held would deadlock.
        std::lock_guard lock(mutex_);
        journal("release");
        devices_.clear();
    }
    thread_.cancelAll();
}

ResultCode SimulatedCamera::enumCameraObjects(std::unique_ptr<CameraList>& list,
                                              std::uint8_t timeoutSeconds) {
    std::lock_guard lock(mutex_);
    journal("enumCameraObjects " + std::to_string(timeoutSeconds));
    if (const auto result = resultOf("enumCameraObjects"); result != resultOk) {
        return result;
    }
    // Without cameras in the scenario the call succeeds but leaves list untouched; an empty array
    // gives a list whose count is 0.
    if (scenario_.cameras) {
        list = std::make_unique<SimulatedList>(*scenario_.cameras);
    }
    return resultOk;
}

ResultCode SimulatedCamera::connect(const CameraDescriptor& camera, DeviceCallback& callback,
                                    DeviceHandle& handle) {
    std::lock_guard lock(mutex_);
    const auto model = camera.model ? utf16ToUtf8(*camera.model) : std::string("(none)");
    // A scripted failure leaves handle unchanged, registers no device and schedules no steps.
    if (const auto result = resultOf("connect"); result != resultOk) {
        journal("connect " + model + " failed " + hex(result));
        return result;
    }
    handle = nextHandle_++;
    // Only the address is kept, so the callback must outlive the registration, which ends with
    // releaseDevice or release.
    devices_[handle] = &callback;
    journal("connect " + model + " -> " + std::to_string(handle));
    // Even a step with no delay cannot reach the callback before handle is set, since run has to
    // wait for the mutex held here.
    schedule(handle, scenario_.onConnect);
    return resultOk;
}

ResultCode SimulatedCamera::disconnect(DeviceHandle handle) {
    std::lock_guard lock(mutex_);
    journal("disconnect " + std::to_string(handle));
    if (!known(handle)) {
        return invalidHandle;
    }
    // The device stays registered, because run needs it to deliver the onDisconnect steps;
    // releaseDevice removes it. The steps are scheduled whatever result is scripted for the call.
    schedule(handle, scenario_.onDisconnect);
    return resultOf("disconnect");
}

ResultCode SimulatedCamera::releaseDevice(DeviceHandle handle) {
    {
        std::lock_guard lock(mutex_);
        journal("releaseDevice " + std::to_string(handle));
        // Erasing under the lock stops steps that have not yet looked up their device. A second
        // release of the same handle erases nothing and gets invalidHandle.
        if (devices_.erase(handle) == 0) {
            return invalidHandle;
        }
    }
    thread_.cancel(handle);
    return resultOk;
}

ResultCode SimulatedCamera::setSaveInfo(DeviceHandle handle, const std::u16string& folder,
                                        const std::u16string& prefix, std::int32_t startNumber) {
    std::lock_guard lock(mutex_);
    journal("setSaveInfo " + std::to_string(handle) + " " + utf16ToUtf8(folder) + " " +
            utf16ToUtf8(prefix) + " " + std::to_string(startNumber));
    if (!known(handle)) {
        return invalidHandle;
    }
    // A scripted failure keeps the folder and prefix from the last successful call.
    if (const auto result = resultOf("setSaveInfo"); result != resultOk) {
        return result;
    }
    saveFolder_ = folder;
    prefix_ = prefix;
    return resultOk;
}

ResultCode SimulatedCamera::getSelectDeviceProperties(DeviceHandle handle,
                                                      std::span<const std::uint32_t> codes,
                                                      std::vector<DeviceProperty>& properties) {
    std::lock_guard lock(mutex_);
    if (!known(handle)) {
        return invalidHandle;
    }
    if (const auto result = resultOf("getSelectDeviceProperties"); result != resultOk) {
        return result;
    }
    properties.clear();
    for (const auto code : codes) {
        if (const auto rejected = scenario_.rejectRead.find(code);
            rejected != scenario_.rejectRead.end()) {
            // One rejected property fails the whole read, and values found for earlier codes stay
            // in the list. With codes A, B and C and a result of 0 for B, the read succeeds with A
            // and C.
            if (rejected->second != resultOk) {
                return rejected->second;
            }
            continue; // read "successfully" but absent from the list
        }
        // A code the camera does not have is left out without an error, so the list can be shorter
        // than codes.
        if (const auto value = properties_.find(code); value != properties_.end()) {
            properties.emplace_back(code, value->second);
        }
    }
    return resultOk;
}

ResultCode SimulatedCamera::setDeviceProperty(DeviceHandle handle, const DeviceProperty& property) {
    std::lock_guard lock(mutex_);
    journal("setDeviceProperty " + hex(property.code()) + "=" +
            std::to_string(property.getCurrentValue()));
    if (!known(handle)) {
        return invalidHandle;
    }
    // Results here are chosen by property, not by call number. An entry with result 0 reports
    // success and still leaves the old value in place.
    if (const auto rejected = scenario_.rejectSet.find(property.code());
        rejected != scenario_.rejectSet.end()) {
        return rejected->second;
    }
    properties_[property.code()] = property.getCurrentValue();
    // Each write of 2 counts as a half press, even if the property already was 2.
    if (property.code() == halfPressProperty && property.getCurrentValue() == 2) {
        schedule(handle, scenario_.onHalfPress);
    }
    return resultOk;
}

// Repeats the last frame once all have been shown: with three frames, frame_ values 0 to 4 give
// frames 0, 1, 2, 2, 2. The list must not be empty, or size() - 1 wraps around.
const std::string& SimulatedCamera::nextFrame() const {
    return scenario_.liveViewFrames[std::min(frame_, scenario_.liveViewFrames.size() - 1)];
}

ResultCode SimulatedCamera::getLiveViewImageInfo(DeviceHandle handle, ImageInfo& info) {
    std::lock_guard lock(mutex_);
    if (!known(handle)) {
        return invalidHandle;
    }
    if (const auto result = resultOf("getLiveViewImageInfo"); result != resultOk) {
        return result;
    }
    // Counts the empty answers over the whole run, not per connection. With liveViewEmptyInfos 2,
    // the first two calls that get here report size 0 and the third a real size.
    if (scenario_.liveViewAlwaysEmpty || liveViewInfos_ < scenario_.liveViewEmptyInfos) {
        ++liveViewInfos_;
        info.bufferSize = 0;
        return resultOk;
    }
    // Room for the offset before the frame and as much again after it: a 1000-byte frame gives
    // 1032, of which getLiveViewImage needs 1016. The frame does not advance here, so the size
    // belongs to the image fetched next.
    info.bufferSize = static_cast<std::uint32_t>(nextFrame().size()) + 2 * frameOffset;
    return resultOk;
}

ResultCode SimulatedCamera::getLiveViewImage(DeviceHandle handle, ImageDataBlock& block) {
    std::lock_guard lock(mutex_);
    if (!known(handle)) {
        return invalidHandle;
    }
    if (const auto result = resultOf("getLiveViewImage"); result != resultOk) {
        return result;
    }
    if (scenario_.liveViewEmptyImage) {
        block.setImage(0, 0);
        return resultOk;
    }
    const auto& frame = nextFrame();
    if (block.buffer() == nullptr || block.size() < frame.size() + frameOffset) {
        return bufferTooSmall;
    }
    std::memcpy(block.buffer() + frameOffset, frame.data(), frame.size());
    block.setImage(frameOffset, static_cast<std::uint32_t>(frame.size()));
    // Advances only after a delivered image, so a call that failed or found the buffer too small
    // gets the same frame next time.
    ++frame_;
    return resultOk;
}

ResultCode SimulatedCamera::executeControlCodeValue(DeviceHandle handle, std::uint32_t code,
                                                    std::uint64_t value) {
    std::lock_guard lock(mutex_);
    journal("executeControlCodeValue " + hex(code) + " " + std::to_string(value));
    if (!known(handle)) {
        return invalidHandle;
    }
    if (const auto result = resultOf("executeControlCodeValue"); result != resultOk) {
        return result;
    }
    // Other codes and values are accepted without effect. This and sendCommand both lead to
    // scheduleRelease and so share one release count.
    if (code == forcedReleaseCode && value == 2) {
        scheduleRelease(handle);
    }
    return resultOk;
}

ResultCode SimulatedCamera::sendCommand(DeviceHandle handle, std::uint32_t command,
                                        std::uint32_t parameter) {
    std::lock_guard lock(mutex_);
    journal("sendCommand " + std::to_string(command) + " " + std::to_string(parameter));
    if (!known(handle)) {
        return invalidHandle;
    }
    if (const auto result = resultOf("sendCommand"); result != resultOk) {
        return result;
    }
    if (command == releaseCommand && parameter == 1) {
        scheduleRelease(handle);
    }
    return resultOk;
}

void SimulatedCamera::scheduleRelease(DeviceHandle handle) {
    // Releases past the end of the list are counted too but send nothing: with two entries, the
    // third release stays silent.
    const auto index = releases_++;
    if (index < scenario_.releases.size()) {
        schedule(handle, scenario_.releases[index]);
    }
}

void SimulatedCamera::schedule(DeviceHandle handle, const ScenarioSteps& steps) {
    // One start time serves all steps, so delays do not add up: steps at 5 and 20 ms with
    // timeScale 0.5 are due 2.5 and 10 ms from now.
    const auto now = NotificationThread::Clock::now();
    for (const auto& step : steps) {
        const auto delay =
            std::chrono::duration<double, std::milli>(step.afterMs * scenario_.timeScale);
        const auto due =
            now + std::chrono::duration_cast<NotificationThread::Clock::duration>(delay);
        // The step is copied into the task, and the handle goes with it so that releaseDevice can
        // cancel by handle.
        thread_.post(handle, due, [this, handle, step] { run(handle, step); });
    }
}

// On the notification thread: changes the camera under the lock, then calls the helper without it.
void SimulatedCamera::run(DeviceHandle handle, const ScenarioStep& step) {
    DeviceCallback* callback = nullptr;
    std::optional<std::u16string> path;
    {
        std::lock_guard lock(mutex_);
        // Looked up when the step is due, not when it was scheduled, as the device may have been
        // released in between.
        const auto device = devices_.find(handle);
        if (device == devices_.end()) {
            return;
        }
        callback = device->second;
        if (step.kind == ScenarioStep::Kind::property) {
            // Stored even when notify is false, so the next read sees a change that was not
            // announced.
            properties_[step.code] = step.value;
        }
        if (step.kind == ScenarioStep::Kind::download && !step.noPath) {
            std::string name;
            if (step.file) {
                name = *step.file;
            } else {
                char number[16];
                // Only downloads without a file name use up a number: with prefix DSC the first
                // becomes DSC00001.JPG.
                std::snprintf(number, sizeof number, "%05u", ++fileNumber_);
                name = utf16ToUtf8(prefix_) + number + ".JPG";
            }
            const std::filesystem::path folder(utf16ToUtf8(saveFolder_));
            const auto file = folder / name;
            // Without a save folder nothing is written, but the bare name is still journaled and
            // reported. The stream closes at the end of this block, so the file is complete before
            // the callback hears of it.
            if (!saveFolder_.empty()) {
                std::ofstream out(file, std::ios::binary | std::ios::trunc);
                out << scenario_.jpeg;
            }
            path = utf8ToUtf16(file.string());
            journal("download " + file.string());
        }
    }
    switch (step.kind) {
    case ScenarioStep::Kind::connected:
        callback->onConnected();
        break;
    case ScenarioStep::Kind::disconnected:
        callback->onDisconnected(step.code);
        break;
    case ScenarioStep::Kind::error:
        callback->onError(step.code);
        break;
    case ScenarioStep::Kind::warning:
        callback->onWarning(step.code);
        break;
    case ScenarioStep::Kind::property:
        if (step.notify) {
            const std::uint32_t codes[] = {step.code};
            callback->onPropertyChanged(codes);
        }
        break;
    case ScenarioStep::Kind::download:
        callback->onDownloadComplete(path);
        break;
    }
}

} // namespace lenslink::sdk
