// The session's finish: the print composed and written, the session recorded,
// the result shown.
#include "app/guest/guest_session_finish.h"

#include "app/cloud/cloud_upload_auth.h"
#include "app/cloud/http_photo_upload_client.h"
#include "app/devices/booth_log.h"
#include "app/devices/handled_error_reporter.h"
#include "app/devices/monitored_hardware_client.h"
#include "app/guest/guest_booth_screen_state.h"
#include "app/guest/guest_download_code.h"
#include "app/guest/guest_filter_choice.h"
#include "app/guest/guest_flow_reports.h"
#include "app/guest/guest_payment_orchestration.h"
#include "app/guest/guest_prepaid_session.h"
#include "app/guest/guest_qr_payment.h"
#include "app/guest/guest_session_files.h"
#include "app/guest/guest_session_upload.h"
#include "app/guest/guest_stopwatch.h"
#include "app/l10n/app_localizations.h"
#include "app/shell/captured_photo_preview.h"
#include "app/storage/event_store.h"
#include "app/storage/session_photo_store.h"
#include "app/storage/settings_store.h"
#include "app/tutorial/tutorial_controller.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <filesystem>
#include <string_view>

namespace mivo::guest {

namespace {

using devices::guestFlowLog;

} // namespace

GuestSessionFinish::GuestSessionFinish(GuestBoothScreenState& state, Services services)
    : state_(state), services_(std::move(services)) {}

// An empty idToken stands for every way of having no token: no auth object, no fetch function in
// it, or a fetch that yields nothing. Callers test the token for emptiness instead of handling an
// error. No member is read after the await.
QCoro::Task<cloud::CloudUploadConfig> GuestSessionFinish::loadCloudConfig() const {
    cloud::CloudUploadConfig config{services_.settings.uploadEndpoint, QString()};
    // Held by the task: the screen may close while the token is fetched.
    const std::shared_ptr<const cloud::CloudUploadAuth> auth = services_.cloudAuth;
    if (auth && auth->currentIdToken) {
        auto fetching = auth->currentIdToken();
        const std::optional<QString> token = co_await fetching;
        config.idToken = token.value_or(QString());
    }
    co_return config;
}

// Converts the photos one after another into new files under final-sources and returns the same
// photo numbers mapped to those files, so photo 3 becomes final-sources/photo-03.jpg. The paths
// and the plan are taken by value because the task suspends at each conversion. A failed
// conversion ends the task, and no partial map is returned.
QCoro::Task<design::PhotoPaths>
GuestSessionFinish::applyBlackAndWhite(devices::MonitoredHardwareClient& hardware,
                                       design::PhotoPaths photos, storage::LayoutCapturePlan plan) {
    const QString folder = sessionFolderOf(plan) + QStringLiteral("/final-sources");
    // mkpath also succeeds when the folder is already there, so only a folder that cannot be made
    // ends up here.
    if (!QDir().mkpath(folder)) {
        throw std::runtime_error("The folder " + folder.toStdString() + " cannot be made.");
    }
    design::PhotoPaths converted;
    for (const auto& [number, path] : photos) {
        auto converting = hardware.blackAndWhitePhotoJpeg(path);
        const QByteArray jpeg = co_await converting;
        const QString target =
            folder + QStringLiteral("/photo-") + twoDigitNumber(number) + QStringLiteral(".jpg");
        // The file is written before its path enters the map, so the map names no file that has
        // not been through the write.
        writeSessionFile(target, jpeg);
        converted[number] = target;
    }
    co_return converted;
}

// Builds the state behind the result's filter choice. Each render starts again from the plain
// photos and applies one filter's matrix, so trying several filters in a row does not stack them.
// The selected, rendered and saved filters all begin as the original, because the print passed in
// was composed without a filter.
std::shared_ptr<FilterSession> GuestSessionFinish::newFilterSession(
    const storage::LayoutCapturePlan& plan, const storage::BoothEventConfig& event,
    const QString& layoutId, const design::PhotoPaths& plainPhotos,
    const devices::CapturedPhoto& print, const design::PrintLayout& layout,
    std::optional<QString> qrText) const {
    std::optional<devices::CapturedPhoto> sample;
    if (!state_.session().capturedPhotos.empty()) {
        sample = state_.session().capturedPhotos.begin()->second;
    }
    // The code goes on each render only once no QR payment is due any more.
    const QPointer<GuestBoothScreenState> state(&state_);
    // The layout and photos are captured as copies, since renders run long after this call. The
    // payment is asked at render time, not now, so a payment settled between two renders changes
    // the next one. If the state has been destroyed, the QPointer is null and the render carries
    // no code.
    auto render = [layout, plainPhotos, qrText, state](design::PhotoFilter filter) {
        const std::optional<QString> printed =
            state ? state->qrPayment().printedQrText(qrText) : std::nullopt;
        return composePrint(layout, plainPhotos, printed, filter.matrix());
    };
    // republish stays empty here because it needs the package job, which showResult builds later
    // and then uses to fill it in.
    return std::make_shared<FilterSession>(FilterSession{
        .plan = plan,
        .event = event,
        .layoutId = layoutId,
        .sources = plainPhotos,
        .unfilteredPhoto = print,
        .samplePhoto = sample,
        .render = std::move(render),
        .republish = {},
        .selectedFilter = originalFilter(),
        .renderedFilter = originalFilter(),
        .savedFilter = originalFilter(),
        .currentPhoto = print,
    });
}

// Returns a function that packages the same job again. The captures live in that function object
// and not in the coroutine's frame, so the function must stay alive until a task it started has
// ended. The raw state pointer may be used only after the ticket has been checked.
std::function<QCoro::Task<>()> GuestSessionFinish::republishFor(const LayoutPackageJob& job,
                                                                bool uploadsWanted) const {
    GuestBoothScreenState* const state = &state_;
    const support::TaskTicket alive = state_.lifetime();
    return [state, alive, job, uploadsWanted]() -> QCoro::Task<> {
        // A choice saved after the screen closed keeps the package already made.
        if (!alive) {
            co_return;
        }
        // Progress is shown only while this session's result is on screen, but the packaging below
        // runs either way. The false says that no AI work is pending: filters are offered only for
        // layouts without AI.
        if (state->isSessionResultCurrent(alive, job.plan.sessionId)) {
            state->upload().showUploadProgress(uploadsWanted, false);
        }
        auto packaging = state->upload().packageAndUploadLayout(job);
        co_await packaging;
    };
}

// What the finish holds once it has started: the services outlive the screen,
// the rest are the finish's own copies.
struct GuestSessionFinish::Held {
    storage::SessionPhotoStore& sessionPhotos;
    devices::MonitoredHardwareClient& hardware;
    std::shared_ptr<const support::Clock> clock;
    bool signedIn = false;
    GuestBoothSettings settings;
    design::ScreenDesignConfig design;
    // Read before the first await, as the charge may change later; a terminal charge turns the
    // filter choice off.
    bool terminalPaid = false;
    storage::BoothAdminSnapshot snapshot;
    storage::BoothEventConfig event;
    design::PrintLayout layout;
    QString layoutId;
    storage::LayoutCapturePlan plan;
};

// The print as written and what the package and the store take with it.
struct GuestSessionFinish::FinishedPrint {
    cloud::CloudUploadConfig config;
    bool aiLayout = false;
    bool uploadsWanted = false;
    // True only if aiLayout and uploadsWanted are both true and a token was fetched.
    bool aiPending = false;
    // Set exactly when uploadsWanted is true, even if the event shows no QR.
    std::optional<QString> code;
    // Needs both a code and an event with QR enabled. It keeps the full link even when the print
    // itself had to leave the code out.
    std::optional<QString> qrText;
    // The photos the print is composed of, and the files the package and the
    // store take (the copies a saved filter rewrites, where the result offers
    // filters).
    design::PhotoPaths plainPhotos;
    // Same as plainPhotos when no filters are offered. Both may already be the black and white
    // files, as plain means only that no filter was applied.
    design::PhotoPaths photos;
    bool filtersOffered = false;
    devices::CapturedPhoto print;
};

// Runs the finish in a fixed order: read everything needed from the screen, compose and write the
// print, record it, then show it. Recording does not depend on the screen, so a guest session
// whose screen closed during composing still gets its record; only showing the result does.
QCoro::Task<> GuestSessionFinish::finishLayoutSession(storage::LayoutCapturePlan plan) {
    GuestBoothScreenState& state = state_;
    const support::TaskTicket alive = state.lifetime();
    // Taken from the services before the first await, so that recording afterwards needs no member
    // of this object.
    storage::SessionPhotoStore& sessionPhotos = services_.sessionPhotos;
    const GuestStopwatch watch(state.sharedClock());
    const auto elapsed = [&] { return QStringLiteral(" elapsed_ms=%1").arg(watch.ms()); };

    guestFlowLog(QStringLiteral("finish_layout start"));
    storage::BoothAdminSnapshot snapshot = services_.events.loadAdminSnapshot();
    guestFlowLog(QStringLiteral("finish_layout admin_snapshot_loaded") + elapsed());

    // Without a current event there is nothing to compose for: the payment is given up and the
    // start screen shows an error, with no file written and no record made.
    if (!snapshot.currentEvent) {
        guestFlowLog(QStringLiteral("finish_layout aborted no_current_event"));
        state.abandonPayment();
        if (!state.disposed()) {
            state.setPhase(GuestBoothPhase::start, guestStatus(state.strings().guestBoothProblem(),
                                                               GuestStatusTone::error));
        }
        co_return;
    }
    // Copied out first because the snapshot is moved into held below, before held's own event is
    // filled.
    const storage::BoothEventConfig event = *snapshot.currentEvent;
    // Gathers all that composing needs while the screen is known to exist. A session without a
    // layout falls back to the default page, and a missing layout selection becomes an empty id.
    const Held held{
        .sessionPhotos = sessionPhotos,
        .hardware = services_.hardware,
        .clock = state.sharedClock(),
        .signedIn = state.cloudEnabled(),
        .settings = services_.settings,
        .design = state.screenDesign(),
        .terminalPaid = state.charge().mode == ChargeMode::terminal,
        .snapshot = std::move(snapshot),
        .event = event,
        .layout =
            state.session().layout ? *state.session().layout : design::PrintLayout::defaultPage(),
        .layoutId = state.selectedLayoutId().value_or(QString()),
        .plan = std::move(plan),
    };
    design::PhotoPaths photos;
    for (const auto& [number, photo] : state.session().capturedPhotos) {
        photos[number] = photo.path();
    }

    // held and watch are passed by reference. Both live in this coroutine's frame, which stays in
    // place until the awaited task has ended.
    auto composing = composeFinishedPrint(held, std::move(photos), alive, watch);
    const FinishedPrint print = co_await composing;

    QMap<std::int64_t, QString> finalPaths;
    for (const auto& [number, path] : print.photos) {
        finalPaths.insert(number, path);
    }
    // Must stay ahead of the checks below: the print is already on disk, and returning first would
    // leave it unrecorded.
    const storage::CapturedPhotoRecord record = sessionPhotos.recordLayoutCapturedPhoto(
        held.plan, finalPaths, held.layoutId, QStringLiteral("image/png"));
    guestFlowLog(QStringLiteral("finish_layout photo_recorded") + elapsed() +
                 QStringLiteral(" photo_id=") + record.photoId);

    // state is a reference into the screen, so nothing below may run once the ticket is dead. That
    // is also why the payment is not abandoned on this path.
    if (!alive) {
        co_return;
    }
    // The screen is still there but has moved on from this session. The print and its record stay,
    // while the payment is given up and the result is not shown.
    if (!state.isSessionResultCurrent(alive, held.plan.sessionId)) {
        state.abandonPayment();
        co_return;
    }
    showResult(held, print, record);
    guestFlowLog(QStringLiteral("finish_layout finish") + elapsed() +
                 QStringLiteral(" upload=%1 auto_print=%2 filters=%3")
                     .arg(logBool(print.uploadsWanted && print.code.has_value()),
                          logBool(event.printEnabled && event.autoPrintEnabled),
                          logBool(print.filtersOffered)));
}

// Works from held and its own copies, and touches state_ only behind a check of the ticket,
// because the screen may close at any await. The order matters: the token decides whether AI is
// pending, that decides the black and white conversion, and only then can the print be composed
// from the right photos.
QCoro::Task<GuestSessionFinish::FinishedPrint>
GuestSessionFinish::composeFinishedPrint(const Held& held, design::PhotoPaths photos,
                                         support::TaskTicket alive, const GuestStopwatch& watch) {
    const auto elapsed = [&] { return QStringLiteral(" elapsed_ms=%1").arg(watch.ms()); };
    const storage::BoothEventConfig& event = held.event;
    // This is the step that reads the services, so it comes before the first await.
    auto loadingConfig = loadCloudConfig();
    const cloud::CloudUploadConfig config = co_await loadingConfig;
    guestFlowLog(QStringLiteral("finish_layout cloud_config_loaded") + elapsed());

    const bool aiLayout = GuestBoothScreenState::layoutNeedsAi(held.layout, true);
    const bool uploadsWanted =
        cloud::shouldUploadCloudCapture(held.signedIn, held.settings.uploadEndpoint);
    // Take an AI layout on a booth that wants uploads but got no token: aiLayout and uploadsWanted
    // are true and aiPending is false. The photos are then converted here if the event is black
    // and white, and showResult displays the fallback message.
    const bool aiPending = aiLayout && uploadsWanted && !config.idToken.isEmpty();
    // Every other session had its black and white at capture time; an AI layout
    // on a signed-in booth is left in colour for the AI, which now will not come.
    if (event.bwEnabled && aiLayout && !aiPending && held.signedIn) {
        auto converting = applyBlackAndWhite(held.hardware, photos, held.plan);
        photos = co_await converting;
    }

    // The code does not depend on the event's QR setting, since the session and the package job
    // carry it even when no QR is shown.
    const std::optional<QString> code =
        uploadsWanted ? std::optional<QString>(newDownloadCode(*held.clock)) : std::nullopt;
    const std::optional<QString> qrText =
        event.qrEnabled && code
            ? std::optional<QString>(downloadUrlForCode(held.settings.publicSiteUrl, *code))
            : std::nullopt;

    // While the session's QR payment is due the print shows no working code; a
    // screen closed meanwhile can take no payment, so its print shows none
    // either.
    const std::optional<QString> printedQr =
        alive ? state_.qrPayment().printedQrText(qrText) : std::nullopt;
    guestFlowLog(
        QStringLiteral("finish_layout render_start") + elapsed() +
        QStringLiteral(" qr=%1 photos=%2").arg(logBool(printedQr.has_value())).arg(photos.size()));
    auto rendering = composePrint(held.layout, photos, printedQr);
    const QByteArray png = co_await rendering;
    guestFlowLog(QStringLiteral("finish_layout render_done") + elapsed() +
                 QStringLiteral(" bytes=%1").arg(png.size()));

    // Written before finishLayoutSession records the plan, whose layoutPath names this file.
    writeSessionFile(held.plan.layoutPath, png);
    guestFlowLog(QStringLiteral("finish_layout final_png_written") + elapsed());
    // The print as written is the result the screen shows: nothing composes or
    // reads it again.
    devices::CapturedPhoto print(held.plan.layoutPath, png, QStringLiteral("image/png"));
    // Decoded for the result's preview before the result shows, so that its first
    // paint holds the print rather than an empty box.
    auto decoding = shell::decodeAhead(png, shell::CapturedPhotoPreview::kPictureWidth);
    co_await decoding;

    // One failed condition is enough to withhold filters: a black and white event, for example,
    // gets none even with the strip visible. The flag is not const because failing to write the
    // copies clears it below.
    bool filtersOffered = !held.design.sharing().filterStrip.hidden && !aiLayout &&
                          !event.bwEnabled && !held.terminalPaid;
    // Kept before photos is pointed at the rewritable copies. Rendering from those copies would
    // put a new filter on top of the saved one.
    const design::PhotoPaths plainPhotos = photos;
    if (filtersOffered) {
        // The package and the store take the copies that each saved filter
        // rewrites.
        try {
            // The copies start with the original filter, matching the savedFilter that
            // newFilterSession sets.
            auto writing = GuestFilterChoice::writeFilteredSources(held.hardware, photos, held.plan,
                                                                   originalFilter());
            photos = co_await writing;
        } catch (...) {
            devices::reportHandledError(devices::HandledError::current(), QString(),
                                        QStringLiteral("guest photo filter"));
            // The assignment above did not take place, so photos still names the plain files. The
            // session goes on with those and merely loses its filter choice.
            filtersOffered = false;
        }
    }
    co_return FinishedPrint{
        .config = config,
        .aiLayout = aiLayout,
        .uploadsWanted = uploadsWanted,
        .aiPending = aiPending,
        .code = code,
        .qrText = qrText,
        .plainPhotos = plainPhotos,
        .photos = photos,
        .filtersOffered = filtersOffered,
        .print = print,
    };
}

// Has no await, so the checks finishLayoutSession made just before the call hold to the end. It
// updates the screen in one batch first, then starts the packaging, and decides last whether to
// print at once.
void GuestSessionFinish::showResult(const Held& held, const FinishedPrint& print,
                                    const storage::CapturedPhotoRecord& record) {
    GuestBoothScreenState& state = state_;
    const storage::BoothEventConfig& event = held.event;
    const storage::LayoutCapturePlan& plan = held.plan;
    const bool aiPending = print.aiPending;
    // A terminal-paid session's vend delivers this photo.
    state.payments().resultRecorded(record.photoId);

    const GuestSessionData& session = state.session();
    std::shared_ptr<FilterSession> filterSession;
    {
        // The result shows in one rebuild.
        const GuestBoothScreenState::ChangeBatch change(state);
        state.updateSession([&](GuestSessionData& changed) {
            changed.resultRecord = record;
            changed.downloadCode = print.code;
            // Without a QR text the session's downloadUrl is left as it was, not cleared, and the
            // filter session and the package job below both read it.
            if (print.uploadsWanted && print.qrText) {
                // The result shows the code's QR at once; it works once the package is
                // uploaded.
                changed.downloadUrl = print.qrText;
            }
        });
        if (print.filtersOffered) {
            filterSession = newFilterSession(
                plan, event, held.layoutId, print.plainPhotos, print.print, held.layout,
                print.qrText.has_value() ? print.qrText : session.downloadUrl);
        }
        state.filterChoice().setSession(filterSession);
        // The composer can run after this finish has ended, so it owns copies of the layout and
        // the plain photos. The caller supplies the code text, which lets the same print be
        // composed with or without it.
        state.qrPayment().setPrintComposer(
            plan.sessionId, [layout = held.layout,
                             plainPhotos = print.plainPhotos](std::optional<QString> withCode) {
                return composePrint(layout, plainPhotos, std::move(withCode));
            });
        // A held prepaid session has used one attempt.
        state.prepaid().attemptUsed();
        state.setAdminSnapshot(held.snapshot);
        state.setResultPhoto(print.print);
        state.updateSession([&](GuestSessionData& changed) {
            changed.aiProcessing = aiPending;
            changed.aiStage = AiProcessingStage::preparing;
        });
        // Stays empty for a layout without AI. An AI layout gets the editing message while AI is
        // pending and the fallback message otherwise.
        GuestStatusValue status;
        if (aiPending) {
            status = guestStatus(state.strings().guestAiEditingPhotos(), GuestStatusTone::neutral);
        } else if (print.aiLayout) {
            status = guestStatus(state.strings().guestAiFallback(), GuestStatusTone::neutral);
        }
        state.upload().showUploadProgress(print.uploadsWanted, aiPending);
        state.setPhase(GuestBoothPhase::result, std::move(status));
    }
    // Sent after the batch's scope has closed, so the changes to the result are complete by then.
    services_.tour.signal(tutorial::TutorialSignal::guestResultShown);
    design::SessionPhotoPaths packaged;
    for (const auto& [number, path] : print.photos) {
        packaged.emplace_back(int(number), path);
    }
    // One job serves the first packaging and each later republish, so both use the same code,
    // record and file paths.
    const LayoutPackageJob job{
        .uploadConfig = print.config,
        .downloadCode = print.code,
        .event = event,
        .layout = held.layout,
        .photos = std::move(packaged),
        .record = record,
        .plan = plan,
        .downloadUrl = session.downloadUrl,
        .uploadsWanted = print.uploadsWanted,
        .aiPrompt = {session.namedLayout, session.selectedPromptId},
        .aiPending = aiPending,
    };
    // The filter session keeps the first packaging together with the function that repeats it;
    // without filters the packaging needs no such owner.
    if (filterSession) {
        filterSession->packageTask =
            GuestFilterChoice::startStep(state.upload().packageAfterNextFrameTask(job));
        filterSession->republish = republishFor(job, print.uploadsWanted);
    } else {
        state.upload().packageAfterNextFrame(job);
    }
    state.scheduleResultInactivity();
    // With a filter choice the print waits for its end, with the last rendered
    // filter.
    if (!aiPending && !filterSession) {
        // An AI layout without a token prints here right away, as it is neither pending nor
        // offered filters.
        state.autoPrintIfEnabled(event);
    }
    // The snapshot set above was loaded before this session was recorded, so the strip and the
    // snapshot are both brought up to date now.
    state.refreshRecentStrip();
    (void)state.loadAdminSnapshot(); // runs on by itself
}

} // namespace mivo::guest
