#include "core/boundary/nativecore.h"

#include "core/boundary/call_layer.h"
#include "core/boundary/shipping_operations.h"

#include <cstdlib>
#include <cstring>
#include <span>

using nativecore::boundary::CallLayer;

namespace {

// Created with the first call and never destroyed: its workers are detached and keep using it
// until the process ends, so it must outlive every static destructor.
CallLayer& callLayer() {
    static CallLayer* const layer = new CallLayer(nativecore::boundary::shippingOperations(),
                                                  nativecore::boundary::logicalProcessorCount());
    return *layer;
}

// A null buffer holds no bytes whatever length comes with it; an operation that needs arguments
// then finds them cut short.
std::span<const std::uint8_t> argumentSpan(const uint8_t* args, size_t len) {
    if (args == nullptr) {
        return {};
    }
    return {args, len};
}

} // namespace

extern "C" {

uint32_t nativecore_abi_version(void) {
    return NATIVECORE_ABI_VERSION;
}

void nativecore_post(uint32_t op, const uint8_t* args, size_t args_len, nativecore_reply_fn fn,
                     void* port) {
    if (fn == nullptr) {
        return;
    }
    try {
        callLayer().post(op, argumentSpan(args, args_len),
                         [fn, port](std::span<const std::uint8_t> reply) {
                             fn(port, reply.data(), reply.size());
                         });
    } catch (...) {
        // Only running out of memory gets here; there is nothing left to reply with.
    }
}

nativecore_reply nativecore_call_sync(uint32_t op, const uint8_t* args, size_t args_len) {
    nativecore_reply result{nullptr, 0};
    try {
        const auto reply = callLayer().callSync(op, argumentSpan(args, args_len));
        auto* data = static_cast<uint8_t*>(std::malloc(reply.empty() ? 1 : reply.size()));
        if (data == nullptr) {
            return result;
        }
        std::memcpy(data, reply.data(), reply.size());
        result.data = data;
        result.len = reply.size();
    } catch (...) {
        // As above: out of memory.
    }
    return result;
}

void nativecore_free(uint8_t* data) {
    std::free(data);
}

} // extern "C"
