#pragma once

#include "app/devices/hardware_records.h"
#include "app/guest/guest_booth_phase.h"
#include "app/storage/booth_event_config.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace mivo::devices {
class MonitoredHardwareClient;
}

namespace mivo::guest {

class GuestBoothScreenState;

// What to print: the result itself (nothing given), or a paid order's copies, another layout's
// photo or the photo of an automatic print.
struct GuestPrintRequest {
    // Finished copies; none asks the guest.
    std::optional<int> copies{};
    std::optional<QString> layoutId{};
    std::optional<devices::CapturedPhoto> sessionPhoto{};
};

// How the guest screen prints: the result the guest asks for, the automatic print after a
// session and the copies of a paid order all go through printPhoto, which picks the photo and
// the layout, asks for copies, decides whether the printer cuts, and tells the guest when the
// printer fails. One print runs at a time. Owned by the screen's state.
class GuestPrinting {
  public:
    // hardware: the printer.
    GuestPrinting(GuestBoothScreenState& state, devices::MonitoredHardwareClient& hardware);
    GuestPrinting(const GuestPrinting&) = delete;
    GuestPrinting& operator=(const GuestPrinting&) = delete;

    // Whether the printer accepted the job. False at once, telling nothing, for the result of a
    // session that is still to be paid (or paid with its own copy count), while another print
    // runs, and when the guest closes the copies dialog.
    QCoro::Task<bool> printPhoto(GuestPrintRequest request = {});
    // The finished copies the guest confirmed in the copies dialog, or none; with manual
    // printing off none, and the guest is told that extra copies are not available.
    QCoro::Task<std::optional<int>>
    promptForPrintCopies(const std::optional<storage::BoothEventConfig>& event, bool cutPaper);
    // After a session (no photo) or a filter choice or the AI result: the event's automatic
    // copies, on the next turn of the event loop; nothing waits for it. A paid session is
    // delivered by its payment instead.
    void autoPrintIfEnabled(const storage::BoothEventConfig& event,
                            std::optional<QString> layoutId = std::nullopt,
                            std::optional<devices::CapturedPhoto> photo = std::nullopt);

  private:
    // The result still shows the photo of the path.
    bool stillShows(const QString& printedPath) const;
    void finishPrint();

    GuestBoothScreenState& state_;
    devices::MonitoredHardwareClient& hardware_;
};

} // namespace mivo::guest
