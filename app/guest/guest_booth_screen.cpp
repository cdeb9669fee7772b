/*
 * Draws one phase of the guest session at a time and fits the overlays around it. The constructor
 * makes the lasting widgets, connects the state's signals, draws once and only then starts the
 * state. Each changed() then runs rebuild(), which picks the phase view, sets the overlays' texts
 * and visibility and ends in placeOverlays(). Preview frames take a shorter way that only swaps
 * the picture in the widgets showing it. Taps travel in the other direction, through callbacks
 * that mostly hold just the state's pointer. The payment, prepayment and gallery views are made on
 * demand and lie over the stage, which stays beneath them.
 */
#include "app/guest/guest_booth_screen.h"

#include "app/guest/guest_countdown.h"
#include "app/guest/guest_countdown_choice_view.h"
#include "app/guest/guest_dialogs_above.h"
#include "app/guest/guest_email_dialog.h"
#include "app/guest/guest_filter_choice.h"
#include "app/guest/guest_gallery.h"
#include "app/guest/guest_gallery_view.h"
#include "app/guest/guest_phase_views.h"
#include "app/guest/guest_prepaid_session.h"
#include "app/guest/guest_prompt_choice_view.h"
#include "app/guest/guest_qr_dialog.h"
#include "app/guest/guest_recording_views.h"
#include "app/guest/guest_result_view.h"
#include "app/guest/guest_screen_layers.h"
#include "app/guest/guest_session_upload.h"
#include "app/guest/stage/designed_screen_stage.h"
#include "app/guest/stage/guest_status_bar.h"
#include "app/guest/stage/printer_alert_banner.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/booth_locale_scope.h"
#include "app/l10n/language_surface.h"
#include "app/payments/payment_price_text.h"
#include "app/payments/screens/guest_payment_view.h"
#include "app/payments/screens/guest_prepayment_panel.h"
#include "app/payments/screens/prepayment_view.h"
#include "app/shell/live_preview.h"
#include "app/shell/navigator.h"
#include "app/shell/theme.h"
#include "app/tutorial/tutorial_anchor.h"

#include <QGraphicsProxyWidget>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QResizeEvent>
#include <QToolButton>
#include <algorithm>

namespace mivo::guest {

namespace {

// Serves as side margin, as the gap between stacked overlays and as the distance the phase view
// keeps from them.
constexpr int kMargin = 16;
constexpr int kOperatorButtonSize = 64;
constexpr int kCountdownCancelSize = 80;
// The printer alert's place: top centre, this far from the sides and the top.
constexpr int kAlertSide = 60;
// Counts only while the simulation notice is hidden; otherwise the alert follows below the notice.
constexpr int kAlertTop = 10;
// The status line's distance from the bottom and the sides.
constexpr int kStatusMargin = 20;

QLabel* overlayLabel(const QString& name, const QString& style, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(shell::themeFont(20, QFont::Bold));
    label->setStyleSheet(style);
    // A banner tells; a tap goes through it to the view beneath.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // An explicit hide() is needed: a child that was never shown or hidden by hand appears
    // together with its parent.
    label->hide();
    return label;
}

// The radius is half the size, which makes the square a circle: 64 gives a radius of 32, and the
// glyph's font size is 32 too.
QToolButton* roundButton(const QString& name, const QString& glyph, int size, const QColor& fill,
                         const QColor& text, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(glyph);
    button->setFixedSize(size, size);
    button->setFont(shell::themeFont(size / 2, QFont::Bold));
    // A tap must not pull the keyboard focus away from the view beneath.
    button->setFocusPolicy(Qt::NoFocus);
    // HexArgb keeps the alpha, which the default colour name would drop: QColor(0, 0, 0, 110)
    // becomes "#6e000000", a translucent black.
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: %1px; "
                                         "background: %2; color: %3; }")
                              .arg(size / 2)
                              .arg(fill.name(QColor::HexArgb), text.name(QColor::HexArgb)));
    return button;
}

} // namespace

GuestBoothScreen::GuestBoothScreen(GuestBoothScreenEnvironment environment, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("guest-booth-screen"));
    // The palette's window colour is painted only with this switched on. The black shows wherever
    // the phase view gives up room to the overlays.
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);

    // The locale controller and the tour are read out here because the environment is moved into
    // the state below and must not be read after that.
    l10n::BoothLocaleController* controller =
        l10n::BoothLocaleScope::controllerOf(environment.localeScope);
    tutorial::TutorialController* tour = environment.tour;
    tour_ = tour;
    state_ = new GuestBoothScreenState(std::move(environment), this);
    surface_ = new l10n::LanguageSurface(this, controller, true);

    stage_ = new DesignedScreenStage(this, nullptr, {}, tour);
    stage_->setObjectName(QStringLiteral("guest-stage"));
    // Takes its strings and clock from the state, so the state has to exist first. The widget
    // stays for the screen's whole life and is only shown and hidden.
    countdownChoice_ = new GuestCountdownChoiceView(state_->strings(), state_->clock(), this);
    countdownChoice_->hide();

    const shell::ThemeColors& colors = shell::themeColors();
    simulationNotice_ = overlayLabel(
        QStringLiteral("guest-simulation-notice"),
        QStringLiteral(
            "background: #E6B3261E; color: white; border-radius: 12px; padding: 10px 28px;"),
        this);
    priceBadge_ = overlayLabel(
        QStringLiteral("guest-price-badge"),
        QStringLiteral(
            "background: #D9202020; color: white; border-radius: 22px; padding: 12px 32px;"),
        this);
    printerAlert_ = new PrinterAlertBanner(QString(), this);
    printerAlert_->setObjectName(QStringLiteral("guest-printer-alert"));
    printerAlert_->setAttribute(Qt::WA_TransparentForMouseEvents);
    printerAlert_->hide();

    operatorButton_ = roundButton(QStringLiteral("guest-operator-menu"), QStringLiteral("\u2699"),
                                  kOperatorButtonSize, QColor(0, 0, 0, 110), Qt::white, this);
    new tutorial::TutorialAnchor(tutorial::TutorialTarget::guestOperatorMenu, operatorButton_,
                                 tour);
    connect(operatorButton_, &QToolButton::clicked, state_,
            &GuestBoothScreenState::openOperatorMenu);

    countdownCancel_ =
        roundButton(QStringLiteral("guest-countdown-cancel"), QStringLiteral("\u2715"),
                    kCountdownCancelSize, colors.primary, colors.onPrimary, this);
    connect(countdownCancel_, &QToolButton::clicked, state_,
            &GuestBoothScreenState::cancelCountdown);

    statusBar_ = new GuestStatusBar(QString(), GuestStatusTone::neutral, this);
    statusBar_->setObjectName(QStringLiteral("guest-status-bar"));
    statusBar_->setAttribute(Qt::WA_TransparentForMouseEvents);

    // Connected before start(), so that a change reported while starting is drawn as well.
    connect(state_, &GuestBoothScreenState::changed, this, &GuestBoothScreen::rebuild);
    connect(state_, &GuestBoothScreenState::previewFrameChanged, this,
            &GuestBoothScreen::showPreviewFrame);
    // The stage covers the whole screen, so its viewport is what paints each frame.
    state_->setView(stage_->viewport());
    // Touches the stage, the countdown choice and each overlay, so all of them must have been made
    // by now. It also gives the screen a view before the state starts.
    rebuild();
    state_->start();
}

// The state is disposed of while the widgets still exist; rebuild() returns at once when the state
// says it is disposed. Without a prepayment view the pointer is null, and deleting null does
// nothing.
GuestBoothScreen::~GuestBoothScreen() {
    state_->dispose();
    // The prepayment panel runs on the state's timers: it goes first.
    delete prepaymentView_.data();
}

// Runs for each new frame and therefore rebuilds nothing. While the prepayment view exists its own
// stage is the one on show, so the frame goes there and not to the stage beneath.
void GuestBoothScreen::showPreviewFrame() {
    DesignedScreenStage* shown = prepaymentView_ ? prepaymentView_->stage() : stage_;
    // qobject_cast gives null for a null pointer or another type, so a screen without a live
    // preview passes through here with no frame set.
    auto* proxy =
        qobject_cast<QGraphicsProxyWidget*>(shown->element(QStringLiteral("live-preview")));
    if (auto* preview = proxy ? qobject_cast<shell::LivePreview*>(proxy->widget()) : nullptr) {
        preview->setFrame(state_->previewFrame());
    }
    // isVisible() also asks about the parents, so nothing is sent here while the whole screen is
    // hidden. The next rebuild() hands over the current frame in any case.
    if (countdownChoice_->isVisible()) {
        countdownChoice_->setPreviewFrame(state_->previewFrame());
    }
}

// Brings the whole screen in line with the state. Texts and visibility are set before the placing,
// because placeOverlays() measures the texts and leaves hidden overlays out of the view's
// reckoning.
void GuestBoothScreen::rebuild() {
    if (state_->disposed()) {
        return;
    }
    const l10n::AppLocalizations& strings = state_->strings();
    // Whatever way the guest left the result (done, idle, a new session), what it opened goes
    // with it: the next guest finds the start, not the last guest's dialogs and typing.
    const GuestPhaseView shownView = state_->phaseView();
    // Fires only on the step away from the result: result to start closes the dialogs, while a
    // rebuild within the result leaves them open. Before the first rebuild the optional is empty,
    // which equals no phase view.
    if (shownPhaseView_ == GuestPhaseView::result && shownView != GuestPhaseView::result) {
        closeDialogsAbove(this);
    }
    shownPhaseView_ = shownView;
    buildPhaseView();

    const GuestScreenLayers layers = state_->layers();
    simulationNotice_->setText(strings.paymentSimulationNotice());
    simulationNotice_->setVisible(layers.simulationNotice);

    // For GuestPriceBadge::none neither branch runs; the label keeps its old text and is hidden
    // below.
    if (layers.priceBadge == GuestPriceBadge::unavailable) {
        priceBadge_->setText(strings.paymentUnavailable());
    } else if (layers.priceBadge == GuestPriceBadge::price) {
        priceBadge_->setText(payments::paymentPriceText(state_->locale(),
                                                        startingPriceMinor(state_->chargeFacts())));
    }
    priceBadge_->setVisible(layers.priceBadge != GuestPriceBadge::none);

    // The state is asked for an alert only if the layers allow one. An empty optional, from either
    // side, hides the banner.
    const std::optional<QString> alert =
        layers.printerAlertAllowed ? state_->printerAlert() : std::nullopt;
    printerAlert_->setText(alert.value_or(QString()));
    printerAlert_->setVisible(alert.has_value());

    // Set on each rebuild, as the language may have changed since the last one.
    operatorButton_->setToolTip(strings.guestOperatorMenuTooltip());
    operatorButton_->setVisible(layers.operatorButton);
    countdownCancel_->setToolTip(strings.guestCancelCountdownTooltip());
    countdownCancel_->setVisible(layers.countdownCancel);

    statusBar_->setStatus(state_->statusText(), state_->displayedStatusTone());
    statusBar_->setVisible(layers.statusBar);
    placeOverlays();
}

// Views that do not belong to the phase are hidden or removed before the right one is built, since
// phaseViewWidget() takes the first it finds. Every case rebuilds the stage, even where another
// view covers it, so that no controls of the previous phase stay there.
void GuestBoothScreen::buildPhaseView() {
    const design::ScreenDesignConfig design = state_->screenDesign();
    // The callbacks below copy this pointer and do not capture the screen; they need only the
    // state to be alive when they run.
    GuestBoothScreenState* state = state_;
    const GuestViewContext context{state->strings(), state->locale(), state->clock()};
    const GuestRecordingViewInputs recording{state->previewFrame(), design,
                                             state->capturePreviewAspectRatio()};
    const bool choosingCountdown = state_->phaseView() == GuestPhaseView::countdownChoice;
    countdownChoice_->setVisible(choosingCountdown);
    // Hidden, not deleted: the same grid serves the next visit unless the language has changed.
    if (gallery_ && state_->phaseView() != GuestPhaseView::gallery) {
        gallery_->hide();
    }
    showPaymentView(state_->phaseView() == GuestPhaseView::payment);
    showPrepaymentView(state_->phaseView() == GuestPhaseView::prepayment);
    switch (state_->phaseView()) {
    case GuestPhaseView::countdownChoice:
        // This widget outlives a language change, so it gets the strings anew each time.
        countdownChoice_->setStrings(state->strings());
        countdownChoice_->setInputs({
            .previewFrame = state->previewFrame(),
            .aspectRatio = state->capturePreviewAspectRatio(),
            .chosenSeconds = state->countdown().choice(),
            .busy = state->busy(),
            .onChoose = [state](int seconds) { state->chooseCountdown(seconds); },
            .onStart = [state] { state->startAfterCountdownChoice(); },
        });
        // An empty element list leaves just the canvas and the recording background under the
        // choice.
        stage_->rebuild({design.canvas(), design.recording().background, {}});
        return;
    case GuestPhaseView::promptChoice:
        // With no prompt selected, the view receives an empty id.
        stage_->rebuild(promptChoiceScreen(
            {
                .design = design,
                .styles = state->session().prompts,
                .selectedId = state->session().selectedPromptId.value_or(QString()),
                .onSelect = [state](const QString& id) { state->onSelectPrompt(id); },
                .onContinue = [state] { state->continueAfterPromptChoice(); },
            },
            context));
        return;
    case GuestPhaseView::countdown:
        stage_->rebuild(countdownScreen(recording, state->countdown().remaining(), context));
        return;
    case GuestPhaseView::capturing:
        // The status text takes precedence and the general capturing text stands in when there is
        // no status. Processing uses the same screen, but always with its own fixed text.
        stage_->rebuild(capturingScreen(
            recording, state->status() ? state->status()->text : state->strings().guestCapturing(),
            context));
        return;
    case GuestPhaseView::processing:
        stage_->rebuild(capturingScreen(recording, state->strings().guestProcessing(), context));
        return;
    case GuestPhaseView::captureError:
        stage_->rebuild(captureErrorScreen(
            recording, [state] { state->retryFailedCapture(); },
            [state] { state->cancelFailedCaptureSession(); }, context));
        return;
    // The gallery and price callbacks start out empty and are filled in below only if the state
    // offers them, so the start view can tell from the callback itself.
    case GuestPhaseView::start: {
        GuestStartViewInputs inputs{
            .previewFrame = state->previewFrame(),
            .design = design,
            .startEnabled = state->startEnabled(),
            .startPriceMinor = state->startPriceMinor(),
            .onStart = [state] { state->beginSession(); },
            .onStartBlocked = [state] { state->onStartBlocked(); },
            .onGallery = {},
            .layoutSet = state->layoutSet(),
            .layoutPrice = {},
            .selectedLayoutId = state->selectedNamedLayout().id(),
            .onSelectLayout = [state](const QString& id) { state->onSelectLayout(id); },
        };
        if (state->offersGallery()) {
            inputs.onGallery = [state] { state->openGuestGallery(); };
        }
        if (state->showsLayoutPrices()) {
            inputs.layoutPrice = [state](const design::NamedPrintLayout& layout) {
                return state->guestPriceFor(layout);
            };
        }
        stage_->rebuild(guestStartScreen(inputs, context));
        return;
    }
    case GuestPhaseView::technicalPause:
        stage_->rebuild(technicalPauseScreen(design));
        return;
    case GuestPhaseView::result:
        buildResultView({state->strings(), state->locale(), state->clock()});
        return;
    case GuestPhaseView::gallery:
        stage_->rebuild({design.canvas(), design.welcome().background, {}});
        buildGalleryView();
        return;
    // Payment and prepayment arrive here: their views were made above and lie over this plain
    // welcome background.
    default:
        stage_->rebuild({design.canvas(), design.welcome().background, {}});
        return;
    }
}

payments::GuestPaymentView* GuestBoothScreen::paymentView() const {
    return paymentView_.data();
}

// The payment view follows the controller itself; it is made anew for each payment phase, in the
// language of that moment.
void GuestBoothScreen::showPaymentView(bool shown) {
    if (!shown) {
        if (paymentView_) {
            // The rebuild may come from a tap inside this very view, so deletion waits until its
            // handler has returned. The pointer is cleared at once, because phaseViewWidget()
            // would otherwise still choose the old view.
            paymentView_->deleteLater();
            paymentView_ = nullptr;
        }
        return;
    }
    // Further rebuilds within the phase must not replace a view that is already following the
    // payment.
    if (paymentView_) {
        return;
    }
    GuestBoothScreenState* state = state_;
    paymentView_ = new payments::GuestPaymentView(
        &state->environment().paymentController, [state] { state->cancelTerminalPayment(); },
        state->strings(), this);
    // Only a first size; placeOverlays() at the end of the same rebuild sets the final one. The
    // show() is needed because a child added to a visible parent stays hidden until asked.
    paymentView_->setGeometry(rect());
    paymentView_->show();
}

payments::PrepaymentView* GuestBoothScreen::prepaymentView() const {
    return prepaymentView_.data();
}

// The prepayment screen keeps its panel (its step, quantity and timers) from the order to the
// paid start; it is made anew only when it shows again after another phase.
void GuestBoothScreen::showPrepaymentView(bool shown) {
    if (!shown) {
        if (prepaymentView_) {
            // deleteLater() alone would leave the view on screen until the event loop runs.
            prepaymentView_->hide();
            prepaymentView_->deleteLater();
            prepaymentView_ = nullptr;
        }
        return;
    }
    GuestPrepaidSession& prepaid = state_->prepaid();
    if (!prepaymentView_) {
        // The panel is given the timers of the prepaid session, which is why the destructor
        // removes this view by hand.
        auto panel = std::make_unique<payments::GuestPrepaymentPanel>(
            prepaid.panelParameters(),
            payments::PaymentScreenEnvironment{state_->strings(), prepaid.timers()});
        prepaymentView_ = new payments::PrepaymentView(std::move(panel), state_->clock(), this);
        prepaymentView_->setGeometry(rect());
        prepaymentView_->show();
    } else {
        // A view that is kept gets the new parameters through its panel, so the guest's step and
        // quantity survive the rebuild.
        prepaymentView_->panel()->update(prepaid.panelParameters());
    }
    // Runs for a new view and a kept one alike, once the panel has its current parameters.
    prepaymentView_->rebuild(prepaid.viewInputs());
}

// The state supplies the data and the screen adds the actions. Most go straight back to the state;
// the QR code and email actions need the screen, which is the parent of their dialogs.
void GuestBoothScreen::buildResultView(const GuestViewContext& context) {
    GuestBoothScreenState* state = state_;
    ResultViewInputs inputs = state->resultViewInputs();
    inputs.actions = {
        .onPrintOrPay = [state] { state->printFromResult(); },
        .onRetake = [state] { state->retakeResult(); },
        .onDone = [state] { state->resultDone(); },
        .onRetryUpload = [state] { state->retryUpload(); },
        .onRegenerateAi = [state] { state->regenerateAi(); },
        .onShowQr = [this] { showQrDialog(); },
        .onShowEmail = [this] { showEmailDialog(); },
        .onActivity = [state] { state->noteResultActivity(); },
        .onSelectRecentPhoto =
            [state](const storage::GalleryPhotoRecord& record) {
                state->selectRecentPhoto(record);
            },
    };
    // Without filters in the inputs there is nothing to attach the callback to.
    if (inputs.filters) {
        inputs.filters->onSelect = [state](const design::PhotoFilter& filter) {
            state->filterChoice().onSelectResultFilter(filter);
        };
    }
    stage_->rebuild(ResultView(std::move(inputs)).build(context));
}

// Made again when the screen's language has changed: the grid keeps the texts it was made with.
void GuestBoothScreen::buildGalleryView() {
    GuestBoothScreenState* state = state_;
    // Compares the addresses of the two strings objects, so a change is noticed without comparing
    // any text.
    if (gallery_ && &gallery_->strings() != &state->strings()) {
        delete gallery_;
        gallery_ = nullptr;
    }
    if (!gallery_) {
        gallery_ = new GuestGalleryView(state->strings(), this);
        gallery_->setGeometry(rect());
    }
    GuestGallery& gallery = state->gallery();
    // Given on every rebuild, also to a grid that already exists, so that loading, printing and
    // the photos stay current.
    gallery_->setInputs({
        .photos = gallery.photos(),
        .loading = gallery.loading(),
        .printing = state->printing(),
        .printAllowed = gallery.printingAllowed(),
        .onBack = [state] { state->gallery().close(); },
        .onRefresh = [state] { state->gallery().refresh(); },
        .onOpen =
            [state](const storage::GalleryPhotoRecord& record) {
                (void)state->gallery().openPhoto(record); // runs on by itself
            },
        .onPrint =
            [state](const storage::GalleryPhotoRecord& record) {
                (void)state->gallery().printPhoto(record); // runs on by itself
            },
    });
    gallery_->show();
}

// With the values of this moment: the dialog does not follow later changes.
void GuestBoothScreen::showQrDialog() {
    const ResultViewInputs inputs = state_->resultViewInputs();
    GuestBoothScreenState* state = state_;
    (void)showGuestQrDialog(
        this, state_->strings(), {inputs.downloadUrl, inputs.downloadMessage, inputs.uploading},
        [state] { state->retryUpload(); }, tour_); // runs on by itself
}

// The result view noted the activity before; its end is activity too.
void GuestBoothScreen::showEmailDialog() {
    GuestBoothScreenState* state = state_;
    auto* dialog = new GuestEmailDialog(
        [state](QString email, bool marketingOptIn) {
            return state->upload().sendPhotoEmail(std::move(email), marketingOptIn);
        },
        [state] { state->noteResultActivity(); }, state->strings(), this);
    // A coroutine lambda without captures: captures would live in this local object, which is gone
    // once the function returns, while parameters are copied into the coroutine's own frame. Both
    // are QPointers because the dialog or the screen may be destroyed during the wait; each is
    // tested again after it.
    const auto show = [](QPointer<GuestEmailDialog> dialog,
                         QPointer<GuestBoothScreen> screen) -> QCoro::Task<> {
        auto showing = shell::showDialog(dialog);
        co_await showing;
        if (dialog) {
            dialog->deleteLater();
        }
        // The state is reached through the screen, so it is not touched if the screen has gone.
        if (screen) {
            screen->state_->noteResultActivity();
        }
    };
    (void)show(dialog, this); // runs on by itself
}

// A new size changes only places, so the views are laid out again but not rebuilt.
void GuestBoothScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeOverlays();
}

// The payment and prepayment views exist only while they show, so the pointer is enough. The
// gallery and the countdown choice outlast their phases and must be asked. isHidden() is used, not
// isVisible(), because the first rebuild happens in the constructor, before the screen itself is
// visible.
QWidget* GuestBoothScreen::phaseViewWidget() const {
    if (paymentView_) {
        return paymentView_;
    }
    if (prepaymentView_) {
        return prepaymentView_;
    }
    if (gallery_ && !gallery_->isHidden()) {
        return gallery_;
    }
    if (!countdownChoice_->isHidden()) {
        return countdownChoice_;
    }
    return stage_;
}

// Hidden views get the area too, so they already fit when they are shown. Null entries are views
// not made at the moment, such as the gallery before its first visit.
void GuestBoothScreen::placePhaseViews(const QRect& viewArea) {
    for (QWidget* view :
         {static_cast<QWidget*>(stage_), static_cast<QWidget*>(countdownChoice_),
          static_cast<QWidget*>(gallery_), static_cast<QWidget*>(paymentView_.data()),
          static_cast<QWidget*>(prepaymentView_.data())}) {
        if (!view) {
            continue;
        }
        view->setGeometry(viewArea);
        // Its controls are looked for at once: the layout must not wait for the event loop.
        if (view->layout()) {
            view->layout()->activate();
        }
    }
}

// Works from the outside in: the notice and alert from the top, the status line and badge from the
// bottom, then the phase view in what they leave free. The overlays come first because their
// rectangles decide how far the view must shrink.
void GuestBoothScreen::placeOverlays() {
    const QRect area = rect();

    // A widget's size within the side margins; one that wraps its text grows to hold its lines.
    const auto fittedSize = [&](QWidget* widget, int side) {
        // The width is limited first, since the height of wrapped text depends on it. In an area
        // 1920 wide with a side of 16, a widget gets at most 1888.
        QSize size = widget->sizeHint().boundedTo(QSize(area.width() - 2 * side, area.height()));
        if (widget->hasHeightForWidth()) {
            size.setHeight(widget->heightForWidth(size.width()));
        }
        return size;
    };
    // For an area 1920 wide the centre is column 959, so a widget 400 wide starts at 759.
    const auto centreAt = [&](QWidget* widget, int y, int side) {
        const QSize size = fittedSize(widget, side);
        widget->setGeometry(area.center().x() - size.width() / 2, y, size.width(), size.height());
    };
    centreAt(simulationNotice_, kMargin, kMargin);
    // bottom() is the last row inside the widget. A notice 50 high at 16 ends at row 65, and the
    // alert's box then starts at 81.
    const int alertTop = simulationNotice_->isHidden()
                             ? kAlertTop
                             : simulationNotice_->geometry().bottom() + kMargin;
    // The red box itself stands there; its shadow may reach into the margins.
    const QSize alertHint = printerAlert_->sizeHint();
    // The alert first gets its full hinted size so that its box can be measured inside it. With a
    // hint of 440 by 80 and a box of 400 by 60 at (20, 10), right() is 419 and bottom() 69, which
    // gives shadows of 20 at the sides and 10 above and below; the extra 1 is there because both
    // are inclusive.
    printerAlert_->setGeometry(0, 0, alertHint.width(), alertHint.height());
    const QRect alertBox = printerAlert_->boxRect();
    const QMargins shadow(alertBox.left(), alertBox.top(), alertHint.width() - alertBox.right() - 1,
                          alertHint.height() - alertBox.bottom() - 1);
    // The limit applies to the box alone and the shadow is added back around it. With those
    // numbers and an area 1920 wide, the widget starts at 959 - 200 - 20 = 739 and is 440 wide;
    // with alertTop at 10 it starts at row 0, which puts the box itself at 10.
    const int alertWidth = std::min(alertBox.width(), area.width() - 2 * kAlertSide);
    printerAlert_->setGeometry(area.center().x() - alertWidth / 2 - shadow.left(),
                               alertTop - shadow.top(), alertWidth + shadow.left() + shadow.right(),
                               alertHint.height());

    int bottom = area.height() - kStatusMargin;
    if (!statusBar_->isHidden()) {
        centreAt(statusBar_, bottom - fittedSize(statusBar_, kStatusMargin).height(),
                 kStatusMargin);
        bottom = statusBar_->geometry().top() - kMargin;
    }
    centreAt(priceBadge_, bottom - priceBadge_->sizeHint().height(), kMargin);

    GuestScreenBanners banners;
    // The operator's button and the countdown's cancel stand above the view too: a design's
    // control in their corner (the recent strip at the top left) moves clear of them.
    operatorButton_->move(kMargin, kMargin);
    countdownCancel_->move(area.width() - kMargin - kCountdownCancelSize, kMargin);
    for (QWidget* banner :
         {static_cast<QWidget*>(simulationNotice_), static_cast<QWidget*>(printerAlert_),
          static_cast<QWidget*>(operatorButton_), static_cast<QWidget*>(countdownCancel_)}) {
        // Hidden overlays were given a place as well, but must not cost the view any room.
        if (!banner->isHidden()) {
            banners.top.push_back(banner->geometry());
        }
    }
    for (QWidget* banner :
         {static_cast<QWidget*>(priceBadge_), static_cast<QWidget*>(statusBar_)}) {
        if (!banner->isHidden()) {
            banners.bottom.push_back(banner->geometry());
        }
    }
    // The view only ever gives up room here, so that the second look cannot undo the first.
    QRect viewArea = area;
    // Where the controls lie is known only after a layout, so each look lays the views out, asks
    // which area keeps the controls clear and narrows it. Controls can move in the smaller area,
    // hence the second look; an unchanged area ends the loop early.
    for (int look = 0; look < 2; ++look) {
        placePhaseViews(viewArea);
        const QRect wanted =
            guestViewArea(viewArea, banners, guestViewControls(*phaseViewWidget(), *this), kMargin);
        if (wanted == viewArea) {
            break;
        }
        viewArea = wanted;
    }
    // When the second look narrows the area again, that last area has not been laid out yet; this
    // call applies it.
    placePhaseViews(viewArea);

    // Views made on demand are newer children and would otherwise lie above the overlays. Each
    // raise() goes to the very top, so the order here is the stacking order, with the cancel
    // button highest.
    for (QWidget* overlay :
         {static_cast<QWidget*>(simulationNotice_), static_cast<QWidget*>(printerAlert_),
          static_cast<QWidget*>(priceBadge_), static_cast<QWidget*>(statusBar_),
          static_cast<QWidget*>(operatorButton_), static_cast<QWidget*>(countdownCancel_)}) {
        overlay->raise();
    }
}

} // namespace mivo::guest
