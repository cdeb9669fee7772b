#include "app/shell/motion_setting.h"

#include <QtGlobal>

namespace mivo::shell {

bool MotionSetting::animationsOffByEnvironment() {
    return qEnvironmentVariable("MIVOBOX_REDUCE_MOTION") == QLatin1String("1");
}

void MotionSetting::setAnimationsOff(bool off) {
    if (off == animationsOff_) {
        return;
    }
    animationsOff_ = off;
    emit changed(off);
}

MotionSetting& boothMotionSetting() {
    // Never destroyed: animations that outlive main() may still be connected to it.
    static MotionSetting* setting = new MotionSetting(MotionSetting::animationsOffByEnvironment());
    return *setting;
}

} // namespace mivo::shell
