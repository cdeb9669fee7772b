/*
 * Turns a left press into a position handed to onTap_, and Escape into a call of onCancel_. It
 * neither hides nor deletes itself after either one, so ending the mode is up to the callbacks.
 */
#include "app/editor/screen_eyedropper_layer.h"

#include "app/shell/theme.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

namespace mivo::editor {

namespace {
constexpr int kHintTop = 8;
}

ScreenEyedropperLayer::ScreenEyedropperLayer(const QString& hint,
                                             std::function<void(QPointF)> onTap,
                                             std::function<void()> onCancel, QWidget* parent)
    : QWidget(parent), onTap_(std::move(onTap)), onCancel_(std::move(onCancel)) {
    setObjectName(QStringLiteral("eyedropperLayer"));
    setCursor(Qt::CrossCursor);
    setFocusPolicy(Qt::StrongFocus);
    hint_ = new QLabel(hint, this);
    hint_->setObjectName(QStringLiteral("eyedropperHint"));
    // Presses on the label land on the layer, so a spot under the hint can be picked too.
    hint_->setAttribute(Qt::WA_TransparentForMouseEvents);
    hint_->setFont(shell::themeFont(14, QFont::DemiBold));
    hint_->setStyleSheet(QStringLiteral("QLabel { color: white; background-color: rgba(0, 0, 0, "
                                        "222); border-radius: 8px; padding: 8px 14px; }"));
}

// Escape arrives only with the keyboard focus, so the layer takes it at each show.
void ScreenEyedropperLayer::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    placeHint();
    raise();
    setFocus(Qt::OtherFocusReason);
}

void ScreenEyedropperLayer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeHint();
}

// The width is capped before adjustSize(), leaving 8 px on either side. A 200 px hint in a 400 px
// layer then starts at x = 100.
void ScreenEyedropperLayer::placeHint() {
    hint_->setMaximumWidth(std::max(0, width() - 16));
    hint_->adjustSize();
    hint_->move((width() - hint_->width()) / 2, kHintTop);
}

// Other buttons are accepted as well, so they stop here without picking.
void ScreenEyedropperLayer::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::LeftButton && onTap_) {
        onTap_(event->position());
    }
}

void ScreenEyedropperLayer::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        if (onCancel_) {
            onCancel_();
        }
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace mivo::editor
