#pragma once

#include "app/storage/prompt_library_entry.h"

#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QStackedLayout;

namespace mivo::admin {

class PromptImageCache;

// How a picture fills its box: cut to cover it, or whole inside it.
enum class PromptPictureFit { cover, contain };

// A picture in a box with rounded corners: a picture given at once (a resource), or one fetched
// through the style image cache and decoded at a width (0: full size). Until it is there, and
// when it cannot be had, the box is blank; onFailed hears of the failure.
class AdminPromptPicture : public QWidget {
    Q_OBJECT

  public:
    explicit AdminPromptPicture(PromptPictureFit fit, QWidget* parent = nullptr);

    void setImage(QImage image);
    void load(PromptImageCache& cache, const QString& url, int width,
              std::function<void()> onFailed = {});
    bool hasPicture() const { return !image_.isNull(); }
    const QImage& image() const { return image_; }
    // A fetch was asked for and has not ended yet.
    bool waiting() const { return waiting_; }
    // The last fetch gave no picture.
    bool failed() const { return failed_; }
    // A failed picture shows a neutral box with a broken-image sign (else it stays blank).
    void setShowsBrokenSign(bool on) { showsBrokenSign_ = on; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    PromptPictureFit fit_;
    QImage image_;
    bool waiting_ = false;
    bool failed_ = false;
    bool showsBrokenSign_ = false;
};

// The built-in reference picture that stands in for a missing reference photo.
QImage builtInReferencePicture();
// The sample picture of the starter the key names, among the resources; null for anything else.
QImage starterSamplePicture(const QString& builtInKey);

// "queued" and "processing".
bool isGeneratingPreview(const QString& previewStatus);

// The box shown where a style has no sample picture: an hourglass with "Generating…", an error
// sign with "Sample failed", or a picture sign with "No sample". Named "adminPromptPreviewState"
// with its text "adminPromptPreviewStateText".
QWidget* promptPreviewState(const storage::PromptLibraryEntry& entry, QWidget* parent = nullptr);

// The reference photo beside the sample, each half with rounded corners; pictures decoded at
// cacheWidth (0: full size). The right half shows the sample, the starter's resource picture or
// the state box, with "Updating…" over a shown picture while a new one is generated. Named
// "adminPromptComparison", halves "adminPromptReference" and "adminPromptSample", the badge
// "adminPromptUpdatingBadge".
class AdminPromptComparison : public QWidget {
    Q_OBJECT

  public:
    AdminPromptComparison(const storage::PromptLibraryEntry& entry, PromptImageCache& cache,
                          int cacheWidth, PromptPictureFit fit, QWidget* parent = nullptr);

    AdminPromptPicture* reference() const { return reference_; }
    AdminPromptPicture* sample() const { return sample_; }
    // The state box, while it is shown in the sample's place.
    bool showsState() const;

  private:
    void showState();

    storage::PromptLibraryEntry entry_;
    AdminPromptPicture* reference_ = nullptr;
    AdminPromptPicture* sample_ = nullptr;
    QWidget* state_ = nullptr;
    QStackedLayout* right_ = nullptr;
};

// The full-screen enlarged comparison on black, pictures at full size, with the toolkit's close
// button in the top right corner. Named "adminPromptComparisonDialog" with
// "adminPromptComparisonClose".
void showPromptComparisonDialog(QWidget* context, const storage::PromptLibraryEntry& entry,
                                PromptImageCache& cache);

} // namespace mivo::admin
