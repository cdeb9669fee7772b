/*
 * Lays out the admin console as a sidebar, a top bar, banners and the current area's content, all
 * drawn from one AdminConsoleState. Changes flow one way: the state announces them, and render()
 * compares a key for each piece and swaps the pieces whose key differs. The operator's actions go
 * into the state, which turns back to this view through the prompt methods for dialogs, snack bars
 * and leaving the page. Area pages come from a table of builders that can be replaced while the
 * console stands.
 */
#include "app/admin/admin_service_screen.h"

#include "app/admin/admin_areas.h"
#include "app/admin/admin_bars.h"
#include "app/admin/admin_console_dialogs.h"
#include "app/admin/admin_duplicate_event_dialog.h"
#include "app/admin/admin_event_form.h"
#include "app/admin/admin_event_form_pieces.h"
#include "app/admin/admin_event_list.h"
#include "app/admin/admin_gallery_screen.h"
#include "app/admin/admin_new_event_dialog.h"
#include "app/admin/admin_other_screen.h"
#include "app/admin/admin_pieces.h"
#include "app/admin/admin_prompts_screen.h"
#include "app/admin/admin_scroll_place.h"
#include "app/admin/admin_security_area.h"
#include "app/admin/admin_sidebar.h"
#include "app/admin/admin_templates_screen.h"
#include "app/cloud/offline_upload_sync_controller.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/booth_locale_controller.h"
#include "app/l10n/language_surface.h"
#include "app/shell/motion_setting.h"
#include "app/shell/navigator.h"
#include "app/shell/snack_bar.h"
#include "app/shell/theme.h"
#include "app/tutorial/tutorial_anchor.h"
#include "app/tutorial/tutorial_controller.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace mivo::admin {

namespace {

// Swaps the one widget a holder shows; a null next leaves the holder empty. The old widget is
// deleted later, not at once, because a render can start from a click inside that very widget. It
// is hidden meanwhile so that it does not linger over its successor until the event loop runs.
void replaceIn(QVBoxLayout* holder, QPointer<QWidget>& current, QWidget* next) {
    if (current) {
        holder->removeWidget(current);
        current->hide();
        current->deleteLater();
    }
    current = next;
    if (next) {
        holder->addWidget(next);
    }
}

QWidget* emptyPage(AdminArea area) {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("adminEmptyArea_") + adminAreaKey(area));
    return page;
}

} // namespace

AdminServiceScreen::AdminServiceScreen(AdminConsoleInputs inputs,
                                       AdminServiceScreenEnvironment environment, QWidget* parent)
    : QWidget(parent), environment_(std::move(environment)) {
    // The clock is dereferenced without a check further on, by the event form's pieces and the
    // dialogs, so it has to be filled in before anything takes a copy.
    if (!environment_.clock) {
        environment_.clock = std::make_shared<support::SystemClock>();
    }
    setObjectName(QStringLiteral("adminServiceScreen"));
    // A plain QWidget takes no keyboard focus by default, and without it Escape and Back would not
    // reach keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette page = palette();
    page.setColor(QPalette::Window, shell::themeColors().surface);
    setPalette(page);
    // The console speaks the operator's language, whatever the event's is.
    new l10n::LanguageSurface(this, environment_.localeController, false);

    state_ = std::make_unique<AdminConsoleState>(
        std::move(inputs),
        AdminConsoleEnvironment{.syncScope = environment_.syncScope,
                                .localeController = environment_.localeController,
                                .tutorial = environment_.tutorial,
                                .timers = environment_.timers,
                                .operations = nullptr,
                                .clock = environment_.clock,
                                .realtimeUrl = environment_.realtimeUrl},
        static_cast<AdminConsolePrompts&>(*this));

    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    // The sidebar gets a widget of its own, not a bare layout like the other holders, because
    // render() hides it as a whole in event mode.
    sidebarHolder_ = new QWidget(this);
    auto* sidebarLayout = new QVBoxLayout(sidebarHolder_);
    sidebarLayout->setContentsMargins(0, 0, 0, 0);
    root->addWidget(sidebarHolder_);
    auto* pageColumn = new QVBoxLayout;
    pageColumn->setContentsMargins(36, 28, 36, 0);
    pageColumn->setSpacing(0);
    topHolder_ = new QVBoxLayout;
    bannerHolder_ = new QVBoxLayout;
    contentHolder_ = new QVBoxLayout;
    pageColumn->addLayout(topHolder_);
    pageColumn->addLayout(bannerHolder_);
    // Sits between the banners and the content; render() sets its height for each area. The
    // content below it takes all the height that is left.
    gap_ = new QWidget(this);
    gap_->setObjectName(QStringLiteral("adminContentGap"));
    pageColumn->addWidget(gap_);
    pageColumn->addLayout(contentHolder_, 1);
    root->addLayout(pageColumn, 1);

    // The table is indexed by the area's enum value. A slot without a builder shows an empty page
    // named after the area.
    builders_[std::size_t(AdminArea::events)] = [](AdminServiceScreen& console) -> QWidget* {
        return new AdminEventList(console.state());
    };
    // Connected only now that the holders exist, since render() writes into them.
    connect(state_.get(), &AdminConsoleState::changed, this, &AdminServiceScreen::render);
    connect(state_.get(), &AdminConsoleState::statusWritten, this, &AdminServiceScreen::showStatus);
    if (environment_.localeController) {
        connect(environment_.localeController, &l10n::BoothLocaleController::changed, this, [this] {
            state_->attach();
            // The content key holds the area and the loading flag but not the language, so without
            // this reset the page would stay in the old language. The bars' keys carry the
            // language themselves.
            contentKey_.reset();
            render();
        });
    }
    builders_[std::size_t(AdminArea::security)] =
        installSecurityArea(*this, environment_.security, tour());
    builders_[std::size_t(AdminArea::prompts)] =
        installPromptsArea(*this, environment_.prompts, tour());
    builders_[std::size_t(AdminArea::gallery)] = installGalleryArea(*this, tour());
    AdminDesignAreaBuilders designs = installDesignAreas(*this, environment_.designs);
    builders_[std::size_t(AdminArea::layout)] = std::move(designs.templates);
    builders_[std::size_t(AdminArea::screens)] = std::move(designs.screens);
    builders_[std::size_t(AdminArea::eventDetail)] = [this](AdminServiceScreen& console) {
        return new AdminEventForm(
            console.state(), environment_.clock, tour(),
            adminEventFormPieces(console.state(), *environment_.clock, environment_.sessionCodes));
    };
    builders_[std::size_t(AdminArea::other)] = [this](AdminServiceScreen& console) {
        return new AdminOtherScreen(console.state(), console.state().timers(), environment_.clock,
                                    tour());
    };
}

AdminServiceScreen::~AdminServiceScreen() {
    // The state goes first, while the prompts it holds (this view) still stand.
    state_->dispose();
    // Cut after dispose() and before the state is destroyed, so that nothing emitted during its
    // destruction reaches this half-dismantled view.
    disconnect(state_.get(), nullptr, this, nullptr);
    state_.reset();
}

// The key is cleared because the area has not changed and render() would otherwise keep the old
// page. The page on show is rebuilt even when the new builder is for another area.
void AdminServiceScreen::setContentBuilder(AdminArea area, ContentBuilder builder) {
    builders_[std::size_t(area)] = std::move(builder);
    contentKey_.reset();
    render();
}

void AdminServiceScreen::setSyncScope(AdminSyncScope* scope) {
    environment_.syncScope = scope;
    state_->setSyncScope(scope);
}

// Runs on every show, not just the first. A repeated render costs little, as pieces with equal
// keys are kept.
void AdminServiceScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    state_->start();
    render();
}

void AdminServiceScreen::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        requestBack();
        // Returning without the base call leaves the event accepted, so the key does not travel on
        // to the parent widget as well.
        return;
    }
    QWidget::keyPressEvent(event);
}

// Only asks: attemptClose() decides whether the console leaves. A QCoro coroutine starts at the
// call and runs on after its Task is dropped, so this returns without waiting for an answer. The
// other places here that drop a Task rely on the same.
void AdminServiceScreen::requestBack() {
    QCoro::Task<> closing = state_->attemptClose();
}

// Can be null when no navigator was passed in and none is found; canPop, pop and popToFirst check
// for that.
shell::Navigator* AdminServiceScreen::navigator() const {
    return environment_.navigator ? environment_.navigator : shell::Navigator::of(this);
}

// Falls back to the shared tutorial, so the result is not null as long as that fallback stands,
// and callers dereference it unchecked.
tutorial::TutorialController* AdminServiceScreen::tour() const {
    return environment_.tutorial ? environment_.tutorial : &tutorial::boothTutorial();
}

// Read anew for each bar that is built, so a changed animation setting applies from the next build
// on.
HighlightTransition::Motion AdminServiceScreen::motion() const {
    return {&state_->timers(), environment_.clock.get(),
            shell::boothMotionSetting().animationsOff()};
}

// Does not set the area itself. The state decides on the move, and render() reads the area back
// from it.
void AdminServiceScreen::goTo(AdminArea area) {
    QCoro::Task<> going = state_->goToArea(area);
}

// Brings the widgets in line with the state, piece by piece: sidebar, top bar, banners, gap,
// content. Calling it with nothing changed rebuilds nothing, so callers need not work out what
// their change affects.
void AdminServiceScreen::render() {
    if (!state_) {
        return;
    }
    // A change announced while the bars are being built (a callback of a piece) lays out once
    // more afterwards.
    if (rendering_) {
        renderAgain_ = true;
        return;
    }
    rendering_ = true;
    do {
        // Cleared at the start of the pass, so that any number of requests made during it add up
        // to one more pass. That pass compares against the keys just stored and swaps only what
        // differs again.
        renderAgain_ = false;
        const AdminConsoleState& state = *state_;
        const l10n::AppLocalizations& texts = state.texts();
        const AdminArea area = state.area();
        tour()->areaShown(area);
        const bool eventMode = isEventMode(area);

        // Each piece is built again only when what it shows changed, so that a change elsewhere
        // (the upload queue's count, the status line) leaves the bars as they are.
        const QString language = QString::number(quintptr(&texts));
        const auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
        // Areas under the same main area share a key, so moving between them keeps the sidebar.
        // Event mode has no main area to look up here and uses the empty key.
        const QString sidebarKey = eventMode
                                       ? QString()
                                       : QStringList{language, adminAreaKey(*mainAdminArea(area)),
                                                     flag(state.canSignOut())}
                                             .join(QLatin1Char('|'));
        // Holds what the bar shows and also which actions it offers. When hasUnsavedChanges goes
        // from 0 to 1 and nothing else changes, this is the only key that differs and the top bar
        // alone is swapped.
        const QString topKey = QStringList{language,
                                           adminAreaKey(area),
                                           state.headline(),
                                           state.subtitle(),
                                           flag(state.hasUnsavedChanges()),
                                           flag(state.canCreateEvent()),
                                           flag(state.canStartEvent())}
                                   .join(QLatin1Char('|'));
        const cloud::OfflineUploadSyncSnapshot& uploads = state.uploadSnapshot();
        // The area is part of the key so that a change of area also clears the room left by a gone
        // banner. A pending count going from 3 to 2 rebuilds the banners alone.
        const QString bannerKey = QStringList{language,
                                              adminAreaKey(area),
                                              flag(state.cloudSyncPending()),
                                              flag(state.showsUploadBanner()),
                                              QString::number(uploads.pendingCount),
                                              flag(uploads.syncing),
                                              uploads.message}
                                      .join(QLatin1Char('|'));

        auto* sidebarLayout = static_cast<QVBoxLayout*>(sidebarHolder_->layout());
        QWidget* sidebar = nullptr;
        if (sidebarKey == sidebarKey_) {
            // As it is.
        } else if (!eventMode) {
            AdminSidebar::Values values;
            values.area = area;
            values.displayName = state.inputs().displayName;
            values.email = state.inputs().email;
            values.onArea = [this](AdminArea target) { goTo(target); };
            // An action the state does not allow is passed on as an empty callback. That is why
            // such flags belong in the keys: a flag that flips has to rebuild the bar that holds
            // the callback.
            if (state.canSignOut()) {
                values.onSignOut = [this] { QCoro::Task<> leaving = state_->signOut(); };
            }
            if (environment_.openSupportChat) {
                values.onSupportChat = [this] { environment_.openSupportChat(this); };
            }
            // Still the area of the previous pass, which gives the highlight its starting place.
            values.previousArea = builtArea_;
            sidebar = new AdminSidebar(std::move(values), texts, tour(), motion());
        }
        // In event mode the new sidebar is null here, so the old one is dropped and the empty key
        // stored. Going back then finds a different key and builds it again.
        if (sidebarKey != sidebarKey_) {
            replaceIn(sidebarLayout, sidebar_, sidebar);
            sidebarKey_ = sidebarKey;
        }
        sidebarHolder_->setVisible(!eventMode);

        QWidget* top = nullptr;
        if (topKey == topKey_) {
            // As it is.
        } else if (eventMode) {
            std::function<void()> onStart;
            if (state.canStartEvent()) {
                onStart = [this] { state_->startEvent(); };
            }
            top = eventDetailTopBar(
                area, builtArea_, [this] { goTo(AdminArea::events); },
                [this](AdminArea target) { goTo(target); }, std::move(onStart), texts, tour(),
                motion());
        } else {
            std::function<void()> onNewEvent;
            if (state.canCreateEvent()) {
                onNewEvent = [this] { state_->createEvent(); };
            }
            top = adminTopBar(state.headline(), state.subtitle(), state.hasUnsavedChanges(),
                              std::move(onNewEvent), texts, tour());
        }
        if (topKey != topKey_) {
            replaceIn(topHolder_, topBar_, top);
            topKey_ = topKey;
        }

        // Null can mean that the key is unchanged or that there is nothing to show; the key test
        // further down tells the two apart.
        QWidget* banners = nullptr;
        if (bannerKey != bannerKey_ && (state.cloudSyncPending() || state.showsUploadBanner())) {
            banners = new QWidget;
            banners->setObjectName(QStringLiteral("adminBanners"));
            auto* column = new QVBoxLayout(banners);
            column->setContentsMargins(0, 18, 0, 0);
            column->setSpacing(10);
            if (state.cloudSyncPending()) {
                column->addWidget(adminCloudSyncPendingBanner(texts, banners), 0, Qt::AlignLeft);
            }
            if (state.showsUploadBanner()) {
                column->addWidget(adminSyncBanner(state.uploadSnapshot(), texts, banners), 0,
                                  Qt::AlignLeft);
            }
        }
        if (bannerKey != bannerKey_) {
            // A banner that comes or goes must not move the page under the operator's finger:
            // a gone banner leaves its room until the area changes, and a new one (or a taller
            // one) scrolls the page on by what it takes.
            const int before = banners_ ? banners_->height() : 0;
            const bool sameArea = builtArea_ == area;
            if (!banners && before > 0 && sameArea) {
                banners = new QWidget;
                banners->setObjectName(QStringLiteral("adminBannersRoom"));
                banners->setFixedHeight(before);
            }
            // The new widget has not been laid out yet, so its size hint is used and not its
            // height. The empty room has no layout and hints -1, which rightly leads to no
            // scrolling.
            const int after = banners ? banners->sizeHint().height() : 0;
            replaceIn(bannerHolder_, banners_, banners);
            bannerKey_ = bannerKey;
            if (sameArea && after > before) {
                // content_ is still the page from before renderContent(), the one the operator is
                // looking at. The cast gives null for an area whose content is not wrapped in the
                // console's scroll area.
                scrollOnBy(qobject_cast<QScrollArea*>(content_.data()), after - before);
            }
        }
        gap_->setFixedHeight(adminContentGap(area));
        renderContent();
        // Set last, because the sidebar, the top bar and the settings tabs built in this pass all
        // need the area that was shown before.
        builtArea_ = area;
    } while (renderAgain_);
    rendering_ = false;
}

// Rebuilds the page only when the area or the loading display changes, so that other changes in
// the state do not throw away what the operator has typed or scrolled to. The first load goes from
// {events, true} to {events, false} and builds twice; a later reload keeps loadedOnce() true, so
// the key stays the same and the page stands.
void AdminServiceScreen::renderContent() {
    const AdminConsoleState& state = *state_;
    const bool showsLoading = !state.loadedOnce() && state.loading();
    const std::pair<AdminArea, bool> key{state.area(), showsLoading};
    if (contentKey_ == key) {
        return;
    }
    // Stored before the build, so that a reset made while the page is being built survives and the
    // next pass builds again.
    contentKey_ = key;
    QWidget* content = buildAdminContent();
    // Only areas marked for console scrolling are wrapped; the others are placed directly in the
    // holder. The loading display is not wrapped in either case.
    if (!showsLoading && adminContentScroll(state.area()) == AdminContentScroll::console) {
        auto* scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("adminContentScroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->viewport()->setAutoFillBackground(false);
        content->setAutoFillBackground(false);
        // The scroll area takes ownership of the page, so replaceIn() later removes both by
        // deleting the scroll area.
        scroll->setWidget(content);
        content = scroll;
    }
    replaceIn(contentHolder_, content_, content);
}

// Chooses between the loading display, a settings page under its tab bar, and a plain area page.
// Loading is tested first, so no area builder runs until the first load is over.
QWidget* AdminServiceScreen::buildAdminContent() {
    const AdminConsoleState& state = *state_;
    const l10n::AppLocalizations& texts = state.texts();
    if (!state.loadedOnce() && state.loading()) {
        auto* holder = new QWidget;
        auto* column = new QVBoxLayout(holder);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(adminLoadingState(texts.adminLoading(), holder));
        column->addStretch(1);
        return holder;
    }
    const AdminArea area = state.area();
    if (adminAreaGroup(area) == AdminAreaGroup::settings) {
        auto* holder = new QWidget;
        holder->setObjectName(QStringLiteral("adminSettingsContent"));
        auto* column = new QVBoxLayout(holder);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        // The tabs are part of the content, so they are rebuilt with each settings area; the
        // previous area is passed along so that the highlight can move from the old tab.
        column->addWidget(settingsTabBar(
                              area, builtArea_, [this](AdminArea target) { goTo(target); }, texts,
                              tour(), motion(), holder),
                          0, Qt::AlignLeft);
        column->addSpacing(18);
        column->addWidget(buildAreaPage(area), 1);
        return holder;
    }
    QWidget* page = buildAreaPage(area);
    if (area == AdminArea::events) {
        // Made for the page just built, so each rebuild of the list gets an anchor of its own.
        new tutorial::TutorialAnchor(tutorial::TutorialTarget::eventList, page, tour());
    }
    return page;
}

// A missing builder and a builder that returns null both end in the empty page, so the callers can
// use the result without a check.
QWidget* AdminServiceScreen::buildAreaPage(AdminArea area) {
    const ContentBuilder& builder = builders_[std::size_t(area)];
    QWidget* page = builder ? builder(*this) : nullptr;
    return page ? page : emptyPage(area);
}

shell::BoothKeyboardEnvironment AdminServiceScreen::keyboard() const {
    return {state_->texts(), state_->timers(), *environment_.clock};
}

// This and the next three methods put the state's questions to the operator. Each hands the
// dialog's task straight back, so the caller awaits the answer itself.
QCoro::Task<std::optional<QString>> AdminServiceScreen::askNewEventName() {
    return showNewEventDialog(this, state_->texts(), keyboard(), *tour());
}

QCoro::Task<std::optional<storage::DuplicateEventRequest>>
AdminServiceScreen::askDuplicateEvent(storage::BoothEventConfig source) {
    // Today on the booth's own calendar.
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        environment_.clock->now().time_since_epoch());
    // The conversion uses local time: 23:30 UTC on the 3rd is already the 4th for a booth two
    // hours ahead. The time comes from the injected clock, so the dialog's today agrees with the
    // rest of the console.
    const QDate today = QDateTime::fromMSecsSinceEpoch(now.count()).date();
    return showDuplicateEventDialog(this, std::move(source), today, state_->texts(), keyboard());
}

QCoro::Task<UnsavedChoice> AdminServiceScreen::askUnsavedChanges() {
    return showUnsavedChangesDialog(this, state_->texts());
}

QCoro::Task<bool> AdminServiceScreen::confirmSignOut() {
    return showSignOutDialog(this, state_->texts());
}

void AdminServiceScreen::showSnackBar(const QString& text) {
    shell::showSnackBar(this, text, state_->timers());
}

void AdminServiceScreen::showStatus(const QString& text, AdminStatusTone tone) {
    // The hardware area shows the line in its own status box; every other area would write it
    // to nobody, so it comes as a snack bar over the area where the operator acted.
    if (text.isEmpty() || state_->area() == AdminArea::hardware) {
        return;
    }
    shell::SnackBar* bar = shell::showSnackBar(this, text, state_->timers());
    // Any tone other than error is shown as neutral.
    bar->setTone(tone == AdminStatusTone::error ? shell::SnackBarTone::error
                                                : shell::SnackBarTone::neutral);
}

// Without the hook no offer is made. The dialog's task is dropped, so the console does not wait
// for it.
void AdminServiceScreen::offerFirstRunTutorial() {
    if (environment_.showFirstRunTutorialDialog) {
        QCoro::Task<> offer = environment_.showFirstRunTutorialDialog(this);
    }
}

// True only when the console is the top page and has another beneath it, so a pop would remove
// this page and not one lying over it.
bool AdminServiceScreen::canPop() const {
    shell::Navigator* around = navigator();
    return around && around->pageCount() > 1 && around->currentPage() == this;
}

// Removes whatever page is on top, without repeating the test in canPop().
void AdminServiceScreen::pop() {
    if (shell::Navigator* around = navigator()) {
        around->pop();
    }
}

// Goes down to the first page and leaves it standing: with four pages it pops three times. The
// navigator is fetched once before the loop, because popping can take this view out of it and a
// fresh lookup might then fail.
void AdminServiceScreen::popToFirst() {
    shell::Navigator* around = navigator();
    while (around && around->pageCount() > 1) {
        around->pop();
    }
}

} // namespace mivo::admin
