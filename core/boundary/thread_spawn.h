#pragma once

#include <thread>
#include <type_traits>
#include <utility>

// The one way the native core makes a thread of its own.
namespace nativecore::boundary {

// Starts a thread that runs body(inputs...) and detaches it at once: nothing ever joins it or
// waits for it to end, so it must own everything it touches. The inputs are moved into the
// thread, which becomes their only owner (pipe handles, channel ends); passing an lvalue does
// not compile, so ownership is always handed over visibly. The thread has no name and the
// platform's default stack size.
//
// Throws std::system_error carrying the system's reason when the system refuses the thread;
// the operation that wanted it fails with that reason and nothing is retried.
template <class Body, class... Inputs>
void spawnDetachedThread(Body&& body, Inputs&&... inputs) {
    static_assert((!std::is_lvalue_reference_v<Inputs> && ...),
                  "move the thread's inputs into it (std::move)");
    std::thread(std::forward<Body>(body), std::forward<Inputs>(inputs)...).detach();
}

} // namespace nativecore::boundary
