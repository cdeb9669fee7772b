/*
 * Gets one line of text by one of two routes, picked by whether the plain text-input hook is
 * installed: a dialog of its own, or a hidden line edit handed to the hook. Both suspend the
 * coroutine until the operator is done. Either way no value means nothing was confirmed, while a
 * confirmed empty text is still an answer.
 */
#include "app/editor/editor_prompt_text.h"

#include "app/editor/editor_text_input.h"
#include "app/l10n/editor_localizations.h"
#include "app/shell/navigator.h"
#include "app/shell/theme.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

namespace mivo::editor {
namespace {

class PromptTextDialog : public QDialog {
  public:
    PromptTextDialog(const QString& title, const QString& initial,
                     const l10n::EditorLocalizations& texts, QWidget* parent)
        : QDialog(parent), field_(new QLineEdit(initial, this)) {
        setObjectName(QStringLiteral("editorPromptTextDialog"));
        setMinimumWidth(420);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(24, 24, 24, 16);
        column->setSpacing(16);
        auto* heading = new QLabel(title, this);
        heading->setObjectName(QStringLiteral("title"));
        heading->setFont(shell::themeFont(22, QFont::Bold));
        column->addWidget(heading);
        field_->setObjectName(QStringLiteral("editorPromptTextField"));
        field_->setMinimumHeight(48);
        column->addWidget(field_);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        auto* cancel = new QPushButton(texts.editorCancel(), this);
        cancel->setObjectName(QStringLiteral("editorCancel"));
        // An auto-default button in a QDialog answers Enter by being clicked. With this off for
        // both buttons, Enter in the field reaches accept only through returnPressed, and cannot
        // trigger Cancel.
        cancel->setAutoDefault(false);
        shell::setButtonKind(cancel, shell::ButtonKind::text);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        buttons->addWidget(cancel);
        auto* save = new QPushButton(texts.editorSave(), this);
        save->setObjectName(QStringLiteral("editorSave"));
        save->setAutoDefault(false);
        shell::setButtonKind(save, shell::ButtonKind::filled);
        connect(save, &QPushButton::clicked, this, &QDialog::accept);
        buttons->addWidget(save);
        column->addLayout(buttons);
        connect(field_, &QLineEdit::returnPressed, this, &QDialog::accept);
    }

    QString text() const { return field_->text(); }
    QLineEdit* field() const { return field_; }

  protected:
    // Gives the field the focus on each show, so typing can start without a tap.
    void showEvent(QShowEvent* event) override {
        QDialog::showEvent(event);
        field_->setFocus(Qt::OtherFocusReason);
    }

  private:
    QLineEdit* field_;
};

// Wraps the hook's callback style into an answer. The strings are taken by value because the
// coroutine outlives the caller's expression.
QCoro::Task<std::optional<QString>> promptThroughHook(QWidget* context, QString title,
                                                      QString initial) {
    // The hook edits a field; this one is never shown.
    QPointer<QLineEdit> field = new QLineEdit(initial, context);
    field->hide();
    // Shared with the callback, so it stays valid even if the hook keeps the callback longer than
    // this coroutine. Each call overwrites the last text, and no call at all leaves it empty,
    // which reads as a cancel.
    auto confirmed = std::make_shared<std::optional<QString>>();
    QCoro::Task<> editing = editorTextInput().editController(
        context, field, [confirmed](const QString& text) { *confirmed = text; }, title,
        std::nullopt);
    co_await editing;
    // Only now is the hook finished with the field.
    delete field.data();
    std::optional<QString> answer = *confirmed;
    co_return answer;
}

} // namespace

QCoro::Task<std::optional<QString>> promptEditorText(QWidget* context, QString title,
                                                     QString initial,
                                                     const l10n::EditorLocalizations& texts) {
    if (!editorTextInputIsPlain()) {
        QCoro::Task<std::optional<QString>> asking =
            promptThroughHook(context, std::move(title), std::move(initial));
        std::optional<QString> answer = co_await asking;
        co_return answer;
    }
    // texts is a reference and is read only here, before the first suspension, so it need not
    // outlive the wait.
    QPointer<PromptTextDialog> dialog = new PromptTextDialog(title, initial, texts, context);
    QCoro::Task<int> shown = shell::showDialog(dialog);
    const int result = co_await shown;
    // The dialog dies with its parent context; that counts as a cancel.
    if (!dialog) {
        co_return std::nullopt;
    }
    std::optional<QString> answer =
        result == QDialog::Accepted ? std::optional<QString>(dialog->text()) : std::nullopt;
    // Deletion waits for the event loop, after the text has been read, so the dialog is not
    // destroyed inside one of its own signals should that be what resumed the coroutine.
    dialog->deleteLater();
    co_return answer;
}

} // namespace mivo::editor
