#pragma once

#include "core/boundary/call_pool.h"
#include "core/boundary/operation_registry.h"
#include "core/boundary/reply.h"

#include <cstdint>
#include <functional>
#include <span>

// The native core's side of a call: finds the operation by its number, decodes the arguments,
// runs the operation (posted ones on the call pool, the synchronous one on the caller's thread)
// and turns whatever happens into a reply buffer. No exception leaves it: an operation that
// aborts is answered with a failure carrying the abort's text, and the pool goes on serving.
namespace nativecore::boundary {

// Receives the reply of a posted call on a worker thread; the buffer lives for the call only.
using ReplyHandler = std::function<void(std::span<const std::uint8_t> reply)>;

class CallLayer {
  public:
    CallLayer(OperationRegistry operations, unsigned workerCount,
              ThreadStarter starter = startDetachedThread);

    // Decodes the arguments here and queues the operation; returns at once. onReply is called
    // exactly once, on a worker thread, or on this thread before post returns when not a single
    // worker thread could be started.
    void post(std::uint32_t number, std::span<const std::uint8_t> arguments, ReplyHandler onReply);

    // Serves a synchronous operation on this thread; any other number is answered with a
    // failure.
    ReplyBuffer callSync(std::uint32_t number, std::span<const std::uint8_t> arguments);

  private:
    OperationRegistry operations_;
    CallPool pool_;
};

} // namespace nativecore::boundary
