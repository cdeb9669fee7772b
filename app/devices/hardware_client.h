#pragma once

#include "app/devices/hardware_records.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <optional>

// The application's one interface to the camera, the printer and the native photo operations.
// Every operation completes on the UI thread with its result, or fails with the native core's
// error (NativeCoreError, whose message is the core's text) or the boundary's.
namespace mivo::devices {

class HardwareClient {
  public:
    virtual ~HardwareClient() = default;

    virtual QCoro::Task<HardwareSnapshot> hardwareSnapshot() = 0;
    virtual QCoro::Task<HardwareActionResult> connectCamera() = 0;
    virtual QCoro::Task<HardwareActionResult> startPreview() = 0;
    virtual QCoro::Task<> stopPreview() = 0;
    virtual QCoro::Task<> autofocusPreview() = 0;
    // None when the core has no frame.
    virtual QCoro::Task<std::optional<CameraPreviewFrame>> latestPreviewFrame() = 0;
    // "idle", "capturing" or "downloading".
    virtual QCoro::Task<QString> captureStage() = 0;
    virtual QCoro::Task<HardwareActionResult> takePhotoToPaths(QString originalPath,
                                                               QString finalPath) = 0;
    virtual QCoro::Task<HardwareActionResult> resetCameraUsb() = 0;
    // driverCode: "mivobox" or "dslrbooth".
    virtual QCoro::Task<HardwareActionResult> setCameraDriver(QString driverCode) = 0;
    virtual QCoro::Task<QString> cameraDriverStatus() = 0;
    // The setting now in force.
    virtual QCoro::Task<bool> setStudioFlash(bool enabled) = 0;
    virtual QCoro::Task<bool> setCameraMirror(bool enabled) = 0;
    virtual QCoro::Task<PrinterStatus> printerStatus() = 0;
    virtual QCoro::Task<QString> selectPrinter(QString printerName) = 0;
    virtual QCoro::Task<PrintJobStatus> printPhoto(int copies, QString path,
                                                   bool cutPaper = false) = 0;
    virtual QCoro::Task<QByteArray> normalizePhotoJpeg(QByteArray jpegBytes) = 0;
    virtual QCoro::Task<QByteArray> blackAndWhitePhotoJpeg(QString photoPath) = 0;
    // matrix: 20 numbers, row by row, 4 rows of 5.
    virtual QCoro::Task<QByteArray> colorMatrixPhotoJpeg(QString photoPath,
                                                         QList<float> matrix) = 0;
};

} // namespace mivo::devices
