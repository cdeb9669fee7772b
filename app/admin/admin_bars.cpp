/*
 * Builds the bars and banners around the console's content as plain widget trees. Both tab bars
 * describe their tabs as Tab values and pass them to tabRow, which has tabButton make one button
 * for each. The bars do not track the selected area: the caller passes the current and the
 * previous one, and a click only calls back with the tab's area. The two banners share bannerPill
 * for their background, and the sync banner takes its words from adminSyncBannerText.
 */
#include "app/admin/admin_bars.h"

#include "app/admin/admin_areas.h"
#include "app/admin/admin_highlight_button.h"
#include "app/admin/admin_pieces.h"
#include "app/cloud/offline_upload_sync_controller.h"
#include "app/l10n/app_localizations.h"
#include "app/shell/fullscreen_toggle_button.h"
#include "app/shell/theme.h"
#include "app/shell/themed_widgets.h"
#include "app/tutorial/tutorial_anchor.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <optional>

namespace mivo::admin {

namespace {

using tutorial::TutorialTarget;

// What tabRow needs for one tab. An empty icon makes a tab with its label alone, and an empty
// target makes one without an anchor of its own for the tour.
struct Tab {
    AdminArea area;
    std::optional<AdminIcon> icon;
    QString label;
    std::optional<TutorialTarget> target;
};

// A tab: the icon (20) and a heavy 18-point label, 52 high, centred in its equal share of the
// bar; lit with the accent colour and drawn light when selected.
QAbstractButton* tabButton(const Tab& tab, AdminArea area, std::optional<AdminArea> previous,
                           std::function<void(AdminArea)> onArea,
                           tutorial::TutorialController* tour, const QString& prefix,
                           const HighlightTransition::Motion& motion, QWidget* parent) {
    const shell::ThemeColors& colours = shell::themeColors();
    const bool selected = tab.area == area;
    // The highlight starts where it was in the previous build. Going from screens to gallery,
    // screens runs from 1 to 0, gallery from 0 to 1 and the others stay at 0. Without a previous
    // area each tab starts in its final state, so nothing moves. A previous area from outside this
    // bar matches no tab, so only the new one lights up.
    const double was = (previous ? *previous == tab.area : selected) ? 1 : 0;
    auto* button = new AdminHighlightButton(
        tab.icon, tab.label,
        {colours.primary, colours.onPrimary, colours.onSurface, 26, 52, 20, true}, was,
        selected ? 1 : 0, motion, parent);
    button->setObjectName(prefix + adminAreaKey(tab.area));
    // Holds the final state from the start, even while the highlight is still moving.
    button->setProperty("selected", selected);
    // Copied because tab refers into a list that lives only while the bar is being built, whereas
    // the click comes later.
    const AdminArea target = tab.area;
    // The handler keeps its own copy of the callback, and the button as context ends the
    // connection when the button is destroyed. With an empty callback a click does nothing.
    QObject::connect(button, &QAbstractButton::clicked, button, [onArea, target] {
        if (onArea) {
            onArea(target);
        }
    });
    if (tab.target) {
        new tutorial::TutorialAnchor(*tab.target, button, tour);
    }
    return button;
}

// The bar asks for its widest size; the page may give it less.
class AdminTabRow final : public QFrame {
  public:
    // The maximum width stops the row from growing past widest, while the Preferred policy lets a
    // narrow page shrink it. The Fixed policy holds the height at the hint.
    AdminTabRow(int widest, QWidget* parent) : QFrame(parent), widest_(widest) {
        setMaximumWidth(widest);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    // A layout gives an aligned widget no more than its hinted width. The event bar centres its
    // tabs that way, so with the plain hint they would shrink to the width of their labels. The
    // height still comes from the row's layout.
    QSize sizeHint() const override { return {widest_, QFrame::sizeHint().height()}; }

  private:
    int widest_;
};

QWidget* tabRow(const std::vector<Tab>& tabs, AdminArea area, std::optional<AdminArea> previous,
                std::function<void(AdminArea)> onArea, tutorial::TutorialController* tour,
                const QString& prefix, int maxWidth, const HighlightTransition::Motion& motion,
                QWidget* parent) {
    auto* bar = new AdminTabRow(maxWidth, parent);
    // The style sheet selects on this property, so the background stays on the bar and does not
    // reach the children. It is set before the sheet because Qt does not restyle a widget by
    // itself when a property changes later.
    bar->setProperty("adminTabBar", true);
    bar->setStyleSheet(QStringLiteral("QFrame[adminTabBar=\"true\"] { background: %1;"
                                      " border-radius: 30px; }")
                           .arg(shell::themeColors().surfaceContainerHighest.name()));
    auto* row = new QHBoxLayout(bar);
    // With buttons 52 high, the margins make the bar 4 + 52 + 4 = 60 high, so the radius of 30
    // rounds its ends fully. Change one of these and the others have to follow.
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(4);
    for (const Tab& tab : tabs) {
        // The equal stretch gives the tabs equal widths as long as none needs more. At 900 wide,
        // four tabs share 900 - 8 for the margins - 12 for the gaps = 880, or 220 each.
        row->addWidget(tabButton(tab, area, previous, onArea, tour, prefix, motion, bar), 1);
    }
    return bar;
}

} // namespace

QWidget* adminStatusPill(const QString& text, QWidget* parent) {
    auto* pill = new QLabel(text, parent);
    pill->setObjectName(QStringLiteral("adminUnsavedPill"));
    pill->setFont(shell::themeFont(15, QFont::Bold));
    pill->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 18px;"
                                       " padding: 8px 18px;")
                            .arg(QColor(0xFFFFFFFF).name(), shell::themeColors().onSurface.name()));
    // The label takes ownership of the effect through setGraphicsEffect. A widget holds one
    // graphics effect at a time, so setting another here would replace the shadow.
    auto* shadow = new QGraphicsDropShadowEffect(pill);
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 3);
    shadow->setColor(QColor(0, 0, 0, 40));
    pill->setGraphicsEffect(shadow);
    return pill;
}

QWidget* adminTopBar(const QString& title, const QString& subtitle, bool unsaved,
                     std::function<void()> onNewEvent, const l10n::AppLocalizations& texts,
                     tutorial::TutorialController* tour, QWidget* parent) {
    auto* bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("adminTopBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    auto* words = new QVBoxLayout;
    words->setSpacing(4);
    QLabel* heading = shell::makeLabel(title, "adminTopBarTitle", bar,
                                       {.font = shell::themeFont(32, QFont::Black),
                                        .role = shell::ColorRole::onSurface,
                                        .wrap = true});
    // Mouse events pass through the label to the bar beneath it, and the same goes for the
    // subtitle.
    heading->setAttribute(Qt::WA_TransparentForMouseEvents);
    words->addWidget(heading);
    QFont italic = shell::themeFont(17);
    italic.setItalic(true);
    QLabel* second = shell::makeLabel(
        subtitle, "adminTopBarSubtitle", bar,
        {.font = italic, .role = shell::ColorRole::onSurfaceVariant, .wrap = true});
    second->setAttribute(Qt::WA_TransparentForMouseEvents);
    words->addWidget(second);
    // The words take the spare width, which pushes the pill and the buttons to the right end and
    // leaves the wrapped text as much room as possible.
    row->addLayout(words, 1);
    if (unsaved) {
        row->addWidget(adminStatusPill(texts.hwUnsavedChangesPill(), bar));
    }
    row->addWidget(new shell::FullscreenToggleButton(texts, bar));
    // The callback decides whether the button exists at all. Without one there is also no
    // newEventButton anchor for the tour, and the click handler needs no check of its own.
    if (onNewEvent) {
        QPushButton* create = shell::makeButton(
            adminIconGlyph(AdminIcon::plus) + QStringLiteral("  ") + texts.tutorialNewEventTitle(),
            "newEventButton", shell::ButtonKind::filled, bar);
        create->setCursor(Qt::PointingHandCursor);
        create->setMinimumHeight(64);
        QObject::connect(create, &QPushButton::clicked, create, [onNewEvent] { onNewEvent(); });
        new tutorial::TutorialAnchor(TutorialTarget::newEventButton, create, tour);
        row->addWidget(create);
    }
    return bar;
}

QWidget* settingsTabBar(AdminArea area, std::optional<AdminArea> previous,
                        std::function<void(AdminArea)> onArea, const l10n::AppLocalizations& texts,
                        tutorial::TutorialController* tour,
                        const HighlightTransition::Motion& motion, QWidget* parent) {
    // The order here is the order on screen. Hardware has no target of its own, but the anchor on
    // the whole bar below still covers the row.
    const std::vector<Tab> tabs = {
        {AdminArea::hardware, AdminIcon::wrench, texts.hwTabHardware(), std::nullopt},
        {AdminArea::security, AdminIcon::lock, texts.hwTabSecurity(),
         TutorialTarget::settingsTabSecurity},
        {AdminArea::prompts, AdminIcon::sparkle, texts.hwTabAiStyles(),
         TutorialTarget::settingsTabAiStyles},
        {AdminArea::other, std::nullopt, texts.adminAreaOtherTitle(),
         TutorialTarget::settingsTabOther},
    };
    QWidget* bar = tabRow(tabs, area, previous, std::move(onArea), tour,
                          QStringLiteral("settingsTab_"), 900, motion, parent);
    // tabRow names the buttons but not the row, so each caller names its own.
    bar->setObjectName(QStringLiteral("settingsTabBar"));
    new tutorial::TutorialAnchor(TutorialTarget::settingsTabBar, bar, tour);
    return bar;
}

QWidget* eventDetailTopBar(AdminArea area, std::optional<AdminArea> previous,
                           std::function<void()> onBack, std::function<void(AdminArea)> onArea,
                           std::function<void()> onStart, const l10n::AppLocalizations& texts,
                           tutorial::TutorialController* tour,
                           const HighlightTransition::Motion& motion, QWidget* parent) {
    auto* bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("eventDetailTopBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    // No common spacing, since the gaps differ: 28 after the back button, 18 after the tabs and 12
    // before the start button.
    row->setSpacing(0);

    auto* back = new QPushButton(adminIconGlyph(AdminIcon::back), bar);
    back->setObjectName(QStringLiteral("eventDetailBack"));
    shell::setButtonKind(back, shell::ButtonKind::tonal);
    back->setFont(shell::themeFont(24, QFont::Bold));
    back->setFixedSize(56, 56);
    // The toolkit's own back text, as every back button carries it.
    back->setToolTip(QObject::tr("Back"));
    // An empty callback leaves this button enabled but without effect, unlike the start button,
    // which is disabled in that case.
    QObject::connect(back, &QPushButton::clicked, back, [onBack] {
        if (onBack) {
            onBack();
        }
    });
    row->addWidget(back);
    row->addSpacing(28);

    // The tabs' order is the operator's, not the areas'.
    const std::vector<Tab> tabs = {
        {AdminArea::eventDetail, AdminIcon::tune, texts.hwTabEventDefaults(), std::nullopt},
        {AdminArea::screens, AdminIcon::monitor, texts.hwTabScreens(),
         TutorialTarget::eventTabScreens},
        {AdminArea::gallery, AdminIcon::photoLibrary, texts.guestGalleryButton(),
         TutorialTarget::eventTabGallery},
        {AdminArea::layout, AdminIcon::dashboard, texts.hwTabTemplates(),
         TutorialTarget::eventTabTemplates},
    };
    QWidget* tabBar = tabRow(tabs, area, previous, std::move(onArea), tour,
                             QStringLiteral("eventTab_"), 1060, motion, bar);
    tabBar->setObjectName(QStringLiteral("eventTabBar"));
    new tutorial::TutorialAnchor(TutorialTarget::eventTabBar, tabBar, tour);
    // The cell takes all spare width and the tabs sit centred inside it, up to their 1060. They
    // are therefore centred between the back button and the buttons on the right, not in the whole
    // bar.
    row->addWidget(tabBar, 1, Qt::AlignCenter);

    row->addSpacing(18);
    row->addWidget(new shell::FullscreenToggleButton(texts, bar));
    row->addSpacing(12);
    QPushButton* start = shell::makeButton(adminIconGlyph(AdminIcon::play) + QStringLiteral("  ") +
                                               texts.tutorialStartEventTitle(),
                                           "startEventButton", shell::ButtonKind::filled, bar);
    start->setCursor(Qt::PointingHandCursor);
    start->setMinimumHeight(64);
    // The button stays visible without a callback, so the bar keeps its shape and the tour's
    // anchor still has its widget.
    start->setEnabled(bool(onStart));
    QObject::connect(start, &QPushButton::clicked, start, [onStart] {
        if (onStart) {
            onStart();
        }
    });
    new tutorial::TutorialAnchor(TutorialTarget::startEventButton, start, tour);
    row->addWidget(start);
    return bar;
}

QString adminSyncBannerText(const cloud::OfflineUploadSyncSnapshot& snapshot,
                            const l10n::AppLocalizations& texts) {
    // With nothing waiting, the message stands alone and may be empty. With 3 waiting and the
    // message "Retrying", the result is the text for 3 photos, a space and "Retrying".
    if (snapshot.pendingCount <= 0) {
        return snapshot.message;
    }
    QStringList parts{texts.photosWaitingForUpload(snapshot.pendingCount)};
    // An empty message is left out so that the join adds no trailing space.
    if (!snapshot.message.isEmpty()) {
        parts.append(snapshot.message);
    }
    return parts.join(QLatin1Char(' '));
}

namespace {

// The shared background of both banners. The radius of 20 is half the minimum height of 40, so the
// ends are fully round at that height. Callers pick a text colour to match: onPrimaryContainer on
// the tinted pill.
QFrame* bannerPill(bool tinted, QWidget* parent) {
    const shell::ThemeColors& colours = shell::themeColors();
    auto* pill = new QFrame(parent);
    pill->setProperty("adminBanner", true);
    pill->setStyleSheet(
        QStringLiteral("QFrame[adminBanner=\"true\"] { background: %1; border-radius: 20px; }")
            .arg(tinted ? colours.primaryContainer.name()
                        : colours.surfaceContainerHighest.name()));
    pill->setMinimumHeight(40);
    return pill;
}

} // namespace

QWidget* adminSyncBanner(const cloud::OfflineUploadSyncSnapshot& snapshot,
                         const l10n::AppLocalizations& texts, QWidget* parent) {
    const shell::ThemeColors& colours = shell::themeColors();
    // Waiting photos decide the tint, the icon and the text colour. A running pass only swaps the
    // icon for the spinner, so a pass with nothing waiting spins on the untinted pill.
    const bool waiting = snapshot.pendingCount > 0;
    QFrame* pill = bannerPill(waiting, parent);
    pill->setObjectName(QStringLiteral("adminSyncBanner"));
    auto* row = new QHBoxLayout(pill);
    row->setContentsMargins(14, 6, 18, 6);
    row->setSpacing(10);
    if (snapshot.syncing) {
        auto* spinner = new AdminSpinner(18, pill);
        spinner->setObjectName(QStringLiteral("adminSyncBannerSpinner"));
        row->addWidget(spinner);
    } else {
        QLabel* icon = adminIconLabel(waiting ? AdminIcon::cloudSync : AdminIcon::cloudDone, 18,
                                      waiting ? colours.primary : colours.onSurfaceVariant, pill);
        icon->setObjectName(QStringLiteral("adminSyncBannerIcon"));
        row->addWidget(icon);
    }
    const QString text = adminSyncBannerText(snapshot, texts);
    const QFont font = shell::themeFont(15, QFont::Bold);
    // The text is cut at 900 pixels, measured with the same font the label uses; another font
    // would put the cut in the wrong place. The uncut text stays readable in the fullText
    // property.
    QLabel* words = shell::makeLabel(
        QFontMetrics(font).elidedText(text, Qt::ElideRight, 900), "adminSyncBannerText", pill,
        {.font = font,
         .role = waiting ? shell::ColorRole::onPrimaryContainer : shell::ColorRole::onSurface});
    words->setAttribute(Qt::WA_TransparentForMouseEvents);
    words->setProperty("fullText", text);
    row->addWidget(words);
    return pill;
}

QWidget* adminCloudSyncPendingBanner(const l10n::AppLocalizations& texts, QWidget* parent) {
    const shell::ThemeColors& colours = shell::themeColors();
    // Tinted without a condition, since this banner has one state only. Whether it is shown is up
    // to the caller.
    QFrame* pill = bannerPill(true, parent);
    pill->setObjectName(QStringLiteral("adminCloudSyncPendingBanner"));
    auto* row = new QHBoxLayout(pill);
    row->setContentsMargins(14, 6, 18, 6);
    row->setSpacing(10);
    row->addWidget(adminIconLabel(AdminIcon::cloudOff, 18, colours.primary, pill));
    QLabel* words = shell::makeLabel(
        texts.adminStatusSavedLocallySyncPending(), "adminCloudSyncPendingText", pill,
        {.font = shell::themeFont(15, QFont::Bold), .role = shell::ColorRole::onPrimaryContainer});
    words->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(words);
    return pill;
}

} // namespace mivo::admin
