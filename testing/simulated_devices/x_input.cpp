/*
 * Sends synthetic pointer and keyboard events to an X server as hand-built XTEST requests. The
 * constructor connects and copies the server's keyboard map once, and later keysym lookups read
 * that copy, so a map changed afterwards is not noticed. click, scroll and key split their action
 * into single events and pass each to fake, which waits for the server's answer and throws on a
 * refusal. type goes through key for each character. The sleeps between events make these calls
 * block.
 */
#include "testing/simulated_devices/x_input.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <sys/uio.h>
#include <thread>
#include <xcb/xcbext.h>

namespace mivo::simulated {

namespace {

// The XTEST extension's FakeInput request (minor opcode 2), which Debian ships no xcb header
// for: a device event of the given type with the pointer at the root window's point.
xcb_extension_t xtestExtension = {"XTEST", 0};
constexpr std::uint8_t kFakeInput = 2;

// Fields stand in wire order and are naturally aligned, so the struct goes out as it is. xcb fills
// in the two opcodes and the length while sending; a time of 0 means no delay.
struct FakeInputRequest {
    std::uint8_t majorOpcode;
    std::uint8_t minorOpcode;
    std::uint16_t length;
    std::uint8_t type;
    std::uint8_t detail;
    std::uint8_t pad0[2];
    std::uint32_t time;
    std::uint32_t root;
    std::uint8_t pad1[8];
    std::int16_t rootX;
    std::int16_t rootY;
    std::uint8_t pad2[7];
    std::uint8_t deviceId;
};
static_assert(sizeof(FakeInputRequest) == 36);

constexpr std::uint8_t kKeyPress = 2;
constexpr std::uint8_t kKeyRelease = 3;
constexpr std::uint8_t kButtonPress = 4;
constexpr std::uint8_t kButtonRelease = 5;
constexpr std::uint8_t kMotionNotify = 6;
constexpr unsigned kShiftL = 0xffe1;

void pause() {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
}

} // namespace

XInput::XInput() {
    connection_ = xcb_connect(nullptr, nullptr);
    // xcb_connect returns an object even on failure, which still has to be disconnected. The
    // destructor does not run when a constructor throws, so each failing path here disconnects for
    // itself.
    if (xcb_connection_has_error(connection_)) {
        xcb_disconnect(connection_);
        throw std::runtime_error("cannot connect to the X display");
    }
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    root_ = xcb_setup_roots_iterator(setup).data->root;
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(connection_, &xtestExtension);
    if (xtest == nullptr || !xtest->present) {
        xcb_disconnect(connection_);
        throw std::runtime_error("the X display has no XTEST extension");
    }
    minKeycode_ = setup->min_keycode;
    // Both ends count: keycodes 8 to 255 give 248.
    keycodeCount_ = setup->max_keycode - setup->min_keycode + 1;
    auto* mapping = xcb_get_keyboard_mapping_reply(
        connection_,
        xcb_get_keyboard_mapping(connection_, minKeycode_,
                                 static_cast<std::uint8_t>(keycodeCount_)),
        nullptr);
    if (mapping == nullptr) {
        xcb_disconnect(connection_);
        throw std::runtime_error("cannot read the X keyboard map");
    }
    keysymsPerKeycode_ = mapping->keysyms_per_keycode;
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping);
    keyboardMap_.assign(reinterpret_cast<const char*>(keysyms),
                        static_cast<std::size_t>(xcb_get_keyboard_mapping_keysyms_length(mapping)) *
                            sizeof(xcb_keysym_t));
    // The reply is the caller's to free, unlike the setup and extension data, which belong to the
    // connection.
    std::free(mapping);
}

XInput::~XInput() {
    xcb_disconnect(connection_);
}

void XInput::fake(std::uint8_t type, std::uint8_t detail, int x, int y) {
    FakeInputRequest request{};
    request.type = type;
    request.detail = detail;
    request.root = type == kMotionNotify ? root_ : 0;
    request.rootX = static_cast<std::int16_t>(x);
    request.rootY = static_cast<std::int16_t>(y);
    // xcb needs two vector entries of its own before the request's.
    iovec parts[4];
    parts[2].iov_base = &request;
    parts[2].iov_len = sizeof(request);
    parts[3].iov_base = nullptr;
    parts[3].iov_len = 0;
    // Two entries, the request and an empty one for padding, which 36 bytes do not need; the final
    // 1 marks a request without a reply.
    const xcb_protocol_request_t protocol{2, &xtestExtension, kFakeInput, 1};
    const unsigned sequence =
        xcb_send_request(connection_, XCB_REQUEST_CHECKED, parts + 2, &protocol);
    // Waits until the server has handled the request, so events take effect in call order and an
    // error surfaces at the call that caused it.
    if (xcb_generic_error_t* error = xcb_request_check(connection_, {sequence})) {
        const int code = error->error_code;
        std::free(error);
        throw std::runtime_error("the X display refused a fake input event (error " +
                                 std::to_string(code) + ")");
    }
}

void XInput::click(int x, int y) {
    fake(kMotionNotify, 0, x, y);
    pause();
    fake(kButtonPress, 1);
    pause();
    fake(kButtonRelease, 1);
    pause();
}

void XInput::scroll(int x, int y, int clicks) {
    // X reports the wheel as buttons 4 (up) and 5 (down).
    const std::uint8_t button = clicks < 0 ? 4 : 5;
    fake(kMotionNotify, 0, x, y);
    pause();
    // Each press and release pair is one wheel step: -3 sends button 4 three times, and 0 only
    // moves the pointer.
    for (int turned = 0; turned < std::abs(clicks); ++turned) {
        fake(kButtonPress, button);
        fake(kButtonRelease, button);
        pause();
    }
}

std::pair<std::uint8_t, bool> XInput::keycodeOf(unsigned keysym) const {
    const auto at = [&](int keycode, int column) {
        xcb_keysym_t value = 0;
        // Row 30, column 1 with 7 keysyms per keycode starts at byte (30 * 7 + 1) * 4 = 844.
        std::memcpy(&value,
                    keyboardMap_.data() +
                        (static_cast<std::size_t>(keycode) * keysymsPerKeycode_ + column) *
                            sizeof(xcb_keysym_t),
                    sizeof(value));
        return value;
    };
    // The unshifted column is searched over all keys first, so Shift is used only for a keysym no
    // key gives without it.
    for (int column = 0; column < std::min<int>(2, keysymsPerKeycode_); ++column) {
        for (int keycode = 0; keycode < keycodeCount_; ++keycode) {
            if (at(keycode, column) == keysym) {
                return {static_cast<std::uint8_t>(minKeycode_ + keycode), column == 1};
            }
        }
    }
    return {0, false};
}

void XInput::key(unsigned keysym) {
    const auto [keycode, shifted] = keycodeOf(keysym);
    // X keycodes start at 8, so 0 can stand for not found.
    if (keycode == 0) {
        throw std::runtime_error("the X keyboard map has no key for keysym " +
                                 std::to_string(keysym));
    }
    const std::uint8_t shift = keycodeOf(kShiftL).first;
    if (shifted) {
        fake(kKeyPress, shift);
    }
    fake(kKeyPress, keycode);
    pause();
    fake(kKeyRelease, keycode);
    if (shifted) {
        fake(kKeyRelease, shift);
    }
    pause();
}

void XInput::type(const std::string& text) {
    // A character missing from the map throws midway, leaving the earlier ones typed.
    for (const char c : text) {
        // Printable ASCII characters are their own keysyms.
        key(static_cast<unsigned char>(c));
    }
}

} // namespace mivo::simulated
