#pragma once

#include "app/cloud/cloud_upload_config.h"
#include "app/cloud/photo_upload_types.h"
#include "app/design/named_print_layout.h"
#include "app/design/print_layout.h"
#include "app/design/print_layout_renderer.h"
#include "app/storage/booth_event_config.h"
#include "app/storage/layout_capture_plan.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>

namespace mivo::cloud {
class HttpPhotoUploadClient;
struct CloudUploadAuth;
} // namespace mivo::cloud
namespace mivo::devices {
class MonitoredHardwareClient;
}
namespace mivo::storage {
class PromptLibraryStore;
}
namespace mivo::tutorial {
class TutorialController;
}
namespace mivo::support {
class TimerFactory;
}

namespace mivo::guest {

class GuestBoothScreenState;
struct AiStepStop;

// What the session's AI style is chosen from, fixed when the session finishes: a step that runs
// after the next guest has started must not take that guest's choice.
struct AiPromptChoice {
    std::optional<design::NamedPrintLayout> namedLayout;
    std::optional<QString> selectedPromptId;
};

struct AiPrompt {
    QString text;
    // True: the cloud puts its own photo-editing instructions before the prompt.
    bool simplePrompt = true;
};

// The style prompt of a session: the guest's chosen style (else the first style the named layout,
// or else the event, offers) from the store, when it has a prompt; else the named layout's own
// prompt when it lists styles, else the event's single prompt.
AiPrompt resolveLayoutAiPrompt(storage::PromptLibraryStore& repository,
                               const storage::BoothEventConfig& event,
                               const AiPromptChoice& choice);

// The photo numbers a layout has restyled: its AI numbers among its required ones.
std::set<int> aiPhotoNumbersOf(const design::PrintLayout& layout);

// The cloud did not finish the edit within the polls of the status wait.
class AiTimeoutError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One run of the AI step: everything it works from, fixed when it starts.
struct AiStepJob {
    cloud::CloudUploadConfig uploadConfig;
    QString downloadCode;
    storage::BoothEventConfig event;
    design::PrintLayout layout;
    // The photos of the first print (or, for a new attempt, the captured photos).
    design::PhotoPaths photos;
    storage::CapturedPhotoRecord record;
    storage::LayoutCapturePlan plan;
};

// The booth's side of the cloud's AI restyling of a session: once the session package is
// uploaded with the AI switch on, it waits for the cloud's result, downloads and normalises the
// edited photos, composes the print again from them, shows it in place of the first print and
// publishes it as the AI package under the same download code. The guest's new attempt asks the
// cloud to redo the edit and runs the same step again. Owned by the screen's state.
//
// A step is still current while the screen shows the result record it was started for and the
// session was not cancelled; after every wait it touches the screen only then, and once it is not
// it stops without downloading, composing or uploading anything more. It never fails: each
// failure is reported and ends in the fallback texts, the first print staying.
class GuestAiProcessing {
  public:
    static constexpr int kMaxPolls = 60;
    static constexpr std::chrono::seconds kPollPause{2};
    // An edited photo's download fails when no data arrives for this long, and after the limit in
    // all: the status fetch has the same 20 s, and a photo that takes longer holds the guest for
    // nothing.
    static constexpr std::chrono::seconds kDownloadStall{20};
    static constexpr std::chrono::seconds kDownloadLimit{120};
    // What the health monitor expects of the tracked step.
    static constexpr std::chrono::seconds kExpected{180};

    // What the AI step works with: the native core (downloads), the upload client and the booth's
    // sign-in, the AI style library, the download pages' site, and the tour that hears of the
    // result.
    struct Services {
        devices::MonitoredHardwareClient& hardware;
        cloud::HttpPhotoUploadClient& uploadClient;
        std::shared_ptr<const cloud::CloudUploadAuth> cloudAuth;
        storage::PromptLibraryStore& promptLibrary;
        QString publicSiteUrl;
        tutorial::TutorialController& tour;
    };

    GuestAiProcessing(GuestBoothScreenState& state, Services services);
    ~GuestAiProcessing();
    GuestAiProcessing(const GuestAiProcessing&) = delete;
    GuestAiProcessing& operator=(const GuestAiProcessing&) = delete;

    // The upload step's hand-over once the package is uploaded: the result shows the AI
    // progress of the transforming stage.
    void showTransforming();
    // The AI step (see above). The upload step runs it tracked; a new attempt directly.
    QCoro::Task<> processAiLayoutPackage(AiStepJob job);
    // The result's regenerate_ai action: nothing without an AI session's result, while a step
    // runs, or (besides telling so) without a connection.
    QCoro::Task<> regenerateAi();
    // An AI session whose AI step never ran (the package could not be uploaded): the result
    // ends as a session without AI would, with the fallback status, its idle time and the
    // automatic print of the first print (unless a paid delivery follows instead).
    void endWithoutAi(const storage::BoothEventConfig& event);

    // The screen closes: a status wait still running ends at its next pause instead of polling
    // for a result nobody will see.
    void dispose();

    // The result shows the AI outcome as its status line: an AI session's status once its step
    // has ended (warnings and errors show as every status does).
    bool showsStatusLine() const;

    // The status wait: at most kMaxPolls fetches kPollPause apart until the cloud answers "done"
    // or "failed"; AiTimeoutError after the last pause. A failing fetch ends it at once. None
    // when the screen closed during a pause.
    static QCoro::Task<std::optional<cloud::PhotoDownloadStatus>>
    waitForAiResult(std::shared_ptr<const cloud::CloudUploadAuth> auth,
                    cloud::HttpPhotoUploadClient& client,
                    std::shared_ptr<support::TimerFactory> timers, std::shared_ptr<AiStepStop> stop,
                    cloud::CloudUploadConfig config, QString downloadCode);
    // Downloads one edited photo (http and https only) with a client of its own, normalised by
    // the native core and written, flushed, to the path (its folders made).
    static QCoro::Task<> downloadFile(std::shared_ptr<support::TimerFactory> timers,
                                      devices::MonitoredHardwareClient& hardware, QString url,
                                      QString path);

  private:
    struct StepContext;
    StepContext stepContext() const;
    static QCoro::Task<> processStep(StepContext context, AiStepJob job);
    static QCoro::Task<> publishAfterFrame(StepContext context, QCoro::Task<bool> frame,
                                           AiStepJob job, design::PhotoPaths photos, bool aiDone);
    static QCoro::Task<> publishAiPackage(StepContext context, AiStepJob job,
                                          design::PhotoPaths photos, bool aiDone);
    QCoro::Task<> runRegeneration();

    GuestBoothScreenState& state_;
    Services services_;
    std::shared_ptr<AiStepStop> stop_;
    // A new attempt runs (from the tap on, before the result shows it).
    bool regenerating_ = false;
};

} // namespace mivo::guest
