/*
 * Builds and paints the view on which the guest picks a countdown length and starts. The view
 * keeps no choice of its own: a tap calls onChoose, and the option looks chosen only when
 * setInputs brings chosenSeconds back. Three layers lie on each other, a black background, the
 * live preview and a dark scrim that carries the card in a scroll area. place() sizes the layers
 * by hand and has to run after each change of size or text, because the card's height depends on
 * how its texts wrap.
 */
#include "app/guest/guest_countdown_choice_view.h"

#include "app/l10n/app_localizations.h"
#include "app/shell/live_preview.h"
#include "app/shell/theme.h"
#include "app/shell/themed_widgets.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace mivo::guest {

namespace {

constexpr int kMargin = 24;
constexpr int kCardPadding = 32;
constexpr int kOptionHeight = 180;
constexpr int kStartHeight = 72;

} // namespace

// One countdown length: the number in large bold figures, its unit and a check circle, filled
// with the primary colour and a heavy white border when chosen, nearly transparent otherwise.
class CountdownOptionButton final : public QAbstractButton {
  public:
    CountdownOptionButton(int seconds, QWidget* parent)
        : QAbstractButton(parent), seconds_(seconds) {
        setObjectName(QStringLiteral("countdown-option-%1").arg(seconds));
        setCheckable(true);
        // A tap does not move the keyboard focus to the option.
        setFocusPolicy(Qt::NoFocus);
        setMinimumHeight(kOptionHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    int seconds() const { return seconds_; }
    void setUnit(QString unit) {
        unit_ = std::move(unit);
        update();
    }
    QSize sizeHint() const override { return {160, kOptionHeight}; }

  protected:
    // The option shows the screen's choice, which comes back with the next rebuild; a tap only
    // reports itself.
    void nextCheckState() override {}

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool chosen = isChecked();
        const QColor white(255, 255, 255);
        // The outline is drawn centred on the box edge, so the 4 pixel pen reaches 2 pixels
        // outwards. The inset of 2 keeps it inside the widget.
        const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
        painter.setPen(chosen ? QPen(white, 4) : QPen(QColor(255, 255, 255, 50), 1.5));
        painter.setBrush(chosen ? shell::themeColors().primary : QColor(255, 255, 255, 16));
        painter.drawRoundedRect(box, 24, 24);
        // Set after the box is drawn, so a disabled option fades its number, unit and circle while
        // the box keeps its full strength.
        painter.setOpacity(isEnabled() ? 1.0 : 0.45);

        painter.setPen(white);
        painter.setFont(shell::themeFont(56, QFont::Bold));
        painter.drawText(QRectF(box.left(), box.top() + 14, box.width(), 68), Qt::AlignCenter,
                         QString::number(seconds_));
        painter.setFont(shell::themeFont(18));
        painter.drawText(QRectF(box.left(), box.top() + 84, box.width(), 28), Qt::AlignCenter,
                         unit_);

        // The parts are stacked by fixed offsets. In a box of 176 pixels (180 less the insets) the
        // number takes 14 to 82, the unit 84 to 112, and the circle, centred at 142 with radius
        // 13, 129 to 155. A change of kOptionHeight moves only the circle, which hangs from the
        // bottom edge.
        const QPointF centre(box.center().x(), box.bottom() - 34);
        painter.setPen(QPen(white, 2.5));
        painter.setBrush(chosen ? QBrush(white) : Qt::NoBrush);
        painter.drawEllipse(centre, 13, 13);
        if (chosen) {
            QPen tick(shell::themeColors().primary, 3.5, Qt::SolidLine, Qt::RoundCap,
                      Qt::RoundJoin);
            painter.setPen(tick);
            painter.drawPolyline(QPolygonF(
                {centre + QPointF(-6, 0), centre + QPointF(-1.5, 5), centre + QPointF(6.5, -5)}));
        }
    }

  private:
    int seconds_;
    QString unit_;
};

GuestCountdownChoiceView::GuestCountdownChoiceView(const l10n::AppLocalizations& strings,
                                                   const support::Clock& clock, QWidget* parent)
    : QWidget(parent), strings_(&strings) {
    setObjectName(QStringLiteral("countdown-choice"));
    // Created before the scrim, because later siblings are stacked above earlier ones; the other
    // way round the preview would cover the card.
    preview_ = new shell::LivePreview(std::nullopt, std::nullopt,
                                      shell::LivePreviewEnvironment{clock}, this);
    preview_->setObjectName(QStringLiteral("countdown-choice-preview"));
    preview_->setAttribute(Qt::WA_TranslucentBackground);
    scrim_ = new QWidget(this);
    scrim_->setObjectName(QStringLiteral("countdown-choice-scrim"));
    scrim_->setAttribute(Qt::WA_StyledBackground);
    scrim_->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 153);"));

    auto* scroll = new QScrollArea(scrim_);
    scroll->setObjectName(QStringLiteral("countdown-choice-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The content widget grows to the viewport, which gives the stretches around the card room to
    // centre it. When the card is taller than the viewport, the guest can scroll to the start
    // button.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget "
                                         "{ background: transparent; }"));
    auto* centring = new QWidget;
    auto* centred = new QVBoxLayout(centring);
    centred->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    scroll->setWidget(centring);
    auto* outer = new QVBoxLayout(scrim_);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    card_ = new QWidget;
    card_->setObjectName(QStringLiteral("countdown-choice-card"));
    card_->setAttribute(Qt::WA_StyledBackground);
    card_->setStyleSheet(QStringLiteral("#countdown-choice-card { background: rgba(24, 24, 28, "
                                        "235); border-radius: 28px; }"));
    centred->addStretch();
    centred->addWidget(card_, 0, Qt::AlignHCenter);
    centred->addStretch();

    title_ = new QLabel(card_);
    title_->setObjectName(QStringLiteral("countdown-choice-title"));
    title_->setFont(shell::themeFont(30, QFont::Bold));
    hint_ = new QLabel(card_);
    hint_->setObjectName(QStringLiteral("countdown-choice-hint"));
    hint_->setFont(shell::themeFont(18));
    for (QLabel* label : {title_, hint_}) {
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
        shell::setColorRole(label, shell::ColorRole::onScrim);
        // The scrim's background would otherwise reach the labels on the card.
        label->setStyleSheet(QStringLiteral("background: transparent;"));
    }

    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    for (std::size_t index = 0; index < kOptions.size(); ++index) {
        auto* option = new CountdownOptionButton(kOptions[index], card_);
        options_[index] = option;
        // Equal stretch gives the options the same width: on a card of 720 pixels, 656 remain
        // inside the padding, less two gaps of 16, so 208 each.
        row->addWidget(option, 1);
        // The callback is looked up in inputs_ at the time of the tap, so the connection made once
        // here follows each later setInputs.
        connect(option, &QAbstractButton::clicked, this, [this, seconds = kOptions[index]] {
            if (inputs_.onChoose) {
                inputs_.onChoose(seconds);
            }
        });
    }

    start_ = new QPushButton(card_);
    start_->setObjectName(QStringLiteral("countdown-start"));
    const shell::ThemeColors& colours = shell::themeColors();
    start_->setMinimumHeight(kStartHeight);
    start_->setFont(shell::themeFont(22, QFont::Bold));
    // The theme's filled pill, drawn on the dark card at the guest's reach.
    start_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; "
                                         "border-radius: %3px; padding: 0px 24px; }"
                                         "QPushButton:disabled { background: rgba(255, 255, 255, "
                                         "40); color: rgba(255, 255, 255, 110); }")
                              .arg(colours.primary.name(), colours.onPrimary.name())
                              .arg(kStartHeight / 2));
    connect(start_, &QPushButton::clicked, this, [this] {
        if (inputs_.onStart) {
            inputs_.onStart();
        }
    });

    auto* layout = new QVBoxLayout(card_);
    layout->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    layout->setSpacing(20);
    layout->addWidget(title_);
    layout->addWidget(hint_);
    layout->addSpacing(8);
    layout->addLayout(row);
    layout->addSpacing(8);
    layout->addWidget(start_);

    // Comes last because retranslate() ends in place(), which needs the card's finished layout.
    // The empty inputs then give a defined first state: no option checked, start disabled, preview
    // hidden.
    retranslate();
    setInputs({});
}

void GuestCountdownChoiceView::setStrings(const l10n::AppLocalizations& strings) {
    // Only the address is kept, so the strings object must outlive the view or be replaced here
    // first.
    strings_ = &strings;
    retranslate();
}

void GuestCountdownChoiceView::retranslate() {
    title_->setText(strings_->guestCountdownChoiceTitle());
    hint_->setText(strings_->guestCountdownChoiceHint());
    for (CountdownOptionButton* option : options_) {
        option->setUnit(strings_->guestCountdownSecondsUnit(option->seconds()));
    }
    start_->setText(strings_->guestCountdownStartButton());
    // A new language can wrap into a different number of lines, so the card is measured again.
    place();
}

void GuestCountdownChoiceView::setInputs(GuestCountdownChoiceInputs inputs) {
    // Stored before the controls are updated. setChecked does not emit clicked, so showing the
    // choice cannot call onChoose again. Without a chosen length the comparison below is false for
    // each option, and none is checked.
    inputs_ = std::move(inputs);
    for (CountdownOptionButton* option : options_) {
        // The checked state is the screen's choice, not the tap's toggle.
        option->setChecked(inputs_.chosenSeconds == option->seconds());
        option->setEnabled(!inputs_.busy);
    }
    start_->setEnabled(!inputs_.busy && inputs_.chosenSeconds.has_value());
    preview_->setAspectRatio(inputs_.aspectRatio);
    setPreviewFrame(inputs_.previewFrame);
}

void GuestCountdownChoiceView::setPreviewFrame(std::optional<devices::CameraPreviewFrame> frame) {
    // Visibility is read before the frame is moved away on the next line. Without a frame the
    // preview is hidden and the black background shows through the scrim.
    preview_->setVisible(frame.has_value());
    preview_->setFrame(std::move(frame));
}

void GuestCountdownChoiceView::paintEvent(QPaintEvent*) {
    // The preview has a translucent background, so whatever it leaves unpainted shows this black.
    QPainter(this).fillRect(rect(), Qt::black);
}

void GuestCountdownChoiceView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void GuestCountdownChoiceView::place() {
    preview_->setGeometry(rect());
    scrim_->setGeometry(rect());
    // A fixed width so that the wrapped texts are measured at the width they are shown in.
    const int width = std::min(kMaxCardWidth, this->width() - 2 * kMargin);
    // A view 1080 pixels wide gives a card of 720, one 600 wide gives 552. Below 48 the margins
    // exceed the view, and the width is held at 0 instead of going negative.
    card_->setFixedWidth(std::max(width, 0));
    // Has to follow the width, since it asks the layout how tall the wrapped texts, options and
    // button are at exactly that width.
    card_->setFixedHeight(card_->layout()->totalHeightForWidth(card_->width()));
}

} // namespace mivo::guest
