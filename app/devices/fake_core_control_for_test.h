/*
 * Drives the fake core from a test by looking up its C control functions by name in the shared
 * library. The constructor resolves all of them up front, so a missing one fails there and not in
 * the middle of a test. The methods then forward to these pointers and convert between Qt or
 * standard containers and raw buffers.
 */
#pragma once

#include "app/devices/boundary_bytes_for_test.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <dlfcn.h>
#include <stdexcept>
#include <vector>

// Tests reach the fake native core (fake_nativecore.cpp) through the same loaded library.
namespace mivo::devices::testing {

// The control functions of the fake core, reached through the same loaded library.
class FakeCoreControl {
  public:
    // Opening a library that is already loaded yields the same instance with a higher reference
    // count, so the state reached here is the one the code under test uses.
    FakeCoreControl() : handle_(::dlopen(FAKE_NATIVECORE_LIBRARY, RTLD_NOW | RTLD_LOCAL)) {
        if (!handle_) {
            throw std::runtime_error(::dlerror());
        }
        setReply_ = symbol<void (*)(uint32_t, const uint8_t*, size_t)>("fakecore_set_reply");
        hold_ = symbol<void (*)(uint32_t, int)>("fakecore_hold");
        reset_ = symbol<void (*)()>("fakecore_reset");
        setAbi_ = symbol<void (*)(uint32_t)>("fakecore_set_abi_version");
        count_ = symbol<size_t (*)()>("fakecore_call_count");
        op_ = symbol<uint32_t (*)(size_t)>("fakecore_call_op");
        args_ = symbol<size_t (*)(size_t, uint8_t*, size_t)>("fakecore_call_args");
    }
    ~FakeCoreControl() { ::dlclose(handle_); }

    void reply(uint32_t op, const QByteArray& reply) {
        setReply_(op, reinterpret_cast<const uint8_t*>(reply.constData()),
                  static_cast<size_t>(reply.size()));
    }
    // An ok reply with the given result bytes.
    void ok(uint32_t op, const QByteArray& result = {}) {
        // A reply starts with its outcome byte, and 0 means ok; the result bytes follow directly.
        reply(op, Bytes().u8(0).append(result).data());
    }
    void hold(uint32_t op, bool held) { hold_(op, held ? 1 : 0); }
    void reset() { reset_(); }
    void setAbiVersion(uint32_t version) { setAbi_(version); }
    // The operation numbers of the recorded calls, in the order they were posted, including those
    // not answered yet.
    std::vector<uint32_t> ops() const {
        std::vector<uint32_t> ops;
        for (size_t index = 0; index < count_(); ++index) {
            ops.push_back(op_(index));
        }
        return ops;
    }
    QByteArray args(size_t index) const {
        QByteArray bytes(4096, '\0');
        // The buffer starts at 4096 bytes and is cut to the size the core returns: a call with 5
        // argument bytes gives an array of 5.
        bytes.resize(static_cast<qsizetype>(args_(index, reinterpret_cast<uint8_t*>(bytes.data()),
                                                  static_cast<size_t>(bytes.size()))));
        return bytes;
    }

  private:
    template <class F>
    F symbol(const char* name) {
        // Nothing checks the type: F must match the C signature of the named function, or the call
        // through the pointer is undefined.
        void* found = ::dlsym(handle_, name);
        if (!found) {
            throw std::runtime_error(name);
        }
        return reinterpret_cast<F>(found);
    }

    void* handle_;
    void (*setReply_)(uint32_t, const uint8_t*, size_t);
    void (*hold_)(uint32_t, int);
    void (*reset_)();
    void (*setAbi_)(uint32_t);
    size_t (*count_)();
    uint32_t (*op_)(size_t);
    size_t (*args_)(size_t, uint8_t*, size_t);
};

} // namespace mivo::devices::testing
