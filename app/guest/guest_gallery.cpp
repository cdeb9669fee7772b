/*
 * Runs the gallery phase of the guest screen: opening loads the photos and starts an idle
 * countdown, and closing goes back to the start phase. Phase, status, admin snapshot and the
 * printing flag live in the shared screen state, while the photo list, the idle timer and the
 * current message are kept here. Previewing and printing are coroutines, so the screen may be gone
 * or another print begun by the time they resume. Failures end up as a status text and a gallery
 * message.
 */
#include "app/guest/guest_gallery.h"

#include "app/admin/gallery_photo_preview.h"
#include "app/admin/print_copies_dialog.h"
#include "app/design/print_copies.h"
#include "app/devices/booth_log.h"
#include "app/devices/handled_error_reporter.h"
#include "app/devices/monitored_hardware_client.h"
#include "app/guest/guest_booth_screen_state.h"
#include "app/guest/guest_camera.h"
#include "app/guest/guest_dialogs_above.h"
#include "app/guest/guest_failure_texts.h"
#include "app/guest/guest_message_policy.h"
#include "app/l10n/app_localizations.h"
#include "app/shell/navigator.h"
#include "app/shell/snack_bar.h"
#include "app/storage/event_store.h"
#include "app/storage/gallery_store.h"
#include "app/support/timer_factory.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFileInfo>

namespace mivo::guest {

GuestGallery::GuestGallery(GuestBoothScreenState& state, Services services)
    : state_(state), services_(std::move(services)) {}

GuestGallery::~GuestGallery() {
    cancelInactivity();
}

// Allowed unless a current event says otherwise, and then both of its print switches must be on.
// printPhoto checks the same switches one by one, to tell the guest which of them is off.
bool GuestGallery::printingAllowed() const {
    const auto& snapshot = state_.adminSnapshot();
    if (!snapshot || !snapshot->currentEvent) {
        return true;
    }
    return snapshot->currentEvent->printEnabled && snapshot->currentEvent->manualPrintEnabled;
}

void GuestGallery::open() {
    GuestBoothScreenState& state = state_;
    if (state.disposed() || !state.offersGallery()) {
        return;
    }
    state.cancelResultTimers();
    // Set ahead of the phase change, so whatever reacts to the new phase already finds the gallery
    // loading instead of empty.
    loading_ = true;
    state.setPhase(GuestBoothPhase::gallery, {});
    startInactivity();
    refresh();
}

void GuestGallery::refresh() {
    GuestBoothScreenState& state = state_;
    if (state.disposed()) {
        return;
    }
    loading_ = true;
    state.stepValuesChanged();
    try {
        storage::BoothAdminSnapshot snapshot = services_.events.loadAdminSnapshot();
        // Both loads finish before anything is assigned: if either throws, the photos and snapshot
        // shown so far stay in place.
        std::vector<storage::GalleryPhotoRecord> photos =
            services_.galleries.loadCurrentEventGalleryPhotos();
        const GuestBoothScreenState::ChangeBatch change(state);
        photos_ = std::move(photos);
        loading_ = false;
        state.setAdminSnapshot(std::move(snapshot));
    } catch (...) {
        const shell::MessageKey failure =
            guestFailureKey(GuestFailingStep::galleryLoad, QStringLiteral("guest gallery"));
        loading_ = false;
        tell((state.strings().*failure)(), true);
    }
}

void GuestGallery::close() {
    GuestBoothScreenState& state = state_;
    // Comes before the disposed check, so the application-wide filter and the timer go even when
    // the screen is already shutting down.
    cancelInactivity();
    if (state.disposed()) {
        return;
    }
    state.setPhase(
        GuestBoothPhase::start,
        state.camera().cameraReady()
            ? guestStatus(state.strings().guestReady(), GuestStatusTone::success)
            : guestStatus(state.strings().guestPreparingHardware(), GuestStatusTone::neutral));
    GuestBoothScreenState* shown = &state;
    state.runAfterNextFrame([shown] { shown->scheduleLowPrintWarning(); });
}

void GuestGallery::startInactivity() {
    cancelInactivity();
    qApp->installEventFilter(this);
    pointerRouteActive_ = true;
    restartIdleTimer();
}

void GuestGallery::cancelInactivity() {
    idleTimer_.reset();
    if (pointerRouteActive_) {
        qApp->removeEventFilter(this);
        // The flag pairs each removal with an installation, which lets close, onIdle and the
        // destructor call this in any order and repeatedly.
        pointerRouteActive_ = false;
    }
}

void GuestGallery::restartIdleTimer() {
    idleTimer_.reset();
    idleTimer_ = services_.timers->startOnce(kIdleTimeout, [this] { onIdle(); });
}

// Sees the events of the whole application; the base class returns false, so each one still
// reaches its widget. Key presses don't count as activity.
bool GuestGallery::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
        if (pointerRouteActive_) {
            restartIdleTimer();
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void GuestGallery::onIdle() {
    GuestBoothScreenState& state = state_;
    if (state.disposed() || state.phase() != GuestBoothPhase::gallery) {
        cancelInactivity();
        return;
    }
    if (state.printing()) {
        // A running print earns another full interval rather than a close right after it. With a
        // last touch at 0 s and a print from 50 s to 70 s, the timer fires at 60 s, starts again
        // and closes the gallery at 120 s.
        restartIdleTimer();
        return;
    }
    devices::guestFlowLog(QStringLiteral("gallery idle_timeout seconds=%1")
                              .arg(std::chrono::seconds(kIdleTimeout).count()));
    closeDialogsAbove(state.view());
    clearMessages();
    close();
}

void GuestGallery::showMessage(const QString& text) {
    GuestBoothScreenState& state = state_;
    QWidget* view = state.view();
    if (state.disposed() || state.phase() != GuestBoothPhase::gallery || !view) {
        return;
    }
    clearMessages();
    message_ = shell::showSnackBar(view, text, *services_.timers);
}

void GuestGallery::clearMessages() {
    // The QPointer turns null when the snack bar is destroyed elsewhere, so a message that has
    // already gone is not deleted twice.
    if (message_) {
        delete message_.data();
    }
}

void GuestGallery::tell(const QString& text, bool error) {
    GuestBoothScreenState& state = state_;
    // The status changes in any phase, whereas showMessage drops the text once the gallery is no
    // longer the current phase.
    state.setStatus(guestStatus(text, error ? GuestStatusTone::error : GuestStatusTone::neutral));
    showMessage(text);
}

QCoro::Task<> GuestGallery::openPhoto(storage::GalleryPhotoRecord record) {
    GuestBoothScreenState& state = state_;
    if (state.disposed() || !state.view()) {
        co_return;
    }
    std::function<void()> onPrint;
    if (printingAllowed()) {
        // The lambda keeps its own copy of the record, because the original is moved into the
        // preview below.
        onPrint = [this, record] { (void)printPhoto(record); }; // runs on by itself
    }
    auto previewing = admin::showGalleryPhotoPreview(
        state.view(), state.strings(), *services_.timers, std::move(onPrint), std::move(record));
    co_await previewing;
}

QCoro::Task<> GuestGallery::printPhoto(storage::GalleryPhotoRecord record) {
    GuestBoothScreenState& state = state_;
    if (state.disposed()) {
        co_return;
    }
    const l10n::AppLocalizations& strings = state.strings();
    // Copied, not referenced: a refresh during the dialog can replace the snapshot, and the
    // dialog's limits come from this event.
    const std::optional<storage::BoothEventConfig> event =
        state.adminSnapshot() ? state.adminSnapshot()->currentEvent : std::nullopt;
    if (event && !event->printEnabled) {
        tell(strings.guestPrintingUnavailable(), false);
        co_return;
    }
    if (event && !event->manualPrintEnabled) {
        tell(strings.guestExtraCopiesUnavailable(), false);
        co_return;
    }
    const std::optional<design::NamedPrintLayout> layout =
        state.layoutSet().layoutById(record.layoutId);
    // Cutting needs a known printer that supports it and a known layout that asks for it; a record
    // whose layout id isn't in the set prints uncut.
    const bool cutPaper = state.hardwareSnapshot() &&
                          state.hardwareSnapshot()->printerSupportsCut() && layout &&
                          layout->cutPaper();

    // Taken before the first suspension and tested after each one, before this object or the state
    // is touched again.
    const support::TaskTicket alive = state.lifetime();
    // Without an event the dialog starts at 1 copy and allows up to 20.
    auto asking = admin::showPrintCopiesDialog(
        state.view(), strings, cutPaper, event ? event->manualPrintDefaultCopies : 1,
        event ? event->manualPrintMaxCopies : 20, strings.guestPrintPhotoDialogTitle());
    const std::optional<int> copies = co_await asking;
    if (!alive || !copies) {
        co_return;
    }
    // Checked only after the dialog, since the file can disappear while the guest is choosing.
    if (!QFileInfo(record.path).isFile()) {
        tell(state.strings().guestPrinterProblem(), true);
        co_return;
    }
    // Another print may have started while this dialog was open; this one then ends silently.
    // Nothing suspends between this test and setPrinting(true), so two prints can't both pass.
    if (state.printing()) {
        co_return;
    }
    state.setPrinting(true);
    try {
        auto printing = services_.hardware.printPhoto(design::printerSheetCount(cutPaper, *copies),
                                                      record.path, cutPaper);
        const devices::PrintJobStatus job = co_await printing;
        if (!alive) {
            co_return;
        }
        if (const std::optional<QString> problem =
                GuestMessagePolicy::printResult(state.strings(), job)) {
            tell(*problem, true);
        }
    } catch (...) {
        // Looked up before the lifetime test, so this step runs even if the screen closed during
        // the print. The result is a member pointer, applied to the strings current at that
        // moment.
        const shell::MessageKey failure =
            guestFailureKey(GuestFailingStep::print, QStringLiteral("guest gallery print"));
        if (!alive) {
            co_return;
        }
        tell((state.strings().*failure)(), true);
    }
    // Reached after success, a reported printer problem and an exception alike, so the idle timer
    // can close the gallery again.
    state.setPrinting(false);
}

} // namespace mivo::guest
