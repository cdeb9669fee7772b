#pragma once

#include "app/devices/hardware_records.h"
#include "app/payments/booth_qr_payment.h"
#include "app/support/task_guard.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

namespace mivo::tutorial {
class TutorialController;
}

namespace mivo::admin {

class AdminConsoleState;

// The hardware area's behaviour in the console: the last readings of camera and printer, the
// wrapper every hardware action runs in (it counts the running actions and refuses none), each
// action with its status text and tour signal, the 50 ms preview pump and the 8 s printer pump,
// the snapshot read beside a console load, and the booth's QR payment settings. Its hooks in the
// console's parts switch the pumps as the console changes area, opens an event or starts one.
// The readings stay when the operator leaves the area. Results are applied only while the
// console is shown. UI thread only; no widget in sight.
class AdminHardwareArea : public QObject {
    Q_OBJECT

  public:
    static constexpr std::chrono::milliseconds kPreviewInterval{50};
    static constexpr std::chrono::milliseconds kPrinterStatusInterval{8000};

    AdminHardwareArea(AdminConsoleState& console, tutorial::TutorialController* tour,
                      QObject* parent = nullptr);

    // The readings.
    const std::optional<devices::HardwareSnapshot>& hardware() const { return hardware_; }
    const std::optional<devices::PrinterStatus>& printerStatus() const { return printerStatus_; }
    const std::optional<QString>& cameraDriverStatus() const { return cameraDriverStatus_; }
    const std::optional<devices::CameraPreviewFrame>& previewFrame() const { return previewFrame_; }
    const std::optional<devices::CapturedPhoto>& lastTestPhoto() const { return lastTestPhoto_; }
    const std::optional<devices::PrintJobStatus>& lastPrintJob() const { return lastPrintJob_; }
    int actionsRunning() const { return actionsRunning_; }
    bool previewFrameLoading() const { return previewFrameLoading_; }
    bool printerStatusLoading() const { return printerStatusLoading_; }
    bool busy() const { return actionsRunning_ > 0; }
    bool previewPumpRunning() const;
    bool printerPumpRunning() const;

    // The operator's actions, each in the wrapper.
    QCoro::Task<> refreshHardware();
    QCoro::Task<> refreshHardwareFromButton();
    QCoro::Task<> connectCamera();
    QCoro::Task<> startPreview();
    QCoro::Task<> resetCameraUsb();
    QCoro::Task<> testCapture();
    QCoro::Task<> testPrint();
    QCoro::Task<> useCameraDriver(QString code);
    QCoro::Task<> setStudioFlash(bool value);
    QCoro::Task<> setCameraMirror(bool value);
    QCoro::Task<> selectPrinter(QString name);
    QCoro::Task<> openFolder();
    QCoro::Task<> runHardwareAction(std::function<QCoro::Task<>()> action);

    // The pumps; without a console on show nothing changes.
    void updatePreviewPump(bool on);
    void updatePrinterStatusPump(bool on);
    // The rule the console sets the preview pump by: the hardware area on show with a camera
    // that previews.
    bool previewWanted() const;
    QCoro::Task<> loadPreviewFrame();
    QCoro::Task<> loadPrinterStatus();
    QCoro::Task<> loadCameraDriver();
    // The snapshot read beside a console load; dropped once a newer load overtook it.
    QCoro::Task<> applyHardwareSnapshot(support::TaskTicket load);
    devices::HardwareSnapshot hardwareWithCamera(devices::CameraStatus camera) const;

    // The booth QR payment panel's change: stored, then the snapshot read again.
    QCoro::Task<> setBoothQrPayment(payments::BoothQrPayment payment);

  signals:
    // A reading or the busy count changed.
    void changed();
    // Another live frame is on show.
    void frameChanged();

  private:
    bool shown() const;
    void updateCamera(const devices::CameraStatus& camera);
    // A camera switch in the wrapper: the status tells the value now in force.
    QCoro::Task<> setCameraSetting(std::function<QCoro::Task<bool>()> setter, QString onText,
                                   QString offText);
    void redraw();

    AdminConsoleState& console_;
    tutorial::TutorialController* tour_;
    std::optional<devices::HardwareSnapshot> hardware_;
    std::optional<devices::PrinterStatus> printerStatus_;
    std::optional<QString> cameraDriverStatus_;
    std::optional<devices::CameraPreviewFrame> previewFrame_;
    std::optional<devices::CapturedPhoto> lastTestPhoto_;
    std::optional<devices::PrintJobStatus> lastPrintJob_;
    int actionsRunning_ = 0;
    bool previewFrameLoading_ = false;
    bool printerStatusLoading_ = false;
};

} // namespace mivo::admin
