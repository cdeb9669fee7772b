#pragma once

#include <mutex>

// A mutex that remembers when a holder ended abnormally (an exception left the guarded work).
//
// State behind such a lock may be half-changed, so each owner decides what a poisoned lock
// means: the payment port refuses all further work, the health figures and the USB cache carry
// on regardless.
namespace nativecore::hardware {

class PoisonableMutex {
  public:
    // Runs `work` under the lock. An exception from `work` poisons the mutex and propagates.
    template <typename Work>
    decltype(auto) run(Work&& work) {
        std::lock_guard guard(mutex_);
        try {
            return work(poisoned_);
        } catch (...) {
            poisoned_ = true;
            throw;
        }
    }

  private:
    std::mutex mutex_;
    bool poisoned_ = false; // guarded by mutex_
};

} // namespace nativecore::hardware
