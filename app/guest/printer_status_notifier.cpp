/*
 * Stores the new status before signalling, and signals even when it equals the old one.
 */
#include "app/guest/printer_status_notifier.h"

namespace mivo::guest {

PrinterStatusNotifier::PrinterStatusNotifier(QObject* parent) : QObject(parent) {}

void PrinterStatusNotifier::setValue(std::optional<devices::PrinterStatus> status) {
    value_ = std::move(status);
    emit changed();
}

} // namespace mivo::guest
