/*
 * Draws the settings of the open event from the console's working state and sends each edit back
 * to that state rather than keeping values of its own. A change signal of the console leads to
 * refresh, which compares a text key of what is shown with the last one and, when they differ, has
 * build make a whole new content widget and swaps it for the old one. The session codes panel and
 * the payment section are the exceptions: they are kept in guarded pointers and moved from one
 * content to the next. New content must therefore be in place before the old one is removed.
 * Widgets inside the content live no longer than one redraw, while the models, the console and the
 * form itself outlast it.
 */
#include "app/admin/admin_event_form.h"

#include "app/admin/admin_console_state.h"
#include "app/admin/admin_event_settings.h"
#include "app/admin/admin_field_tap.h"
#include "app/admin/admin_my_styles_view.h"
#include "app/admin/admin_pieces.h"
#include "app/admin/admin_scroll_place.h"
#include "app/admin/admin_wrap_layout.h"
#include "app/l10n/app_localizations.h"
#include "app/shell/booth_keyboard.h"
#include "app/shell/theme.h"
#include "app/shell/themed_widgets.h"
#include "app/tutorial/tutorial_anchor.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace mivo::admin {

namespace {

constexpr int kLanguagePickerWidth = 420;
// Five fields of 270 need 1350 pixels before any gap, so they share one row in a 1600 pixel window
// and wrap at 1000.
constexpr int kNumberFieldWidth = 270;
constexpr int kNameFieldWidth = 560;
constexpr int kHintWidth = 1040;

// Hints: small, secondary and wrapped.
shell::LabelLook hintLook() {
    return {.font = shell::themeFont(14), .role = shell::ColorRole::onSurfaceVariant, .wrap = true};
}

// Gives the row its object name, by which the form's tests find it. An empty onChanged makes the
// switch show its value but refuse taps.
AdminSettingSwitch* namedSwitch(const QString& name, const QString& title, const QString& subtitle,
                                bool value, std::function<void(bool)> onChanged, QWidget* parent) {
    auto* row = new AdminSettingSwitch(title, subtitle, value, std::move(onChanged), parent);
    row->setObjectName(name);
    return row;
}

// Turns a boolean into one part of the text key.
QString flag(bool on) {
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

QString adminLanguageName(const QString& code, const l10n::AppLocalizations& texts) {
    if (code == u"en") {
        return texts.languageNameEnglish();
    }
    if (code == u"sk") {
        return texts.languageNameSlovak();
    }
    if (code == u"ru") {
        return texts.languageNameRussian();
    }
    if (code == u"de") {
        return texts.languageNameGerman();
    }
    if (code == u"es") {
        return texts.languageNameSpanish();
    }
    if (code == u"fr") {
        return texts.languageNameFrench();
    }
    if (code == u"pl") {
        return texts.languageNamePolish();
    }
    if (code == u"uk") {
        return texts.languageNameUkrainian();
    }
    // Czech has no branch of its own: its own code, an empty one and an unknown one all end here.
    // A language added to the list without a branch above would be shown as Czech.
    return texts.languageNameCzech();
}

QComboBox* adminLanguagePicker(const QString& current, const l10n::AppLocalizations& texts,
                               std::function<void(const QString& code)> onChosen, QWidget* parent) {
    auto* picker = new QComboBox(parent);
    picker->setMinimumHeight(shell::kTonalButtonMinHeight + 8);
    picker->setFont(shell::themeFont(17));
    // Each entry carries its code as item data, so the handler below reads the code back by index
    // and does not depend on the translated name.
    for (const QString& code : adminEventLanguages()) {
        picker->addItem(adminLanguageName(code, texts), code);
    }
    // A code that is not in the list gives index -1, which clears the choice Qt made when the
    // first item was added, so the box shows nothing.
    picker->setCurrentIndex(int(adminEventLanguages().indexOf(current)));
    // The activated signal comes from the operator's choice, not from setCurrentIndex, so filling
    // the picker during a redraw does not report a language change. It also fires when the current
    // entry is chosen again, and the receiver has to cope with that.
    QObject::connect(picker, &QComboBox::activated, picker, [picker, onChosen](int index) {
        if (index >= 0 && onChosen) {
            onChosen(picker->itemData(index).toString());
        }
    });
    return picker;
}

// The console is held by reference and the tour as a plain pointer, so both must outlive the form.
// The column has to exist before the first refresh, which inserts into it.
AdminEventForm::AdminEventForm(AdminConsoleState& console,
                               std::shared_ptr<const support::Clock> clock,
                               tutorial::TutorialController* tour, AdminEventFormPieces pieces,
                               QWidget* parent)
    : QWidget(parent), console_(console), clock_(std::move(clock)), tour_(tour),
      pieces_(std::move(pieces)) {
    setObjectName(QStringLiteral("adminEventForm"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 24);
    column_->setSpacing(0);
    // The stretch stays the last item while content is inserted at index 0, which keeps the
    // content at the top when the form is taller than it needs.
    column_->addStretch(1);
    // The one signal that drives redraws. It may come for changes the form does not show, and the
    // key comparison in refresh filters those out.
    connect(&console_, &AdminConsoleState::changed, this, &AdminEventForm::refresh);
    refresh();
}

// A value that build or its helpers read belongs in this key as well; one left out could change
// without the form showing it. The texts object is identified by its address, so a different one
// forces a redraw.
QString AdminEventForm::key() const {
    // Everything the form shows; the form is laid out again only when it differs.
    AdminEventSettings& settings = console_.eventSettings();
    const auto& snapshot = console_.snapshot();
    // The raw field texts stand beside the config values because the config holds bounded numbers:
    // "25" and "20" automatic copies both give 20 there, yet the field must show what was typed.
    // The two cloud flags are added for a similar reason, since local mode reports them as off in
    // the config while the working values stay on.
    QStringList parts{QString::number(quintptr(&console_.texts())), console_.language(),
                      QString::fromStdString(settings.eventConfigValues().dump()),
                      settings.eventName().text(), settings.autoPrintCopies().text(),
                      settings.manualPrintDefaultCopies().text(),
                      settings.manualPrintMaxCopies().text(), settings.countdownSeconds().text(),
                      settings.sharingInactivitySeconds().text(), flag(settings.values().qrEnabled),
                      flag(settings.values().emailEnabled),
                      // After an action the switches show the stored values again, also when
                      // the action failed and stored nothing.
                      flag(console_.busy())};
    // The leading flag marks that a snapshot exists, so an empty folder path and zero sessions
    // still give a different key from no snapshot at all.
    if (snapshot) {
        parts << flag(true) << snapshot->eventFolderPath << QString::number(snapshot->sessionCount)
              << QString::fromStdString(snapshot->settings.boothQrPayment.toJson().dump());
        if (const auto& event = snapshot->currentEvent) {
            parts << event->id << event->name << flag(event->gdprEnabled) << event->gdprText;
        }
    }
    // The separator is a control character that keeps neighbouring parts apart: "1" and "23" must
    // not give the same key as "12" and "3".
    return parts.join(QChar(0x1f));
}

// Cheap to call as often as the console signals, because equal keys return before any widget is
// made.
void AdminEventForm::refresh() {
    const QString next = key();
    // The content check makes the first call build whatever the key is, and it builds again if the
    // content was destroyed from outside.
    if (next == key_ && content_) {
        return;
    }
    key_ = next;
    // A choice on the form rebuilds it under the operator's finger: the page stays put.
    keepScrollPlace(this, [this] {
        // Built and inserted while the old content still stands, so that the kept panel and
        // payment section move over to the new content before the old one, their former parent, is
        // deleted.
        QWidget* content = build();
        column_->insertWidget(0, content);
        // Shown now, not at the layout's next pass, so that the page never lies empty.
        content->show();
        // There is no old content on the first call. Later the old one is hidden at once, so the
        // two are not seen together, and deleted through the event loop, because this call may
        // come from a signal of a switch inside it, which must survive until its handler returns.
        if (content_) {
            column_->removeWidget(content_);
            content_->hide();
            content_->deleteLater();
        }
        content_ = content;
    });
}

// Makes a label above a line edit that starts with the model's text. Typing does not go from the
// line edit to the model: a tap opens the booth keyboard, its result is written to the model, and
// the model's change brings the new text back through a redraw.
QWidget* AdminEventForm::textField(const QString& name, const QString& label,
                                   const QString& keyboardTitle, bool numeric,
                                   AdminTextField& model, QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(
        shell::makeLabel(label, {}, holder, {.font = shell::themeFont(15, QFont::DemiBold)}));
    auto* field = new QLineEdit(model.text(), holder);
    // The name part becomes the end of the object name, as in "eventField_countdownSeconds".
    field->setObjectName(QStringLiteral("eventField_") + name);
    field->setMinimumHeight(shell::kTonalButtonMinHeight + 8);
    field->setFont(shell::themeFont(18));
    field->setTextMargins(10, 0, 10, 0);
    shell::boothTextInputType(field);
    column->addWidget(field);
    // A guarded pointer, since the keyboard stays open across turns of the event loop and the
    // model could be gone when a text arrives.
    QPointer<AdminTextField> target(&model);
    // The handler starts the keyboard and returns without waiting for it. A QCoro task runs on
    // after its local variable goes out of scope, so dropping it does not close the keyboard.
    onFieldTap(field, [this, field, target, keyboardTitle, numeric] {
        shell::BoothFieldEditOptions options;
        // Offers digits but sets no bounds. A countdown of 34 is accepted and shown as typed; the
        // settings bring it down to 30 when the value is read for the config.
        if (numeric) {
            options.keyboardType = Qt::ImhDigitsOnly;
        }
        options.onChanged = [target](const QString& text) {
            if (target) {
                target->setText(text);
            }
        };
        // The keyboard opens over the form, which outlives a redraw of its fields.
        QCoro::Task<> editing = shell::editControllerWithBoothKeyboard(
            this, {console_.texts(), console_.timers(), *clock_}, field, keyboardTitle,
            std::move(options));
    });
    return holder;
}

// Builds the switches that depend on sign-in, printing or the event. Each condition chooses
// between a real callback and an empty one, and an empty one locks the switch.
QWidget* AdminEventForm::switchGroup(QWidget* parent) {
    const l10n::AppLocalizations& texts = console_.texts();
    AdminEventSettings& settings = console_.eventSettings();
    const AdminEventValues& values = settings.values();
    const auto& snapshot = console_.snapshot();
    // Points into the snapshot, which a reload can replace. It is used during this call and is not
    // captured by any callback below.
    const storage::BoothEventConfig* event =
        snapshot && snapshot->currentEvent ? &*snapshot->currentEvent : nullptr;
    const bool signedIn = settings.signedIn();

    auto* group = new QWidget(parent);
    group->setObjectName(QStringLiteral("eventSwitches"));
    auto* column = new QVBoxLayout(group);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    // A switch of the working values: changed through the settings, saved 100 ms later.
    const auto setter = [&settings](bool AdminEventValues::*member) {
        // The returned callback holds the settings reference and the member pointer, not the
        // locals of this function, so it remains valid after the function has returned. The member
        // pointer lets one helper serve every plain boolean setting.
        return [&settings, member](bool on) {
            settings.eventValueChanged([member, on](AdminEventValues& v) { v.*member = on; });
        };
    };
    // With printing off the two dependent switches still show their stored values but get no
    // callback, so turning printing on again brings the earlier choices back.
    const auto whilePrinting = [&](bool AdminEventValues::*member) -> std::function<void(bool)> {
        return values.printEnabled ? setter(member) : std::function<void(bool)>();
    };
    column->addWidget(namedSwitch(QStringLiteral("eventSwitch_print"),
                                  texts.adminPrintEnabledLabel(), QString(), values.printEnabled,
                                  setter(&AdminEventValues::printEnabled), group));
    // Without a sign-in the switch is drawn off and locked, with the reason as its subtitle. The
    // working value is left alone, so a stored "on" is not lost in local mode.
    column->addWidget(namedSwitch(
        QStringLiteral("eventSwitch_qr"), texts.adminQrEnabledLabel(),
        signedIn ? QString() : texts.adminQrSignInRequired(), signedIn && values.qrEnabled,
        signedIn ? setter(&AdminEventValues::qrEnabled) : std::function<void(bool)>(), group));
    column->addWidget(namedSwitch(
        QStringLiteral("eventSwitch_email"), texts.adminEmailEnabledLabel(),
        signedIn ? texts.adminEmailEnabledHint() : texts.adminEmailSignInRequired(),
        signedIn && values.emailEnabled,
        signedIn ? setter(&AdminEventValues::emailEnabled) : std::function<void(bool)>(), group));
    column->addWidget(namedSwitch(QStringLiteral("eventSwitch_autoPrint"),
                                  texts.adminAutoPrintLabel(), QString(), values.autoPrintEnabled,
                                  whilePrinting(&AdminEventValues::autoPrintEnabled), group));
    column->addWidget(namedSwitch(QStringLiteral("eventSwitch_manualPrint"),
                                  texts.adminManualPrintLabel(), texts.adminManualPrintHint(),
                                  values.manualPrintEnabled,
                                  whilePrinting(&AdminEventValues::manualPrintEnabled), group));
    // Stays empty without an open event, which locks the switch, as there is nothing to store the
    // choice in.
    std::function<void(bool)> onGdpr;
    if (event) {
        // Goes to the settings' own task instead of the working values: consent is stored at once
        // and not by the delayed autosave. The task continues after this handler drops it.
        onGdpr = [&settings](bool on) { QCoro::Task<> saving = settings.setGdprEnabled(on); };
    }
    // A text of blanks counts as none. This changes the hint alone; the switch can still be used
    // without a consent text.
    const bool consentText = event && !event->gdprText.trimmed().isEmpty();
    column->addWidget(namedSwitch(QStringLiteral("eventSwitch_gdpr"), texts.adminGdprLabel(),
                                  consentText ? texts.adminGdprHint() : texts.adminGdprNoText(),
                                  event && event->gdprEnabled, std::move(onGdpr), group));
    column->addWidget(namedSwitch(
        QStringLiteral("eventSwitch_individualPhotos"), texts.adminIndividualPhotosLabel(),
        texts.adminIndividualPhotosHint(), values.galleryIncludeIndividualPhotos,
        setter(&AdminEventValues::galleryIncludeIndividualPhotos), group));
    column->addWidget(namedSwitch(QStringLiteral("eventSwitch_bw"), texts.adminBwLabel(),
                                  texts.adminBwHint(), values.bwEnabled,
                                  setter(&AdminEventValues::bwEnabled), group));
    new tutorial::TutorialAnchor(tutorial::TutorialTarget::eventSwitches, group, tour_);
    return group;
}

// Returns null when no panel builder was given or the builder made nothing, and build then leaves
// the panel out.
QWidget* AdminEventForm::sessionCodes(const QString& eventId) {
    if (!pieces_.sessionCodesPanel) {
        return nullptr;
    }
    // A panel that was destroyed along with something else reads as null here and is made again,
    // even for the same event.
    if (!codes_ || codesEventId_ != eventId) {
        if (codes_) {
            // The old panel may still sit in the content being replaced, so its deletion waits for
            // the event loop.
            codes_->deleteLater();
        }
        codes_ = pieces_.sessionCodesPanel(eventId);
        codesEventId_ = eventId;
        // If the builder returned null, codes_ stays null and the next redraw asks the builder
        // again.
        if (codes_) {
            codes_->setObjectName(QStringLiteral("session-codes-") + eventId);
        }
    }
    return codes_;
}

// The caller checks that the qrPaymentSection builder exists before calling this. An empty id
// means no open event and is compared like any other, so opening an event makes a new section.
QWidget* AdminEventForm::qrPayment(const QString& eventId, AdminEventPaymentInputs inputs) {
    // The section of the same event keeps its controls (and what is typed in them) and takes
    // the new values; the redraw moves it into the new layout.
    if (payment_ && paymentEventId_ == eventId && pieces_.updateQrPaymentSection) {
        pieces_.updateQrPaymentSection(payment_, inputs);
        return payment_;
    }
    // Reached for another event, or for the same one when no update function was given; in both
    // cases a section still standing is replaced.
    if (payment_) {
        payment_->deleteLater();
    }
    payment_ = pieces_.qrPaymentSection(std::move(inputs));
    paymentEventId_ = eventId;
    return payment_;
}

// Collects the parts in display order and hands them to one titled section. It reads the state
// afresh and connects callbacks to the settings or the console, not to widgets of the previous
// content.
QWidget* AdminEventForm::build() {
    const l10n::AppLocalizations& texts = console_.texts();
    AdminEventSettings& settings = console_.eventSettings();
    const auto& snapshot = console_.snapshot();
    const storage::BoothEventConfig* event =
        snapshot && snapshot->currentEvent ? &*snapshot->currentEvent : nullptr;
    // Has no parent yet; refresh gives it one by inserting it into the form's column.
    auto* body = new QWidget;
    // The order of the push_back calls below is the order on the screen.
    std::vector<QWidget*> children;

    // The name.
    QWidget* name = textField(QStringLiteral("name"), texts.tutorialEventNameTitle(),
                              texts.tutorialEventNameTitle(), false, settings.eventName(), body);
    name->setMaximumWidth(kNameFieldWidth);
    new tutorial::TutorialAnchor(tutorial::TutorialTarget::eventName, name, tour_);
    children.push_back(name);

    // The language.
    auto* language = new QWidget(body);
    auto* languageColumn = new QVBoxLayout(language);
    languageColumn->setContentsMargins(0, 0, 0, 0);
    languageColumn->setSpacing(6);
    languageColumn->addWidget(shell::makeLabel(texts.eventLanguageLabel(), {}, language,
                                               {.font = shell::themeFont(15, QFont::DemiBold)}));
    // The handler passes every choice on, including the language already set, for which
    // chooseLanguage does nothing.
    QComboBox* picker = adminLanguagePicker(
        console_.language(), texts,
        [&settings](const QString& code) { settings.chooseLanguage(code); }, language);
    picker->setObjectName(QStringLiteral("eventLanguagePicker"));
    picker->setFixedWidth(kLanguagePickerWidth);
    languageColumn->addWidget(picker);
    // At most three lines, from the top down: a longer text ends in an ellipsis on the third
    // rather than running over the picker above.
    auto* languageHint = new AdminLineLimitedLabel(texts.eventLanguageHint(), 3, language);
    languageHint->setFont(shell::themeFont(14));
    shell::setColorRole(languageHint, shell::ColorRole::onSurfaceVariant);
    languageHint->setObjectName(QStringLiteral("eventLanguageHint"));
    languageHint->setMaximumWidth(kHintWidth);
    languageColumn->addSpacing(2);
    languageColumn->addWidget(languageHint);
    new tutorial::TutorialAnchor(tutorial::TutorialTarget::eventLanguage, language, tour_);
    children.push_back(language);

    // The numbers, then their two hints.
    auto* numbers = new QWidget(body);
    auto* numbersColumn = new QVBoxLayout(numbers);
    numbersColumn->setContentsMargins(0, 0, 0, 0);
    numbersColumn->setSpacing(8);
    auto* numberRow = new AdminWrapLayout(16, 12);
    // Each keypad is titled with its field's label, so the operator sees which field it types.
    const struct {
        const char* name;
        QString label;
        QString title;
        // A reference, so that the keyboard writes to the settings' own model and not to a copy in
        // this table.
        AdminTextField& model;
    } fields[] = {
        {"autoPrintCopies", texts.adminAutoPrintCopiesLabel(), texts.adminAutoPrintCopiesLabel(),
         settings.autoPrintCopies()},
        {"manualPrintDefaultCopies", texts.adminManualDefaultCopiesLabel(),
         texts.adminManualDefaultCopiesLabel(), settings.manualPrintDefaultCopies()},
        {"manualPrintMaxCopies", texts.adminManualMaxCopiesLabel(),
         texts.adminManualMaxCopiesLabel(), settings.manualPrintMaxCopies()},
        {"countdownSeconds", texts.adminCountdownSecondsLabel(), texts.adminCountdownSecondsLabel(),
         settings.countdownSeconds()},
        {"sharingInactivitySeconds", texts.adminSharingInactivityLabel(),
         texts.adminSharingInactivityLabel(), settings.sharingInactivitySeconds()},
    };
    for (const auto& field : fields) {
        QWidget* holder = textField(QString::fromLatin1(field.name), field.label, field.title, true,
                                    field.model, numbers);
        // A fixed width keeps the fields in even columns when the row wraps.
        holder->setFixedWidth(kNumberFieldWidth);
        numberRow->addWidget(holder);
    }
    // The wrap layout gets its parent widget here. The holders were already made as children of
    // numbers, so they do not depend on this step for a parent.
    numbersColumn->addLayout(numberRow);
    numbersColumn->addWidget(
        shell::makeLabel(texts.adminSharingInactivityHint(), {}, numbers, hintLook()));
    numbersColumn->addWidget(
        shell::makeLabel(texts.adminCopiesArePiecesHint(), {}, numbers, hintLook()));
    new tutorial::TutorialAnchor(tutorial::TutorialTarget::eventNumbers, numbers, tour_);
    children.push_back(numbers);

    // The event's session codes.
    if (event) {
        if (QWidget* codes = sessionCodes(event->id)) {
            children.push_back(codes);
        }
    }

    // Stands outside the switch group and has no condition: it can be changed without a sign-in
    // and with printing off.
    children.push_back(namedSwitch(
        QStringLiteral("eventSwitch_guestCountdown"), texts.adminGuestCountdownLabel(),
        texts.adminGuestCountdownHint(), settings.values().guestCountdownEnabled,
        [&settings](bool on) {
            settings.eventValueChanged([on](AdminEventValues& v) { v.guestCountdownEnabled = on; });
        },
        body));
    children.push_back(switchGroup(body));

    // The event's QR payment.
    if (pieces_.qrPaymentSection) {
        // The callback starts empty, which means read-only, and is filled below when both
        // conditions for editing hold.
        AdminEventPaymentInputs payment{settings.values().qrPayment,
                                        snapshot ? snapshot->settings.boothQrPayment
                                                 : payments::BoothQrPayment(),
                                        true,
                                        {}};
        if (settings.signedIn() && event) {
            payment.onChanged = [&settings](payments::EventQrPayment next) {
                // The inner change borrows next and moves from it, so eventValueChanged has to run
                // it before it returns; a change kept for later would refer to a dead variable.
                settings.eventValueChanged(
                    [&next](AdminEventValues& v) { v.qrPayment = std::move(next); });
            };
        }
        // A redraw for the same event normally gets the kept section back with the new values
        // already set.
        if (QWidget* section = qrPayment(event ? event->id : QString(), std::move(payment))) {
            children.push_back(section);
        }
    }

    // The AI styles moved to the layouts.
    auto* aiText = shell::makeLabel(texts.adminLayoutAiStylesMovedHint(), {}, body, hintLook());
    auto* openLayouts = new QPushButton(texts.adminLayoutAiStylesOpenLayouts(), body);
    openLayouts->setObjectName(QStringLiteral("adminLayoutAiStylesOpenLayouts"));
    shell::setButtonKind(openLayouts, shell::ButtonKind::outlined);
    // The handler captures the console and not the form, so the move to the layouts does not rely
    // on a form that the change of area may take down.
    AdminConsoleState* console = &console_;
    connect(openLayouts, &QPushButton::clicked, openLayouts,
            [console] { QCoro::Task<> going = console->goToArea(AdminArea::layout); });
    auto* buttonRow = new QWidget(body);
    auto* buttonLayout = new QHBoxLayout(buttonRow);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    buttonLayout->addWidget(openLayouts);
    // The stretch takes the spare width, so the button keeps its natural size at the left.
    buttonLayout->addStretch(1);
    auto* aiCard = new AdminSection(texts.adminGuestAiStylesTitle(), {aiText, buttonRow}, body);
    aiCard->setObjectName(QStringLiteral("adminGuestAiStyles"));
    // A style sheet also reaches child widgets, and a QLabel is a QFrame too, so the selector is
    // limited to frames marked adminCard. The colour is written in as text at build time and
    // follows the theme with the next rebuild.
    aiCard->setStyleSheet(
        QStringLiteral("QFrame[adminCard=\"true\"] { background: %1; border-radius: 20px; }")
            .arg(shell::themeColors().surface.name()));
    children.push_back(aiCard);

    // Where the event lives and how often it ran.
    QLabel* folder = shell::makeLabel(
        texts.adminEventFolder(snapshot && event ? snapshot->eventFolderPath : QString()), {}, body,
        hintLook());
    folder->setObjectName(QStringLiteral("adminEventFolder"));
    // Lets the operator select the path with the mouse and copy it.
    folder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    children.push_back(folder);
    QLabel* sessions =
        shell::makeLabel(texts.adminSessionCount(event && snapshot ? snapshot->sessionCount : 0),
                         {}, body, hintLook());
    sessions->setObjectName(QStringLiteral("adminSessionCount"));
    children.push_back(sessions);

    // Without an open event the section falls back to a general title, and the folder and session
    // lines above show an empty path and 0.
    auto* section =
        new AdminSection(event ? event->name : texts.adminAreaEventDetailTitle(), children, body);
    section->setObjectName(QStringLiteral("adminEventDetailSection"));
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->addWidget(section);
    return body;
}

} // namespace mivo::admin
