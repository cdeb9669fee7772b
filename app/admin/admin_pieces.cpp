/*
 * Builds the small widgets the admin console shares: glyph icons, a one-line label that cuts its
 * text at a word, a ring, a titled card and a switch row. The two state functions at the end stack
 * these pieces, filling a plain body widget and handing it to a card that supplies the title.
 * Colours and fonts come from the shell theme; the ring and the card keep the colour read at
 * construction, while the switch asks again on every paint. Widgets pass to their Qt parent or
 * layout, so callers own just the outermost one.
 */
#include "app/admin/admin_pieces.h"

#include "app/shell/theme.h"
#include "app/shell/themed_widgets.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

namespace mivo::admin {

// There is no default case: eventBusy breaks out to the last return, so a value outside the
// enumerators would also get that glyph instead of running off the end.
QString adminIconGlyph(AdminIcon icon) {
    switch (icon) {
    case AdminIcon::calendar:
        return QStringLiteral("\u25A6");
    case AdminIcon::settings:
        return QStringLiteral("\u2699");
    case AdminIcon::chat:
        return QStringLiteral("\u2709");
    case AdminIcon::logout:
        return QStringLiteral("\u21E5");
    case AdminIcon::plus:
        return QStringLiteral("+");
    case AdminIcon::wrench:
        return QStringLiteral("\u2692");
    case AdminIcon::lock:
        return QStringLiteral("\u26B7");
    case AdminIcon::sparkle:
        return QStringLiteral("\u2726");
    case AdminIcon::back:
        return QStringLiteral("\u2190");
    case AdminIcon::tune:
        return QStringLiteral("\u2630");
    case AdminIcon::monitor:
        return QStringLiteral("\u25A3");
    case AdminIcon::photoLibrary:
        return QStringLiteral("\u25A4");
    case AdminIcon::dashboard:
        return QStringLiteral("\u229E");
    case AdminIcon::play:
        return QStringLiteral("\u25B6");
    case AdminIcon::copy:
        return QStringLiteral("\u2750");
    case AdminIcon::cloudSync:
    case AdminIcon::cloudDone:
        return QStringLiteral("\u2601");
    case AdminIcon::cloudOff:
        return QStringLiteral("\u2298");
    case AdminIcon::eventBusy:
        break;
    }
    return QStringLiteral("\u2716");
}

// The fixed box is 6 pixels larger than the font size each way, so size 42 gives a 48 by 48 label
// with the glyph centred in it.
QLabel* adminIconLabel(AdminIcon icon, int pixels, QColor colour, QWidget* parent) {
    QLabel* label = shell::makeLabel(
        adminIconGlyph(icon), {}, parent,
        {.font = shell::themeFont(pixels, QFont::Bold), .alignment = Qt::AlignCenter});
    label->setFixedSize(pixels + 6, pixels + 6);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

AdminElidedLabel::AdminElidedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    // Ignored makes a layout disregard the width of the whole text, so a long text neither widens
    // the window nor stops the label from shrinking.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

// QLabel would ask for the width of the unwrapped text here; zero lets the label become narrower
// than that, while the height still fits one line.
QSize AdminElidedLabel::minimumSizeHint() const {
    return {0, QLabel::minimumSizeHint().height()};
}

// Tries each word end from the left and keeps the last one that fits with the ellipsis. For "Anna
// and Ben" the candidates are 4 and 8; if "Anna and" plus the ellipsis is too wide, "Anna" plus
// the ellipsis is returned.
QString elidedAtWord(const QString& text, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(text) <= width) {
        return text;
    }
    const QString ellipsis = QStringLiteral("\u2026");
    QString best;
    for (qsizetype at = 0; at < text.size(); ++at) {
        // Only the first blank after a word counts, so no blank is left before the ellipsis. The
        // test for 0 has to come before the look at the previous character.
        if (!text.at(at).isSpace() || at == 0 || text.at(at - 1).isSpace()) {
            continue;
        }
        const QString head = text.left(at);
        // Every later head contains this one and more, so the search can stop here.
        if (metrics.horizontalAdvance(head + ellipsis) > width) {
            break;
        }
        best = head;
    }
    // Nothing was kept when even the first word is too wide with its ellipsis, or when there is no
    // blank after a word; Qt then cuts between characters.
    return best.isEmpty() ? metrics.elidedText(text, Qt::ElideRight, width) : best + ellipsis;
}

// The cut is worked out anew on each paint, so a resize needs no handling of its own.
void AdminElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    const QRect box = contentsRect();
    const QString shown = elidedAtWord(text(), fontMetrics(), box.width());
    const QString tip = shown == text() ? QString() : text();
    // Writes the tooltip only if it changed and the present one is empty or was set here. After a
    // cut, cutTip_ holds the text; once the label is wide enough, tip is empty and the tooltip is
    // cleared again.
    if (tip != cutTip_ && (toolTip().isEmpty() || toolTip() == cutTip_)) {
        setToolTip(tip);
        cutTip_ = tip;
    }
    painter.drawText(box, Qt::AlignVCenter | Qt::AlignLeft, shown);
}

AdminSpinner::AdminSpinner(int diameter, QWidget* parent, QColor colour)
    : QWidget(parent), colour_(colour.isValid() ? colour : shell::themeColors().primary) {
    setFixedSize(diameter, diameter);
    // Clicks on the ring go to the widget beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void AdminSpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A ninth of the width, about 3.8 for 34 pixels, but at least 2, which applies below 18
    // pixels.
    const qreal stroke = std::max(2.0, width() / 9.0);
    painter.setPen(QPen(colour_, stroke, Qt::SolidLine, Qt::RoundCap));
    // A pen is centred on its path, so half the stroke is taken off each side to keep the ring
    // from being clipped.
    const QRectF ring = QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    // Qt counts in sixteenths of a degree, anticlockwise from three o'clock: the arc starts at the
    // top and leaves the upper right quarter open.
    painter.drawArc(ring, 90 * 16, 270 * 16);
}

AdminSection::AdminSection(const QString& title, const std::vector<QWidget*>& children,
                           QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("adminSection"));
    const shell::ThemeColors& colours = shell::themeColors();
    // The style sheet selects by this property, not by object name, so the card may be renamed
    // later and the labels inside, which are QFrames too, don't get the card's background.
    setProperty("adminCard", true);
    setStyleSheet(
        QStringLiteral("QFrame[adminCard=\"true\"] { background: %1; border-radius: 24px; }")
            .arg(colours.surfaceContainerHighest.name()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 24);
    layout->setSpacing(16);
    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("adminSectionTitle"));
    heading->setFont(shell::themeFont(20, QFont::Black));
    layout->addWidget(heading);
    for (QWidget* child : children) {
        // Adding a child to the layout also makes it a child of the card, which then deletes it.
        layout->addWidget(child);
    }
}

namespace {

// The switch itself: a pill track with a round knob, large enough for a finger. A check box
// underneath, so that it keeps the check box's state, signals and keyboard handling.
class SwitchToggle final : public QCheckBox {
  public:
    explicit SwitchToggle(QWidget* parent) : QCheckBox(parent) {}

    QSize sizeHint() const override { return {64, 48}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    // Makes the full area clickable, not just the parts the style assigns to a check box.
    bool hitButton(const QPoint& point) const override { return rect().contains(point); }

    void paintEvent(QPaintEvent*) override {
        const shell::ThemeColors& colors = shell::themeColors();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        // At the hinted 64 by 48 the track covers x 6 to 58 and y 8 to 40.
        const QRectF track(QPointF(6, (height() - 32) / 2.0), QSizeF(52, 32));
        QColor trackColour = isChecked() ? colors.primary : colors.outlineVariant;
        QColor knobColour = isChecked() ? colors.onPrimary : colors.onSurfaceVariant;
        if (!isEnabled()) {
            trackColour.setAlphaF(0.38);
            knobColour.setAlphaF(0.6);
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(trackColour);
        painter.drawRoundedRect(track, 16, 16);
        const double knob = isChecked() ? 24 : 16;
        // The knob's centre stays 16 pixels from the track's end, x 22 when off and 42 when on,
        // while its diameter grows from 16 to 24.
        const double centreX = isChecked() ? track.right() - 16 : track.left() + 16;
        painter.setBrush(knobColour);
        painter.drawEllipse(QPointF(centreX, track.center().y()), knob / 2, knob / 2);
    }
};

} // namespace

AdminSettingSwitch::AdminSettingSwitch(const QString& title, const QString& subtitle, bool value,
                                       std::function<void(bool)> onChanged, QWidget* parent)
    : QWidget(parent), toggle_(new SwitchToggle(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto* texts = new QVBoxLayout;
    auto* heading = new QLabel(title, this);
    heading->setFont(shell::themeFont(17, QFont::Bold));
    texts->addWidget(heading);
    if (!subtitle.isEmpty()) {
        auto* second = new QLabel(subtitle, this);
        second->setWordWrap(true);
        second->setFont(shell::themeFont(14));
        texts->addWidget(second);
    }
    row->addLayout(texts, 1);
    toggle_->setObjectName(QStringLiteral("adminSettingSwitchToggle"));
    // Set before the signal is connected, so the initial value isn't reported as a change.
    toggle_->setChecked(value);
    toggle_->setMinimumSize(48, 48);
    toggle_->setEnabled(bool(onChanged));
    if (onChanged) {
        // The lambda keeps its own copy of the callback. It follows toggled, so a later setChecked
        // from code that changes the state calls it as well.
        connect(toggle_, &QCheckBox::toggled, this, [onChanged](bool on) { onChanged(on); });
    }
    row->addWidget(toggle_);
}

QWidget* emptyAdminState(const QString& title, const QString& text, QWidget* parent) {
    // Made without a parent, as the card doesn't exist yet; the card takes it over below.
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 8, 0, 8);
    column->addWidget(adminIconLabel(AdminIcon::eventBusy, 42, shell::themeColors().primary, body),
                      0, Qt::AlignHCenter);
    auto* words = new QLabel(text, body);
    words->setObjectName(QStringLiteral("emptyAdminStateText"));
    words->setWordWrap(true);
    words->setAlignment(Qt::AlignCenter);
    words->setFont(shell::themeFont(16));
    column->addWidget(words);
    auto* section = new AdminSection(title, {body}, parent);
    // Replaces the name the card gave itself, so that this state can be found by its own name.
    section->setObjectName(QStringLiteral("emptyAdminState"));
    return section;
}

QWidget* adminLoadingState(const QString& title, QWidget* parent) {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->addWidget(new AdminSpinner(34, body), 0, Qt::AlignCenter);
    auto* section = new AdminSection(title, {body}, parent);
    section->setObjectName(QStringLiteral("adminLoadingState"));
    return section;
}

} // namespace mivo::admin
