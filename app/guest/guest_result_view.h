#pragma once

#include "app/design/photo_filter.h"
#include "app/design/screen_design_config.h"
#include "app/devices/hardware_records.h"
#include "app/guest/ai_processing_stage.h"
#include "app/guest/guest_phase_views.h"
#include "app/storage/booth_event_config.h"
#include "app/storage/gallery_records.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace mivo::support {
class TimerFactory;
}

namespace mivo::guest {

// What the result view's buttons and dialogs call; all back into the guest screen. An action
// left empty does nothing.
struct ResultActions {
    std::function<void()> onPrintOrPay;
    std::function<void()> onRetake;
    std::function<void()> onDone;
    std::function<void()> onRetryUpload;
    std::function<void()> onRegenerateAi;
    // The dialogs, opened by the screen with the values of the moment.
    std::function<void()> onShowQr;
    std::function<void()> onShowEmail;
    std::function<void()> onActivity;
    // A tile of the recent strip.
    std::function<void(const storage::GalleryPhotoRecord&)> onSelectRecentPhoto{};
};

// The result's filter strip: the photo its samples come from, the marked filter, whether that
// filter's print is still being made, and what a tap on a tile calls.
struct ResultFilterInputs {
    std::optional<QByteArray> samplePhoto;
    design::PhotoFilter chosen;
    bool busy = false;
    std::function<void(const design::PhotoFilter&)> onSelect;
};

// The result view's values, in the order the screen passes them; the screen computes each from
// its state on every rebuild.
struct ResultViewInputs {
    // The photo shown: the paid QR order's, a recent photo the guest opened, else the print.
    std::optional<devices::CapturedPhoto> photo;
    design::ScreenDesignConfig design = design::ScreenDesignConfig::defaults();
    // The last print from the result failed.
    bool printerProblem = false;
    bool printAllowed = true;
    // The price of a new paid session (card terminal), or none.
    std::optional<std::int64_t> newSessionPriceMinor;
    // The unit price while a QR payment is due, or none; the payment screen's design then.
    std::optional<std::int64_t> qrUnitPriceMinor;
    bool cutPaper = false;
    bool retakeEnabled = true;
    // A prepaid session's attempts left, or none.
    std::optional<int> attemptsLeft;
    bool doneAllowed = true;
    // A paid QR order waits to be printed.
    bool qrOrderPending = false;
    int orderMaximum = 0;
    std::optional<storage::BoothEventConfig> event;
    // None while the download is withheld.
    std::optional<QString> downloadUrl;
    bool canSendEmail = false;
    std::optional<QString> downloadMessage;
    bool uploading = false;
    // The recent strip's photos; empty where the strip is not offered.
    std::vector<storage::GalleryPhotoRecord> recentPhotos;
    // The path of photo; empty without one.
    QString shownPhotoPath;
    // The session's own print.
    std::optional<devices::CapturedPhoto> sessionPhoto;
    bool printing = false;
    // The copies of a paid order are printing (a terminal session's, or a paid QR order's): the
    // print button, which the paid result otherwise hides, shows them busy.
    bool paidCopiesPrinting = false;
    bool aiProcessing = false;
    AiProcessingStage aiStage = AiProcessingStage::preparing;
    // The name of the AI style the guest chose; empty when none.
    QString aiStyleName;
    bool canRegenerateAi = false;
    // The filter strip; none while the result offers no filters or shows a recent photo.
    std::optional<ResultFilterInputs> filters;
    ResultActions actions;
    // The screen's timers, which rotate the AI overlay's facts; none: the facts stay.
    std::shared_ptr<support::TimerFactory> timers;
};

// The parts of the screen design the result is drawn with.
struct ResultDesignParts {
    design::BackgroundDesign background;
    design::ScreenBox previewBox;
    QString previewMode;
    std::vector<design::ScreenButtonDesign> buttons;
    std::vector<design::ScreenCustomElement> elements;
};

// The view of the result phase: the finished print (or the photo shown instead) and the buttons
// with which the guest prints, pays, retakes, finishes, opens the download code, retries the
// upload, asks for a new AI attempt or e-mails the link. It holds no state: the screen builds it
// anew from its values on every change, and every rule below is a function of those values.
class ResultView {
  public:
    // The message box of a failed print, on the 1920 by 1080 canvas.
    static constexpr design::ScreenBox kPrinterProblemBox{1280, 900, 420, 86, 60, 0};

    explicit ResultView(ResultViewInputs inputs) : inputs_(std::move(inputs)) {}

    const ResultViewInputs& inputs() const { return inputs_; }

    // The sharing screen's parts, or the payment screen's (where it has them) while a QR payment
    // is due.
    ResultDesignParts designParts() const;
    // The photo shown is the session's own (or there is none).
    bool showingSessionPhoto() const;
    bool hideButton(const design::ScreenButtonDesign& button) const;
    bool buttonEnabled(const design::ScreenButtonDesign& button) const;
    QString buttonLabel(const design::ScreenButtonDesign& button,
                        const GuestViewContext& context) const;

    // The stage's screen: the preview, the filter strip, the custom elements, the recent strip,
    // the buttons and the printer problem.
    DesignedScreen build(const GuestViewContext& context) const;

  private:
    ResultViewInputs inputs_;
};

// What a press on a result button with the action does; an unknown action does nothing.
void handleResultAction(const QString& action, const ResultActions& actions);

} // namespace mivo::guest
