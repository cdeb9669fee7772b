#pragma once

#include <QCoreApplication>
#include <QEvent>

// Letting a screen come to rest between a test's steps: queued work runs and widgets deleted later
// go, a few passes over, since what one pass runs (a closed dialog's caller resuming, a form
// redrawn) posts work and deletions of its own.
namespace mivo::testing {

inline void settleEvents(int passes = 3) {
    for (int pass = 0; pass < passes; ++pass) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace mivo::testing
