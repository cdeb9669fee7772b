/*
 * Builds the modal dialogs for writing and deleting a prompt and hands their answers back as
 * coroutine results. The editor keeps the name and the text in its two input widgets and the
 * switch position in a field, and result() reads the three together. Both show functions create
 * their dialog over the context, wait for the answer, and touch the dialog afterwards only if a
 * QPointer says it still exists. Nothing is validated or stored here, so Save can return empty
 * texts and the caller has to deal with them.
 */
#include "app/admin/admin_prompt_dialogs.h"

#include "app/admin/admin_console_dialogs.h"
#include "app/admin/admin_field_tap.h"
#include "app/admin/admin_pieces.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/localizations.h"
#include "app/shell/booth_keyboard.h"
#include "app/shell/navigator.h"
#include "app/shell/theme.h"
#include "app/shell/themed_widgets.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace mivo::admin {

namespace {

constexpr int kEditorWidth = 460;

} // namespace

// Looked up under Qt's own context and source string; with no matching translation installed,
// translate() returns the source text "Delete" itself.
QString toolkitDeleteText() {
    return QCoreApplication::translate("QLineEdit", "Delete");
}

QString toolkitCloseText() {
    return QCoreApplication::translate("QPlatformTheme", "Close");
}

// An existing entry's own setting wins over the useSimplePrompt argument, which therefore counts
// only for a new prompt.
AdminPromptEditorDialog::AdminPromptEditorDialog(
    const std::optional<storage::PromptLibraryEntry>& existing, bool useSimplePrompt,
    shell::BoothKeyboardEnvironment keyboard, QWidget* parent)
    : QDialog(parent), keyboard_(keyboard),
      useSimplePrompt_(existing ? existing->useSimplePrompt : useSimplePrompt) {
    const l10n::AppLocalizations& texts = keyboard.strings;
    setObjectName(QStringLiteral("adminPromptEditorDialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 26, 28, 22);
    column->setSpacing(12);
    auto* heading =
        new QLabel(existing ? texts.adminEditPromptTitle() : texts.adminNewPromptTitle(), this);
    heading->setObjectName(QStringLiteral("adminPromptEditorTitle"));
    shell::setTextStyle(heading, shell::TextStyle::headlineSmall);
    column->addWidget(heading);

    auto* content = new QWidget(this);
    content->setFixedWidth(kEditorWidth);
    auto* fields = new QVBoxLayout(content);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(8);
    fields->addWidget(shell::makeLabel(texts.adminPromptNameLabel(), {}, content,
                                       {.font = shell::themeFont(15, QFont::Bold)}));
    name_ = new QLineEdit(existing ? existing->name : QString(), content);
    name_->setObjectName(QStringLiteral("adminPromptName"));
    name_->setPlaceholderText(texts.adminPromptNameHint());
    name_->setMinimumHeight(44);
    shell::boothTextInputType(name_);
    fields->addWidget(name_);
    fields->addSpacing(6);
    fields->addWidget(shell::makeLabel(texts.adminPromptTextLabel(), {}, content,
                                       {.font = shell::themeFont(15, QFont::Bold)}));
    prompt_ = new QPlainTextEdit(existing ? existing->prompt : QString(), content);
    prompt_->setObjectName(QStringLiteral("adminPromptText"));
    prompt_->setPlaceholderText(texts.adminPromptTextHint());
    shell::boothTextInputType(prompt_);
    // Three to six lines.
    const int line = QFontMetrics(prompt_->font()).lineSpacing();
    const int frame = 2 * int(prompt_->document()->documentMargin()) + 2 * prompt_->frameWidth();
    prompt_->setMinimumHeight(3 * line + frame);
    prompt_->setMaximumHeight(6 * line + frame);
    fields->addWidget(prompt_);
    switchHolder_ = new QVBoxLayout;
    switchHolder_->setContentsMargins(0, 6, 0, 0);
    fields->addLayout(switchHolder_);
    column->addWidget(content);
    // The first row is made the same way as its later replacements; switchHolder_ has to exist by
    // now.
    showSwitch();

    const QString nameTitle = texts.adminPromptNameKeyboardTitle();
    onFieldTap(name_, [this, nameTitle] {
        QCoro::Task<> editing =
            shell::editControllerWithBoothKeyboard(this, keyboard_, name_, nameTitle);
    });
    const QString textTitle = texts.adminPromptTextKeyboardTitle();
    // The tap is watched on the viewport because a QPlainTextEdit is a scroll area, whose viewport
    // is the widget that receives the mouse events.
    onFieldTap(prompt_->viewport(), [this, textTitle] {
        QCoro::Task<> editing =
            shell::editControllerWithBoothKeyboard(this, keyboard_, prompt_, textTitle);
    });

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new QPushButton(texts.tutorialPickerCancel(), this);
    cancel->setObjectName(QStringLiteral("adminPromptEditorCancel"));
    shell::setButtonKind(cancel, shell::ButtonKind::text);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(cancel);
    auto* save =
        new QPushButton(l10n::lookupEditorLocalizations(texts.localeName()).editorSave(), this);
    save->setObjectName(QStringLiteral("adminPromptEditorSave"));
    shell::setButtonKind(save, shell::ButtonKind::filled);
    // Accepts without looking at the fields; showPromptEditorDialog tells Save from the other ways
    // out by this code alone.
    connect(save, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(save);
    column->addLayout(row);
}

void AdminPromptEditorDialog::showSwitch() {
    // The subtitle follows the position, so the row is made again for the new one.
    const l10n::AppLocalizations& texts = keyboard_.strings;
    // The call may come from the old row's own callback, so that row is hidden now and deleted
    // only once control is back in the event loop. Deleting it here would destroy the function
    // being run.
    if (switch_) {
        switchHolder_->removeWidget(switch_);
        switch_->hide();
        switch_->deleteLater();
    }
    auto* row = new AdminSettingSwitch(texts.adminSimplePromptSwitch(),
                                       useSimplePrompt_ ? texts.adminSimplePromptOn()
                                                        : texts.adminSimplePromptOff(),
                                       useSimplePrompt_, [this](bool on) {
                                           // Stored before the rebuild, since the new row takes
                                           // both its position and its subtitle from this field.
                                           useSimplePrompt_ = on;
                                           showSwitch();
                                       });
    row->setObjectName(QStringLiteral("adminPromptSimpleSwitch"));
    switch_ = row;
    switchHolder_->addWidget(row);
}

// Reads the widgets at the moment of the call. A name typed as "  Pop art " comes back as "Pop
// art", and one of spaces only comes back empty.
PromptEditorResult AdminPromptEditorDialog::result() const {
    return {name_->text().trimmed(), prompt_->toPlainText().trimmed(), useSimplePrompt_};
}

QCoro::Task<std::optional<PromptEditorResult>>
showPromptEditorDialog(QWidget* context, std::optional<storage::PromptLibraryEntry> existing,
                       bool useSimplePrompt, shell::BoothKeyboardEnvironment keyboard) {
    // The context is the dialog's parent and may be destroyed during the wait, taking the dialog
    // with it; the QPointer then turns null and the result stays empty.
    QPointer<AdminPromptEditorDialog> dialog =
        new AdminPromptEditorDialog(existing, useSimplePrompt, keyboard, context);
    QCoro::Task<int> shown = shell::showDialog(dialog);
    const int answer = co_await shown;
    std::optional<PromptEditorResult> result;
    if (dialog) {
        // The texts are taken (and trimmed) whatever the answer; the dialog goes with them.
        const PromptEditorResult typed = dialog->result();
        if (answer == QDialog::Accepted) {
            result = typed;
        }
        dialog->deleteLater();
    }
    co_return result;
}

QCoro::Task<bool> confirmPromptDeletion(QWidget* context, const l10n::AppLocalizations& texts,
                                        QString name) {
    QPointer<AdminQuestionDialog> dialog = new AdminQuestionDialog(
        QStringLiteral("adminDeletePromptDialog"), texts.adminDeletePromptTitle(),
        texts.adminDeletePromptBody(name),
        {{QStringLiteral("adminDeletePromptCancel"), texts.tutorialPickerCancel()},
         {QStringLiteral("adminDeletePromptConfirm"), toolkitDeleteText()}},
        context);
    // Found by the object name given in the action list above; the two strings must stay equal, or
    // the button keeps its ordinary colours.
    if (auto* confirm =
            dialog->findChild<QPushButton*>(QStringLiteral("adminDeletePromptConfirm"))) {
        const shell::ThemeColors& colours = shell::themeColors();
        confirm->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; }")
                                   .arg(colours.error.name(), colours.onError.name()));
    }
    QCoro::Task<int> shown = shell::showDialog(dialog);
    const int answer = co_await shown;
    if (dialog) {
        dialog->deleteLater();
    }
    // Actions are numbered from kFirstAction in the order of the list above: Cancel is 0 further,
    // Delete is 1 further. Reordering the list means changing this offset as well.
    co_return answer == AdminQuestionDialog::kFirstAction + 1;
}

} // namespace mivo::admin
