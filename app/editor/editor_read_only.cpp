/*
 * Stacks a child, a pointer-blocking cover and a notice card in one widget without a layout.
 * setReadOnly is the one switch: it starts the fade, shows or hides the upper two layers, fixes
 * their stacking and calls place. place sets every geometry by hand and therefore runs again on
 * each resize.
 */
#include "app/editor/editor_read_only.h"

#include "app/l10n/editor_localizations.h"
#include "app/shell/theme.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>

namespace mivo::editor {
namespace {

constexpr double kReadOnlyOpacity = 0.55;
constexpr int kFadeMs = 150;
constexpr int kNoticeMaxWidth = 520;

} // namespace

// Lies over the child while read-only and swallows every pointer event.
class EditorReadOnly::Cover : public QWidget {
  public:
    explicit Cover(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("editorReadOnlyCover"));
    }

  protected:
    // Accepting ends the event here; an ignored mouse or wheel event would travel on to the parent
    // widget.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
    void mouseMoveEvent(QMouseEvent* event) override { event->accept(); }
    void wheelEvent(QWheelEvent* event) override { event->accept(); }
};

EditorReadOnly::EditorReadOnly(QWidget* child, int noticeTop,
                               const l10n::EditorLocalizations& texts, QWidget* parent)
    : QWidget(parent), child_(child), noticeTop_(noticeTop),
      fade_(new QGraphicsOpacityEffect(this)), cover_(new Cover(this)),
      notice_(new QLabel(texts.readOnlyNotice(), this)) {
    child_->setParent(this);
    fade_->setOpacity(1);
    // The child takes ownership of the effect, so fade_ is valid only while the child keeps it.
    child_->setGraphicsEffect(fade_);
    animation_.setDuration(kFadeMs);
    // The animation only produces numbers; this connection is what applies them to the child.
    connect(&animation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { fade_->setOpacity(value.toDouble()); });
    cover_->hide();
    const shell::ThemeColors& colors = shell::themeColors();
    notice_->setObjectName(QStringLiteral("readOnlyNotice"));
    notice_->setFont(shell::themeFont(15, QFont::Bold));
    notice_->setWordWrap(true);
    notice_->setAlignment(Qt::AlignCenter);
    notice_->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    notice_->setStyleSheet(
        QStringLiteral("QLabel#readOnlyNotice { background-color: %1; color: "
                       "%2; border-radius: 14px; padding: 12px 18px; }")
            .arg(colors.surfaceContainerHighest.name(), colors.onSurface.name()));
    notice_->hide();
}

QWidget* EditorReadOnly::notice() const {
    return notice_;
}

double EditorReadOnly::childOpacity() const {
    return fade_->opacity();
}

void EditorReadOnly::setReadOnly(bool readOnly) {
    // A repeated call must not restart the fade. The initial false matches the opacity of 1 set in
    // the constructor.
    if (readOnly == readOnly_) {
        return;
    }
    readOnly_ = readOnly;
    animation_.stop();
    // Starting from the current opacity avoids a jump when the state flips midway: released at
    // 0.8, the child goes from 0.8 to 1 over the full duration.
    animation_.setStartValue(fade_->opacity());
    animation_.setEndValue(readOnly_ ? kReadOnlyOpacity : 1.0);
    animation_.start();
    cover_->setVisible(readOnly_);
    notice_->setVisible(readOnly_);
    // The order matters: the cover goes above the child, then the notice above the cover, or the
    // card would lie beneath it.
    cover_->raise();
    notice_->raise();
    place();
}

void EditorReadOnly::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void EditorReadOnly::place() {
    child_->setGeometry(rect());
    cover_->setGeometry(rect());
    // Leaves 16 px on each side until the maximum is reached: a width of 400 gives a card of 368
    // at x 16, a width of 800 gives 520 at x 140. Below 32 the card's width is 0 rather than
    // negative.
    const int width = std::min(kNoticeMaxWidth, std::max(0, this->width() - 32));
    // The wrapped text decides the height; the size hint stands in when the label reports no
    // height for this width.
    const int height = notice_->heightForWidth(width);
    notice_->setGeometry((this->width() - width) / 2, noticeTop_, width,
                         height > 0 ? height : notice_->sizeHint().height());
}

} // namespace mivo::editor
