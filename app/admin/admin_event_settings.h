#pragma once

#include "app/payments/event_qr_payment.h"
#include "app/support/task_guard.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <vector>

namespace mivo::design {
class NamedPrintLayout;
}

namespace mivo::admin {

class AdminConsoleState;

// The text of one of the event form's fields, kept by the console rather than by a widget, so
// that the form can be rebuilt at will and its change listener is attached once. A field shown
// in the form mirrors it; the booth keyboard's confirmed text comes back through setText.
class AdminTextField : public QObject {
    Q_OBJECT

  public:
    using QObject::QObject;

    const QString& text() const { return text_; }
    // Emits changed only when the text differs.
    void setText(const QString& text);

  signals:
    void changed();

  private:
    QString text_;
};

// The event's switches and choices as the form edits them, before the first load as the table
// of the form gives them.
struct AdminEventValues {
    bool printEnabled = true;
    bool qrEnabled = true;
    bool emailEnabled = false;
    bool autoPrintEnabled = false;
    bool manualPrintEnabled = true;
    bool guestCountdownEnabled = false;
    bool galleryIncludeIndividualPhotos = false;
    payments::EventQrPayment qrPayment{};
    bool bwEnabled = false;
    QString aiPromptId{};
    // A set: the form never repeats an id.
    QStringList aiPromptIds{};
};

// The open event's default settings: the working values of the form, the settings map that the
// autosave writes and co-editing shares, their bounds and fallbacks, the AI values derived from
// the layouts, and the form's few actions (a value changed, the language chosen, the GDPR switch
// saved at once). It lives as long as the console's state, which owns it; the load fills it.
class AdminEventSettings : public QObject {
    Q_OBJECT

  public:
    // The five number fields' bounds: the fallback for a text that is no whole number, and the
    // largest value (the smallest is always 1).
    struct Bounds {
        int fallback;
        int maximum;
    };
    static constexpr Bounds kAutoPrintCopies{1, 20};
    static constexpr Bounds kManualPrintDefaultCopies{1, 20};
    static constexpr Bounds kManualPrintMaxCopies{5, 20};
    static constexpr Bounds kCountdownSeconds{3, 30};
    static constexpr Bounds kSharingInactivitySeconds{45, 86400};
    // The autosave's delays: after a switch, a choice or the payment; after a text field.
    static constexpr std::chrono::milliseconds kValueAutosaveDelay{100};
    static constexpr std::chrono::milliseconds kFieldAutosaveDelay{500};

    // Registers its load applier and the event draft's preparation with the console.
    explicit AdminEventSettings(AdminConsoleState& console);

    // The seven text fields.
    AdminTextField& eventName() { return eventName_; }
    AdminTextField& autoPrintCopies() { return autoPrintCopies_; }
    AdminTextField& manualPrintDefaultCopies() { return manualPrintDefaultCopies_; }
    AdminTextField& manualPrintMaxCopies() { return manualPrintMaxCopies_; }
    AdminTextField& countdownSeconds() { return countdownSeconds_; }
    AdminTextField& sharingInactivitySeconds() { return sharingInactivitySeconds_; }
    AdminTextField& aiPrompt() { return aiPrompt_; }
    const AdminEventValues& values() const { return values_; }

    // The console has a cloud account (it is not in local mode).
    bool signedIn() const;
    bool effectiveQrEnabled() const;
    bool effectiveEmailEnabled() const;
    // Signed in, and some layout of the set uses AI.
    bool effectiveAiEnabled() const;
    // The layouts that use AI: the selected one first, then the others in the set's order.
    std::vector<const design::NamedPrintLayout*> aiLayoutsForCompatibility() const;
    // Each AI layout's own style list, or the event's chosen ids (else its single id) for a
    // layout without one; in order of first appearance, without repeats.
    QStringList layoutAiPromptIds() const;
    // The first AI layout's own prompt text when it has its own list, else the event's prompt
    // text; empty without AI layouts.
    QString layoutAiPrompt() const;

    // The settings in their fixed key order: switches as truth values, numbers as numbers, the
    // payment as its JSON object, the AI style ids as a list of texts.
    nlohmann::ordered_json eventConfigValues() const;
    // The whole number in the text, or the fallback when it is none, clamped to 1..maximum.
    static int boundedControllerValue(const QString& text, int fallback, int maximum);
    // The whole number in the text, or the fallback when it is none, not clamped: what the
    // unsaved check compares with the stored value.
    static qlonglong parsedControllerValue(const QString& text, int fallback);
    // Rewrites the number fields to the values that would be saved, without scheduling a save.
    void canonicalizeBoundedEventFields();

    // A switch, choice or payment change: applied, shown, saved 100 ms later.
    void eventValueChanged(const std::function<void(AdminEventValues&)>& change);
    // A text field changed: shown, saved 500 ms later; nothing while a load or a rewrite writes.
    void onEventFieldChanged();
    // Replaces the pending event autosave with one due after the delay, for the event open now;
    // nothing while a load or a co-editor's state writes the values, or without an event.
    void scheduleEventAutosave(std::chrono::milliseconds delay = kFieldAutosaveDelay);
    // The operator picked a language: another one is applied, handed to the locale controller
    // and the seeded texts follow it; the same one does nothing.
    void chooseLanguage(const QString& code);
    void applyEventLocale();
    // Stores the GDPR switch of the current event at once, through the console's action wrapper.
    QCoro::Task<> setGdprEnabled(bool on);

    // What the event's autosave does when it is due, given the event and its context as they
    // were when it was scheduled; nothing while no autosave is installed.
    std::function<void(const QString& eventId, const support::TaskTicket& context)> autosave;
    // Translates the screens' and the layouts' seeded texts from one language to another; the
    // templates area installs it.
    std::function<void(const QString& from, const QString& to)> translateSeededText;

  private:
    void applyLoaded();
    // Marks the console changed, so that the form is drawn again.
    void redraw();

    AdminConsoleState& console_;
    AdminTextField eventName_;
    AdminTextField autoPrintCopies_;
    AdminTextField manualPrintDefaultCopies_;
    AdminTextField manualPrintMaxCopies_;
    AdminTextField countdownSeconds_;
    AdminTextField sharingInactivitySeconds_;
    AdminTextField aiPrompt_;
    AdminEventValues values_;
};

// The event form's languages, in the order the pickers offer them.
const QStringList& adminEventLanguages();

} // namespace mivo::admin
