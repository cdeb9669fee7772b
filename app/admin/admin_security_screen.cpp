/*
 * Builds the security column once and from then on only redraws it. Input goes one way: a switch
 * or button calls the state or the settings object, which moves a draft or starts an action. The
 * state's changed signal then brings the result back through render, which sets the switches, the
 * PIN line and the enabled buttons from the state. The widgets therefore hold no truth of their
 * own, and whatever render does not draw stays as the constructor made it. The buttons' tasks are
 * dropped at once; the coroutines behind them run on by themselves.
 */
#include "app/admin/admin_security_screen.h"

#include "app/admin/admin_console_state.h"
#include "app/admin/admin_pieces.h"
#include "app/admin/admin_security_settings.h"
#include "app/l10n/app_localizations.h"
#include "app/shell/booth_runtime_info.h"
#include "app/shell/theme.h"
#include "app/shell/themed_widgets.h"
#include "app/tutorial/tutorial_anchor.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace mivo::admin {

AdminSecurityScreen::AdminSecurityScreen(AdminConsoleState& state, AdminSecuritySettings& settings,
                                         tutorial::TutorialController* tour, QWidget* parent)
    : QWidget(parent), state_(state) {
    // The tests find the area and its controls by the object names set here, so a renamed one has
    // to be renamed there too.
    setObjectName(QStringLiteral("adminSecurityScreen"));
    const l10n::AppLocalizations& texts = state.texts();
    // The lambdas below outlive the constructor's parameters, so they copy this pointer. The
    // settings object must outlive the screen.
    AdminSecuritySettings* actions = &settings;

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget(this);
    column->setObjectName(QStringLiteral("adminSecurityColumn"));
    column->setFixedWidth(520);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(18);

    // The PIN: the switch only moves the draft.
    auto* pinSwitch =
        new AdminSettingSwitch(texts.adminRequirePinLabel(), QString(), state.pinEnabledDraft(),
                               [this](bool on) { state_.setPinEnabledDraft(on); });
    // The check box inside the switch row is kept, because render sets it directly.
    pinSwitch_ = pinSwitch->toggle();
    pinSwitch_->setObjectName(QStringLiteral("adminRequirePinSwitch"));
    auto* pinRow = new QWidget;
    auto* pinRowLayout = new QHBoxLayout(pinRow);
    pinRowLayout->setContentsMargins(0, 0, 0, 0);
    // Left without text here; the render at the end of the constructor fills it in.
    pinLine_ = new QLabel(pinRow);
    pinLine_->setObjectName(QStringLiteral("adminPinLine"));
    pinLine_->setWordWrap(true);
    // The stretch gives the line all the width the button leaves, which puts the button at the
    // right edge.
    pinRowLayout->addWidget(pinLine_, 1);
    setPin_ = shell::makeButton(texts.adminSetPinAction(), QStringLiteral("adminSetPinButton"),
                                shell::ButtonKind::outlined, pinRow);
    // With this screen as the context, the connection ends when the screen is destroyed.
    connect(setPin_, &QPushButton::clicked, this,
            [actions] { QCoro::Task<> asking = actions->setPin(); });
    pinRowLayout->addWidget(setPin_);
    auto* pinSection = new AdminSection(texts.tutorialSecurityPinTitle(), {pinSwitch, pinRow});
    pinSection->setObjectName(QStringLiteral("adminSecurityPinSection"));
    // The anchor marks the whole section, so the tour points at the switch and the PIN row
    // together.
    new tutorial::TutorialAnchor(tutorial::TutorialTarget::securityPin, pinSection, tour);
    stack->addWidget(pinSection);

    // 24/7 mode.
    auto* unattended =
        new AdminSettingSwitch(texts.adminUnattendedModeLabel(), texts.adminUnattendedModeHint(),
                               state.unattendedDraft(), [this, actions](bool on) {
                                   // Runs up to its first wait and then returns here. With a PIN
                                   // at hand the draft is already on when render follows. If the
                                   // PIN pad opens instead, the draft is still off, so the switch
                                   // goes back to off under the pad and turns on only when the
                                   // draft does.
                                   QCoro::Task<> toggling = actions->onUnattendedModeToggled(on);
                                   // A refused switch snaps back to the draft even when nothing
                                   // else changed.
                                   render();
                               });
    unattendedSwitch_ = unattended->toggle();
    unattendedSwitch_->setObjectName(QStringLiteral("adminUnattendedSwitch"));
    save_ = shell::makeButton(texts.adminSaveSecurityAction(),
                              QStringLiteral("adminSaveSecurityButton"), shell::ButtonKind::filled,
                              nullptr);
    connect(save_, &QPushButton::clicked, this,
            [actions] { QCoro::Task<> saving = actions->handleSaveSecuritySettings(); });
    auto* saveRow = new QWidget;
    auto* saveRowLayout = new QHBoxLayout(saveRow);
    // With the section's spacing of 16, 18 below the switch.
    saveRowLayout->setContentsMargins(0, 2, 0, 0);
    saveRowLayout->addWidget(save_);
    // Takes up the rest of the row, so that the button keeps its own width at the left.
    saveRowLayout->addStretch(1);
    auto* unattendedSection =
        new AdminSection(texts.tutorialSecurityUnattendedTitle(), {unattended, saveRow});
    unattendedSection->setObjectName(QStringLiteral("adminSecurityUnattendedSection"));
    new tutorial::TutorialAnchor(tutorial::TutorialTarget::securityUnattended, unattendedSection,
                                 tour);
    stack->addWidget(unattendedSection);

    // The program's version and the operator's update check.
    auto* version = new QLabel(texts.adminInstalledVersion(shell::appVersion()));
    version->setObjectName(QStringLiteral("adminInstalledVersion"));
    // Not kept as a member: render does not touch this button, so it stays enabled while an action
    // of the console runs.
    auto* check = shell::makeButton(texts.adminCheckForUpdatesAction(),
                                    QStringLiteral("adminCheckForUpdatesButton"),
                                    shell::ButtonKind::outlined, nullptr);
    connect(check, &QPushButton::clicked, this,
            [actions] { QCoro::Task<> checking = actions->checkForUpdates(); });
    auto* checkRow = new QWidget;
    auto* checkRowLayout = new QHBoxLayout(checkRow);
    checkRowLayout->setContentsMargins(0, 0, 0, 0);
    checkRowLayout->addWidget(check);
    checkRowLayout->addStretch(1);
    auto* updates = new AdminSection(texts.adminUpdatesSectionTitle(), {version, checkRow});
    updates->setObjectName(QStringLiteral("adminSecurityUpdatesSection"));
    stack->addWidget(updates);

    // Placed without an alignment, so that the column takes the height its wrapped hint needs
    // at 520 wide rather than its unwrapped size hint.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(column);
    row->addStretch(1);
    outer->addLayout(row);
    // Takes the spare height below the column, which keeps the sections together at the top.
    outer->addStretch(1);
    // Drafts also change from outside the widgets, for example when the PIN pad closes or a save
    // reloads the console, and this is how those changes reach the screen.
    connect(&state, &AdminConsoleState::changed, this, &AdminSecurityScreen::render);
    render();
}

// Draws everything that can change from the state alone, so it may be called at any time and any
// number of times with the same result.
void AdminSecurityScreen::render() {
    const l10n::AppLocalizations& texts = state_.texts();
    {
        // setChecked emits toggled when the value changes. The blocker keeps that from being taken
        // for a tap by the operator, and its scope ends right after, so that real taps get through
        // again.
        const QSignalBlocker quiet(pinSwitch_);
        pinSwitch_->setChecked(state_.pinEnabledDraft());
    }
    {
        // Here an unblocked signal could start onUnattendedModeToggled from within a redraw, and
        // with it a PIN pad nobody asked for.
        const QSignalBlocker quiet(unattendedSwitch_);
        unattendedSwitch_->setChecked(state_.unattendedDraft());
    }
    pinLine_->setText(state_.pendingPin() ? texts.adminPinPendingSave()
                                          : texts.adminPinUnchanged());
    // The PIN switch is left out on purpose of this list: it only moves a draft and starts nothing
    // that could meet the running action.
    const bool idle = !state_.busy();
    setPin_->setEnabled(idle);
    unattendedSwitch_->setEnabled(idle);
    save_->setEnabled(idle);
}

} // namespace mivo::admin
