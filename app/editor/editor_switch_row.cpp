/*
 * Paints a two-state switch and sets it beside two labels. A tap travels from the button's clicked
 * signal to the callback, while the shown state goes back to what it was; it changes for good only
 * when the owner calls setValue. The row adds no logic to this and exposes the switch through
 * toggle.
 */
#include "app/editor/editor_switch_row.h"

#include "app/shell/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace mivo::editor {
namespace {

constexpr int kTrackWidth = 52;
constexpr int kTrackHeight = 32;
// Taller than the track, so 8 px above and below it still take a tap.
constexpr int kTouchHeight = 48;
constexpr int kKnobInset = 4;

} // namespace

EditorSwitch::EditorSwitch(bool value, std::function<void(bool)> onChanged, QWidget* parent)
    : QAbstractButton(parent), onChanged_(std::move(onChanged)) {
    setCheckable(true);
    setChecked(value);
    setCursor(Qt::PointingHandCursor);
    // A checkable button has already toggled when clicked fires, so wanted is the new state.
    // Tapped while off, it arrives as true, the switch returns to off and the callback gets true.
    // setChecked does not emit clicked, so neither this nor setValue calls back again.
    connect(this, &QAbstractButton::clicked, this, [this](bool wanted) {
        // The owner holds the value: show it until the owner answers.
        setChecked(!wanted);
        if (onChanged_) {
            // The callback may replace onChanged_ or delete the switch; the copy keeps the running
            // function alive, and no member is touched after it.
            const auto onChanged = onChanged_;
            onChanged(wanted);
        }
    });
}

void EditorSwitch::setValue(bool value) {
    if (isChecked() != value) {
        setChecked(value);
    }
}

QSize EditorSwitch::sizeHint() const {
    return QSize(kTrackWidth, kTouchHeight);
}

void EditorSwitch::paintEvent(QPaintEvent*) {
    const shell::ThemeColors& colors = shell::themeColors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The half-pixel inset keeps a one-pixel outline within the track's box. At a height of 48 the
    // track starts at y 8.5 and measures 51 by 31.
    const QRectF track(0.5, (height() - kTrackHeight) / 2.0 + 0.5, kTrackWidth - 1,
                       kTrackHeight - 1);
    const bool on = isChecked();
    painter.setPen(on ? QPen(Qt::NoPen) : QPen(colors.outline, 1.5));
    painter.setBrush(on ? colors.primary : colors.surfaceContainerHighest);
    painter.drawRoundedRect(track, kTrackHeight / 2.0, kTrackHeight / 2.0);
    const double knob = kTrackHeight - 2 * kKnobInset;
    // The knob is 32 - 2 * 4 = 24 wide. Off, its left edge is at 0.5 + 4 = 4.5; on, at 51.5 - 4 -
    // 24 = 23.5.
    const double left = on ? track.right() - kKnobInset - knob : track.left() + kKnobInset;
    painter.setPen(Qt::NoPen);
    painter.setBrush(on ? colors.onPrimary : colors.outline);
    painter.drawEllipse(QRectF(left, track.top() + kKnobInset, knob, knob));
}

EditorSwitchRow::EditorSwitchRow(const QString& title, const QString& subtitle, bool value,
                                 std::function<void(bool)> onChanged, QWidget* parent)
    : QWidget(parent), title_(new QLabel(title, this)), subtitle_(new QLabel(subtitle, this)),
      switch_(new EditorSwitch(value, std::move(onChanged), this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_->setFont(shell::themeFont(16, QFont::DemiBold));
    title_->setWordWrap(true);
    subtitle_->setFont(shell::themeFont(13));
    subtitle_->setWordWrap(true);
    QPalette palette = subtitle_->palette();
    // This colour is read once, at construction, whereas the switch reads the theme at each paint.
    palette.setColor(QPalette::WindowText, shell::themeColors().onSurfaceVariant);
    subtitle_->setPalette(palette);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    // The texts take all spare width and wrap within it; the switch has no stretch.
    row->addLayout(texts, 1);
    row->addWidget(switch_, 0, Qt::AlignVCenter);
}

void EditorSwitchRow::setTexts(const QString& title, const QString& subtitle) {
    title_->setText(title);
    subtitle_->setText(subtitle);
}

} // namespace mivo::editor
