#pragma once

#include <QObject>

namespace mivo::shell {

// Whether the platform asks applications to switch animations off. Qt 6.4 offers no such setting
// on Linux, so the booth keeps its own, process-wide: off when the environment variable
// MIVOBOX_REDUCE_MOTION is "1" at start, and settable while running. Animations follow its
// changes at once.
class MotionSetting : public QObject {
    Q_OBJECT

  public:
    explicit MotionSetting(bool animationsOff = false) : animationsOff_(animationsOff) {}

    // What the environment asks for at start: MIVOBOX_REDUCE_MOTION set to "1".
    static bool animationsOffByEnvironment();

    bool animationsOff() const { return animationsOff_; }
    // Tells the listeners only when the value changes.
    void setAnimationsOff(bool off);

  signals:
    void changed(bool animationsOff);

  private:
    bool animationsOff_ = false;
};

// The booth's one motion setting, read from the environment on first use. UI thread only.
MotionSetting& boothMotionSetting();

} // namespace mivo::shell
