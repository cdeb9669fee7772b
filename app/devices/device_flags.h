#pragma once

#include <QObject>

// The three process-wide device flags. Each holds a truth value and tells its listeners, at once
// and on the thread that sets it, when the value changes; setting the same value again tells
// nobody. All start false and none is stored by the application.
namespace mivo::devices {

class DeviceFlag : public QObject {
    Q_OBJECT

  public:
    bool value() const { return value_; }
    void set(bool value);

  signals:
    void changed(bool value);

  private:
    bool value_ = false;
};

// The studio-flash setting in force in the native core, as it last reported it.
DeviceFlag& boothStudioFlash();
// The camera-mirror setting in force in the native core, as it last reported it.
DeviceFlag& boothCameraMirrored();
// Printer test mode: printing and printer status are simulated. Lost when the program ends.
DeviceFlag& boothPrinterTestMode();

// The brightening factor of live-preview frames while studio flash is on, from the mean
// luminance (0..255) of a small decoded copy of the frame: 110 / meanLuma clamped to 1..8, and 8
// for a mean of 0 or less.
double studioFlashPreviewGain(double meanLuma);

} // namespace mivo::devices
