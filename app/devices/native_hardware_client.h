#pragma once

#include "app/devices/hardware_client.h"

#include <memory>

namespace mivo::devices {

class NativeCoreLibrary;

// The HardwareClient over the native core's numbered operations. It keeps the studio-flash and
// camera-mirror flags in step with what the core reports and, while printer test mode is on,
// answers printer status and printing itself without touching the printer. It holds no state of
// its own, so any number may share one library.
class NativeHardwareClient final : public HardwareClient {
  public:
    explicit NativeHardwareClient(std::shared_ptr<NativeCoreLibrary> core);

    // The fixed answers of printer test mode.
    static PrinterStatus testModePrinterStatus();
    static PrintJobStatus testModePrintJob();

    QCoro::Task<HardwareSnapshot> hardwareSnapshot() override;
    QCoro::Task<HardwareActionResult> connectCamera() override;
    QCoro::Task<HardwareActionResult> startPreview() override;
    QCoro::Task<> stopPreview() override;
    QCoro::Task<> autofocusPreview() override;
    QCoro::Task<std::optional<CameraPreviewFrame>> latestPreviewFrame() override;
    QCoro::Task<QString> captureStage() override;
    QCoro::Task<HardwareActionResult> takePhotoToPaths(QString originalPath,
                                                       QString finalPath) override;
    QCoro::Task<HardwareActionResult> resetCameraUsb() override;
    QCoro::Task<HardwareActionResult> setCameraDriver(QString driverCode) override;
    QCoro::Task<QString> cameraDriverStatus() override;
    QCoro::Task<bool> setStudioFlash(bool enabled) override;
    QCoro::Task<bool> setCameraMirror(bool enabled) override;
    QCoro::Task<PrinterStatus> printerStatus() override;
    QCoro::Task<QString> selectPrinter(QString printerName) override;
    QCoro::Task<PrintJobStatus> printPhoto(int copies, QString path, bool cutPaper) override;
    QCoro::Task<QByteArray> normalizePhotoJpeg(QByteArray jpegBytes) override;
    QCoro::Task<QByteArray> blackAndWhitePhotoJpeg(QString photoPath) override;
    QCoro::Task<QByteArray> colorMatrixPhotoJpeg(QString photoPath, QList<float> matrix) override;

  private:
    QCoro::Task<HardwareActionResult> actionResult(std::uint32_t operation, QByteArray arguments);

    std::shared_ptr<NativeCoreLibrary> core_;
};

} // namespace mivo::devices
