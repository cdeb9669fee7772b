#pragma once

#include "app/devices/hardware_records.h"
#include "app/l10n/camera_checklists.h"
#include "app/support/clock.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace mivo::l10n {
class AppLocalizations;
}
namespace mivo::shell {
class CapturedPhotoPreview;
class LivePreview;
} // namespace mivo::shell
namespace mivo::tutorial {
class TutorialController;
}

class QLabel;

namespace mivo::admin {

// Which sections one control panel shows.
enum class HardwarePanelPart { all, booth, camera };

// The live camera picture and, under it, the last test photo with its file path.
// Names: "hwPreviewPanel", "hwLivePreview", "hwTestPhotoPreview", "hwTestPhotoPath".
class AdminHardwarePreviewPanel : public QWidget {
    Q_OBJECT

  public:
    AdminHardwarePreviewPanel(const l10n::AppLocalizations& texts, const support::Clock& clock,
                              std::optional<devices::CameraPreviewFrame> frame,
                              std::optional<devices::CapturedPhoto> testPhoto,
                              QWidget* parent = nullptr);

    void setFrame(std::optional<devices::CameraPreviewFrame> frame);
    // The live image waits (with its indicator) only while a preview is starting.
    void setPreviewStarting(bool starting);
    void setTestPhoto(std::optional<devices::CapturedPhoto> testPhoto);
    shell::LivePreview* livePreview() const { return live_; }
    shell::CapturedPhotoPreview* testPhotoPreview() const { return photo_; }

  private:
    const l10n::AppLocalizations& texts_;
    shell::LivePreview* live_;
    shell::CapturedPhotoPreview* photo_;
    QLabel* path_;
    std::optional<QString> shownPath_;
};

// What one control panel shows and where its controls go. Callbacks left empty are offered as
// disabled (the event folder and the entry codes without a current event).
struct AdminHardwareControlInputs {
    std::optional<devices::HardwareSnapshot> hardware;
    std::optional<devices::PrinterStatus> printerStatus;
    std::optional<devices::PrintJobStatus> lastPrintJob;
    QString statusText;
    // The status line tells of a failure: drawn in the error colour.
    bool statusIsError = false;
    bool busy = false;
    std::function<void()> onRefresh;
    std::function<void()> onConnectCamera;
    std::function<void()> onStartPreview;
    std::function<void()> onResetCameraUsb;
    std::function<void()> onTestPhoto;
    std::function<void()> onTestPrint;
    std::function<void()> onOpenEventFolder;
    std::function<void(const QString& name)> onSelectPrinter;
    std::function<void(bool on)> onCameraMirrorChanged;
    std::function<void(bool on)> onStudioFlashChanged;
    std::optional<QString> cameraDriverStatus;
    std::function<void()> onUseMivoboxDriver;
    std::function<void()> onUseOtherDriver;
    std::function<void()> onEntryCodes;
    HardwarePanelPart part = HardwarePanelPart::all;
    // Opens the CUPS web pages of the printer shortcuts.
    QString printerPagesOpener = QStringLiteral("xdg-open");
};

// The status of camera and printer, the service actions, the camera setup, the driver choice,
// the printer choice and the camera checklist, by part. Built whole from its inputs; only the
// printer-test, mirror and studio-flash switches follow their process-wide flags by themselves.
// Names: the sections "hwStatusSection", "hwServiceSection", "hwCameraSetupSection",
// "hwCameraDriverSection" (or "hwSonyDriverSection"), "hwPrinterSection",
// "hwCameraChecklistSection"; in them "hwCameraLine", "hwCameraStatusLine", "hwPreviewLine",
// "hwPrinterLine", "hwPaperCutLine", "hwPrinterStatusLine", "hwPrintJobLine", "hwMediaCard"
// ("hwMediaMain", "hwMediaDetail"), "hwBusyBar", the buttons "hwRefresh", "hwConnectCamera",
// "hwStartPreview", "hwResetCameraUsb", "hwTestPhoto", "hwTestPrint", "hwEntryCodes",
// "hwOpenEventFolder", the switch rows "hw-printer-test-mode", "hwMirror", "hwStudioFlash"
// (toggles "adminSettingSwitchToggle"), "hwStatusBox" ("hwStatusText"), "hwActiveDriverLine",
// "hwUseMivoboxDriver", "hwUseOtherDriver", "hwSonyDriverHelp", "hwPrinterPicker",
// "hwNoPrinters", "hwPrinterSettings", "hwPrintingPreferences", "hwChecklistItem".
class AdminHardwareControlPanel : public QWidget {
    Q_OBJECT

  public:
    AdminHardwareControlPanel(const l10n::AppLocalizations& texts,
                              tutorial::TutorialController* tour, AdminHardwareControlInputs inputs,
                              QWidget* parent = nullptr);
    ~AdminHardwareControlPanel() override;

    // Shows new inputs on the panel on show when they leave its controls as they are (a new
    // printer status, status line or camera line): only the texts that differ change, an equal
    // reading changes nothing. False, with nothing changed, when the controls differ; the caller
    // then builds a new panel.
    bool showInPlace(const AdminHardwareControlInputs& inputs);

    struct Live;

  private:
    const l10n::AppLocalizations& texts_;
    std::unique_ptr<Live> live_;
    QStringList shape_;
    int tone_;
};

// The media card's tone: the error colour with a printer error or no prints left, orange with
// 20 or fewer, else the primary colour.
enum class MediaTone { error, warning, primary };
MediaTone mediaTone(const std::optional<devices::PrinterStatus>& status);
QColor mediaToneColour(MediaTone tone);

// The media card's detail line: the media with its lifetime count, either alone, or none.
std::optional<QString> mediaDetailLine(const l10n::AppLocalizations& texts, const QString& media,
                                       std::optional<qint64> lifetimePrints);

// Whose checklist the camera gets: a Nikon or Sony in its name, a Sony driver for a camera not
// named Canon, else Canon's.
l10n::CameraChecklistVendor checklistVendorFor(const std::optional<QString>& driverCode,
                                               const std::optional<QString>& cameraName);

// The entry-codes button's own label: Czech in Czech and Slovak, English otherwise.
QString entryCodesLabel(const QString& languageCode);

} // namespace mivo::admin
