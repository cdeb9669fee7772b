#pragma once

#include "app/devices/hardware_client.h"

#include <chrono>
#include <memory>

namespace mivo::devices {

class BoothOperationRegistry;
class PrinterStatusTracker;

// The HardwareClient every screen uses: each operation goes to the inner client, registered in
// the operation registry under its name with its expected duration; a failure is reported as a
// handled error and then rethrown unchanged. The preview frame (polled every 50 ms) and the
// capture stage (every 150 ms) are not registered.
class MonitoredHardwareClient final : public HardwareClient {
  public:
    MonitoredHardwareClient(std::shared_ptr<HardwareClient> inner, BoothOperationRegistry& registry,
                            PrinterStatusTracker& printers);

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
    template <class T>
    QCoro::Task<T> tracked(QString name, QCoro::Task<T> operation,
                           std::chrono::milliseconds expected = std::chrono::seconds(45));

    std::shared_ptr<HardwareClient> inner_;
    BoothOperationRegistry& registry_;
    PrinterStatusTracker& printers_;
};

} // namespace mivo::devices
