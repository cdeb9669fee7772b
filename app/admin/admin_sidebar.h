#pragma once

#include "app/admin/admin_area.h"
#include "app/admin/highlight_transition.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

namespace mivo::l10n {
class AppLocalizations;
}
namespace mivo::tutorial {
class TutorialController;
}

namespace mivo::admin {

// The console's dark sidebar: the brand mark, the Events and Settings entries, the support chat
// entry and the operator's panel with sign-out. It shows what it is given and calls back; it
// keeps nothing. Named: "sidebarEvents", "sidebarSettings", "sidebarSupportChat",
// "adminUserLabel", "adminUserSecondLine", "adminUserAvatar", "adminSignOut".
class AdminSidebar : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kWidth = 284;

    struct Values {
        AdminArea area = AdminArea::events;
        // The area the sidebar was last built for, from which the highlight moves; none: the
        // first build.
        std::optional<AdminArea> previousArea;
        std::optional<QString> displayName;
        std::optional<QString> email;
        std::function<void(AdminArea)> onArea;
        // None: the sign-out button is disabled.
        std::function<void()> onSignOut;
        // None: the support chat entry is disabled.
        std::function<void()> onSupportChat;
    };

    AdminSidebar(Values values, const l10n::AppLocalizations& texts,
                 tutorial::TutorialController* tour, const HighlightTransition::Motion& motion = {},
                 QWidget* parent = nullptr);
};

// The avatar's letters: the label's first character in upper case, "MV" for a blank label.
QString adminAvatarLetters(const QString& label);

} // namespace mivo::admin
