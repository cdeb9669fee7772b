#pragma once

#include "app/shell/mivo_mascot_drawing.h"
#include "app/shell/motion_setting.h"
#include "app/shell/repeating_motion.h"

#include <QWidget>

namespace mivo::shell {

// What the mascot's motion runs on.
struct MascotEnvironment {
    support::TimerFactory& timers;
    const support::Clock& clock;
    const MotionSetting& motion = boothMotionSetting();
};

// The animated mascot: its design box is size * 0.8 wide and size high, and the widget adds
// the room its hands and sparks reach into around it (a widget cannot draw outside itself), so
// that nothing is cut. Seen by accessibility as an image named "Mivo". It sways (or jumps,
// cheering) and blinks in a repeating 1800 ms cycle, and stands still where it is while animations
// are off.
class MivoMascot : public QWidget {
    Q_OBJECT

  public:
    static constexpr std::chrono::milliseconds kCycle{1800};

    MivoMascot(MivoPose pose, double size, bool mirrored, const MascotEnvironment& environment,
               QWidget* parent = nullptr);

    MivoPose pose() const { return pose_; }
    void setPose(MivoPose pose);
    void setSize(double size);
    // Where the design box lies in the widget.
    QRectF designBox() const;
    void setMirrored(bool mirrored);

    // The motion's value that the mascot is drawn at.
    double motionValue() const { return motion_.value(); }
    bool moving() const { return motion_.running(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void syncMotion();

    MivoPose pose_;
    double size_ = 0;
    bool mirrored_;
    const MotionSetting& motionSetting_;
    RepeatingMotion motion_;
};

} // namespace mivo::shell
