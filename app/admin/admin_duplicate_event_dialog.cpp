/*
 * Shows a form for copying an event and turns what the operator leaves in it into a duplicate
 * request. The constructor fills the fields from the source event and today's date, and from then
 * on the widgets themselves hold the values. Taps on the text fields open the booth keyboard, a
 * tap on the date opens the date picker, and both write back into the fields. The coroutine at the
 * end shows the dialog, reads the request only after an accepted close and then disposes of the
 * dialog.
 */
#include "app/admin/admin_duplicate_event_dialog.h"

#include "app/admin/admin_date_picker_dialog.h"
#include "app/admin/admin_field_tap.h"
#include "app/l10n/app_localizations.h"
#include "app/shell/booth_keyboard.h"
#include "app/shell/navigator.h"
#include "app/shell/theme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace mivo::admin {

namespace {

constexpr int kDialogWidth = 560;
// Taller forms scroll inside the dialog.
constexpr int kMaxFormHeight = 520;
constexpr int kFieldHeight = 44;

} // namespace

// Pads with zeros to the ISO form that pickDate() parses back: 7 March 2025 becomes 2025-03-07. An
// invalid date has zero for all its parts and gives 0000-00-00, which does not parse again.
QString dateInputValue(QDate date) {
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

// The source is read only while the form is being built and is not kept. Today's date is kept as
// well, as the picker's fallback when the date field does not hold a valid date.
AdminDuplicateEventDialog::AdminDuplicateEventDialog(const storage::BoothEventConfig& source,
                                                     QDate today,
                                                     const l10n::AppLocalizations& texts,
                                                     shell::BoothKeyboardEnvironment keyboard,
                                                     QWidget* parent)
    : QDialog(parent), texts_(texts), today_(today) {
    setObjectName(QStringLiteral("adminDuplicateEventDialog"));
    setFixedWidth(kDialogWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 26, 28, 22);
    column->setSpacing(16);
    auto* heading = new QLabel(texts.adminDuplicateEventTitle(), this);
    heading->setObjectName(QStringLiteral("adminDuplicateEventTitle"));
    shell::setTextStyle(heading, shell::TextStyle::headlineSmall);
    column->addWidget(heading);

    auto* form = new QWidget;
    auto* fields = new QVBoxLayout(form);
    fields->setContentsMargins(0, 0, 8, 0);
    fields->setSpacing(6);
    auto* explanation = new QLabel(texts.adminDuplicateEventExplanation(), form);
    explanation->setObjectName(QStringLiteral("adminDuplicateEventExplanation"));
    explanation->setWordWrap(true);
    shell::setTextStyle(explanation, shell::TextStyle::bodyLarge);
    fields->addWidget(explanation);
    fields->addSpacing(10);

    // Wires a field to the booth keyboard, with an input hint where the content calls for one (the
    // email field) and none otherwise. The handler outlives the constructor, so it captures its
    // own copy of the keyboard environment. The editing task is not awaited: it runs on after the
    // handler returns.
    const auto typed = [this, keyboard](QLineEdit* field, const QString& title,
                                        std::optional<Qt::InputMethodHints> type) {
        onFieldTap(field, [this, keyboard, field, title, type] {
            shell::BoothFieldEditOptions options;
            options.keyboardType = type;
            QCoro::Task<> editing = shell::editControllerWithBoothKeyboard(
                this, keyboard, field, title, std::move(options));
        });
    };
    name_ = addField(QStringLiteral("adminDuplicateName"), texts.tutorialEventNameTitle(), form);
    name_->setText(texts.adminDuplicateEventDefaultName(source.name));
    typed(name_, texts.tutorialEventNameTitle(), std::nullopt);
    date_ = addField(QStringLiteral("adminDuplicateDate"), texts.adminEventDateLabel(), form);
    // The copy starts on today's date, not on the source's, while name, location and email are
    // derived from the source.
    date_->setText(dateInputValue(today));
    onFieldTap(date_, [this] { pickDate(); });
    location_ =
        addField(QStringLiteral("adminDuplicateLocation"), texts.adminEventLocationLabel(), form);
    location_->setText(source.eventLocation);
    typed(location_, texts.adminEventLocationLabel(), std::nullopt);
    email_ = addField(QStringLiteral("adminDuplicateEmail"), texts.adminClientEmailLabel(), form);
    email_->setText(source.clientEmail);
    typed(email_, texts.adminClientEmailLabel(), Qt::ImhEmailCharactersOnly);

    auto* statusCaption = new QLabel(texts.adminEventStatusLabel(), form);
    fields->addSpacing(6);
    fields->addWidget(statusCaption);
    status_ = new QComboBox(form);
    status_->setObjectName(QStringLiteral("adminDuplicateStatus"));
    // Each entry pairs a translated label with a fixed value. request() reads the value, so the
    // result does not depend on the console's language.
    status_->addItem(texts.adminEventStatusActive(), QStringLiteral("active"));
    status_->addItem(texts.adminEventStatusPlanned(), QStringLiteral("planned"));
    status_->addItem(texts.adminEventStatusArchived(), QStringLiteral("archived"));
    // The copy is offered as active whatever the status of the source is.
    status_->setCurrentIndex(0);
    status_->setMinimumHeight(kFieldHeight);
    statusCaption->setBuddy(status_);
    fields->addWidget(status_);
    fields->addStretch(1);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("adminDuplicateEventScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The form lies on the dialog's own card colour.
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea#adminDuplicateEventScroll { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    form->setObjectName(QStringLiteral("adminDuplicateEventForm"));
    form->setAttribute(Qt::WA_TranslucentBackground);
    form->setStyleSheet(
        QStringLiteral("QWidget#adminDuplicateEventForm { background: transparent; }"));
    scroll->setWidget(form);
    // 56 is the column's left and right margin, 28 each, which leaves the form 504 of the dialog's
    // 560. A change to those margins has to be made here too.
    form->setFixedWidth(kDialogWidth - 56);
    // A form whose hint is 430 high gets a scroll area of at least 430 and shows whole; one of 700
    // gets a minimum of 520 and may scroll.
    scroll->setMinimumHeight(std::min(form->sizeHint().height(), kMaxFormHeight));
    column->addWidget(scroll, 1);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new QPushButton(texts.tutorialPickerCancel(), this);
    cancel->setObjectName(QStringLiteral("adminDuplicateCancel"));
    shell::setButtonKind(cancel, shell::ButtonKind::text);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(cancel);
    auto* duplicate = new QPushButton(texts.adminDuplicateAction(), this);
    duplicate->setObjectName(QStringLiteral("adminDuplicateConfirm"));
    shell::setButtonKind(duplicate, shell::ButtonKind::filled);
    connect(duplicate, &QPushButton::clicked, this, &AdminDuplicateEventDialog::confirm);
    row->addWidget(duplicate);
    column->addLayout(row);
}

// Appends a caption and its input to the form, so the order of the calls is the order on screen.
// The form must already have a QVBoxLayout as its layout, because the cast is not checked.
QLineEdit* AdminDuplicateEventDialog::addField(const QString& name, const QString& label,
                                               QWidget* form) {
    auto* fields = static_cast<QVBoxLayout*>(form->layout());
    auto* caption = new QLabel(label, form);
    fields->addSpacing(6);
    fields->addWidget(caption);
    auto* field = new QLineEdit(form);
    field->setObjectName(name);
    shell::boothTextInputType(field);
    field->setMinimumHeight(kFieldHeight);
    caption->setBuddy(field);
    fields->addWidget(field);
    return field;
}

void AdminDuplicateEventDialog::pickDate() {
    // The coroutine takes the dialog as a parameter and captures nothing: parameters are copied
    // into its frame, whereas captures would go with the lambda object when pickDate() returns,
    // with the picker still open. The QPointer turns null if the dialog is destroyed meanwhile,
    // hence the test after the await.
    const auto pick = [](QPointer<AdminDuplicateEventDialog> self) -> QCoro::Task<> {
        const QDate shown = QDate::fromString(self->date_->text(), Qt::ISODate);
        QCoro::Task<std::optional<QDate>> picking =
            showAdminDatePicker(self, shown.isValid() ? shown : self->today_, self->texts_);
        const std::optional<QDate> picked = co_await picking;
        if (self && picked) {
            self->date_->setText(dateInputValue(*picked));
        }
    };
    QCoro::Task<> picking = pick(this);
}

// Stands between the button and accept(), so an accepted dialog has a name that is more than
// spaces. With a blank name the click does nothing and the dialog stays open.
void AdminDuplicateEventDialog::confirm() {
    if (name_->text().trimmed().isEmpty()) {
        return;
    }
    accept();
}

// Reads the widgets as they are now, so the dialog must still exist. Surrounding spaces are cut
// from the typed texts; the name is not checked again here, as confirm() has done that.
storage::DuplicateEventRequest AdminDuplicateEventDialog::request() const {
    storage::DuplicateEventRequest request;
    request.name = name_->text().trimmed();
    request.eventDate = date_->text();
    request.eventLocation = location_->text().trimmed();
    request.clientEmail = email_->text().trimmed();
    const QString status = status_->currentData().toString();
    // A combo box without a current entry returns no data, which reads as an empty string; the
    // request then falls back to active.
    request.status = status.isEmpty() ? QStringLiteral("active") : status;
    return request;
}

// Gives the request after a confirmed dialog, and nothing when it was cancelled or was destroyed
// while shown. The source is taken by value, so the coroutine has a copy of its own.
QCoro::Task<std::optional<storage::DuplicateEventRequest>>
showDuplicateEventDialog(QWidget* context, storage::BoothEventConfig source, QDate today,
                         const l10n::AppLocalizations& texts,
                         shell::BoothKeyboardEnvironment keyboard) {
    // The context is the dialog's parent and deletes it when it is itself destroyed, which can
    // happen during the await; the QPointer then reads null and both later steps are skipped.
    QPointer<AdminDuplicateEventDialog> dialog =
        new AdminDuplicateEventDialog(source, today, texts, keyboard, context);
    QCoro::Task<int> shown = shell::showDialog(dialog);
    const int result = co_await shown;
    std::optional<storage::DuplicateEventRequest> request;
    if (dialog && result == QDialog::Accepted) {
        request = dialog->request();
    }
    // The fields go with the dialog once it has closed.
    if (dialog) {
        // Deletion waits for the event loop, so a handler of the dialog that is still on the call
        // stack when the coroutine resumes can finish first.
        dialog->deleteLater();
    }
    co_return request;
}

} // namespace mivo::admin
