// The shipping library as the application meets it: loaded by file name, reached only through
// the C symbols of nativecore.h and the byte encoding of the boundary (decoded here by hand, so
// the test does not share the core's codec).
#include "core/boundary/nativecore.h"

#include <condition_variable>
#include <cstdint>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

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
        // Never closed: the library's worker threads run until the process ends.
        lib_.handle = dlopen(NATIVECORE_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib_.handle, nullptr) << dlerror();
        lib_.abiVersion = symbol<decltype(lib_.abiVersion)>(lib_.handle, "nativecore_abi_version");
        lib_.post = symbol<decltype(lib_.post)>(lib_.handle, "nativecore_post");
        lib_.callSync = symbol<decltype(lib_.callSync)>(lib_.handle, "nativecore_call_sync");
        lib_.free = symbol<decltype(lib_.free)>(lib_.handle, "nativecore_free");
    }

    void SetUp() override {
        ASSERT_NE(lib_.handle, nullptr);
        ASSERT_NE(lib_.abiVersion, nullptr);
        ASSERT_NE(lib_.post, nullptr);
        ASSERT_NE(lib_.callSync, nullptr);
        ASSERT_NE(lib_.free, nullptr);
    }

    static Library lib_;
};

Library NativecoreLibrary::lib_;

// The port of a posted call: where the reply lands.
struct Port {
    std::mutex mutex;
    std::condition_variable arrived;
    bool done = false;
    Bytes reply;

    static void receive(void* port, const std::uint8_t* reply, size_t len) {
        auto* self = static_cast<Port*>(port);
        std::lock_guard lock(self->mutex);
        self->reply.assign(reply, reply + len);
        self->done = true;
        self->arrived.notify_all();
    }
    Bytes wait() {
        std::unique_lock lock(mutex);
        arrived.wait(lock, [&] { return done; });
        return reply;
    }
};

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
    lib_.free(reply.data);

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
        Port port;
        lib_.post(c.op, c.arguments.empty() ? nullptr : c.arguments.data(), c.arguments.size(),
                  &Port::receive, &port);
        EXPECT_EQ(port.wait(), c.reply) << "operation " << c.op;
    }
}

TEST_F(NativecoreLibrary, ManyCallsInFlightAllComeBack) {
    std::vector<Port> ports(64);
    for (auto& port : ports) {
        lib_.post(9, nullptr, 0, &Port::receive, &port);
    }
    for (auto& port : ports) {
        EXPECT_EQ(port.wait(), Bytes{0});
    }
}

} // namespace
