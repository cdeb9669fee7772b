/*
 * Builds the gallery's black page once and afterwards only adapts it to the inputs it is handed.
 * The constructor lays out the header and a body that stacks a waiting indicator and the photo
 * grid; setInputs keeps the new inputs, picks the body's page and passes photos and grid callbacks
 * on. The header's buttons look up their callback at the moment of the click, so new inputs need
 * no new connections. An unset callback makes a click do nothing.
 */
#include "app/guest/guest_gallery_view.h"

#include "app/admin/gallery_grid.h"
#include "app/l10n/app_localizations.h"
#include "app/shell/theme.h"
#include "app/shell/waiting_indicator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace mivo::guest {

namespace {

constexpr int kHeaderMargin = 24;
// Both sides of a header button. Half of it, 36, is the corner radius, which makes the button a
// circle, and also the size of the glyph's font.
constexpr int kButtonSize = 72;
constexpr int kTitlePixels = 40;

// The parent owns the button and deletes it, so callers keep a plain pointer.
QToolButton* headerButton(const QString& name, const QString& glyph, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(glyph);
    button->setFixedSize(kButtonSize, kButtonSize);
    button->setFont(shell::themeFont(kButtonSize / 2, QFont::Bold));
    // A tap leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::NoFocus);
    // Qt reads eight-digit colours with the alpha first: 26 is 38 of 255, white at about 15 per
    // cent, and 61 is 97 of 255, about 38 per cent for the glyph of a disabled button.
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: %1px; "
                                         "background: #26FFFFFF; color: white; }"
                                         "QToolButton:disabled { color: #61FFFFFF; }")
                              .arg(kButtonSize / 2));
    return button;
}

} // namespace

GuestGalleryView::GuestGalleryView(const l10n::AppLocalizations& strings, QWidget* parent)
    : QWidget(parent), strings_(strings) {
    setObjectName(QStringLiteral("guest-gallery"));
    // Without this a child widget does not fill its own background, and the black set below would
    // not be seen.
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout();
    header->setContentsMargins(kHeaderMargin, kHeaderMargin, kHeaderMargin, kHeaderMargin);
    header->setSpacing(kHeaderMargin);
    back_ = headerButton(QStringLiteral("guest-gallery-back"), QStringLiteral("\u2190"), this);
    back_->setToolTip(strings.guestGalleryBackAction());
    back_->setAccessibleName(strings.guestGalleryBackAction());
    connect(back_, &QToolButton::clicked, this, [this] {
        // A copy: the call rebuilds the view, which replaces the inputs.
        if (const std::function<void()> call = inputs_.onBack) {
            call();
        }
    });
    title_ = new QLabel(strings.guestGalleryTitle(), this);
    title_->setObjectName(QStringLiteral("guest-gallery-title"));
    title_->setFont(shell::themeFont(kTitlePixels, QFont::Bold));
    QPalette white = title_->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    title_->setPalette(white);
    refresh_ =
        headerButton(QStringLiteral("guest-gallery-refresh"), QStringLiteral("\u21BB"), this);
    refresh_->setToolTip(strings.guestRefreshTooltip());
    refresh_->setAccessibleName(strings.guestRefreshTooltip());
    connect(refresh_, &QToolButton::clicked, this, [this] {
        // A copy: the call rebuilds the view, which replaces the inputs.
        if (const std::function<void()> call = inputs_.onRefresh) {
            call();
        }
    });
    // In the button, in place of its icon.
    refreshSpinner_ = new shell::WaitingIndicator(refresh_);
    refreshSpinner_->setObjectName(QStringLiteral("guest-gallery-refresh-spinner"));
    // The spinner covers the whole button, so presses have to pass through it.
    refreshSpinner_->setAttribute(Qt::WA_TransparentForMouseEvents);
    refreshSpinner_->setGeometry(0, 0, kButtonSize, kButtonSize);
    refreshSpinner_->hide();
    header->addWidget(back_);
    // The title takes all spare width, which pushes the refresh button to the right edge.
    header->addWidget(title_, 1);
    header->addWidget(refresh_);
    column->addLayout(header);

    auto* body = new QWidget(this);
    body_ = new QStackedLayout(body);
    loading_ = new shell::WaitingIndicator(body);
    loading_->setObjectName(QStringLiteral("guest-gallery-loading"));
    // The grid is dark from its construction on, before the first setInputs reaches it.
    admin::GalleryGridInputs dark;
    dark.dark = true;
    grid_ = new admin::GalleryGrid(std::move(dark), strings, body);
    grid_->setObjectName(QStringLiteral("guest-gallery-grid"));
    // A stacked layout starts on the first widget added, so the waiting indicator is the page
    // until setInputs picks one.
    body_->addWidget(loading_);
    body_->addWidget(grid_);
    column->addWidget(body, 1);
}

void GuestGalleryView::setInputs(GuestGalleryViewInputs inputs) {
    inputs_ = std::move(inputs);
    // Only a load with nothing to show takes the grid away. A reload with three photos on view
    // keeps them there while the button spins, and an empty list with no load running shows the
    // grid.
    const bool firstLoad = inputs_.loading && inputs_.photos.empty();
    body_->setCurrentWidget(firstLoad ? loading_ : static_cast<QWidget*>(grid_));
    refresh_->setEnabled(!inputs_.loading && !inputs_.printing);
    // The spinner lies over the button without hiding its text, so the glyph is taken out while it
    // turns.
    refresh_->setText(inputs_.loading ? QString() : QStringLiteral("\u21BB"));
    refreshSpinner_->setVisible(inputs_.loading);
    // These inputs replace the grid's whole set, so dark is given each time; left out, it would
    // fall back to the struct's default.
    grid_->setInputs({
        .photos = inputs_.photos,
        .loading = inputs_.loading,
        .busy = inputs_.printing,
        .printAllowed = inputs_.printAllowed,
        .onOpen = inputs_.onOpen,
        .onPrint = inputs_.onPrint,
        .dark = true,
    });
}

} // namespace mivo::guest
