/*
 * Asks for a new event's name and hands the answer back to a coroutine caller. showNewEventDialog
 * creates the dialog, waits until it has finished and reads the name while the widget still
 * exists. Edits of the field and changes of the tour both lead to updateCreate, which alone
 * decides whether Create can be pressed. The two buttons only end the dialog through accept and
 * reject, so the result code is what tells them apart.
 */
#include "app/admin/admin_new_event_dialog.h"

#include "app/admin/admin_field_tap.h"
#include "app/l10n/app_localizations.h"
#include "app/shell/booth_keyboard.h"
#include "app/shell/navigator.h"
#include "app/shell/theme.h"
#include "app/tutorial/tutorial_anchor.h"
#include "app/tutorial/tutorial_controller.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace mivo::admin {

AdminNewEventDialog::AdminNewEventDialog(const l10n::AppLocalizations& texts,
                                         shell::BoothKeyboardEnvironment keyboard,
                                         tutorial::TutorialController& tour, QWidget* parent)
    : QDialog(parent), tour_(tour) {
    setObjectName(QStringLiteral("adminNewEventDialog"));
    setMinimumWidth(520);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 26, 28, 22);
    column->setSpacing(16);
    auto* heading = new QLabel(texts.tutorialNewEventTitle(), this);
    heading->setObjectName(QStringLiteral("adminNewEventTitle"));
    shell::setTextStyle(heading, shell::TextStyle::headlineSmall);
    column->addWidget(heading);

    const QString label = texts.tutorialEventNameTitle();
    auto* caption = new QLabel(label, this);
    column->addWidget(caption);
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("adminNewEventName"));
    field_->setPlaceholderText(label);
    shell::boothTextInputType(field_);
    field_->setMinimumHeight(44);
    caption->setBuddy(field_);
    column->addWidget(field_);
    // The label is captured by value because the constructor's local is gone by the time of a tap.
    // Dropping the task object at the end of the lambda does not stop the editing: a started QCoro
    // task runs on by itself.
    onFieldTap(field_, [this, keyboard, label] {
        QCoro::Task<> editing =
            shell::editControllerWithBoothKeyboard(this, keyboard, field_, label);
    });
    // After the tap filter, so that the tour sees the tap before the filter takes it.
    new tutorial::TutorialAnchor(tutorial::TutorialTarget::newEventNameField, field_, &tour_);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new QPushButton(texts.tutorialPickerCancel(), this);
    cancel->setObjectName(QStringLiteral("adminNewEventCancel"));
    shell::setButtonKind(cancel, shell::ButtonKind::text);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(cancel);
    create_ = new QPushButton(texts.adminCreateAction(), this);
    create_->setObjectName(QStringLiteral("adminNewEventCreate"));
    shell::setButtonKind(create_, shell::ButtonKind::filled);
    connect(create_, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(create_);
    new tutorial::TutorialAnchor(tutorial::TutorialTarget::newEventCreate, create_, &tour_);
    column->addLayout(row);

    connect(field_, &QLineEdit::textChanged, this, &AdminNewEventDialog::updateCreate);
    connect(&tour_, &tutorial::TutorialController::changed, this,
            &AdminNewEventDialog::updateCreate);
    // Neither signal has fired yet, so the first state is set by hand: with a tour running and an
    // empty field, Create starts disabled.
    updateCreate();
}

QString AdminNewEventDialog::name() const {
    return field_->text();
}

// Two spaces trim to nothing, so they keep Create disabled during the tour. Outside it they are
// accepted, and name() returns them untrimmed.
void AdminNewEventDialog::updateCreate() {
    // Outside the tour a blank name is fine (the store names the event); the tour's step asks
    // for a name first.
    create_->setEnabled(!tour_.active() || !field_->text().trimmed().isEmpty());
}

QCoro::Task<std::optional<QString>> showNewEventDialog(QWidget* context,
                                                       const l10n::AppLocalizations& texts,
                                                       shell::BoothKeyboardEnvironment keyboard,
                                                       tutorial::TutorialController& tour) {
    // The dialog is a child of context and may be destroyed with it during the wait; the QPointer
    // then turns null and the steps below are skipped.
    QPointer<AdminNewEventDialog> dialog = new AdminNewEventDialog(texts, keyboard, tour, context);
    QCoro::Task<int> shown = shell::showDialog(dialog);
    const int result = co_await shown;
    std::optional<QString> name;
    // Create with an empty field gives an empty string, which callers must tell apart from no
    // value at all.
    if (dialog && result == QDialog::Accepted) {
        name = dialog->name();
    }
    if (dialog) {
        // Deferred, because the coroutine may resume while the dialog is still delivering one of
        // its own signals.
        dialog->deleteLater();
    }
    co_return name;
}

} // namespace mivo::admin
