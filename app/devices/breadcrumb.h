#pragma once

#include "app/support/clock.h"

#include <QString>

namespace mivo::devices {

// One step that led up to an error, kept by the error-reporting client and sent with the next
// event.
struct Breadcrumb {
    QString message;
    QString category;
    QString level = QStringLiteral("info");
    support::Clock::TimePoint timestamp;
};

} // namespace mivo::devices
