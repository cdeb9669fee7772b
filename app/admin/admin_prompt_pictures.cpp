/*
 * Draws the reference and sample pictures of a prompt and combines them into a side-by-side
 * comparison, inline or as a full-window dialog. A picture widget is either given an image
 * directly or loads one through the cache; the load runs as a coroutine of its own and reports
 * back through callbacks that first check that their widget still exists. The comparison picks the
 * best sample available and falls back to a text box with the preview's status when there is no
 * picture or its load fails.
 */
#include "app/admin/admin_prompt_pictures.h"

#include "app/admin/admin_prompt_dialogs.h"
#include "app/admin/default_prompt.h"
#include "app/admin/prompt_image_cache.h"
#include "app/l10n/localizations.h"
#include "app/shell/navigator.h"
#include "app/shell/theme.h"
#include "app/shell/themed_widgets.h"

#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <algorithm>

namespace mivo::admin {

namespace {

constexpr qreal kCornerRadius = 12;

// A neutral box with a picture frame whose corner is torn off.
void paintBrokenSign(QPainter& painter, const QRectF& box) {
    const shell::ThemeColors& colours = shell::themeColors();
    painter.fillRect(box, colours.surfaceContainerHigh);
    // The sign scales with the shorter side of the box. A box of 200 by 300 gives a side of 64, so
    // the frame is 64 by 51.2 and the pen about 4.6 wide; in a box 50 wide the pen would be 1.1
    // and is held at 2.
    const qreal side = std::min(box.width(), box.height()) * 0.32;
    const QRectF frame(box.center().x() - side / 2, box.center().y() - side / 2, side, side * 0.8);
    QPen pen(colours.onSurfaceVariant, std::max<qreal>(2, side / 14));
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The larger part of the frame, its right edge a zigzag through four points.
    QPainterPath outline;
    outline.moveTo(frame.left(), frame.top());
    outline.lineTo(frame.right() - side * 0.3, frame.top());
    outline.lineTo(frame.right() - side * 0.45, frame.center().y());
    outline.lineTo(frame.right() - side * 0.2, frame.center().y() + side * 0.1);
    outline.lineTo(frame.right() - side * 0.35, frame.bottom());
    outline.lineTo(frame.left(), frame.bottom());
    outline.closeSubpath();
    painter.drawPath(outline);
    // The torn-off strip. Its left edge follows the same zigzag 0.12 to 0.15 of the side further
    // right, which leaves the visible gap; change the points of both paths together.
    QPainterPath piece;
    piece.moveTo(frame.right() - side * 0.18, frame.top());
    piece.lineTo(frame.right(), frame.top());
    piece.lineTo(frame.right(), frame.bottom());
    piece.lineTo(frame.right() - side * 0.2, frame.bottom());
    piece.lineTo(frame.right() - side * 0.06, frame.center().y() + side * 0.1);
    piece.lineTo(frame.right() - side * 0.3, frame.center().y());
    piece.closeSubpath();
    painter.drawPath(piece);
    // A hill and a sun inside the frame.
    painter.drawLine(QPointF(frame.left() + side * 0.12, frame.bottom() - side * 0.15),
                     QPointF(frame.left() + side * 0.35, frame.center().y()));
    painter.drawEllipse(QPointF(frame.left() + side * 0.25, frame.top() + side * 0.22), side * 0.07,
                        side * 0.07);
}

// Takes its arguments by value because they have to last in the coroutine's frame after load() has
// returned. An exception from the cache and a null image end the same way, as a failed load.
QCoro::Task<> fetchInto(QPointer<AdminPromptPicture> picture, CachedPromptImage source, int width,
                        std::function<void()> onFailed, std::function<void(QImage)> onLoaded) {
    QImage image;
    try {
        QCoro::Task<QImage> loading = source.loadImage(width);
        image = co_await loading;
    } catch (const std::exception&) {
        // The box stays blank (or gives way to its fallback); the cache tries again next time.
    }
    // The widget was destroyed during the wait, so neither callback is run.
    if (!picture) {
        co_return;
    }
    if (image.isNull()) {
        // The null image goes first, so the picture has already recorded its failure when onFailed
        // swaps in something else.
        onLoaded(QImage());
        if (onFailed) {
            onFailed();
        }
        co_return;
    }
    onLoaded(std::move(image));
}

} // namespace

AdminPromptPicture::AdminPromptPicture(PromptPictureFit fit, QWidget* parent)
    : QWidget(parent), fit_(fit) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void AdminPromptPicture::setImage(QImage image) {
    // A null image counts as a failure only if a load was pending; set directly, it just leaves
    // the box blank. This has to be worked out before image is moved from and waiting_ is cleared.
    failed_ = waiting_ && image.isNull();
    image_ = std::move(image);
    waiting_ = false;
    update();
}

void AdminPromptPicture::load(PromptImageCache& cache, const QString& url, int width,
                              std::function<void()> onFailed) {
    // Only marks a load as pending. The former image stays in place and keeps being drawn until
    // setImage brings the new one.
    waiting_ = true;
    QPointer<AdminPromptPicture> self(this);
    // The task is let go at the end of this method and the fetch goes on by itself. It starts at
    // once, so a load that needs no waiting calls back before load() returns.
    QCoro::Task<> fetching = fetchInto(self, CachedPromptImage(url, cache), width,
                                       std::move(onFailed), [self](QImage image) {
                                           if (self) {
                                               self->setImage(std::move(image));
                                           }
                                       });
}

void AdminPromptPicture::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    painter.setClipPath(clip);
    // Only the cover fit gets a ground colour, seen until the image arrives; with contain,
    // whatever lies behind the widget shows around the picture.
    if (fit_ == PromptPictureFit::cover) {
        painter.fillRect(rect(), shell::themeColors().outlineVariant);
    }
    if (failed_ && showsBrokenSign_) {
        paintBrokenSign(painter, QRectF(rect()));
        return;
    }
    if (image_.isNull() || width() <= 0 || height() <= 0) {
        return;
    }
    const QSizeF box = size();
    QSizeF drawn = image_.size();
    // For an image of 200 by 100 in a box of 100 by 100, cover keeps 200 by 100 and contain
    // shrinks it to 100 by 50. Centring then puts the first at x = -50, where the clip cuts both
    // sides, and the second at y = 25.
    drawn.scale(box, fit_ == PromptPictureFit::cover ? Qt::KeepAspectRatioByExpanding
                                                     : Qt::KeepAspectRatio);
    const QRectF target((box.width() - drawn.width()) / 2, (box.height() - drawn.height()) / 2,
                        drawn.width(), drawn.height());
    painter.drawImage(target, image_);
}

QImage builtInReferencePicture() {
    return QImage(QStringLiteral(":/assets/ai_prompts/reference.jpg"));
}

QImage starterSamplePicture(const QString& builtInKey) {
    // An unknown key and a starter without a sample both give a null image, which the comparison
    // takes as "no starter picture".
    const DefaultPrompt* starter = defaultPromptById(builtInKey);
    if (!starter || starter->previewAsset.isEmpty()) {
        return QImage();
    }
    return QImage(QStringLiteral(":/") + starter->previewAsset);
}

// Waiting in the queue and being worked on look the same to the operator; any other status, an
// empty one included, is not generating.
bool isGeneratingPreview(const QString& previewStatus) {
    return previewStatus == QLatin1String("queued") || previewStatus == QLatin1String("processing");
}

// Chooses the sign and text from the status alone: generating, failed, or no sample for everything
// else. Only the failed case uses the error colour.
QWidget* promptPreviewState(const storage::PromptLibraryEntry& entry, QWidget* parent) {
    const l10n::AppLocalizations& texts = l10n::boothLocalizations();
    const shell::ThemeColors& colours = shell::themeColors();
    QString glyph;
    QString text;
    shell::ColorRole role = shell::ColorRole::onSurfaceVariant;
    if (isGeneratingPreview(entry.previewStatus)) {
        glyph = QStringLiteral("\u25F7");
        text = texts.adminPromptPreviewGenerating();
    } else if (entry.previewStatus == QLatin1String("failed")) {
        glyph = QStringLiteral("\u26A0");
        text = texts.adminPromptPreviewFailed();
        role = shell::ColorRole::error;
    } else {
        glyph = QStringLiteral("\u25A8");
        text = texts.adminPromptPreviewNone();
    }
    auto* box = new QFrame(parent);
    box->setObjectName(QStringLiteral("adminPromptPreviewState"));
    // The selector names this object because QLabel is itself a QFrame; a plain QFrame rule would
    // also give the labels inside the background and rounded corners.
    box->setStyleSheet(
        QStringLiteral("QFrame#adminPromptPreviewState { background: %1; border-radius: 12px; }")
            .arg(colours.surfaceContainerHigh.name()));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(4);
    column->addStretch(1);
    column->addWidget(shell::makeLabel(
        glyph, {}, box,
        {.font = shell::themeFont(26, QFont::Bold), .role = role, .alignment = Qt::AlignCenter}));
    column->addWidget(shell::makeLabel(text, "adminPromptPreviewStateText", box,
                                       {.font = shell::themeFont(13, QFont::DemiBold),
                                        .role = role,
                                        .alignment = Qt::AlignCenter,
                                        .wrap = true}));
    column->addStretch(1);
    return box;
}

AdminPromptComparison::AdminPromptComparison(const storage::PromptLibraryEntry& entry,
                                             PromptImageCache& cache, int cacheWidth,
                                             PromptPictureFit fit, QWidget* parent)
    : QWidget(parent), entry_(entry) {
    setObjectName(QStringLiteral("adminPromptComparison"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);

    reference_ = new AdminPromptPicture(fit, this);
    reference_->setObjectName(QStringLiteral("adminPromptReference"));
    // The style's own reference photo if it has one, otherwise the picture built into the program,
    // which needs no loading.
    if (!entry.referenceUrl.isEmpty()) {
        reference_->load(cache, entry.referenceUrl, cacheWidth);
    } else {
        reference_->setImage(builtInReferencePicture());
    }
    row->addWidget(reference_, 1);

    // This half is a grid with a single cell, so that the badge can lie over the stack; the stack
    // in turn switches between the sample and the status box.
    auto* half = new QWidget(this);
    auto* cell = new QGridLayout(half);
    cell->setContentsMargins(0, 0, 0, 0);
    auto* stackHolder = new QWidget(half);
    right_ = new QStackedLayout(stackHolder);
    right_->setContentsMargins(0, 0, 0, 0);
    sample_ = new AdminPromptPicture(fit, stackHolder);
    sample_->setObjectName(QStringLiteral("adminPromptSample"));
    right_->addWidget(sample_);
    cell->addWidget(stackHolder, 0, 0);
    row->addWidget(half, 1);

    bool pictureShown = true;
    // The order of preference: the generated preview, the starter's bundled sample, then the
    // status box. right_ and sample_ must be set up before this, since a failing load calls
    // showState(), which uses the stack.
    if (!entry.previewUrl.isEmpty()) {
        QPointer<AdminPromptComparison> self(this);
        sample_->load(cache, entry.previewUrl, cacheWidth, [self] {
            if (self) {
                self->showState();
            }
        });
    } else if (const QImage starter = starterSamplePicture(entry.builtInKey); !starter.isNull()) {
        sample_->setImage(starter);
    } else {
        pictureShown = false;
        showState();
    }
    // Only where a picture is shown while a new one is being made; without a picture, the status
    // box already says that it is generating.
    if (pictureShown && isGeneratingPreview(entry.previewStatus)) {
        auto* badge = new QLabel(l10n::boothLocalizations().adminPromptPreviewUpdating(), half);
        badge->setObjectName(QStringLiteral("adminPromptUpdatingBadge"));
        badge->setFont(shell::themeFont(12, QFont::Bold));
        badge->setStyleSheet(QStringLiteral("QLabel { color: white; background: rgba(0,0,0,160); "
                                            "border-radius: 9px; padding: 2px 8px; }"));
        cell->addWidget(badge, 0, 0, Qt::AlignHCenter | Qt::AlignBottom);
        cell->setContentsMargins(0, 0, 0, 0);
        // The badge shares its cell with the stack and has to be on top to be visible.
        badge->raise();
    }
}

bool AdminPromptComparison::showsState() const {
    // state_ is null until showState() first runs, so this is false while the sample is shown or
    // still loading.
    return state_ && right_->currentWidget() == state_;
}

void AdminPromptComparison::showState() {
    // Built on first need and reused afterwards. It reads the copy in entry_, because a load can
    // fail long after the constructor's argument is gone.
    if (!state_) {
        state_ = promptPreviewState(entry_);
        // The box was made without a parent; adding it to the stack gives it one, and with that an
        // owner.
        right_->addWidget(state_);
    }
    right_->setCurrentWidget(state_);
}

void showPromptComparisonDialog(QWidget* context, const storage::PromptLibraryEntry& entry,
                                PromptImageCache& cache) {
    auto* dialog = new QDialog(context);
    dialog->setObjectName(QStringLiteral("adminPromptComparisonDialog"));
    // Nobody waits for this dialog's answer, so it has to delete itself when it closes.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setStyleSheet(
        QStringLiteral("QDialog#adminPromptComparisonDialog { background: black; }"));
    auto* grid = new QGridLayout(dialog);
    grid->setContentsMargins(24, 24, 24, 24);
    auto* comparison =
        new AdminPromptComparison(entry, cache, 0, PromptPictureFit::contain, dialog);
    grid->addWidget(comparison, 0, 0);
    auto* close = new QPushButton(toolkitCloseText(), dialog);
    close->setObjectName(QStringLiteral("adminPromptComparisonClose"));
    shell::setButtonKind(close, shell::ButtonKind::tonal);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    // Put in the same cell as the comparison, so the button floats over the corner and takes no
    // room from the pictures.
    grid->addWidget(close, 0, 0, Qt::AlignRight | Qt::AlignTop);
    close->raise();
    // Shown at once, over the whole window.
    QCoro::Task<int> shown =
        shell::showDialog(dialog, {.fillWindow = true, .scrim = QColor(Qt::black)});
}

} // namespace mivo::admin
