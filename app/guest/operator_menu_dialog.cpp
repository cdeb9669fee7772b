/*
 * Shows the operator's choices at the booth and returns the one taken. showOperatorMenu() opens
 * the dialog and waits; a button stores its action through choose() and accepts, while cancelling
 * leaves without one. The offer decides between resuming and pausing, and opening the admin is
 * there in either case. The printer line follows the status notifier for as long as the dialog
 * lives, and is hidden when no trustworthy count exists.
 */
#include "app/guest/operator_menu_dialog.h"

#include "app/admin/gallery_icons.h"
#include "app/guest/printer_status_notifier.h"
#include "app/l10n/app_localizations.h"
#include "app/shell/navigator.h"
#include "app/shell/theme.h"
#include "app/shell/themed_widgets.h"
#include "app/tutorial/tutorial_anchor.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace mivo::guest {

namespace {

constexpr int kPadding = 24;
constexpr int kGap = 16;
constexpr int kIconPixels = 26;
// Room between a button's icon and its text, kept inside the icon's image.
constexpr int kIconGap = 10;

enum class MenuIcon { play, pause, settings };

// The button icons, drawn as shapes in one colour so that no image file or icon font is needed.
void paintMenuIcon(QPainter& painter, MenuIcon icon, const QRectF& box, QColor colour) {
    const double s = box.width();
    // Maps shares of the box, 0 to 1, to points in it, so the shapes scale with the icon's size.
    const auto at = [&](double x, double y) { return box.topLeft() + QPointF(x * s, y * s); };
    QPainterPath path;
    switch (icon) {
    case MenuIcon::play:
        path.moveTo(at(0.24, 0.14));
        path.lineTo(at(0.84, 0.50));
        path.lineTo(at(0.24, 0.86));
        path.closeSubpath();
        break;
    case MenuIcon::pause:
        path.addRoundedRect(QRectF(at(0.20, 0.14), at(0.40, 0.86)), 0.03 * s, 0.03 * s);
        path.addRoundedRect(QRectF(at(0.60, 0.14), at(0.80, 0.86)), 0.03 * s, 0.03 * s);
        break;
    case MenuIcon::settings: {
        // A gear: eight teeth around a ring.
        const QPointF centre = box.center();
        QPainterPath teeth;
        // Each tooth is built upright around the origin, turned by a multiple of 45 degrees and
        // then moved to the centre. It reaches from 0.48 to 0.26 of the size away from the centre,
        // so it overlaps the ring of radius 0.34 and joins it without a gap.
        for (int tooth = 0; tooth < 8; ++tooth) {
            QPainterPath one;
            one.addRoundedRect(QRectF(-0.09 * s, -0.48 * s, 0.18 * s, 0.22 * s), 0.03 * s,
                               0.03 * s);
            teeth.addPath(
                QTransform().translate(centre.x(), centre.y()).rotate(45.0 * tooth).map(one));
        }
        QPainterPath ring;
        ring.addEllipse(centre, 0.34 * s, 0.34 * s);
        QPainterPath hole;
        hole.addEllipse(centre, 0.14 * s, 0.14 * s);
        // The hole is cut last, out of the joined shape, so that it stays open in the middle.
        path = ring.united(teeth).subtracted(hole);
        break;
    }
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, colour);
}

QIcon menuIcon(MenuIcon icon, QColor colour) {
    // Drawn at the screen's pixel density to stay sharp: the image measures 36 by 26 in logical
    // pixels, which at a ratio of 2 makes 72 by 52 real ones. The ratio has to be set on the
    // pixmap before painting, so that the painter works in logical units.
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(kIconPixels + kIconGap, kIconPixels) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's content is undefined, and the strip to the right of the icon is never
    // painted: it has to be cleared to serve as the gap.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintMenuIcon(painter, icon, QRectF(0, 0, kIconPixels, kIconPixels), colour);
    // The painter must let go of the pixmap before the icon is made from it.
    painter.end();
    return QIcon(pixmap);
}

QPushButton* menuButton(const QString& text, const char* name, shell::ButtonKind kind,
                        MenuIcon icon, QWidget* parent) {
    const shell::ThemeColors& colors = shell::themeColors();
    QPushButton* button = shell::makeButton(text, name, kind, parent, {.autoDefault = false});
    // The icon takes the colour that stands out on its button: onPrimary on a filled one, primary
    // on an outlined one.
    button->setIcon(
        menuIcon(icon, kind == shell::ButtonKind::filled ? colors.onPrimary : colors.primary));
    // As wide as the image with its gap. With the plain icon size the image would be scaled down
    // to fit.
    button->setIconSize(QSize(kIconPixels + kIconGap, kIconPixels));
    return button;
}

} // namespace

// The count is given only when the printer is online, reports no error and has a count that is not
// negative. Zero passes, so an empty printer is shown as such and not hidden.
std::optional<qint64>
operatorMenuPrintsRemaining(const std::optional<devices::PrinterStatus>& status) {
    if (!status || !status->online() || status->hasError() || !status->mediaRemaining() ||
        *status->mediaRemaining() < 0) {
        return std::nullopt;
    }
    return status->mediaRemaining();
}

OperatorMenuDialog::OperatorMenuDialog(OperatorMenuOffer offer,
                                       PrinterStatusNotifier* printerStatus,
                                       const l10n::AppLocalizations& strings,
                                       tutorial::TutorialController* tour, QWidget* parent)
    : QDialog(parent), strings_(strings), printerStatus_(printerStatus) {
    setObjectName(QStringLiteral("guestOperatorMenu"));
    setWindowTitle(strings_.guestOperatorMenuTitle());
    // The menu's buttons are read and tapped standing at the booth: larger than the theme's.
    // Heights as the theme counts them: the content's, the outlined kind's border added to it.
    setStyleSheet(
        QStringLiteral("QPushButton[kind=\"filled\"], QPushButton[kind=\"outlined\"] "
                       "{ font-size: %1px; font-weight: bold; border-radius: %2px; }"
                       "QPushButton[kind=\"filled\"] { min-height: %3px; max-height: %3px; }"
                       "QPushButton[kind=\"outlined\"] { min-height: %4px; max-height: %4px; }")
            .arg(kButtonTextPixels)
            .arg(kButtonHeight / 2)
            .arg(kButtonHeight)
            .arg(kButtonHeight - 2));

    auto* title = new QLabel(strings_.guestOperatorMenuTitle(), this);
    title->setObjectName(QStringLiteral("guestOperatorMenuTitle"));
    shell::setTextStyle(title, shell::TextStyle::headlineSmall);

    auto* column = new QWidget(this);
    column->setObjectName(QStringLiteral("guestOperatorMenuColumn"));
    // A fixed width keeps the buttons from changing size when the printer line comes, goes or gets
    // a longer text.
    column->setFixedWidth(kColumnWidth);
    auto* rows = new QVBoxLayout(column);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(kGap);

    printerLine_ = new QWidget(column);
    printerLine_->setObjectName(QStringLiteral("guestOperatorPrinterLine"));
    auto* printerRow = new QHBoxLayout(printerLine_);
    printerRow->setContentsMargins(0, 0, 0, 0);
    printerRow->setSpacing(12);
    auto* printerIcon = new QLabel(printerLine_);
    printerIcon->setPixmap(admin::galleryIcon(admin::GalleryIcon::print,
                                              shell::themeColors().onSurfaceVariant, kIconPixels)
                               .pixmap(kIconPixels, kIconPixels));
    printerText_ = new QLabel(printerLine_);
    printerText_->setObjectName(QStringLiteral("guestOperatorPrintsRemaining"));
    shell::setTextStyle(printerText_, shell::TextStyle::bodyLarge);
    printerRow->addWidget(printerIcon);
    printerRow->addWidget(printerText_, 1);
    rows->addWidget(printerLine_);

    // Only one of the two is built, from the offer as it was when the menu opened; the dialog does
    // not follow later changes.
    if (offer.inPause) {
        QPushButton* resume =
            menuButton(strings_.guestOperatorResumeAction(), "guestOperatorResume",
                       shell::ButtonKind::outlined, MenuIcon::play, column);
        connect(resume, &QPushButton::clicked, this,
                [this] { choose(OperatorAction::resumePhotography); });
        rows->addWidget(resume);
    } else {
        QPushButton* pause =
            menuButton(strings_.guestOperatorStartPauseAction(), "guestOperatorStartPause",
                       shell::ButtonKind::outlined, MenuIcon::pause, column);
        // The button stays visible but disabled when a pause cannot start now, and the hint below
        // it says when it can.
        pause->setEnabled(offer.pausePossible);
        connect(pause, &QPushButton::clicked, this,
                [this] { choose(OperatorAction::startTechnicalPause); });
        rows->addWidget(pause);
        if (!offer.pausePossible) {
            auto* hint = new QLabel(strings_.guestOperatorPauseAfterSession(), column);
            hint->setObjectName(QStringLiteral("guestOperatorPauseHint"));
            hint->setAlignment(Qt::AlignCenter);
            hint->setWordWrap(true);
            shell::setTextStyle(hint, shell::TextStyle::bodyLarge);
            QPalette quiet = hint->palette();
            // Only the text colour is changed, on a copy of the label's own palette.
            quiet.setColor(QPalette::WindowText, shell::themeColors().onSurfaceVariant);
            hint->setPalette(quiet);
            rows->addWidget(hint);
        }
    }

    QPushButton* admin =
        menuButton(strings_.guestOperatorOpenAdminAction(), "guestOperatorOpenAdmin",
                   shell::ButtonKind::filled, MenuIcon::settings, column);
    new tutorial::TutorialAnchor(tutorial::TutorialTarget::guestOperatorOpenAdmin, admin, tour);
    connect(admin, &QPushButton::clicked, this, [this] { choose(OperatorAction::openAdmin); });
    rows->addWidget(admin);

    auto* cancel = new QPushButton(strings_.guestOperatorMenuCancelAction(), this);
    cancel->setObjectName(QStringLiteral("guestOperatorCancel"));
    // Otherwise Qt could make this the dialog's default button, and Enter would press it.
    cancel->setAutoDefault(false);
    shell::setButtonKind(cancel, shell::ButtonKind::text);
    // Rejecting leaves action_ as it was, and showOperatorMenu() then returns nothing.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* actions = new QHBoxLayout;
    actions->addStretch();
    actions->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding / 2);
    layout->setSpacing(0);
    layout->addWidget(title);
    layout->addSpacing(kGap + 4);
    layout->addWidget(column);
    layout->addSpacing(kGap);
    layout->addLayout(actions);

    if (printerStatus_) {
        // The dialog is the receiver, so Qt drops the connection when the dialog is deleted.
        connect(printerStatus_, &PrinterStatusNotifier::changed, this,
                &OperatorMenuDialog::showPrinterLine);
    }
    // Sets the line up for the first showing, as the signal tells only of later changes. Without a
    // notifier this is the call that hides it.
    showPrinterLine();
}

// The action is stored first: accept() emits accepted() at once, and the handler in
// showOperatorMenu() reads the action there.
void OperatorMenuDialog::choose(OperatorAction action) {
    action_ = action;
    accept();
}

// The text is left alone when there is no count, as the whole line is hidden with its icon.
void OperatorMenuDialog::showPrinterLine() {
    const std::optional<qint64> remaining =
        operatorMenuPrintsRemaining(printerStatus_ ? printerStatus_->value() : std::nullopt);
    if (remaining) {
        printerText_->setText(strings_.printsRemaining(*remaining));
    }
    printerLine_->setVisible(remaining.has_value());
}

// Completes when the dialog has closed, with the chosen action, or with nothing if the operator
// cancelled. The caller carries the action out; the menu itself changes nothing.
QCoro::Task<std::optional<OperatorAction>>
showOperatorMenu(QWidget* context, OperatorMenuOffer offer, PrinterStatusNotifier* printerStatus,
                 const l10n::AppLocalizations& strings, tutorial::TutorialController* tour) {
    auto* dialog = new OperatorMenuDialog(offer, printerStatus, strings, tour, context);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Taken as it closes: the dialog deletes itself once it has.
    auto chosen = std::make_shared<std::optional<OperatorAction>>();
    // The action goes into shared storage held by both the handler and this coroutine, so it can
    // still be read when the dialog no longer exists.
    QObject::connect(dialog, &QDialog::accepted, dialog,
                     [dialog, chosen] { *chosen = dialog->action(); });
    QCoro::Task<int> shown = shell::showDialog(dialog);
    const int result = co_await shown;
    // From here on the dialog may be gone, so only the result code and the stored action are used.
    if (result != QDialog::Accepted) {
        co_return std::nullopt;
    }
    co_return *chosen;
}

} // namespace mivo::guest
