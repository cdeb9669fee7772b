/*
 * Keeps a mascot painted at the current point of its motion: the motion's callback requests a
 * repaint, and paintEvent hands the motion's value, the pose and the mirroring to the drawing
 * function. The setters and the setting's change signal all end in syncMotion, so the motion runs
 * or stands still as the setting says.
 */
#include "app/shell/mivo_mascot.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <cmath>
#include <mutex>

namespace mivo::shell {

namespace {

// Screen readers see the mascot as a picture, not as an empty container.
QAccessibleInterface* mascotAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String(MivoMascot::staticMetaObject.className()) &&
        object->isWidgetType()) {
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Graphic);
    }
    // Null makes Qt go on to its other factories for objects of other classes.
    return nullptr;
}

void installMascotAccessible() {
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(mascotAccessible); });
}

} // namespace

MivoMascot::MivoMascot(MivoPose pose, double size, bool mirrored,
                       const MascotEnvironment& environment, QWidget* parent)
    : QWidget(parent), pose_(pose), mirrored_(mirrored), motionSetting_(environment.motion),
      motion_(kCycle, environment.timers, environment.clock, [this] { update(); }) {
    installMascotAccessible();
    setAccessibleName(QStringLiteral("Mivo"));
    setSize(size);
    // The setting is held by reference, so it has to outlive the widget.
    connect(&motionSetting_, &MotionSetting::changed, this, [this] { syncMotion(); });
    syncMotion();
}

void MivoMascot::setPose(MivoPose pose) {
    if (pose != pose_) {
        pose_ = pose;
        update();
    }
    syncMotion();
}

void MivoMascot::setSize(double size) {
    size_ = size;
    const QRectF box = designBox();
    const double k = size / kMivoDesignHeight;
    setFixedSize(
        QSize(int(std::ceil(box.width() + (kMivoOverhang.left() + kMivoOverhang.right()) * k)),
              int(std::ceil(box.height() + (kMivoOverhang.top() + kMivoOverhang.bottom()) * k))));
    update();
    syncMotion();
}

QRectF MivoMascot::designBox() const {
    const double k = size_ / kMivoDesignHeight;
    return {kMivoOverhang.left() * k, kMivoOverhang.top() * k, size_ * 0.8, size_};
}

void MivoMascot::setMirrored(bool mirrored) {
    if (mirrored != mirrored_) {
        mirrored_ = mirrored;
        update();
    }
    syncMotion();
}

// Runs even when nothing changed, twice during construction for instance, so start() gets called
// on a motion that is already running.
void MivoMascot::syncMotion() {
    if (motionSetting_.animationsOff()) {
        motion_.stop();
    } else {
        motion_.start();
    }
}

void MivoMascot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF box = designBox();
    painter.translate(box.topLeft());
    paintMivoMascot(painter, box.size(), pose_, motion_.value(), mirrored_);
}

} // namespace mivo::shell
