#pragma once

#include "app/devices/hardware_records.h"

#include <QObject>
#include <optional>

namespace mivo::guest {

// The guest screen's last polled printer status, possibly none; tells its listeners every time a
// new status is set.
class PrinterStatusNotifier : public QObject {
    Q_OBJECT

  public:
    explicit PrinterStatusNotifier(QObject* parent = nullptr);

    const std::optional<devices::PrinterStatus>& value() const { return value_; }
    void setValue(std::optional<devices::PrinterStatus> status);

  signals:
    void changed();

  private:
    std::optional<devices::PrinterStatus> value_;
};

} // namespace mivo::guest
