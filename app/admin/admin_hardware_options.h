#pragma once

#include "app/support/clock.h"

#include <QString>
#include <memory>

namespace mivo::admin {

// What the hardware area finds around it.
struct AdminHardwareOptions {
    // Opens the CUPS web pages that stand in for the system's printer settings: started detached
    // with the page's address as its one argument. A bare name is looked up in the PATH.
    QString printerPagesOpener = QStringLiteral("xdg-open");
    // What the live preview and the booth keyboard's caret read; the system clock when none.
    std::shared_ptr<const support::Clock> clock;
};

} // namespace mivo::admin
