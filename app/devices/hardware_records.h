#pragma once

#include "app/devices/hardware_message.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// The application's device records: immutable values converted from the native core's records
// (native_record_mapping.h), the only device records that screens see. Each is built from its
// Fields, given by name: CameraStatus({.connected = true, .name = u"EOS R50"_qs, ...}).
namespace mivo::devices {

class CameraStatus final : public HardwareMessage {
  public:
    struct Fields {
        bool connected = false;
        bool previewing = false;
        QString name;
        QString code;
        QString detail;
        QString message;
    };

    CameraStatus() = default;
    explicit CameraStatus(Fields fields) : f_(std::move(fields)) {}

    bool connected() const { return f_.connected; }
    bool previewing() const { return f_.previewing; }
    const QString& name() const { return f_.name; }
    const QString& code() const override { return f_.code; }
    const QString& detail() const override { return f_.detail; }
    const QString& message() const override { return f_.message; }

  private:
    Fields f_;
};

class PrinterDevice {
  public:
    PrinterDevice(QString name, QString driver)
        : name_(std::move(name)), driver_(std::move(driver)) {}

    // The system's printer name.
    const QString& name() const { return name_; }
    // Shown after the name in the printer picker.
    const QString& driver() const { return driver_; }

  private:
    QString name_;
    QString driver_;
};

class HardwareSnapshot {
  public:
    struct Fields {
        CameraStatus camera;
        QList<PrinterDevice> printers;
        QString selectedPrinter;
        bool printerSupportsCut = false;
        QString gphotoRuntimeFolder;
        QString lastPhotoPath;
        bool cameraMirrored = false;
        bool studioFlash = false;
    };

    explicit HardwareSnapshot(Fields fields) : f_(std::move(fields)) {}

    const CameraStatus& camera() const { return f_.camera; }
    // In the native core's order; may be empty.
    const QList<PrinterDevice>& printers() const { return f_.printers; }
    // "" when none is selected.
    const QString& selectedPrinter() const { return f_.selectedPrinter; }
    bool printerSupportsCut() const { return f_.printerSupportsCut; }
    const QString& gphotoRuntimeFolder() const { return f_.gphotoRuntimeFolder; }
    const QString& lastPhotoPath() const { return f_.lastPhotoPath; }
    bool cameraMirrored() const { return f_.cameraMirrored; }
    bool studioFlash() const { return f_.studioFlash; }

    // The same snapshot with another camera status; the printer list is shared, not copied.
    HardwareSnapshot withCamera(CameraStatus camera) const;

  private:
    Fields f_;
};

class PrinterStatus final : public HardwareMessage {
  public:
    struct Fields {
        QString printerName;
        bool online = false;
        bool ready = false;
        bool paperOut = false;
        bool hasError = false;
        std::optional<qint64> mediaRemaining;
        QString mediaType;
        std::optional<qint64> lifetimePrints;
        QString serialNumber;
        QString code;
        QString detail;
        QString message;
    };

    explicit PrinterStatus(Fields fields) : f_(std::move(fields)) {}

    const QString& printerName() const { return f_.printerName; }
    bool online() const { return f_.online; }
    bool ready() const { return f_.ready; }
    bool paperOut() const { return f_.paperOut; }
    bool hasError() const { return f_.hasError; }
    // Absent when the printer does not report it.
    const std::optional<qint64>& mediaRemaining() const { return f_.mediaRemaining; }
    const QString& mediaType() const { return f_.mediaType; }
    // Absent when unknown.
    const std::optional<qint64>& lifetimePrints() const { return f_.lifetimePrints; }
    const QString& serialNumber() const { return f_.serialNumber; }
    const QString& code() const override { return f_.code; }
    const QString& detail() const override { return f_.detail; }
    const QString& message() const override { return f_.message; }

  private:
    Fields f_;
};

class PrintJobStatus final : public HardwareMessage {
  public:
    struct Fields {
        bool ok = false;
        QString code;
        QString detail;
        QString message;
    };

    explicit PrintJobStatus(Fields fields) : f_(std::move(fields)) {}

    // The job was handed to the system's spooler (or, in printer test mode, pretended to be).
    bool ok() const { return f_.ok; }
    const QString& code() const override { return f_.code; }
    const QString& detail() const override { return f_.detail; }
    const QString& message() const override { return f_.message; }

  private:
    Fields f_;
};

class CapturedPhoto {
  public:
    CapturedPhoto(QString path, QByteArray bytes, QString mimeType)
        : path_(std::move(path)), bytes_(std::move(bytes)), mimeType_(std::move(mimeType)) {}

    const QString& path() const { return path_; }
    const QByteArray& bytes() const { return bytes_; }
    // "image/jpeg" and the like.
    const QString& mimeType() const { return mimeType_; }

  private:
    QString path_;
    QByteArray bytes_;
    QString mimeType_;
};

class HardwareActionResult final : public HardwareMessage {
  public:
    struct Fields {
        bool ok = false;
        QString code;
        QString detail;
        QString message;
        CameraStatus camera;
        std::optional<CapturedPhoto> photo;
    };

    explicit HardwareActionResult(Fields fields) : f_(std::move(fields)) {}

    // A camera status presented as the successful outcome of an action.
    static HardwareActionResult fromCamera(CameraStatus status);

    bool ok() const { return f_.ok; }
    const QString& code() const override { return f_.code; }
    const QString& detail() const override { return f_.detail; }
    const QString& message() const override { return f_.message; }
    // The camera status after the action.
    const CameraStatus& camera() const { return f_.camera; }
    // The photo a capture produced; absent otherwise.
    const std::optional<CapturedPhoto>& photo() const { return f_.photo; }

  private:
    Fields f_;
};

class CameraPreviewFrame {
  public:
    explicit CameraPreviewFrame(QByteArray jpegBytes) : jpegBytes_(std::move(jpegBytes)) {}

    // One live-preview frame as a JPEG image.
    const QByteArray& jpegBytes() const { return jpegBytes_; }

  private:
    QByteArray jpegBytes_;
};

} // namespace mivo::devices
