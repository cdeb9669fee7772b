/*
 * Draws the live preview with the last test photo and works out the tones, media lines, checklist
 * maker and entry-codes label for the hardware controls. The preview panel hands frames and the
 * waiting state straight to its live view. A test photo goes through one method that keeps the
 * picture and the text beside it in step and remembers the path on show. The path text is fitted
 * again at each resize, because its line breaks depend on the label's width. The free functions
 * hold no state and answer from their arguments and the theme.
 */
#include "app/admin/admin_hardware_panels.h"

#include "app/admin/admin_pieces.h"
#include "app/l10n/app_localizations.h"
#include "app/shell/captured_photo_preview.h"
#include "app/shell/live_preview.h"
#include "app/shell/theme.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace mivo::admin {

namespace {

constexpr int kTestPhotoRowHeight = 132;
constexpr int kPathLines = 5;

// At most five lines of the path, the last cut with an ellipsis.
QString clippedPath(const QString& path, const QFontMetrics& metrics, int width) {
    QStringList lines;
    QString rest = path;
    while (!rest.isEmpty() && lines.size() < kPathLines) {
        // A line takes at least one character even when the width is too small for it, so rest
        // shrinks on each pass and the loop ends.
        int fit = 1;
        while (fit < rest.size() && metrics.horizontalAdvance(rest.left(fit + 1)) <= width) {
            ++fit;
        }
        // Only the fifth line is elided, and only when the rest does not fit on it. A path that
        // fills exactly five lines keeps its last characters.
        if (lines.size() == kPathLines - 1 && fit < rest.size()) {
            lines.push_back(metrics.elidedText(rest, Qt::ElideRight, width));
            break;
        }
        lines.push_back(rest.left(fit));
        rest = rest.mid(fit);
    }
    return lines.join(QLatin1Char('\n'));
}

// The path label: wrapped anywhere (a path has no spaces to wrap at) and clipped to its lines.
// A sentence in its place wraps between words.
class PathLabel : public QLabel {
  public:
    using QLabel::QLabel;
    void setPath(const QString& path) {
        path_ = path;
        sentence_ = false;
        // Word wrap is off because the line breaks are already in the text; the label must not add
        // its own.
        setWordWrap(false);
        refit();
    }
    void setSentence(const QString& sentence) {
        path_.clear();
        sentence_ = true;
        setWordWrap(true);
        setText(sentence);
    }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        refit();
    }

  private:
    // The floor of 40 pixels gives usable lines while the label has no real width yet. Text is set
    // only when it differs, so a resize that moves no line break asks for no new layout. A
    // sentence is left to the label's own wrapping.
    void refit() {
        if (sentence_) {
            return;
        }
        const QString shown = clippedPath(path_, fontMetrics(), std::max(40, width()));
        if (shown != text()) {
            setText(shown);
        }
    }
    QString path_;
    bool sentence_ = false;
};

} // namespace

AdminHardwarePreviewPanel::AdminHardwarePreviewPanel(
    const l10n::AppLocalizations& texts, const support::Clock& clock,
    std::optional<devices::CameraPreviewFrame> frame,
    std::optional<devices::CapturedPhoto> testPhoto, QWidget* parent)
    : QWidget(parent), texts_(texts),
      live_(new shell::LivePreview(std::move(frame), std::nullopt,
                                   shell::LivePreviewEnvironment{clock})),
      photo_(new shell::CapturedPhotoPreview(std::nullopt, shell::ImageFit::contain, Qt::black)),
      path_(new PathLabel) {
    setObjectName(QStringLiteral("hwPreviewPanel"));
    live_->setObjectName(QStringLiteral("hwLivePreview"));
    live_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    live_->setMinimumHeight(60);

    auto* row = new QWidget;
    row->setFixedHeight(kTestPhotoRowHeight);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(16);
    photo_->setObjectName(QStringLiteral("hwTestPhotoPreview"));
    // A 4:3 box: 132 * 4 / 3 makes it 176 wide.
    photo_->setFixedSize(kTestPhotoRowHeight * 4 / 3, kTestPhotoRowHeight);
    rowLayout->addWidget(photo_);
    path_->setObjectName(QStringLiteral("hwTestPhotoPath"));
    path_->setFont(shell::themeFont(13));
    path_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The width hint is ignored so that the text takes the width the row has left. Otherwise the
    // fitted lines would themselves influence the width they are fitted to.
    path_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    rowLayout->addWidget(path_, 1);

    auto* section = new AdminSection(texts.tutorialHwPreviewTitle(), {live_, row}, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(section);
    setTestPhoto(std::move(testPhoto));
}

void AdminHardwarePreviewPanel::setFrame(std::optional<devices::CameraPreviewFrame> frame) {
    live_->setFrame(std::move(frame));
}

void AdminHardwarePreviewPanel::setPreviewStarting(bool starting) {
    live_->setWaiting(starting);
}

void AdminHardwarePreviewPanel::setTestPhoto(std::optional<devices::CapturedPhoto> testPhoto) {
    const std::optional<QString> path =
        testPhoto ? std::optional<QString>(testPhoto->path()) : std::nullopt;
    // The same path again changes nothing. An empty path is let through, so the constructor's
    // first call without a photo still puts the sentence in place although shownPath_ is empty
    // too.
    if (path == shownPath_ && path) {
        return;
    }
    shownPath_ = path;
    // The cast holds because the constructor always makes path_ a PathLabel.
    auto* label = static_cast<PathLabel*>(path_);
    if (path) {
        label->setPath(*path);
    } else {
        label->setSentence(texts_.hwNoTestPhotoYet());
    }
    // The photo is moved away last, after its path has been read above.
    photo_->setPhoto(std::move(testPhoto));
}

MediaTone mediaTone(const std::optional<devices::PrinterStatus>& status) {
    const std::optional<qint64> remaining =
        status ? status->mediaRemaining() : std::optional<qint64>();
    // An empty count does not equal 0, so an unknown count is no error by itself. A reported
    // printer error wins over any count: 300 prints left with an error still gives the error tone.
    if ((status && status->hasError()) || remaining == 0) {
        return MediaTone::error;
    }
    if (remaining && *remaining <= 20) {
        return MediaTone::warning;
    }
    return MediaTone::primary;
}

QColor mediaToneColour(MediaTone tone) {
    switch (tone) {
    case MediaTone::error:
        return shell::themeColors().error;
    case MediaTone::warning:
        // Orange: low media, not yet an error.
        return QColor(0xE6, 0x7E, 0x00);
    case MediaTone::primary:
        break;
    }
    // Primary leaves the switch and ends here, so the function returns a colour on every way
    // through.
    return shell::themeColors().primary;
}

std::optional<QString> mediaDetailLine(const l10n::AppLocalizations& texts, const QString& media,
                                       std::optional<qint64> lifetimePrints) {
    if (!media.isEmpty() && lifetimePrints) {
        return texts.hwMediaAndLifetimeLine(media, *lifetimePrints);
    }
    if (!media.isEmpty()) {
        return texts.hwMediaLine(media);
    }
    if (lifetimePrints) {
        return texts.hwLifetimePrintsLine(*lifetimePrints);
    }
    return std::nullopt;
}

// The name is compared in lower case and goes before the driver. A "Canon EOS R50" on the "sony"
// driver gets Canon's list, while no name with that driver gets Sony's. The driver is matched by
// its start, so "sony-wrong-driver" counts as well.
l10n::CameraChecklistVendor checklistVendorFor(const std::optional<QString>& driverCode,
                                               const std::optional<QString>& cameraName) {
    const QString name = cameraName.value_or(QString()).toLower();
    if (name.contains(QLatin1String("nikon"))) {
        return l10n::CameraChecklistVendor::nikon;
    }
    if (name.contains(QLatin1String("sony"))) {
        return l10n::CameraChecklistVendor::sony;
    }
    if (!name.contains(QLatin1String("canon")) && driverCode &&
        driverCode->startsWith(QLatin1String("sony"))) {
        return l10n::CameraChecklistVendor::sony;
    }
    return l10n::CameraChecklistVendor::canon;
}

QString entryCodesLabel(const QString& languageCode) {
    // Cuts the region off: "cs_CZ" becomes "cs".
    const QString language = languageCode.section(QLatin1Char('_'), 0, 0);
    if (language == QLatin1String("cs") || language == QLatin1String("sk")) {
        return QStringLiteral("Vstupní kódy");
    }
    return QStringLiteral("Entry codes");
}

} // namespace mivo::admin
