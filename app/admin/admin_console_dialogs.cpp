/*
 * Asks the operator a question and hands the answer back through a coroutine. The dialog closes
 * with kFirstAction plus the index of the clicked button, askQuestion subtracts it again, and the
 * two functions at the end turn the index into a choice. The order of each action list is
 * therefore part of its meaning and must change together with the code that reads the index.
 */
#include "app/admin/admin_console_dialogs.h"

#include "app/l10n/app_localizations.h"
#include "app/shell/navigator.h"
#include "app/shell/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace mivo::admin {

AdminQuestionDialog::AdminQuestionDialog(const QString& name, const QString& title,
                                         const QString& body, const std::vector<Action>& actions,
                                         QWidget* parent)
    : QDialog(parent) {
    setObjectName(name);
    setMinimumWidth(520);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 26, 28, 22);
    column->setSpacing(16);
    auto* heading = new QLabel(title, this);
    heading->setObjectName(name + QStringLiteral("Title"));
    shell::setTextStyle(heading, shell::TextStyle::headlineSmall);
    column->addWidget(heading);
    auto* text = new QLabel(body, this);
    text->setObjectName(name + QStringLiteral("Body"));
    text->setWordWrap(true);
    shell::setTextStyle(text, shell::TextStyle::bodyLarge);
    column->addWidget(text);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (std::size_t i = 0; i < actions.size(); ++i) {
        auto* button = new QPushButton(actions[i].label, this);
        button->setObjectName(actions[i].name);
        // The last action is the main one and gets the filled look, so callers put saving or
        // confirming at the end.
        const bool last = i + 1 == actions.size();
        shell::setButtonKind(button, last ? shell::ButtonKind::filled : shell::ButtonKind::text);
        // Captured by value, since the loop variable is gone when the click comes. The third
        // button, for example, closes the dialog with kFirstAction + 2.
        const int result = kFirstAction + int(i);
        connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
        row->addWidget(button);
    }
    column->addLayout(row);
}

namespace {

// The texts and actions are taken by value, so the coroutine holds its own copies rather than
// references to the caller's temporaries.
QCoro::Task<int> askQuestion(QWidget* context, QString name, QString title, QString body,
                             std::vector<AdminQuestionDialog::Action> actions) {
    auto* dialog = new AdminQuestionDialog(name, title, body, actions, context);
    // The dialog deletes itself once closed, so after the wait below only the result may be used,
    // not the pointer.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QCoro::Task<int> shown = shell::showDialog(dialog);
    const int result = co_await shown;
    co_return result - AdminQuestionDialog::kFirstAction;
}

} // namespace

QCoro::Task<UnsavedChoice> showUnsavedChangesDialog(QWidget* context,
                                                    const l10n::AppLocalizations& texts) {
    QCoro::Task<int> asking =
        askQuestion(context, QStringLiteral("adminUnsavedChangesDialog"),
                    texts.adminUnsavedChangesTitle(), texts.adminUnsavedChangesBody(),
                    {{QStringLiteral("adminUnsavedDiscard"), texts.adminDiscardChangesAction()},
                     {QStringLiteral("adminUnsavedCancel"), texts.adminCancelAction()},
                     {QStringLiteral("adminUnsavedSave"), texts.adminSaveAction()}});
    const int action = co_await asking;
    // The index follows the list above: 0 discards, 1 cancels, 2 saves. Cancel shares the default
    // with any result that belongs to no button, so changes are discarded only on an explicit
    // click.
    switch (action) {
    case 0:
        co_return UnsavedChoice::discard;
    case 2:
        co_return UnsavedChoice::save;
    default:
        co_return UnsavedChoice::cancel;
    }
}

QCoro::Task<bool> showSignOutDialog(QWidget* context, const l10n::AppLocalizations& texts) {
    QCoro::Task<int> asking =
        askQuestion(context, QStringLiteral("adminSignOutDialog"), texts.adminSignOutTitle(),
                    texts.adminSignOutBody(),
                    {{QStringLiteral("adminSignOutCancel"), texts.adminCancelAction()},
                     {QStringLiteral("adminSignOutConfirmButton"), texts.adminSignOutConfirm()}});
    const int action = co_await asking;
    // Only the second button confirms. Cancel, at index 0, and any result that belongs to no
    // button give false.
    co_return action == 1;
}

} // namespace mivo::admin
