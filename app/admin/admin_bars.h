#pragma once

#include "app/admin/admin_area.h"
#include "app/admin/highlight_transition.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

namespace mivo::cloud {
struct OfflineUploadSyncSnapshot;
}
namespace mivo::l10n {
class AppLocalizations;
}
namespace mivo::tutorial {
class TutorialController;
}

namespace mivo::admin {

// The admin top bar: the title (heavy) over the subtitle (italic), the unsaved pill, the
// full-screen button and, when given a callback, the New event button. Named: "adminTopBarTitle",
// "adminTopBarSubtitle", "adminUnsavedPill", "newEventButton".
QWidget* adminTopBar(const QString& title, const QString& subtitle, bool unsaved,
                     std::function<void()> onNewEvent, const l10n::AppLocalizations& texts,
                     tutorial::TutorialController* tour, QWidget* parent = nullptr);

// The light, fully rounded pill with a soft shadow.
QWidget* adminStatusPill(const QString& text, QWidget* parent = nullptr);

// The settings group's four tabs, left-aligned and at most 900 wide: Hardware, Security,
// AI styles, Other. Named "settingsTabBar" with tabs "settingsTab_<area>".
// previous: the area the bar was last built for (none: the first build), from which the
// highlight moves.
QWidget* settingsTabBar(AdminArea area, std::optional<AdminArea> previous,
                        std::function<void(AdminArea)> onArea, const l10n::AppLocalizations& texts,
                        tutorial::TutorialController* tour,
                        const HighlightTransition::Motion& motion, QWidget* parent = nullptr);

// An open event's top bar: back, the four tabs (Default settings, Screens, Gallery, Templates;
// centred, at most 1060 wide), the full-screen button and Start event (disabled without a
// callback). Named "eventDetailTopBar", "eventDetailBack", "eventTabBar", "eventTab_<area>",
// "startEventButton".
QWidget* eventDetailTopBar(AdminArea area, std::optional<AdminArea> previous,
                           std::function<void()> onBack, std::function<void(AdminArea)> onArea,
                           std::function<void()> onStart, const l10n::AppLocalizations& texts,
                           tutorial::TutorialController* tour,
                           const HighlightTransition::Motion& motion, QWidget* parent = nullptr);

// The upload queue's pill: "<n> photos waiting for upload <message>" while photos wait (tinted),
// else the message alone; a spinner while a pass runs. Named "adminSyncBanner" with
// "adminSyncBannerText" and "adminSyncBannerSpinner" or "adminSyncBannerIcon".
QWidget* adminSyncBanner(const cloud::OfflineUploadSyncSnapshot& snapshot,
                         const l10n::AppLocalizations& texts, QWidget* parent = nullptr);
// The text that banner shows.
QString adminSyncBannerText(const cloud::OfflineUploadSyncSnapshot& snapshot,
                            const l10n::AppLocalizations& texts);

// "Saved locally. Cloud sync is waiting for a connection." on an accent-tinted pill. Named
// "adminCloudSyncPendingBanner".
QWidget* adminCloudSyncPendingBanner(const l10n::AppLocalizations& texts,
                                     QWidget* parent = nullptr);

} // namespace mivo::admin
