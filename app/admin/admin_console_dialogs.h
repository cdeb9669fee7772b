#pragma once

#include "app/admin/admin_console_prompts.h"

#include <QCoro/QCoroTask>
#include <QDialog>

class QWidget;

namespace mivo::l10n {
class AppLocalizations;
}

namespace mivo::admin {

// A titled question with its actions in a row, the last one highlighted. Each action closes the
// dialog with its index as the result (offset by QDialog::Accepted + 1, so that a rejection, a
// tap outside, never reads as an action). Named "<name>Title", "<name>Body" and each action by
// its name.
class AdminQuestionDialog : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kFirstAction = QDialog::Accepted + 1;

    struct Action {
        QString name;
        QString label;
    };

    AdminQuestionDialog(const QString& name, const QString& title, const QString& body,
                        const std::vector<Action>& actions, QWidget* parent);
};

// "Unsaved changes": Discard changes, Cancel, Save; a dismissed dialog counts as cancel.
QCoro::Task<UnsavedChoice> showUnsavedChangesDialog(QWidget* context,
                                                    const l10n::AppLocalizations& texts);
// "Sign out?": Cancel, Sign out; true only for Sign out.
QCoro::Task<bool> showSignOutDialog(QWidget* context, const l10n::AppLocalizations& texts);

} // namespace mivo::admin
