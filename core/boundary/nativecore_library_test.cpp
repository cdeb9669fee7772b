// The shipping library as the application meets it: loaded by file name, reached only through
// the C symbols of nativecore.h and the byte encoding of the boundary (decoded here by hand, so
// the test does not share the core's codec).
#include "core/boundary/nativecore.h"
#include "core/hardware/tests/photo_fixtures.h"
#include "platform/scoped_temp_folder.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The library's entry points, looked up at run time. Taking the pointer types from the header's
// declarations keeps them in step with it, and a pointer stays null when its symbol is not found.
struct Library {
    void* handle = nullptr;
    decltype(&nativecore_abi_version) abiVersion = nullptr;
    decltype(&nativecore_post) post = nullptr;
    decltype(&nativecore_call_sync) callSync = nullptr;
    decltype(&nativecore_free) free = nullptr;
};

template <class Fn>
Fn symbol(void* handle, const char* name) {
    return reinterpret_cast<Fn>(dlsym(handle, name));
}

class NativecoreLibrary : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Has to come before dlopen, so that the library sees the test's folders from its first
        // moment, even in code that runs while it loads.
        pointFoldersAtTemp();
        // Never closed: the library's worker threads run until the process ends.
        lib_.handle = dlopen(NATIVECORE_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib_.handle, nullptr) << dlerror();
        lib_.abiVersion = symbol<decltype(lib_.abiVersion)>(lib_.handle, "nativecore_abi_version");
        lib_.post = symbol<decltype(lib_.post)>(lib_.handle, "nativecore_post");
        lib_.callSync = symbol<decltype(lib_.callSync)>(lib_.handle, "nativecore_call_sync");
        lib_.free = symbol<decltype(lib_.free)>(lib_.handle, "nativecore_free");
    }

    void SetUp() override {
        // A failed ASSERT in SetUp skips the test body, so no test goes on to call through a null
        // pointer.
        ASSERT_NE(lib_.handle, nullptr);
        ASSERT_NE(lib_.abiVersion, nullptr);
        ASSERT_NE(lib_.post, nullptr);
        ASSERT_NE(lib_.callSync, nullptr);
        ASSERT_NE(lib_.free, nullptr);
    }

    // The library finds its folders and the gphoto2 runtime through the environment: every one
    // goes to a folder of the test, and the runtime's gphoto2 is fake_gphoto2 playing a Canon body.
    static void pointFoldersAtTemp() {
        // Held in a static member because the library goes on using these folders through all the
        // tests of the suite.
        temp_ = std::make_unique<platform::ScopedTempFolder>("nativecore-library");
        const auto& root = temp_->path();
        for (const char* name : {"HOME", "USERPROFILE", "LOCALAPPDATA", "APPDATA", "PROGRAMDATA",
                                 "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "TMPDIR"}) {
            std::filesystem::create_directories(root / name);
            // The last argument replaces a value already set, so the user's real folders are not
            // used.
            setenv(name, (root / name).c_str(), 1);
        }
        const auto runtime = root / "gphoto2";
        std::filesystem::create_directories(runtime / "bin");
        std::filesystem::create_directories(runtime / "lib" / "libgphoto2" / "2.5.30");
        std::filesystem::create_directories(runtime / "lib" / "libgphoto2_port" / "0.12.1");
        // The runtime's program is a link to the fake, which finds its script in
        // fake-gphoto2.json, written to the same folder below.
        std::filesystem::create_symlink(MIVO_FAKE_GPHOTO2, runtime / "bin" / "gphoto2");
        const auto photo = root / "camera.jpg";
        const auto jpeg = nativecore::hardware::testing::encodeCameraJpeg(
            nativecore::hardware::testing::solidImage(64, 48, nativecore::hardware::testing::red));
        // The stream is a temporary, closed at the end of the statement, so the picture is
        // complete on disk before anything can read it.
        std::ofstream(photo, std::ios::binary)
            .write(reinterpret_cast<const char*>(jpeg.data()),
                   static_cast<std::streamsize>(jpeg.size()));
        // The raw string is split in two so that the photo's path can go between the quotes after
        // "jpeg".
        std::ofstream(runtime / "bin" / "fake-gphoto2.json")
            << R"({"auto_detect": {"cameras": [{"model": "Canon EOS 2000D"}]},
                   "shell": {"preview": {"fps": 30}, "capture": {"jpeg": ")"
            << photo.string() << R"("}}})";
        setenv("TARNWELL_GPHOTO_DIR", runtime.c_str(), 1);
    }

    static std::filesystem::path folder(const std::string& name) { return temp_->path() / name; }

    static Library lib_;
    static std::unique_ptr<platform::ScopedTempFolder> temp_;
};

Library NativecoreLibrary::lib_;
std::unique_ptr<platform::ScopedTempFolder> NativecoreLibrary::temp_;

// The port of a posted call: where the reply lands.
struct Port {
    std::mutex mutex;
    std::condition_variable arrived;
    bool done = false;
    Bytes reply;

    // A plain static function, as the C callback type demands; the object travels in the port
    // pointer. The reply is copied because its buffer is valid only until this function returns.
    static void receive(void* port, const std::uint8_t* reply, size_t len) {
        auto* self = static_cast<Port*>(port);
        std::lock_guard lock(self->mutex);
        self->reply.assign(reply, reply + len);
        self->done = true;
        // Notifying with the lock still held matters: wait() cannot return, and its caller cannot
        // destroy this Port, until the notification is done.
        self->arrived.notify_all();
    }
    Bytes wait() {
        std::unique_lock lock(mutex);
        // Testing done covers both a reply that came before the wait began and a wakeup without a
        // reply.
        arrived.wait(lock, [&] { return done; });
        return reply;
    }
};

// Builds a reply by hand: outcome byte, 32-bit length with the lowest byte first, then the text.
// withText(0, "idle") gives 00 04 00 00 00 69 64 6c 65.
Bytes withText(std::uint8_t marker, const std::string& text) {
    Bytes bytes{marker};
    const auto length = static_cast<std::uint32_t>(text.size());
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
    }
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

// print_last_photo before any photo: the PrintJobStatus (ok false, no printer,
// "printer.take_photo_first", no detail, its message) as a successful reply.
Bytes takePhotoFirst() {
    Bytes bytes{0, 0}; // the success marker, then ok: false
    for (const std::string text :
         {"", "printer.take_photo_first", "", "Take a photo before printing."}) {
        // withText puts a marker in front, but inside a record a text has only its length and
        // content, so the copy starts one byte in.
        const Bytes field = withText(0, text);
        bytes.insert(bytes.end(), field.begin() + 1, field.end());
    }
    return bytes;
}

Bytes failure(const std::string& text) {
    return withText(2, text);
}

TEST_F(NativecoreLibrary, ReportsItsInterfaceVersion) {
    EXPECT_EQ(lib_.abiVersion(), NATIVECORE_ABI_VERSION);
}

TEST_F(NativecoreLibrary, CoreStatusAnswersSynchronously) {
    const nativecore_reply reply = lib_.callSync(7, nullptr, 0);
    ASSERT_NE(reply.data, nullptr);
    EXPECT_EQ(Bytes(reply.data, reply.data + reply.len), withText(0, "core.ready"));
    // The core allocated this buffer, so it goes back through the library's own free function and
    // not the test's.
    lib_.free(reply.data);

    // Operation 9 exists but is served only as a posted call, so the synchronous entry refuses it
    // by name. A failure reply is also owned by the caller and has to be freed.
    const nativecore_reply other = lib_.callSync(9, nullptr, 0);
    ASSERT_NE(other.data, nullptr);
    EXPECT_EQ(Bytes(other.data, other.data + other.len),
              failure("native operation 9 (init_app) is not served by the synchronous entry"));
    lib_.free(other.data);
}

TEST_F(NativecoreLibrary, PostedCallsReplyOnAWorker) {
    struct Case {
        std::uint32_t op;
        Bytes arguments;
        Bytes reply;
    };
    // One row per way a call can end: ok without a result, ok with one, the operation's own error,
    // an unknown number, and a spare byte after the arguments. The second row holds only while no
    // photo has been taken.
    const Case cases[] = {
        {9, {}, Bytes{0}},
        {18, {}, takePhotoFirst()},
        {16, {}, withText(1, "Payment serial port is not connected.")},
        {31, {}, failure("unknown native operation 31")},
        {9,
         {1},
         failure("native operation 9 (init_app) got bad arguments: 1 byte(s) left over after the "
                 "last value")},
    };
    for (const auto& c : cases) {
        // A new Port for each call, because done is never set back to false. It may live on the
        // stack since wait() returns only after the reply has landed.
        Port port;
        lib_.post(c.op, c.arguments.empty() ? nullptr : c.arguments.data(), c.arguments.size(),
                  &Port::receive, &port);
        EXPECT_EQ(port.wait(), c.reply) << "operation " << c.op;
    }
}

TEST_F(NativecoreLibrary, ManyCallsInFlightAllComeBack) {
    // Built at its full size, because a Port holds a mutex and cannot be moved if the vector
    // grows. The fixed addresses also serve as the callbacks' ports.
    std::vector<Port> ports(64);
    // All 64 calls are posted before the first wait, so replies may come in any order, each
    // landing in its own port.
    for (auto& port : ports) {
        lib_.post(9, nullptr, 0, &Port::receive, &port);
    }
    for (auto& port : ports) {
        EXPECT_EQ(port.wait(), Bytes{0});
    }
}

// Reads the front of a reply as the boundary lays it out.
class Fields {
  public:
    explicit Fields(Bytes bytes) : bytes_(std::move(bytes)) {}
    // Past the end this yields 0xff, which is neither a valid marker nor a valid flag, so a short
    // reply fails a check instead of being read out of range.
    std::uint8_t byte() { return at_ < bytes_.size() ? bytes_[at_++] : 0xff; }
    std::uint32_t u32() {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            value |= std::uint32_t{byte()} << (8 * i);
        }
        return value;
    }
    std::string text() {
        const std::uint32_t length = u32();
        // A length that runs past the buffer moves the position to the end, so that whatever is
        // read afterwards also shows up as missing.
        if (at_ + length > bytes_.size()) {
            at_ = bytes_.size();
            return "<cut short>";
        }
        std::string value(bytes_.begin() + at_, bytes_.begin() + at_ + length);
        at_ += length;
        return value;
    }
    // The camera status: three flags and four texts; answers the code.
    std::string cameraCode(bool& connected, bool& previewing) {
        // Fields carry no offsets, so the ones nobody asks for must still be read to reach those
        // behind them.
        byte();
        connected = byte() == 1;
        previewing = byte() == 1;
        text();
        const std::string code = text();
        text();
        text();
        return code;
    }

  private:
    Bytes bytes_;
    std::size_t at_ = 0;
};

// An action result: ok, code, detail, message, then the camera status.
struct Action {
    bool ok = false;
    std::string code;
    std::string detail;
    bool connected = false;
    bool previewing = false;
    bool hasPhoto = false;
    std::string photoPath;
};

Action readAction(const Bytes& reply) {
    Fields fields(reply);
    Action action;
    // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns nothing.
    EXPECT_EQ(fields.byte(), 0) << "a success reply";
    action.ok = fields.byte() == 1;
    action.code = fields.text();
    action.detail = fields.text();
    fields.text();
    // Only the two flags are kept; the camera's own code is dropped, so Action.code stays that of
    // the action.
    fields.cameraCode(action.connected, action.previewing);
    // The path follows only when the presence byte is 1.
    action.hasPhoto = fields.byte() == 1;
    if (action.hasPhoto) {
        action.photoPath = fields.text();
    }
    return action;
}

Bytes textArgument(const std::string& text) {
    Bytes bytes = withText(0, text);
    // Arguments have no outcome byte, so the marker from withText is taken off again.
    bytes.erase(bytes.begin());
    return bytes;
}

Bytes call(const Library& lib, std::uint32_t op, const Bytes& arguments = {}) {
    Port port;
    lib.post(op, arguments.empty() ? nullptr : arguments.data(), arguments.size(), &Port::receive,
             &port);
    return port.wait();
}

// The operations that the camera test below does not drive: those with arguments are asked without
// them (served operations refuse the missing arguments and touch nothing), the harmless ones
// without arguments run.
TEST_F(NativecoreLibrary, EveryOtherOperationIsServed) {
    for (const std::uint32_t op : {2U, 5U, 11U, 13U, 14U, 17U, 19U, 23U, 24U, 25U, 26U, 30U}) {
        const Bytes reply = call(lib_, op);
        ASSERT_FALSE(reply.empty());
        EXPECT_EQ(reply[0], 2) << "operation " << op;
        // Skips the marker and the four length bytes. The min keeps the start inside the buffer
        // when a reply is shorter than that.
        const std::string text(reply.begin() + std::min<std::size_t>(reply.size(), 5), reply.end());
        // An unknown number also answers with marker 2, so only this text proves that the
        // operation is registered and its decoder ran.
        EXPECT_NE(text.find("got bad arguments"), std::string::npos)
            << "operation " << op << ": " << text;
    }
    for (const std::uint32_t op : {12U, 15U, 20U, 22U}) {
        const Bytes reply = call(lib_, op);
        ASSERT_FALSE(reply.empty());
        // Whether these succeed can depend on the machine, so the operation's own error counts as
        // served too; only a failure does not.
        EXPECT_TRUE(reply[0] == 0 || reply[0] == 1)
            << "operation " << op << " answered with marker " << int(reply[0]);
    }
}

// Declared last: it takes photos, after which print_last_photo would print.
TEST_F(NativecoreLibrary, CameraOperationsDriveTheFakeCamera) {
    EXPECT_EQ(call(lib_, 4), withText(0, "idle"));
    // A refused action is still a successful reply: the marker is 0, and the refusal is in the
    // action's ok flag and code.
    EXPECT_EQ(readAction(call(lib_, 27)).code, "camera.connect_before_preview");

    const Action connected = readAction(call(lib_, 6));
    ASSERT_TRUE(connected.ok) << connected.code << " " << connected.detail;
    EXPECT_EQ(connected.code, "camera.session_opened");
    EXPECT_TRUE(connected.connected);

    const Action preview = readAction(call(lib_, 27));
    ASSERT_TRUE(preview.ok) << preview.code << " " << preview.detail;
    EXPECT_TRUE(preview.previewing);
    EXPECT_EQ(call(lib_, 1), Bytes{0}); // autofocus: no result
    Bytes frame;
    for (int attempt = 0; attempt < 600; ++attempt) {
        frame = call(lib_, 10);
        // Without a frame the reply is just two bytes, the marker and a presence byte of 0. The
        // loop waits up to about 30 seconds, 600 times 50 ms, for a longer one.
        if (frame.size() > 2) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_GT(frame.size(), 2U) << "no preview frame arrived";
    EXPECT_EQ(frame[1], 1) << "the frame is present";

    // The test never creates the session folder, so the capture has to make both parent folders
    // itself.
    const auto original = folder("session") / "originals" / "photo-1.jpg";
    const auto final = folder("session") / "finals" / "photo-1.jpg";
    // The arguments are the original's path, the final's path and one closing byte, with nothing
    // between them.
    Bytes arguments = textArgument(original.string());
    const Bytes finalArgument = textArgument(final.string());
    arguments.insert(arguments.end(), finalArgument.begin(), finalArgument.end());
    arguments.push_back(0);
    const Action photo = readAction(call(lib_, 30, arguments));
    ASSERT_TRUE(photo.ok) << photo.code << " " << photo.detail;
    EXPECT_EQ(photo.code, "camera.photo_saved");
    EXPECT_TRUE(photo.previewing) << "the status from before the capture";
    EXPECT_EQ(photo.photoPath, final.string());
    EXPECT_TRUE(std::filesystem::exists(original));
    EXPECT_TRUE(std::filesystem::exists(final));

    EXPECT_EQ(call(lib_, 28), Bytes{0}); // stop preview
    EXPECT_EQ(call(lib_, 10), (Bytes{0, 0})) << "no frame once preview stopped";

    // This operation gets no path and chooses one itself, so the test can only check that the
    // reported file exists. The snapshot below must name the same file.
    const Action legacy = readAction(call(lib_, 29));
    ASSERT_TRUE(legacy.ok) << legacy.code << " " << legacy.detail;
    EXPECT_TRUE(std::filesystem::exists(legacy.photoPath)) << legacy.photoPath;

    Fields snapshot(call(lib_, 8));
    EXPECT_EQ(snapshot.byte(), 0);
    // Both flags start out opposite to what is expected, so the checks pass only if the reply
    // really set them.
    bool sessionOpen = false;
    bool previewing = true;
    EXPECT_EQ(snapshot.cameraCode(sessionOpen, previewing), "camera.detected");
    EXPECT_TRUE(sessionOpen);
    EXPECT_FALSE(previewing);
    const std::uint32_t printers = snapshot.u32();
    // Fields cannot step over printer entries, so with a count other than zero everything read
    // after this would be out of place.
    ASSERT_EQ(printers, 0U) << "no printer is installed for the test";
    snapshot.text();
    snapshot.byte();
    EXPECT_EQ(snapshot.text(), folder("gphoto2").string());
    EXPECT_EQ(snapshot.text(), legacy.photoPath);

    const Bytes driverCode = call(lib_, 3);
    // Room for the marker and the text's length; the code itself is left open.
    ASSERT_GE(driverCode.size(), 5U);
    EXPECT_EQ(driverCode[0], 0);

    const Action switched = readAction(call(lib_, 24, textArgument("winusb")));
    EXPECT_FALSE(switched.ok);
    EXPECT_EQ(switched.code, "camera.driver_switch_failed");
    EXPECT_EQ(switched.detail.rfind("Unknown camera driver 'winusb'.", 0), 0U) << switched.detail;
    // The session was open before this call, so even a refused switch is expected to report the
    // camera as disconnected.
    EXPECT_FALSE(switched.connected);

    const Action reset = readAction(call(lib_, 21));
    // Compares only the start of the code, and ok is not checked, so different outcomes of the
    // reset are accepted.
    EXPECT_EQ(reset.code.rfind("camera.usb_reset", 0), 0U) << reset.code;
    EXPECT_FALSE(reset.connected);
}

} // namespace
