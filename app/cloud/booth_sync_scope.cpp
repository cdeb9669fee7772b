/*
 * Turns the phase of the state object into the page on top of a stacked layout. The state
 * announces a phase, render() makes the page for it on first need and raises it, and the retry
 * button calls back into the state, whose next announcement ends in render() again. The offers
 * given to the console live inside the state, which is why the console must be deleted before it.
 */
#include "app/cloud/booth_sync_scope.h"

#include "app/cloud/booth_sync_scope_state.h"
#include "app/l10n/app_localizations.h"
#include "app/shell/mivo_loading_screen.h"
#include "app/shell/theme.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace mivo::cloud {

BoothSyncScope::BoothSyncScope(storage::LocalBoothRepository& store,
                               std::shared_ptr<const CloudUploadAuth> auth,
                               ChildBuilder childBuilder, BoothSyncServices services,
                               QWidget* parent)
    : QWidget(parent), childBuilder_(std::move(childBuilder)),
      state_(std::make_unique<BoothSyncScopeState>(store, std::move(auth), std::move(services))),
      stack_(new QStackedLayout(this)) {
    setObjectName(QStringLiteral("boothSyncScope"));
    stack_->setContentsMargins(0, 0, 0, 0);
    connect(state_.get(), &BoothSyncScopeState::changed, this, &BoothSyncScope::render);
    // The state's constructor may already have reached ready or failed, and its signal went out
    // before the connection above existed. Without this call local mode would show no console.
    render();
}

BoothSyncScope::~BoothSyncScope() {
    // The console goes first: its own tear-down still switches fast sync off through the offers.
    delete child_;
    child_ = nullptr;
    // Stops the driver, the monitor and the poll while this widget still exists; no console is
    // left that could reach the offers.
    state_.reset();
}

void BoothSyncScope::render() {
    switch (state_->phase()) {
    case BoothSyncScopeState::Phase::preparing:
        if (!loading_) {
            loading_ = new shell::MivoLoadingScreen(*state_->services().strings, this);
            stack_->addWidget(loading_);
        }
        stack_->setCurrentWidget(loading_);
        break;
    // Both waiting pages are kept until ready, so repeated failures switch between the same two
    // widgets.
    case BoothSyncScopeState::Phase::failed:
        if (!retry_) {
            retry_ = makeRetryPage();
            stack_->addWidget(retry_);
        }
        stack_->setCurrentWidget(retry_);
        break;
    case BoothSyncScopeState::Phase::ready:
        // A later render in the ready phase finds child_ set and builds no second console.
        if (!child_ && childBuilder_) {
            child_ = childBuilder_(state_->offers());
            stack_->addWidget(child_);
        }
        if (child_) {
            stack_->setCurrentWidget(child_);
        }
        // The pages before it are not needed again: the scope stays ready until it ends.
        for (QWidget** page : {&loading_, &retry_}) {
            // The deletion is left to the event loop, so no page is destroyed while the signal
            // that led here is still being delivered.
            if (*page) {
                (*page)->deleteLater();
                *page = nullptr;
            }
        }
        break;
    }
}

QWidget* BoothSyncScope::makeRetryPage() {
    const l10n::AppLocalizations& strings = *state_->services().strings;
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("syncScopeRetryPage"));
    auto* column = new QVBoxLayout(page);
    // This stretch and the one after the button share the spare height, which keeps the text and
    // button in the vertical middle.
    column->addStretch();
    auto* text = new QLabel(strings.authAccountLoadFailed(), page);
    text->setObjectName(QStringLiteral("syncScopeRetryText"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    shell::setTextStyle(text, shell::TextStyle::titleLarge);
    column->addWidget(text);
    column->addSpacing(24);
    auto* button = new QPushButton(strings.adminRetryAction(), page);
    button->setObjectName(QStringLiteral("syncScopeRetry"));
    shell::setButtonKind(button, shell::ButtonKind::filled);
    // A second click is harmless: the first has moved the phase to preparing, and retry() acts
    // only in failed.
    connect(button, &QPushButton::clicked, state_.get(), &BoothSyncScopeState::retry);
    column->addWidget(button, 0, Qt::AlignHCenter);
    column->addStretch();
    return page;
}

} // namespace mivo::cloud
