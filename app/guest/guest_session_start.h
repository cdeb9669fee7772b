#pragma once

#include "app/design/named_print_layout.h"
#include "app/guest/guest_booth_phase.h"
#include "app/storage/booth_admin_snapshot.h"
#include "app/storage/layout_capture_plan.h"
#include "app/storage/prompt_library_entry.h"
#include "app/support/task_guard.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <chrono>

namespace mivo::devices {
class MonitoredHardwareClient;
}
namespace mivo::payments {
class PaymentController;
}
namespace mivo::storage {
class EventStore;
class PromptLibraryStore;
class SessionCodeStore;
class SessionPhotoStore;
} // namespace mivo::storage
namespace mivo::tutorial {
class TutorialController;
}

namespace mivo::guest {

class GdprConsentDialog;
class GuestBoothScreenState;
class GuestStopwatch;

// Everything between the guest's touch on Start and the first countdown: whether a start is
// allowed, the low-media warning and the consent dialog, the session's layout and AI styles (with
// the style choice where two or more are offered), the capture plan, the one autofocus of the
// session and the countdown choice. Owned by the state; after every wait it goes on only while
// the screen is shown and the session was not abandoned meanwhile.
class GuestSessionStart {
  public:
    static constexpr std::chrono::seconds kConsentTimeout{90};

    // What a start works with: the event and its AI styles, the session codes, the capture plan's
    // records, the camera's autofocus, the card terminal's state, and the tour that hears of the
    // start.
    struct Services {
        storage::EventStore& events;
        storage::PromptLibraryStore& promptLibrary;
        const storage::SessionCodeStore& sessionCodes;
        storage::SessionPhotoStore& sessionPhotos;
        devices::MonitoredHardwareClient& hardware;
        const payments::PaymentController& paymentController;
        tutorial::TutorialController& tour;
    };

    GuestSessionStart(GuestBoothScreenState& state, Services services);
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
    // The session's layout, its AI styles and the one chosen, and its photo slots.
    struct SessionLayout {
        design::NamedPrintLayout named;
        QList<storage::PromptLibraryEntry> styles;
        std::optional<QString> chosenStyle;
        std::vector<std::int64_t> photoNumbers;
    };

    // The selected layout as the snapshot offers it, with its AI styles; none when the start
    // ends here (the layout is gone, the guest chooses a style first, a layout the booth cannot
    // shoot).
    std::optional<SessionLayout> resolveLayout(const storage::BoothAdminSnapshot& snapshot,
                                               const GuestStopwatch& watch);
    // The start stays in the start view with the booth-problem status.
    void stopWithBoothProblem(const storage::BoothAdminSnapshot& snapshot, const QString& line);
    // The session code, the charge and the capture plan (with the one autofocus when no
    // countdown choice follows); none when the start ended or was abandoned meanwhile.
    QCoro::Task<std::optional<storage::LayoutCapturePlan>>
    chargeAndPlan(const storage::BoothAdminSnapshot& snapshot, const SessionLayout& layout,
                  support::TaskTicket alive, support::TaskTicket sessionAlive);
    // A start abandoned while it waited: a charge it took is given up, and so is its busy flag.
    void abandonStart(const support::TaskTicket& alive, bool charged);
    // The session's set-up in one rebuild, and its first countdown.
    void setUpSession(const storage::BoothAdminSnapshot& snapshot, const SessionLayout& layout,
                      storage::LayoutCapturePlan plan, const GuestStopwatch& watch);
    QCoro::Task<bool> askConsent(QString text);
    // The attempt ends in the start phase with the status; busy is cleared.
    void endAtStart(GuestStatusValue status);
    // A start abandoned while it waited gives up its busy flag.
    void releaseAbandonedStart();

    GuestBoothScreenState& state_;
    Services services_;
    QPointer<QObject> consentDialog_;
};

} // namespace mivo::guest
