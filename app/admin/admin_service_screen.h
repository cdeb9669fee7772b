#pragma once

#include "app/admin/admin_area.h"
#include "app/admin/admin_console_prompts.h"
#include "app/admin/admin_console_state.h"
#include "app/admin/admin_design_area_options.h"
#include "app/admin/admin_prompt_options.h"
#include "app/admin/admin_security_settings.h"
#include "app/admin/highlight_transition.h"
#include "app/admin/session_codes_panel_state.h"
#include "app/shell/booth_keyboard_dialog.h"
#include "app/support/clock.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

class QVBoxLayout;

namespace mivo::shell {
class Navigator;
}

namespace mivo::admin {

class AdminSyncScope;

// What the console's view finds around it besides the state's environment.
struct AdminServiceScreenEnvironment {
    AdminSyncScope* syncScope = nullptr;
    l10n::BoothLocaleController* localeController = nullptr;
    // The navigator the console lies in; found from the widget tree when none.
    shell::Navigator* navigator = nullptr;
    tutorial::TutorialController* tutorial = nullptr;
    std::shared_ptr<support::TimerFactory> timers;
    // What the bars' highlight transitions read; the system clock when none.
    std::shared_ptr<const support::Clock> clock;
    // Shows the tour's first-run offer over the context; none shows nothing.
    std::function<QCoro::Task<>(QWidget* context)> showFirstRunTutorialDialog;
    // Opens the support chat over the context; none leaves the sidebar's entry disabled.
    std::function<void(QWidget* context)> openSupportChat;
    // The security area's restart command and update check.
    AdminSecurityOptions security;
    // The AI styles area's storage, file picker, pictures and catalogue.
    AdminPromptOptions prompts;
    // The templates and screens tabs' file picker, folders and pictures.
    AdminDesignAreaOptions designs;
    // Where the event form's session codes panel finds the codes; none shows no panel.
    std::optional<SessionCodesPanelEnvironment> sessionCodes;
    // The realtime database of co-editing; the build setting when empty.
    QString realtimeUrl;
};

// The operator's console: the sidebar (outside an open event), the admin top bar or the event's
// own, the cloud and upload banners, and the area's content under them, all laid out again from
// the state on every change. The view holds no decision: taps go to the state's intents, and the
// state asks the view for its dialogs, the snack bar and the routes. The first load starts when
// the console is first shown. The system back (Escape, the back key) never pops it directly: it
// runs the guard and pops only what the state allows.
class AdminServiceScreen : public QWidget, private AdminConsolePrompts {
    Q_OBJECT

  public:
    // Builds an area's content; the default is an empty page.
    using ContentBuilder = std::function<QWidget*(AdminServiceScreen& console)>;

    AdminServiceScreen(AdminConsoleInputs inputs, AdminServiceScreenEnvironment environment,
                       QWidget* parent = nullptr);
    ~AdminServiceScreen() override;

    AdminConsoleState& state() { return *state_; }
    const AdminConsoleState& state() const { return *state_; }

    void setContentBuilder(AdminArea area, ContentBuilder builder);
    void setSyncScope(AdminSyncScope* scope);
    // The system back: the guard, then a pop when something lies below.
    void requestBack();
    // What the booth keyboards opened over the console need.
    shell::BoothKeyboardEnvironment keyboard() const;

  protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // AdminConsolePrompts.
    QCoro::Task<UnsavedChoice> askUnsavedChanges() override;
    QCoro::Task<bool> confirmSignOut() override;
    void showSnackBar(const QString& text) override;
    void offerFirstRunTutorial() override;
    bool canPop() const override;
    void pop() override;
    void popToFirst() override;
    QCoro::Task<std::optional<QString>> askNewEventName() override;
    QCoro::Task<std::optional<storage::DuplicateEventRequest>>
    askDuplicateEvent(storage::BoothEventConfig source) override;

    shell::Navigator* navigator() const;
    tutorial::TutorialController* tour() const;
    void render();
    // A status an action wrote, on the area where it was written.
    void showStatus(const QString& text, AdminStatusTone tone);
    void renderContent();
    QWidget* buildAdminContent();
    QWidget* buildAreaPage(AdminArea area);
    void goTo(AdminArea area);
    HighlightTransition::Motion motion() const;

    AdminServiceScreenEnvironment environment_;
    std::unique_ptr<AdminConsoleState> state_;
    std::array<ContentBuilder, 9> builders_;
    QWidget* sidebarHolder_ = nullptr;
    QVBoxLayout* topHolder_ = nullptr;
    QVBoxLayout* bannerHolder_ = nullptr;
    QVBoxLayout* contentHolder_ = nullptr;
    QWidget* gap_ = nullptr;
    QPointer<QWidget> sidebar_;
    QPointer<QWidget> topBar_;
    QPointer<QWidget> banners_;
    QPointer<QWidget> content_;
    // What the content was built for: the area, and whether it was the loading view.
    std::optional<std::pair<AdminArea, bool>> contentKey_;
    // The area of the last build, from which the bars' highlights move.
    std::optional<AdminArea> builtArea_;
    // What the bars were built for; "-" before the first build.
    QString sidebarKey_ = QStringLiteral("-");
    QString topKey_ = QStringLiteral("-");
    QString bannerKey_ = QStringLiteral("-");
    bool rendering_ = false;
    bool renderAgain_ = false;
};

} // namespace mivo::admin
