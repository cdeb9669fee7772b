// The session's finish: the print composed and written, the session recorded, the result shown.
#include "app/guest/guest_session_finish.h"

#include "app/cloud/cloud_upload_auth.h"
#include "app/cloud/http_photo_upload_client.h"
#include "app/devices/booth_log.h"
#include "app/devices/monitored_hardware_client.h"
#include "app/guest/guest_booth_screen_state.h"
#include "app/guest/guest_download_code.h"
#include "app/guest/guest_flow_reports.h"
#include "app/guest/guest_session_upload.h"
#include "app/guest/guest_stopwatch.h"
#include "app/guest/guest_tour.h"
#include "app/l10n/app_localizations.h"
#include "app/storage/local_booth_repository.h"
#include "platform/replace_state_file.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <filesystem>
#include <string_view>

namespace mivo::guest {

namespace {

using devices::guestFlowLog;

void writeFlushed(const QString& path, const QByteArray& bytes) {
    platform::replaceStateFile(std::filesystem::path(path.toStdString()),
                               std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

// Two levels above the final print: <session>/finals/print-layout-NNN.png.
QString sessionFolder(const storage::LayoutCapturePlan& plan) {
    QDir finals = QFileInfo(plan.layoutPath).dir();
    finals.cdUp();
    return finals.path();
}

QString twoDigits(std::int64_t number) {
    return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
}

} // namespace

GuestSessionFinish::GuestSessionFinish(GuestBoothScreenState& state) : state_(state) {}

QCoro::Task<cloud::CloudUploadConfig> GuestSessionFinish::loadCloudConfig() const {
    cloud::CloudUploadConfig config{state_.env_.settings.uploadEndpoint, QString()};
    // Held by the task: the screen may close while the token is fetched.
    const std::shared_ptr<const cloud::CloudUploadAuth> auth = state_.env_.cloudAuth;
    if (auth && auth->currentIdToken) {
        auto fetching = auth->currentIdToken();
        const std::optional<QString> token = co_await fetching;
        config.idToken = token.value_or(QString());
    }
    co_return config;
}

QCoro::Task<design::PhotoPaths>
GuestSessionFinish::applyBlackAndWhite(devices::MonitoredHardwareClient& hardware,
                                       design::PhotoPaths photos, storage::LayoutCapturePlan plan) {
    const QString folder = sessionFolder(plan) + QStringLiteral("/final-sources");
    if (!QDir().mkpath(folder)) {
        throw std::runtime_error("The folder " + folder.toStdString() + " cannot be made.");
    }
    design::PhotoPaths converted;
    for (const auto& [number, path] : photos) {
        auto converting = hardware.blackAndWhitePhotoJpeg(path);
        const QByteArray jpeg = co_await converting;
        const QString target =
            folder + QStringLiteral("/photo-") + twoDigits(number) + QStringLiteral(".jpg");
        writeFlushed(target, jpeg);
        converted[number] = target;
    }
    co_return converted;
}

QCoro::Task<> GuestSessionFinish::finishLayoutSession(storage::LayoutCapturePlan plan) {
    GuestBoothScreenState& state = state_;
    const support::TaskTicket alive = state.lifetime();
    // What the finish still uses once the screen is gone: the services outlive it, the rest are
    // the finish's own copies.
    storage::LocalBoothRepository& repository = state.env_.repository;
    devices::MonitoredHardwareClient& hardware = state.env_.hardware;
    const bool signedIn = state.cloudEnabled();
    const GuestBoothSettings settings = state.env_.settings;
    const std::shared_ptr<const support::Clock> clock = state.clock_;
    const design::ScreenDesignConfig heldDesign = state.screenDesign();
    const bool terminalPaid = state.charge_.terminalSession;
    const GuestStopwatch watch(clock);
    const auto elapsed = [&] { return QStringLiteral(" elapsed_ms=%1").arg(watch.ms()); };

    guestFlowLog(QStringLiteral("finish_layout start"));
    const storage::BoothAdminSnapshot snapshot = repository.loadAdminSnapshot();
    guestFlowLog(QStringLiteral("finish_layout admin_snapshot_loaded") + elapsed());

    const design::PrintLayout layout =
        state.session_.layout ? *state.session_.layout : design::PrintLayout::defaultPage();
    const QString layoutId = state.selectedLayoutId_.value_or(QString());
    if (!snapshot.currentEvent) {
        guestFlowLog(QStringLiteral("finish_layout aborted no_current_event"));
        state.abandonPayment();
        if (!state.disposed_) {
            state.setPhase(GuestBoothPhase::start, guestStatus(state.strings().guestBoothProblem(),
                                                               GuestStatusTone::error));
        }
        co_return;
    }
    const storage::BoothEventConfig event = *snapshot.currentEvent;

    design::PhotoPaths photos;
    for (const auto& [number, photo] : state.session_.capturedPhotos) {
        photos[number] = photo.path();
    }

    auto loadingConfig = loadCloudConfig();
    const cloud::CloudUploadConfig config = co_await loadingConfig;
    guestFlowLog(QStringLiteral("finish_layout cloud_config_loaded") + elapsed());

    const bool aiLayout = GuestBoothScreenState::layoutNeedsAi(layout, true);
    const bool uploadsWanted = cloud::shouldUploadCloudCapture(signedIn, settings.uploadEndpoint);
    const bool aiPending = aiLayout && uploadsWanted && !config.idToken.isEmpty();
    // Every other session had its black and white at capture time; an AI layout on a signed-in
    // booth is left in colour for the AI, which now will not come.
    if (event.bwEnabled && aiLayout && !aiPending && signedIn) {
        auto converting = applyBlackAndWhite(hardware, photos, plan);
        photos = co_await converting;
    }

    const std::optional<QString> code =
        uploadsWanted ? std::optional<QString>(newDownloadCode(*clock)) : std::nullopt;
    const std::optional<QString> qrText =
        event.qrEnabled && code
            ? std::optional<QString>(downloadUrlForCode(settings.publicSiteUrl, *code))
            : std::nullopt;

    guestFlowLog(
        QStringLiteral("finish_layout render_start") + elapsed() +
        QStringLiteral(" qr=%1 photos=%2").arg(logBool(qrText.has_value())).arg(photos.size()));
    QFuture<QByteArray> rendering = design::PrintLayoutRenderer().renderPng(
        {.layout = layout, .photoPaths = photos, .qrData = qrText});
    const QByteArray png = co_await rendering;
    guestFlowLog(QStringLiteral("finish_layout render_done") + elapsed() +
                 QStringLiteral(" bytes=%1").arg(png.size()));

    writeFlushed(plan.layoutPath, png);
    guestFlowLog(QStringLiteral("finish_layout final_png_written") + elapsed());
    // The print as written is the result the screen shows: nothing composes or reads it again.
    devices::CapturedPhoto resultPhoto(plan.layoutPath, png, QStringLiteral("image/png"));

    const bool filtersOffered =
        !heldDesign.sharing().filterStrip.hidden && !aiLayout && !event.bwEnabled && !terminalPaid;
    // step: filters (their sources are written here).

    QMap<std::int64_t, QString> finalPaths;
    for (const auto& [number, path] : photos) {
        finalPaths.insert(number, path);
    }
    const storage::CapturedPhotoRecord record = repository.recordLayoutCapturedPhoto(
        plan, finalPaths, layoutId, QStringLiteral("image/png"));
    guestFlowLog(QStringLiteral("finish_layout photo_recorded") + elapsed() +
                 QStringLiteral(" photo_id=") + record.photoId);
    // step: payments (a terminal-paid session's paid photo becomes this one).

    if (!alive) {
        co_return;
    }
    if (!state.isSessionResultCurrent(alive, plan.sessionId)) {
        state.abandonPayment();
        co_return;
    }

    GuestSessionData& session = state.session_;
    session.resultRecord = record;
    session.downloadCode = code;
    if (uploadsWanted && qrText) {
        // The result shows the code's QR at once; it works once the package is uploaded.
        session.downloadUrl = qrText;
    }
    // step: filters (the filter session), payments (a prepaid attempt is used).
    state.adminSnapshot_ = snapshot;
    state.resultPhoto_ = resultPhoto;
    session.aiProcessing = aiPending;
    session.aiStage = AiProcessingStage::preparing;
    GuestStatusValue status;
    if (aiPending) {
        status = guestStatus(state.strings().guestAiEditingPhotos(), GuestStatusTone::neutral);
    } else if (aiLayout) {
        status = guestStatus(state.strings().guestAiFallback(), GuestStatusTone::neutral);
    }
    state.upload().showUploadProgress(uploadsWanted, aiPending);
    state.setPhase(GuestBoothPhase::result, std::move(status));
    signalGuestTour(state.env_, tutorial::TutorialSignal::guestResultShown);
    design::SessionPhotoPaths packaged;
    for (const auto& [number, path] : photos) {
        packaged.emplace_back(int(number), path);
    }
    state.upload().packageAfterNextFrame({
        .uploadConfig = config,
        .downloadCode = code,
        .event = event,
        .layout = layout,
        .photos = std::move(packaged),
        .record = record,
        .plan = plan,
        .downloadUrl = session.downloadUrl,
        .uploadsWanted = uploadsWanted,
    });
    state.scheduleResultInactivity();
    if (!aiPending) {
        state.autoPrintIfEnabled(event);
    }
    state.refreshRecentStrip();
    (void)state.loadAdminSnapshot(); // runs on by itself

    guestFlowLog(QStringLiteral("finish_layout finish") + elapsed() +
                 QStringLiteral(" upload=%1 auto_print=%2 filters=%3")
                     .arg(logBool(uploadsWanted && code.has_value()),
                          logBool(event.printEnabled && event.autoPrintEnabled),
                          logBool(filtersOffered)));
}

} // namespace mivo::guest
