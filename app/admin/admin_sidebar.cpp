/*
 * Builds the sidebar's whole widget tree once, in the constructor, from the values it is handed.
 * Texts, the lit entry and the callbacks are read there and not kept in members, so another area
 * or operator needs a new sidebar. The previous area lets that new one start its highlight where
 * the last one stood. A click runs the copy of the matching callback that its lambda holds.
 */
#include "app/admin/admin_sidebar.h"

#include "app/admin/admin_areas.h"
#include "app/admin/admin_highlight_button.h"
#include "app/admin/admin_pieces.h"
#include "app/l10n/app_localizations.h"
#include "app/shell/mivo_brand_mark.h"
#include "app/shell/mivo_dark_backdrop.h"
#include "app/shell/theme.h"
#include "app/tutorial/tutorial_anchor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace mivo::admin {

namespace {

// Opaque, in AARRGGBB order. The disabled sign-out style further down writes the same colour as
// rgba(255,248,246), since FF, F8 and F6 are 255, 248 and 246, so a change here has to be made
// there too.
constexpr QRgb kLight = 0xFFFFF8F6;

// One entry: the icon and a heavy 18-point label in a rounded row, lit with the accent colour
// at full strength when selected and dimmed otherwise.
QAbstractButton* sidebarItem(AdminIcon icon, const QString& label, bool was, bool selected,
                             const HighlightTransition::Motion& motion, QWidget* parent) {
    const QColor light(kLight);
    // The same colour at alpha 150 of 255, about 59 percent.
    const QColor dimmed(light.red(), light.green(), light.blue(), 150);
    // The two flags become the start and the end of the highlight: 0 to 1 lights the entry, 1 to 0
    // dims it, and equal values leave nothing to move.
    auto* button = new AdminHighlightButton(
        icon, label, {shell::themeColors().primary, light, dimmed, 16, 56, 22, false}, was ? 1 : 0,
        selected ? 1 : 0, motion, parent);
    button->setProperty("selected", selected);
    return button;
}

} // namespace

QString adminAvatarLetters(const QString& label) {
    // Trimming comes first so that a label of spaces counts as blank: " anna" gives "A", "   "
    // gives "MV".
    const QString trimmed = label.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("MV") : trimmed.left(1).toUpper();
}

AdminSidebar::AdminSidebar(Values values, const l10n::AppLocalizations& texts,
                           tutorial::TutorialController* tour,
                           const HighlightTransition::Motion& motion, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("adminSidebar"));
    setFixedWidth(kWidth);
    // The booth's dark backdrop behind everything of the sidebar.
    auto* content = new QWidget;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new shell::MivoDarkBackdrop(content, this));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(18, 28, 18, 22);
    column->setSpacing(0);

    column->addWidget(new shell::MivoBrandMark(true, content), 0, Qt::AlignHCenter);
    column->addSpacing(34);

    // An area without an entry of its own gives an empty optional. That equals neither events nor
    // hardware, so both entries stay dimmed.
    const std::optional<AdminArea> lit = mainAdminArea(values.area);
    // Without a previous area the start equals the end, and the first build shows its highlight at
    // rest. From events to hardware, Events goes from 1 to 0 and Settings from 0 to 1.
    const std::optional<AdminArea> wasLit =
        values.previousArea ? mainAdminArea(*values.previousArea) : lit;
    // The lambdas outlive the constructor's parameter, so they hold a copy. Calling an empty
    // std::function would throw, hence the test before the call.
    const auto onArea = values.onArea;
    QAbstractButton* events =
        sidebarItem(AdminIcon::calendar, texts.hwNavEvents(), wasLit == AdminArea::events,
                    lit == AdminArea::events, motion, content);
    events->setObjectName(QStringLiteral("sidebarEvents"));
    connect(events, &QAbstractButton::clicked, this, [onArea] {
        if (onArea) {
            onArea(AdminArea::events);
        }
    });
    new tutorial::TutorialAnchor(tutorial::TutorialTarget::sidebarEvents, events, tour);
    column->addWidget(events);
    column->addSpacing(10);

    QAbstractButton* settings =
        sidebarItem(AdminIcon::settings, texts.tutorialChapterSettings(),
                    wasLit == AdminArea::hardware, lit == AdminArea::hardware, motion, content);
    settings->setObjectName(QStringLiteral("sidebarSettings"));
    // The settings group always opens on its first tab.
    connect(settings, &QAbstractButton::clicked, this, [onArea] {
        if (onArea) {
            onArea(AdminArea::hardware);
        }
    });
    new tutorial::TutorialAnchor(tutorial::TutorialTarget::sidebarSettings, settings, tour);
    column->addWidget(settings);

    // Takes up all the spare height, which keeps the chat entry and the operator's panel at the
    // bottom.
    column->addStretch(1);

    // Chat is an action and not an area, so both flags are false and the entry never lights.
    QAbstractButton* chat =
        sidebarItem(AdminIcon::chat, texts.supportChatTitle(), false, false, motion, content);
    chat->setObjectName(QStringLiteral("sidebarSupportChat"));
    chat->setEnabled(bool(values.onSupportChat));
    const auto onSupportChat = values.onSupportChat;
    connect(chat, &QAbstractButton::clicked, this, [onSupportChat] {
        if (onSupportChat) {
            onSupportChat();
        }
    });
    column->addWidget(chat);
    column->addSpacing(10);

    // The operator's panel.
    const QString label = adminUserLabel(values.displayName, values.email);
    // A missing address and one of spaces both become empty here, which selects the local mode
    // text for the second line below.
    const QString mail = values.email.value_or(QString()).trimmed();
    auto* panel = new QFrame(content);
    panel->setObjectName(QStringLiteral("adminUserPanel"));
    // The selector names this one frame. A plain QFrame rule would also reach the labels inside,
    // because QLabel is a QFrame.
    panel->setStyleSheet(QStringLiteral("QFrame#adminUserPanel { background: rgba(255,255,255,20);"
                                        " border-radius: 18px; }"));
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(12, 10, 8, 10);
    row->setSpacing(12);
    auto* avatar = new QLabel(adminAvatarLetters(label), panel);
    avatar->setObjectName(QStringLiteral("adminUserAvatar"));
    // The radius in the style sheet is half of this side, 22 of 44, which makes the square a
    // circle.
    avatar->setFixedSize(44, 44);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setFont(shell::themeFont(18, QFont::Black));
    avatar->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 22px;")
                              .arg(shell::themeColors().primary.name(), QColor(kLight).name()));
    row->addWidget(avatar);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    const auto elided = [panel](const QString& text, const QFont& font, const char* name) {
        auto* line = new AdminElidedLabel(text, panel);
        line->setObjectName(QString::fromLatin1(name));
        line->setFont(font);
        QPalette colours = line->palette();
        colours.setColor(QPalette::WindowText, QColor(kLight));
        line->setPalette(colours);
        return line;
    };
    lines->addWidget(elided(label, shell::themeFont(16, QFont::Bold), "adminUserLabel"));
    lines->addWidget(elided(mail.isEmpty() ? texts.hwLocalMode() : mail, shell::themeFont(13),
                            "adminUserSecondLine"));
    // The lines get what the fixed parts leave: 284 less 36 for the column's margins, 20 for the
    // panel's, 44 for the avatar, 48 for the button and two gaps of 12 is 112 pixels. Longer texts
    // therefore need the eliding label.
    row->addLayout(lines, 1);
    auto* signOut = new QToolButton(panel);
    signOut->setObjectName(QStringLiteral("adminSignOut"));
    signOut->setText(adminIconGlyph(AdminIcon::logout));
    signOut->setFont(shell::themeFont(22, QFont::Bold));
    signOut->setFixedSize(48, 48);
    signOut->setToolTip(texts.adminSignOutConfirm());
    signOut->setEnabled(bool(values.onSignOut));
    signOut->setStyleSheet(
        QStringLiteral("QToolButton { color: %1; background: transparent; border: none; }"
                       " QToolButton:disabled { color: rgba(255,248,246,70); }")
            .arg(QColor(kLight).name()));
    const auto onSignOutCallback = values.onSignOut;
    connect(signOut, &QToolButton::clicked, this, [onSignOutCallback] {
        if (onSignOutCallback) {
            onSignOutCallback();
        }
    });
    row->addWidget(signOut);
    column->addWidget(panel);
}

} // namespace mivo::admin
