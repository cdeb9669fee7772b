/*
 * Lays out the hardware page in one or two columns and keeps its control cards in step with the
 * hardware area and the console. The preview and the payment panels are built once and moved
 * between the columns; the cards are updated in place or replaced. A change signal updates the
 * preview or the payment values at once and queues one pass over the cards, which reads all inputs
 * afresh. Button presses go the other way, from a card's callback to the area, whose change signal
 * brings the result back. The area is made once, apart from the screen, so a screen built later
 * finds its readings again.
 */
#include "app/admin/admin_hardware_screen.h"

#include "app/admin/admin_console_state.h"
#include "app/admin/admin_entry_codes_dialog.h"
#include "app/admin/admin_hardware_area.h"
#include "app/admin/admin_hardware_panels.h"
#include "app/admin/admin_payment_panel.h"
#include "app/admin/qr_payment_sections.h"
#include "app/l10n/app_localizations.h"
#include "app/tutorial/tutorial_anchor.h"

#include <QHBoxLayout>
#include <QMetaObject>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace mivo::admin {

namespace {

constexpr int kGap = 18;

QVBoxLayout* columnLayout(QWidget* column) {
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kGap);
    return layout;
}

// Takes every item out of the layout without deleting the widgets.
void clear(QVBoxLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item;
    }
}

// Before the first snapshot the panel gets default payment values.
payments::BoothQrPayment boothPaymentOf(const AdminConsoleState& console) {
    return console.snapshot() ? console.snapshot()->settings.boothQrPayment
                              : payments::BoothQrPayment();
}

} // namespace

AdminHardwareScreen::AdminHardwareScreen(AdminConsoleState& console, AdminHardwareArea& area,
                                         tutorial::TutorialController* tour,
                                         AdminHardwareOptions options, QWidget* parent)
    : QWidget(parent), console_(console), area_(area), tour_(tour), options_(std::move(options)) {
    setObjectName(QStringLiteral("hwScreen"));
    // Filled in before the panels are built, as they are given a reference to this clock.
    if (!options_.clock) {
        options_.clock = std::make_shared<support::SystemClock>();
    }
    const l10n::AppLocalizations& texts = console_.texts();
    preview_ = new AdminHardwarePreviewPanel(texts, *options_.clock, area_.previewFrame(),
                                             area_.lastTestPhoto());
    new tutorial::TutorialAnchor(tutorial::TutorialTarget::hwPreviewPanel, preview_, tour_);

    payments_ = new QWidget;
    payments_->setObjectName(QStringLiteral("hwPayments"));
    QVBoxLayout* paymentColumn = columnLayout(payments_);
    const shell::BoothKeyboardEnvironment keyboard{texts, console_.timers(), *options_.clock};
    BoothQrPaymentPanel::ChangeCallback onBoothPayment;
    // Without cloud sign-in the callback stays empty and a change in the panel is not passed to
    // the area.
    if (console_.inputs().cloudAuth) {
        AdminHardwareArea* owner = &area_;
        onBoothPayment = [owner](const payments::BoothQrPayment& payment) {
            // Storing goes on after this line: dropping a QCoro task does not cancel its
            // coroutine. The lambda returns when the coroutine first waits.
            QCoro::Task<> storing = owner->setBoothQrPayment(payment);
        };
    }
    boothQr_ = new BoothQrPaymentPanel(texts, keyboard, boothPaymentOf(console_), onBoothPayment);
    paymentColumn->addWidget(boothQr_);
    paymentColumn->addWidget(
        new AdminPaymentPanel(texts, keyboard, console_.inputs().paymentController));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(24);
    left_ = new QWidget(this);
    left_->setObjectName(QStringLiteral("hwLeftColumn"));
    leftLayout_ = columnLayout(left_);
    right_ = new QWidget(this);
    right_->setObjectName(QStringLiteral("hwRightColumn"));
    rightLayout_ = columnLayout(right_);
    // The stretch factors share the width 5 to 4. A row of 1824 less the gap of 24 leaves 1800, so
    // 1000 and 800 as far as the contents allow. A hidden right column leaves the whole width to
    // the left one.
    row->addWidget(left_, 5, Qt::AlignTop);
    row->addWidget(right_, 4, Qt::AlignTop);
    // Needs the preview, the payment panels and both column layouts, and builds the first cards
    // too. The width is provisional before the screen is laid out; resizeEvent corrects the
    // choice.
    place(width() >= kTwoColumnWidth);

    // Without a previewing camera nothing is on its way: no waiting indicator.
    const auto showStarting = [this] {
        preview_->setPreviewStarting(area_.previewWanted() && !area_.previewFrame());
    };
    showStarting();
    // A new frame touches only the preview. The cards are not gone through for it.
    connect(&area_, &AdminHardwareArea::frameChanged, this, [this, showStarting] {
        preview_->setFrame(area_.previewFrame());
        showStarting();
    });
    connect(&area_, &AdminHardwareArea::changed, this, [this, showStarting] {
        // The wanted state may have changed without a new frame, so the indicator is worked out
        // here as well.
        showStarting();
        preview_->setTestPhoto(area_.lastTestPhoto());
        scheduleCards();
    });
    connect(&console_, &AdminConsoleState::changed, this, [this] {
        boothQr_->setValues(boothPaymentOf(console_));
        scheduleCards();
    });
}

void AdminHardwareScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const bool wide = event->size().width() >= kTwoColumnWidth;
    // Only crossing the limit lays the columns anew. Resizing within one arrangement keeps the
    // cards and whatever is open on them.
    if (wide != wide_) {
        place(wide);
    }
}

// The order matters: the cards go first so that renderCards cannot keep them, then both layouts
// are emptied, and the lasting widgets are added before the cards are put in at fixed positions
// beside them. Adding payments_ to the other column's layout also gives it that column as its
// parent.
void AdminHardwareScreen::place(bool wide) {
    wide_ = wide;
    // The columns are laid anew, so are the cards.
    dropCards();
    clear(leftLayout_);
    clear(rightLayout_);
    preview_->setFixedHeight(wide ? kWidePreviewHeight : kNarrowPreviewHeight);
    leftLayout_->addWidget(preview_);
    if (wide) {
        rightLayout_->addWidget(payments_);
        right_->show();
    } else {
        leftLayout_->addWidget(payments_);
        right_->hide();
    }
    renderCards();
}

void AdminHardwareScreen::scheduleCards() {
    // After the change has run its course: a card's own button may have started it.
    if (cardsScheduled_) {
        return;
    }
    cardsScheduled_ = true;
    // The flag makes several changes in one turn end in one pass. It is cleared before drawing, so
    // a change that comes up during the pass can queue the next. With this screen as the context,
    // a pass still waiting is dropped when the screen is destroyed.
    QMetaObject::invokeMethod(
        this,
        [this] {
            cardsScheduled_ = false;
            renderCards();
        },
        Qt::QueuedConnection);
}

// Tries to keep the cards and builds new ones only when that fails. Wide, the left column has the
// camera part and the right one the booth part; narrow, one panel on the left shows everything.
void AdminHardwareScreen::renderCards() {
    AdminHardwareControlInputs inputs = cardInputs();
    const bool wide = wide_.value_or(false);
    // A reading that leaves the controls as they are changes only its texts: the panels stay,
    // and with them an open printer list and a tap that is under way.
    if (leftCards_ && bool(rightCards_) == wide) {
        inputs.part = wide ? HardwarePanelPart::camera : HardwarePanelPart::all;
        // The right panel is asked only when the left one could be kept. If either refuses, both
        // are replaced, including a left panel that has just taken the new texts.
        bool kept = leftCards_->showInPlace(inputs);
        if (kept && rightCards_) {
            inputs.part = HardwarePanelPart::booth;
            kept = rightCards_->showInPlace(inputs);
        }
        if (kept) {
            return;
        }
    }
    dropCards();

    const l10n::AppLocalizations& texts = console_.texts();
    inputs.part = wide ? HardwarePanelPart::camera : HardwarePanelPart::all;
    leftCards_ = new AdminHardwareControlPanel(texts, tour_, inputs, left_);
    // Position 1 is just below the preview, so in the narrow layout the payments stay last. A
    // dropped card may still be in the layout behind it, but it is hidden and takes no room.
    leftLayout_->insertWidget(1, leftCards_);
    // Shown now, not at the layout's next turn: what the operator taps next is the new card.
    leftCards_->show();
    if (wide) {
        inputs.part = HardwarePanelPart::booth;
        rightCards_ = new AdminHardwareControlPanel(texts, tour_, inputs, right_);
        // Position 0 puts the booth controls above the payments.
        rightLayout_->insertWidget(0, rightCards_);
        rightCards_->show();
    }
}

// The old cards are hidden at once so they never show beside their successors, but deleted later,
// since one of their widgets may still be handling an event. The pointers are cleared here, so
// nothing reaches a card that is waiting for its deletion.
void AdminHardwareScreen::dropCards() {
    for (AdminHardwareControlPanel* old : {leftCards_, rightCards_}) {
        if (old) {
            old->hide();
            old->deleteLater();
        }
    }
    leftCards_ = nullptr;
    rightCards_ = nullptr;
}

// Collects the present readings and the callbacks. The part is left at its default, for
// renderCards to set for each panel. Most callbacks hold the area alone; the entry codes need the
// screen, as the parent of their dialog.
AdminHardwareControlInputs AdminHardwareScreen::cardInputs() {
    AdminHardwareControlInputs inputs;
    inputs.hardware = area_.hardware();
    inputs.printerStatus = area_.printerStatus();
    inputs.lastPrintJob = area_.lastPrintJob();
    inputs.statusText = console_.status();
    inputs.statusIsError = console_.statusTone() == AdminStatusTone::error;
    inputs.busy = area_.busy();
    AdminHardwareArea* area = &area_;
    // As with the other actions below, the task is started and let go. The outcome is not read
    // here but arrives through the area's and the console's signals.
    inputs.onRefresh = [area] { QCoro::Task<> running = area->refreshHardwareFromButton(); };
    inputs.onConnectCamera = [area] { QCoro::Task<> running = area->connectCamera(); };
    inputs.onStartPreview = [area] { QCoro::Task<> running = area->startPreview(); };
    inputs.onResetCameraUsb = [area] { QCoro::Task<> running = area->resetCameraUsb(); };
    inputs.onTestPhoto = [area] { QCoro::Task<> running = area->testCapture(); };
    inputs.onTestPrint = [area] { QCoro::Task<> running = area->testPrint(); };
    const bool currentEvent = console_.snapshot() && console_.snapshot()->currentEvent;
    // Without a current event both callbacks stay empty, which the panel shows as disabled
    // buttons.
    if (currentEvent) {
        inputs.onOpenEventFolder = [area] { QCoro::Task<> running = area->openFolder(); };
        inputs.onEntryCodes = [this] { openEntryCodes(); };
    }
    inputs.onSelectPrinter = [area](const QString& name) {
        QCoro::Task<> running = area->selectPrinter(name);
    };
    inputs.onCameraMirrorChanged = [area](bool on) {
        QCoro::Task<> running = area->setCameraMirror(on);
    };
    inputs.onStudioFlashChanged = [area](bool on) {
        QCoro::Task<> running = area->setStudioFlash(on);
    };
    inputs.cameraDriverStatus = area_.cameraDriverStatus();
    inputs.onUseMivoboxDriver = [area] {
        QCoro::Task<> running = area->useCameraDriver(QStringLiteral("mivobox"));
    };
    inputs.onUseOtherDriver = [area] {
        QCoro::Task<> running = area->useCameraDriver(QStringLiteral("dslrbooth"));
    };
    inputs.printerPagesOpener = options_.printerPagesOpener;
    return inputs;
}

// The event is checked again because the cards follow a change only on a later turn: a button
// drawn while there was an event can still be pressed after it has gone.
void AdminHardwareScreen::openEntryCodes() {
    if (!console_.snapshot() || !console_.snapshot()->currentEvent) {
        return;
    }
    const storage::BoothEventConfig& event = *console_.snapshot()->currentEvent;
    QCoro::Task<> showing = showEntryCodesDialog(this, event.id, event.name);
}

// The area is made right away, and the returned builder only makes the screen. Every screen the
// builder makes works on that same area, so the builder must not be called once the area is gone.
// The options are copied into it; when they have no clock, each screen makes its own.
AdminServiceScreen::ContentBuilder installHardwareArea(AdminServiceScreen& console,
                                                       AdminHardwareOptions options,
                                                       tutorial::TutorialController* tour) {
    auto* area = new AdminHardwareArea(console.state(), tour, &console);
    return [area, options, tour](AdminServiceScreen& view) -> QWidget* {
        return new AdminHardwareScreen(view.state(), *area, tour, options);
    };
}

} // namespace mivo::admin
