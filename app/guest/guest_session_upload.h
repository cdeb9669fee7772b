#pragma once

#include "app/cloud/cloud_upload_config.h"
#include "app/design/print_layout.h"
#include "app/design/session_package_service.h"
#include "app/guest/guest_ai_processing.h"
#include "app/guest/guest_booth_settings.h"
#include "app/storage/booth_event_config.h"
#include "app/storage/layout_capture_plan.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace mivo::storage {
class SessionPhotoStore;
}

namespace mivo::guest {

class GuestBoothScreenState;

// One run of the package step: everything it works from, fixed when the finish (or a saved
// filter choice) starts it, so that it can end in the store and the cloud after the screen has
// gone.
struct LayoutPackageJob {
    cloud::CloudUploadConfig uploadConfig;
    std::optional<QString> downloadCode;
    storage::BoothEventConfig event;
    design::PrintLayout layout;
    // The photos the print was composed from (or the filter sources), in capture order.
    design::SessionPhotoPaths photos;
    storage::CapturedPhotoRecord record;
    storage::LayoutCapturePlan plan;
    // The download page the result shows already; none: the code's page.
    std::optional<QString> downloadUrl;
    bool uploadsWanted = false;
    // The session's AI style choice, and whether the finish left the automatic print to the end
    // of the AI step (an AI layout uploaded with an ID token).
    AiPromptChoice aiPrompt{};
    bool aiPending = false;
};

// The network side of a finished session, while the guest already looks at the result: the
// session package is written, queued in the store and uploaded under the session's download
// code, which makes the QR code and the e-mail work; the result's manual retry and the e-mail
// go through here too, and the result view reads its download line from the getters. Owned by
// the screen's state. A step that outlives the screen (or its session) finishes its store rows,
// files and uploads and leaves the screen alone: after every wait it acts on the screen only
// while the session is still current.
class GuestSessionUpload {
  public:
    // What the packages and uploads work with: the session records and the AI styles they are
    // written from, the upload client and the booth's sign-in (none: not signed in), the upload
    // function and the download pages' site.
    struct Services {
        storage::SessionPhotoStore& sessionPhotos;
        storage::PromptLibraryStore& promptLibrary;
        cloud::HttpPhotoUploadClient& uploadClient;
        std::shared_ptr<const cloud::CloudUploadAuth> cloudAuth;
        GuestBoothSettings settings;
    };

    GuestSessionUpload(GuestBoothScreenState& state, Services services);
    GuestSessionUpload(const GuestSessionUpload&) = delete;
    GuestSessionUpload& operator=(const GuestSessionUpload&) = delete;

    // Uploads are wanted: the booth is signed in and the upload endpoint is set.
    bool uploadsWanted() const;
    // The public download page of a code.
    QString downloadUrlForCode(const QString& code) const;

    // Writes the package and, when uploads are wanted and a code exists, queues and uploads it.
    QCoro::Task<> packageAndUploadLayout(LayoutPackageJob job);
    // The finish's package step: after the first result frame has been drawn (at once when none
    // can come, the screen closing), so that the result is never held back by it.
    void packageAfterNextFrame(LayoutPackageJob job);
    // The same, for a caller that waits for its end (the filter choice).
    QCoro::Task<> packageAfterNextFrameTask(LayoutPackageJob job);
    // The upload itself (the AI step, the paid delivery and the automatic print follow it).
    QCoro::Task<> uploadLayoutPackageInBackground(LayoutPackageJob job);
    // Store an upload's outcome; a failure of the store is reported, never passed on.
    static void persistSuccessfulUpload(storage::SessionPhotoStore& repository,
                                        const QString& downloadUrl, const QString& photoId);
    static void persistFailedUpload(storage::SessionPhotoStore& repository, const QString& photoId,
                                    const QString& error);

    // The result's retry: the manual upload of the result record, if any.
    QCoro::Task<> retryUpload();
    QCoro::Task<> uploadPhoto(storage::CapturedPhotoRecord record);
    // Sends the download link of the session (or of the opened recent photo) by e-mail. Throws a
    // StateError without a code or without a connection, and passes the request's failure on.
    QCoro::Task<> sendPhotoEmail(QString email, bool marketingOptIn);

    // What the result view shows: the address of the QR code, whether an e-mail can be sent,
    // and the line for uploads that wait for the connection.
    std::optional<QString> resultDownloadUrl() const;
    bool canSendResultEmail() const;
    QString offlineUploadMessage() const;

    // How many package steps and uploads run now in the process; they may outlive their screen
    // (the tests wait for them before their store goes).
    static int runningSteps();
    // Counts a running step (this class's and the AI step's) for as long as it lives.
    class RunningStep {
      public:
        RunningStep();
        ~RunningStep();
        RunningStep(const RunningStep&) = delete;
        RunningStep& operator=(const RunningStep&) = delete;
    };

    // The upload-progress texts of a result just shown (or of a filter choice being packaged).
    void showUploadProgress(bool uploadsWanted, bool aiPending);

  private:
    struct StepContext;
    StepContext stepContext() const;
    static QCoro::Task<> packageStep(StepContext context, LayoutPackageJob job);
    static QCoro::Task<> packageAfterFrame(StepContext context, QCoro::Task<bool> frame,
                                           LayoutPackageJob job);
    static QCoro::Task<> backgroundUpload(StepContext context, LayoutPackageJob job);
    // The session's download line after the package could not be written or queued.
    void showDownloadUnavailable();
    // A terminal order whose package or queueing failed is delivered (or reversed) at once.
    void paidHandOver(const storage::CapturedPhotoRecord& record);

    GuestBoothScreenState& state_;
    Services services_;
};

} // namespace mivo::guest
