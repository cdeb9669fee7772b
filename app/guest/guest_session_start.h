#pragma once

#include "app/guest/guest_booth_phase.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <chrono>

namespace mivo::guest {

class GdprConsentDialog;
class GuestBoothScreenState;

// Everything between the guest's touch on Start and the first countdown: whether a start is
// allowed, the low-media warning and the consent dialog, the session's layout and AI styles (with
// the style choice where two or more are offered), the capture plan, the one autofocus of the
// session and the countdown choice. Owned by the state; after every wait it goes on only while
// the screen is shown and the session was not abandoned meanwhile.
class GuestSessionStart {
  public:
    static constexpr std::chrono::seconds kConsentTimeout{90};

    explicit GuestSessionStart(GuestBoothScreenState& state);
    ~GuestSessionStart();
    GuestSessionStart(const GuestSessionStart&) = delete;
    GuestSessionStart& operator=(const GuestSessionStart&) = delete;

    bool canStart() const;
    QCoro::Task<> beginSession(bool guestAlreadyAgreed);
    // True when the start may go on: no consent is needed, or the guest agreed.
    QCoro::Task<bool> acceptGdprConsentIfRequired();
    QCoro::Task<> beginSessionInternal();
    void onSelectPrompt(const QString& id);
    void continueAfterPromptChoice();
    QCoro::Task<> startAfterCountdownChoice();

    // The consent dialog while it shows.
    GdprConsentDialog* consentDialog() const;

  private:
    QCoro::Task<bool> askConsent(QString text);
    // The attempt ends in the start phase with the status; busy is cleared.
    void endAtStart(GuestStatusValue status);
    // A start abandoned while it waited gives up its busy flag.
    void releaseAbandonedStart();

    GuestBoothScreenState& state_;
    QPointer<QObject> consentDialog_;
};

} // namespace mivo::guest
