/*
 * Answers what the console needs to know about an area without building widgets: its group,
 * titles, content gap, scrolling and stable key, plus the label for the operator. The functions
 * keep no state and depend only on their arguments. adminAreaGroup is the base: isEventMode and
 * mainAdminArea derive from it, and adminContentGap follows through isEventMode, so moving an area
 * to the other group changes all of these together.
 */
#include "app/admin/admin_areas.h"

#include "app/l10n/app_localizations.h"

namespace mivo::admin {

// The switch has no default label, so a compiler that checks enum switches can point out an area
// added later. The settings areas break out to the final return, which also covers a value outside
// the enum.
AdminAreaGroup adminAreaGroup(AdminArea area) {
    switch (area) {
    case AdminArea::events:
    case AdminArea::eventDetail:
    case AdminArea::layout:
    case AdminArea::screens:
    case AdminArea::gallery:
        return AdminAreaGroup::event;
    case AdminArea::hardware:
    case AdminArea::security:
    case AdminArea::prompts:
    case AdminArea::other:
        break;
    }
    return AdminAreaGroup::settings;
}

// The event list belongs to the event group but has no event open, so it is taken out: layout
// gives true, events and hardware give false.
bool isEventMode(AdminArea area) {
    return adminAreaGroup(area) == AdminAreaGroup::event && area != AdminArea::events;
}

std::optional<AdminArea> mainAdminArea(AdminArea area) {
    return adminAreaGroup(area) == AdminAreaGroup::event ? AdminArea::events : AdminArea::hardware;
}

QString adminTitle(AdminArea area, const l10n::AppLocalizations& texts) {
    switch (area) {
    case AdminArea::events:
        return texts.hwNavEvents();
    case AdminArea::eventDetail:
        return texts.adminAreaEventDetailTitle();
    case AdminArea::layout:
        return texts.hwTabTemplates();
    case AdminArea::screens:
        return texts.hwTabScreens();
    case AdminArea::gallery:
        return texts.guestGalleryButton();
    case AdminArea::hardware:
        return texts.hwTabHardware();
    case AdminArea::security:
        return texts.hwTabSecurity();
    case AdminArea::prompts:
        return texts.hwTabAiStyles();
    case AdminArea::other:
        break;
    }
    return texts.adminAreaOtherTitle();
}

QString adminSubtitle(AdminArea area, const l10n::AppLocalizations& texts) {
    switch (area) {
    case AdminArea::events:
        return texts.adminAreaEventsSubtitle();
    case AdminArea::eventDetail:
        return texts.adminAreaEventDetailSubtitle();
    case AdminArea::layout:
        return texts.adminAreaLayoutSubtitle();
    case AdminArea::screens:
        return texts.adminAreaScreensSubtitle();
    case AdminArea::gallery:
        return texts.adminAreaGallerySubtitle();
    case AdminArea::hardware:
        return texts.adminAreaHardwareSubtitle();
    case AdminArea::security:
        return texts.adminAreaSecuritySubtitle();
    case AdminArea::prompts:
        return texts.adminAreaPromptsSubtitle();
    case AdminArea::other:
        break;
    }
    return texts.adminAreaOtherSubtitle();
}

QString adminHeadline(AdminArea area, const l10n::AppLocalizations& texts) {
    return area == AdminArea::events ? texts.adminEventsHeadline() : adminTitle(area, texts);
}

int adminContentGap(AdminArea area) {
    // Layout is tested first because it also counts as event mode and would otherwise get 78. The
    // event list is not in event mode, so it gets 28 like the settings areas.
    if (area == AdminArea::layout) {
        return 14;
    }
    return isEventMode(area) ? 78 : 28;
}

AdminContentScroll adminContentScroll(AdminArea area) {
    return area == AdminArea::layout || area == AdminArea::gallery ? AdminContentScroll::own
                                                                   : AdminContentScroll::console;
}

QString adminUserLabel(const std::optional<QString>& displayName,
                       const std::optional<QString>& email) {
    const QString name = displayName.value_or(QString()).trimmed();
    if (!name.isEmpty()) {
        return name;
    }
    const QString mail = email.value_or(QString()).trimmed();
    if (!mail.isEmpty()) {
        // Text without an at sign comes back whole from section. "kim@x" gives "kim", while "@x"
        // has a blank first part and stays "@x".
        const QString local = mail.section(QLatin1Char('@'), 0, 0).trimmed();
        return local.isEmpty() ? mail : local;
    }
    return QStringLiteral("Mivobox");
}

// The tab buttons append this key to their prefix, as in "settingsTab_security", so a changed key
// also renames the button.
QString adminAreaKey(AdminArea area) {
    switch (area) {
    case AdminArea::events:
        return QStringLiteral("events");
    case AdminArea::eventDetail:
        return QStringLiteral("eventDetail");
    case AdminArea::layout:
        return QStringLiteral("layout");
    case AdminArea::screens:
        return QStringLiteral("screens");
    case AdminArea::gallery:
        return QStringLiteral("gallery");
    case AdminArea::hardware:
        return QStringLiteral("hardware");
    case AdminArea::security:
        return QStringLiteral("security");
    case AdminArea::prompts:
        return QStringLiteral("prompts");
    case AdminArea::other:
        break;
    }
    return QStringLiteral("other");
}

} // namespace mivo::admin
