/*
 * Joins a caption and a line edit and brings input to textChanged() by one of two ways. With the
 * plain hook it comes from the line edit's own typing signal; with another hook a left click on
 * the edit starts that hook's editController(), which reports the text. Either way, losing focus
 * calls resync(). Subclasses supply both functions.
 */
#include "app/editor/editor_field.h"

#include "app/editor/editor_text_input.h"
#include "app/shell/booth_keyboard.h"
#include "app/shell/theme.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace mivo::editor {
namespace {

constexpr int kCaptionPixels = 13;
constexpr int kFieldHeight = 48; // the touch minimum

} // namespace

// The way of input is fixed here, so the hook must be installed before the field is made.
EditorField::EditorField(const QString& label, std::optional<Qt::InputMethodHints> keyboardType,
                         QWidget* parent)
    : QWidget(parent), caption_(new QLabel(label, this)), edit_(new QLineEdit(this)),
      keyboardType_(keyboardType), throughHook_(!editorTextInputIsPlain()) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    caption_->setObjectName(QStringLiteral("editorFieldLabel"));
    caption_->setFont(shell::themeFont(kCaptionPixels, QFont::DemiBold));
    caption_->setBuddy(edit_);
    column->addWidget(caption_);
    edit_->setObjectName(QStringLiteral("editorFieldInput"));
    edit_->setMinimumHeight(kFieldHeight);
    edit_->setAccessibleName(label);
    column->addWidget(edit_);
    if (throughHook_) {
        shell::boothTextInputType(edit_);
    } else if (keyboardType_) {
        edit_->setInputMethodHints(*keyboardType_);
    }
    // Typing only: the text set by a resync or by the hook is no edit of its own.
    connect(edit_, &QLineEdit::textEdited, this,
            [this](const QString& text) { textChanged(text); });
    edit_->installEventFilter(this);
}

QString EditorField::label() const {
    return caption_->text();
}

void EditorField::setLabel(const QString& label) {
    caption_->setText(label);
    edit_->setAccessibleName(label);
}

bool EditorField::editing() const {
    return edit_->hasFocus();
}

bool EditorField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_) {
        // The event is not consumed: it goes on to the line edit, which needs it to end its own
        // focus state.
        if (event->type() == QEvent::FocusOut) {
            resync();
        } else if (throughHook_ && event->type() == QEvent::MouseButtonRelease &&
                   static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            // The task is dropped on purpose of running on: a QCoro task starts at once and
            // continues without its handle.
            editThroughHook();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<> EditorField::editThroughHook() {
    // The field may be deleted while the hook's editing is still open; text that arrives after
    // that is dropped.
    QPointer<EditorField> self(this);
    auto editing = editorTextInput().editController(
        this, edit_,
        [self](const QString& text) {
            if (self) {
                self->textChanged(text);
            }
        },
        caption_->text(), keyboardType_);
    co_await editing;
}

} // namespace mivo::editor
