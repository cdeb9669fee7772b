/*
 * Draws the question that ends or continues the tour and passes the answer to the controller. The
 * outer widget is the dimmed backdrop, and a panel centred on it holds the texts and both buttons.
 * The buttons and a tap on the backdrop call the controller directly; nothing here hides or closes
 * the widget, so that is left to whoever shows it.
 */
#include "app/tutorial/tutorial_stop_confirmation.h"

#include "app/l10n/app_localizations.h"
#include "app/shell/rounded_fill.h"
#include "app/shell/theme.h"
#include "app/tutorial/tutorial_controller.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace mivo::tutorial {

namespace {

constexpr int kMargin = 24;

// The panel: painted as a dialog surface, and every touch on it ends here.
class StopPanel final : public QWidget {
  public:
    explicit StopPanel(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("tutorialStopPanel"));
        // Mouse events that a label ignores move up to the panel and stop here. Passed on to the
        // backdrop, a tap on the text would count as "keep going".
        setAttribute(Qt::WA_NoMousePropagation);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        shell::fillRounded(*this, shell::themeColors().surfaceContainerHigh, 28);
    }
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
};

} // namespace

// Texts and buttons are children of panel_, not of this widget, so that touches on them end at the
// panel.
StopConfirmation::StopConfirmation(TutorialController& controller,
                                   const l10n::AppLocalizations& strings, QWidget* parent)
    : QWidget(parent), controller_(controller), panel_(new StopPanel(this)) {
    setObjectName(QStringLiteral("tutorialStopConfirmation"));
    setAttribute(Qt::WA_NoMousePropagation);

    auto* title = new QLabel(strings.tutorialStopConfirmTitle(), panel_);
    title->setObjectName(QStringLiteral("tutorialStopTitle"));
    title->setWordWrap(true);
    shell::setTextStyle(title, shell::TextStyle::headlineSmall);
    auto* body = new QLabel(strings.tutorialStopConfirmBody(), panel_);
    body->setObjectName(QStringLiteral("tutorialStopBody"));
    body->setWordWrap(true);

    auto* stop = new QPushButton(strings.tutorialStopAction(), panel_);
    stop->setObjectName(QStringLiteral("tutorialStopConfirm"));
    shell::setButtonKind(stop, shell::ButtonKind::text);
    // Tapping either button leaves the keyboard focus where it was.
    stop->setFocusPolicy(Qt::NoFocus);
    connect(stop, &QPushButton::clicked, &controller_, &TutorialController::stop);
    auto* cancel = new QPushButton(strings.tutorialStopConfirmCancel(), panel_);
    cancel->setObjectName(QStringLiteral("tutorialStopCancel"));
    shell::setButtonKind(cancel, shell::ButtonKind::filled);
    cancel->setFocusPolicy(Qt::NoFocus);
    connect(cancel, &QPushButton::clicked, &controller_, &TutorialController::cancelStop);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch();
    actions->addWidget(stop);
    actions->addWidget(cancel);
    auto* column = new QVBoxLayout(panel_);
    column->setContentsMargins(kMargin, kMargin, kMargin, 20);
    column->setSpacing(14);
    column->addWidget(title);
    column->addWidget(body);
    column->addSpacing(6);
    column->addLayout(actions);
}

// No layout holds the panel, so it is placed here on each resize. The width comes first because
// the wrapped texts' height depends on it. In a 1280x720 overlay the panel is 440 px wide at x =
// 420, and a needed height of 200 puts it at y = 260; an overlay 400 px wide leaves it 352 px at x
// = 24.
void StopConfirmation::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int width = std::min(kMaxPanelWidth, this->width() - 2 * kMargin);
    const int height = std::min(panel_->heightForWidth(width), this->height() - 2 * kMargin);
    panel_->setGeometry((this->width() - width) / 2, (this->height() - height) / 2, width, height);
}

void StopConfirmation::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // fromRgba keeps the alpha that QColor's plain QRgb constructor drops: 0x66 is 102 of 255, a
    // black at 40 percent.
    painter.fillRect(rect(), QColor::fromRgba(kBackdrop));
}

void StopConfirmation::mousePressEvent(QMouseEvent* event) {
    pressed_ = true;
    event->accept();
}

void StopConfirmation::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // A tap needs a press that began on the backdrop and a release within the widget; dragging out
    // of it before letting go cancels nothing.
    const bool tap = pressed_ && rect().contains(event->position().toPoint());
    pressed_ = false;
    if (tap) {
        // Comes last, after pressed_ is cleared, so no member is touched once the controller has
        // ended the stop request.
        controller_.cancelStop();
    }
}

} // namespace mivo::tutorial
