/*
 * Shows the payment terminal's settings and condition and lets the operator change them, while the
 * values themselves live in AdminPaymentPanelState and the payment controller. The constructor
 * builds the widgets once, apart from the port drop-down, and wires them to calls on the state.
 * The state answers with its changed signal, and render() then copies everything back into the
 * widgets and decides what is visible and usable. Because render() writes to the same controls the
 * operator uses, a write must not be mistaken for a choice; that is why some signals are blocked
 * there.
 */
#include "app/admin/admin_payment_panel.h"

#include "app/admin/admin_field_tap.h"
#include "app/admin/admin_payment_panel_state.h"
#include "app/admin/admin_pieces.h"
#include "app/admin/payment_state_text.h"
#include "app/l10n/app_localizations.h"
#include "app/payments/payment_controller.h"
#include "app/shell/booth_keyboard.h"
#include "app/shell/theme.h"
#include "app/shell/themed_widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace mivo::admin {

using payments::PaymentAdapter;

namespace {

// Linux names the payment port by its tty path.
constexpr char kPortHint[] = "/dev/ttyUSB0";

// Buttons in a row at their own width, from the left.
QWidget* leftAligned(std::initializer_list<QWidget*> buttons) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // The layout is already installed on the row, so adding a button makes the row its parent.
    // render() depends on this when it hides a whole row through parentWidget().
    for (QWidget* widget : buttons) {
        layout->addWidget(widget);
    }
    layout->addStretch(1);
    return row;
}

// A caption above a control, as one block that shows and hides together.
QWidget* labelled(const QString& name, const QString& caption, QWidget* control) {
    auto* block = new QWidget;
    block->setObjectName(name);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    QLabel* title = shell::makeLabel(QString(), QString(), nullptr,
                                     {.font = shell::themeFont(14, QFont::Bold), .wrap = true});
    title->setText(caption);
    column->addWidget(title);
    // A null control leaves room for one that is added later, as is done for the port drop-down.
    if (control) {
        column->addWidget(control);
    }
    return block;
}

QComboBox* dropDown(const QString& name) {
    auto* combo = new QComboBox;
    combo->setObjectName(name);
    combo->setMinimumHeight(shell::kTonalButtonMinHeight + 8);
    combo->setFont(shell::themeFont(17));
    return combo;
}

} // namespace

AdminPaymentPanel::AdminPaymentPanel(const l10n::AppLocalizations& texts,
                                     shell::BoothKeyboardEnvironment keyboard,
                                     payments::PaymentController& controller, QWidget* parent)
    : QWidget(parent), texts_(texts), keyboard_(keyboard),
      state_(new AdminPaymentPanelState(texts, controller, this)) {
    setObjectName(QStringLiteral("paymentPanel"));
    std::vector<QWidget*> items;

    QLabel* help = shell::makeLabel(QString(), QStringLiteral("paymentSetupHelp"), nullptr,
                                    {.font = shell::themeFont(14), .wrap = true});
    help->setText(texts.paymentSetupHelp());
    items.push_back(help);
    stateLine_ = shell::makeLabel(QString(), QStringLiteral("paymentStateLine"), nullptr,
                                  {.font = shell::themeFont(16, QFont::Bold), .wrap = true});
    items.push_back(stateLine_);
    diagnostics_ = shell::makeLabel(QString(), QStringLiteral("paymentDiagnostics"), nullptr,
                                    {.font = shell::themeFont(14), .wrap = true});
    diagnostics_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    items.push_back(diagnostics_);

    // The state decides whether the change takes hold. If it keeps the old value, the render() in
    // the callback puts the switch back, so it never shows a wish as a fact.
    auto* enable = new AdminSettingSwitch(texts.paymentEnable(), QString(), state_->enabled(),
                                          [this](bool on) {
                                              QCoro::Task<> switching = state_->setEnabled(on);
                                              // The switch shows the working value, which only
                                              // the state moves.
                                              render();
                                          });
    enable->setObjectName(QStringLiteral("paymentEnable"));
    enableRow_ = enable;
    // The row and its inner toggle are kept apart: the toggle is what render() checks and
    // disables.
    enable_ = enable->toggle();
    items.push_back(enable);

    coreRow_ = new QWidget;
    coreRow_->setObjectName(QStringLiteral("paymentCoreVerifiedRow"));
    auto* coreLayout = new QHBoxLayout(coreRow_);
    coreLayout->setContentsMargins(0, 0, 0, 0);
    coreLayout->setSpacing(2);
    // The title is the box's own text, so that a touch on it ticks the box too.
    core_ = new QCheckBox(texts.paymentCoreVerified(), coreRow_);
    core_->setObjectName(QStringLiteral("paymentCoreVerified"));
    core_->setMinimumHeight(48);
    core_->setFont(shell::themeFont(16, QFont::Bold));
    auto* coreTexts = new QVBoxLayout;
    coreTexts->setContentsMargins(0, 0, 0, 0);
    coreTexts->addWidget(core_);
    QLabel* coreHelp = shell::makeLabel(QString(), QString(), nullptr,
                                        {.font = shell::themeFont(13), .wrap = true});
    coreHelp->setText(texts.paymentCoreVerifiedHelp());
    coreTexts->addWidget(coreHelp);
    coreLayout->addLayout(coreTexts, 1);
    // toggled also fires when code changes the box, unlike clicked. render() therefore has to
    // block the signal, or showing a stored value would save it again.
    connect(core_, &QCheckBox::toggled, this, [this](bool on) {
        // Only the one setting is named in the change; the other members keep their defaults. The
        // same form is used for the adapter, the port and the simulation.
        QCoro::Task<> changing = state_->changeAndSave({.coreSettingsVerified = on});
    });
    items.push_back(coreRow_);

    adapter_ = dropDown(QStringLiteral("paymentAdapter"));
    // Each entry carries its enum value as an int, so the choice is read from the data and not
    // from the position. Entries can be reordered without changing which adapter is picked.
    adapter_->addItem(QStringLiteral("Waferstar MDB-RS232"), int(PaymentAdapter::wafer));
    adapter_->addItem(QStringLiteral("Qibixx MDB-USB"), int(PaymentAdapter::qibixx));
    connect(adapter_, &QComboBox::activated, this, [this](int index) {
        const auto chosen = PaymentAdapter(adapter_->itemData(index).toInt());
        QCoro::Task<> changing = state_->changeAndSave({.adapter = chosen});
    });
    adapterRow_ = labelled(QStringLiteral("paymentAdapterRow"), texts.paymentAdapter(), adapter_);
    items.push_back(adapterRow_);

    terminalLine_ = shell::makeLabel(QString(), QStringLiteral("paymentTerminalLine"), nullptr,
                                     {.font = shell::themeFont(14), .wrap = true});
    items.push_back(terminalLine_);

    find_ = shell::makeButton(texts.paymentRefreshPorts(), QStringLiteral("paymentRefreshPorts"),
                              shell::ButtonKind::filled, nullptr);
    // The task object is dropped at once, but the search goes on, as a started QCoro task does not
    // need its handle. What it finds comes back through changed.
    connect(find_, &QPushButton::clicked, this,
            [this] { QCoro::Task<> finding = state_->findTerminal(); });
    check_ =
        shell::makeButton(texts.paymentCheckConnection(), QStringLiteral("paymentCheckConnection"),
                          shell::ButtonKind::outlined, nullptr);
    connect(check_, &QPushButton::clicked, this,
            [this] { QCoro::Task<> checking = state_->checkConnection(); });
    items.push_back(leftAligned({find_, check_}));

    choosePort_ = shell::makeButton(texts.paymentChoosePort(), QStringLiteral("paymentChoosePort"),
                                    shell::ButtonKind::text, nullptr);
    connect(choosePort_, &QPushButton::clicked, this, [this] { state_->openPortPicker(); });
    items.push_back(leftAligned({choosePort_}));

    portField_ = new QLineEdit;
    portField_->setObjectName(QStringLiteral("paymentPortField"));
    portField_->setPlaceholderText(QString::fromLatin1(kPortHint));
    portField_->setMinimumHeight(48);
    shell::boothTextInputType(portField_);
    // A tap opens the booth keyboard through editPort(), while Return on an attached keyboard
    // saves directly. Both ways end in confirmPort, so the port is taken over by the same rules.
    onFieldTap(portField_, [this] { editPort(); });
    connect(portField_, &QLineEdit::returnPressed, this,
            [this] { QCoro::Task<> saving = state_->confirmPort(portField_->text()); });
    portFieldRow_ =
        labelled(QStringLiteral("paymentPortFieldRow"), texts.paymentPort(), portField_);
    items.push_back(portFieldRow_);
    // Shares its caption with the text field's row. render() shows at most one of the two, so the
    // operator sees a single port control.
    portPickerRow_ = labelled(QStringLiteral("paymentPortPickerRow"), texts.paymentPort(), nullptr);
    // The cast holds because labelled() always installs a QVBoxLayout. Changing the layout there
    // would still compile and would break renderPortPicker(), which adds the drop-down through
    // this pointer.
    portPickerLayout_ = static_cast<QVBoxLayout*>(portPickerRow_->layout());
    items.push_back(portPickerRow_);

    auto* simulation =
        new AdminSettingSwitch(texts.paymentSimulation(), QString(), true, [this](bool on) {
            // This switch only leads out of the simulation: turning it on asks for nothing.
            // render() sets it back to on, and the row disappears once the state no longer reports
            // a simulation.
            if (!on) {
                QCoro::Task<> changing = state_->changeAndSave({.simulation = false});
            }
            render();
        });
    simulation->setObjectName(QStringLiteral("paymentSimulation"));
    simulationRow_ = simulation;
    simulation_ = simulation->toggle();
    items.push_back(simulation);
    simulationNotice_ =
        shell::makeLabel(QString(), QStringLiteral("paymentSimulationNotice"), nullptr,
                         {.font = shell::themeFont(14, QFont::Bold), .wrap = true});
    simulationNotice_->setText(texts.paymentSimulationNotice());
    items.push_back(simulationNotice_);

    reviewHelp_ = shell::makeLabel(QString(), QStringLiteral("paymentReviewHelp"), nullptr,
                                   {.font = shell::themeFont(14), .wrap = true});
    reviewHelp_->setText(texts.paymentReviewHelp());
    items.push_back(reviewHelp_);
    pending_ = shell::makeLabel(QString(), QStringLiteral("paymentPendingTransaction"), nullptr,
                                {.font = shell::themeFont(14), .wrap = true});
    // Selectable by mouse and keyboard, so that the details of a payment under review can be
    // copied.
    pending_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    items.push_back(pending_);
    confirm_ =
        shell::makeButton(texts.paymentReviewConfirm(), QStringLiteral("paymentReviewConfirm"),
                          shell::ButtonKind::outlined, nullptr);
    connect(confirm_, &QPushButton::clicked, this,
            [this] { QCoro::Task<> resolving = state_->acknowledgeReview(); });
    items.push_back(leftAligned({confirm_}));

    error_ = shell::makeLabel(QString(), QStringLiteral("paymentError"), nullptr,
                              {.font = shell::themeFont(14), .wrap = true});
    QPalette errorColours = error_->palette();
    // The colour is read from the theme once, at construction; render() changes only the text and
    // the visibility of this line.
    errorColours.setColor(QPalette::WindowText, shell::themeColors().error);
    error_->setPalette(errorColours);
    items.push_back(error_);

    auto* section = new AdminSection(texts.paymentTitle(), items, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(section);
    connect(state_, &AdminPaymentPanelState::changed, this, &AdminPaymentPanel::render);
    // Fills what the constructor left open: the state line, the diagnostics, the visibility of the
    // rows and the first port drop-down. Without it they would wait for the state's first change.
    render();
}

AdminPaymentPanel::~AdminPaymentPanel() = default;

void AdminPaymentPanel::editPort() {
    shell::BoothFieldEditOptions options;
    // Texts reported by the keyboard go straight to confirmPort, so the saving does not wait for
    // the editing task to end.
    options.onChanged = [this](const QString& text) {
        QCoro::Task<> saving = state_->confirmPort(text);
    };
    QCoro::Task<> editing = shell::editControllerWithBoothKeyboard(this, keyboard_, portField_,
                                                                   texts_.paymentPort(), options);
}

// Reads the whole state anew on each call and keeps no record of what changed, so it may be called
// at any time and as often as needed. A new control needs both its value and its visibility set
// here.
void AdminPaymentPanel::render() {
    const AdminPaymentPanelState& state = *state_;
    const payments::PaymentController& controller = state.controller();
    const bool locked = state.locked();
    const bool simulating = state.simulation();
    const bool rehearsal = state.rehearsalActive();
    const bool review = controller.state() == payments::PaymentState::needsReview;

    // The warning about the core settings takes the place of the payment state, so with it the
    // operator does not see what the controller is doing.
    stateLine_->setText(state.coreWarning() ? texts_.paymentCoreNotVerified()
                                            : paymentStateText(texts_, controller.state()));
    const QString diagnostics = QString::fromStdString(controller.diagnostics());
    diagnostics_->setText(diagnostics);
    diagnostics_->setVisible(!diagnostics.isEmpty());

    {
        // Setting the box would otherwise emit its signals and run the switch's callback, which
        // calls render() again.
        const QSignalBlocker quiet(enable_);
        enable_->setChecked(state.enabled());
    }
    enable_->setEnabled(!locked);

    // The confirmation concerns the wafer adapter alone, and it is left out while simulating or
    // rehearsing, even if that adapter is set.
    coreRow_->setVisible(state.adapter() == PaymentAdapter::wafer && !simulating && !rehearsal);
    {
        const QSignalBlocker quiet(core_);
        core_->setChecked(state.coreSettingsVerified());
    }
    core_->setEnabled(!locked);

    // The opposite condition to the row above: with qibixx this drop-down shows and the
    // confirmation is hidden. Choosing wafer here therefore hides the drop-down once the state has
    // taken the choice over.
    adapterRow_->setVisible(state.adapter() != PaymentAdapter::wafer);
    // No blocker is needed, as the panel listens to activated, which setCurrentIndex does not
    // emit. An adapter without an entry would give -1 and an empty box.
    adapter_->setCurrentIndex(adapter_->findData(int(state.adapter())));
    adapter_->setEnabled(!locked);

    // Before the first search there is nothing to report, so the line stays hidden until a search
    // runs, a terminal is found or the search has run out.
    const bool terminalLine =
        !simulating && (controller.searching() || state.found() || controller.searchExhausted());
    terminalLine_->setVisible(terminalLine);
    // The order matters: while a new search runs, an earlier find must not be shown as the current
    // result. The last branch also sets its text when the line is hidden, where it is not seen.
    if (controller.searching()) {
        terminalLine_->setText(texts_.paymentSearchingTerminal());
    } else if (state.found()) {
        terminalLine_->setText(
            texts_.paymentTerminalFound(QString::fromStdString(controller.config().port)));
    } else {
        terminalLine_->setText(texts_.paymentTerminalNotFound());
    }

    find_->setVisible(!simulating);
    find_->setEnabled(!locked);
    // A payment under review leaves the connection check usable.
    check_->setEnabled(!state.running() && !controller.busy());

    // The row made by leftAligned() is hidden and not just the button, so that no empty row is
    // left behind in the section. Once the picker is open, the button that opens it goes away.
    choosePort_->parentWidget()->setVisible(!simulating && !state.showPortPicker());
    const bool picker = !simulating && state.showPortPicker();
    // Written only when it differs: setText moves the cursor to the end and clears the undo
    // history, even if the text is the same.
    if (portField_->text() != state.port()) {
        portField_->setText(state.port());
    }
    portField_->setEnabled(!locked);
    // With no ports known the operator types the path, and with one or more a list is offered. An
    // empty list thus never leads to an empty drop-down.
    portFieldRow_->setVisible(picker && state.ports().isEmpty());
    portPickerRow_->setVisible(picker && !state.ports().isEmpty());
    renderPortPicker();

    simulationRow_->setVisible(simulating);
    simulationNotice_->setVisible(simulating);
    {
        // Shown as on in every case, since the row is visible only during a simulation. The
        // blocker keeps this from being taken as the operator's own switch.
        const QSignalBlocker quiet(simulation_);
        simulation_->setChecked(true);
    }
    simulation_->setEnabled(!locked);

    reviewHelp_->setVisible(review);
    const std::optional<QString> pending = state.pendingLine();
    // A review may lack a description of its payment; the line is then hidden, while the help and
    // the confirm button still show.
    pending_->setVisible(review && pending.has_value());
    pending_->setText(pending.value_or(QString()));
    confirm_->parentWidget()->setVisible(review);
    // The button can be visible and yet disabled: the review decides the first and the state the
    // second.
    confirm_->setEnabled(state.reviewConfirmable());

    error_->setVisible(state.error().has_value());
    error_->setText(state.error().value_or(QString()));
}

// Keeps the present drop-down as long as it matches the port and the list, and replaces it
// otherwise. The port it was built for is kept in its object name: "/dev/ttyUSB0" gives
// "payment-port-/dev/ttyUSB0", so comparing names tells whether the port has changed since.
void AdminPaymentPanel::renderPortPicker() {
    const AdminPaymentPanelState& state = *state_;
    const QString trimmed = state.trimmedPort();
    const QString name = QStringLiteral("payment-port-") + trimmed;
    QStringList shown;
    // The entries are read back from the widget, so no second copy of the list has to be kept in
    // step with it.
    if (portPicker_) {
        for (int index = 0; index < portPicker_->count(); ++index) {
            shown.push_back(portPicker_->itemText(index));
        }
    }
    // Made anew whenever the port text (or the list) changes, so that it never shows a choice
    // the operator did not make.
    if (!portPicker_ || portPicker_->objectName() != name || shown != state.ports()) {
        if (portPicker_) {
            // Possibly inside its own choice's signal: gone once that has returned.
            portPicker_->setObjectName(QString());
            // deleteLater leaves the old box alive until control is back in the event loop; hiding
            // it now keeps two boxes from showing together.
            portPicker_->hide();
            portPicker_->deleteLater();
        }
        portPicker_ = dropDown(name);
        portPicker_->addItems(state.ports());
        // A port that is not in the list gives -1, so nothing is selected and the first entry does
        // not pass for the operator's choice.
        portPicker_->setCurrentIndex(int(state.ports().indexOf(trimmed)));
        connect(portPicker_, &QComboBox::activated, this, [this](int index) {
            // Copied out before the change starts, because saving can bring control back here and
            // replace the very box the text came from.
            const QString chosen = portPicker_->itemText(index);
            QCoro::Task<> changing = state_->changeAndSave({.port = chosen});
        });
        portPickerLayout_->addWidget(portPicker_);
    }
    // Done for a kept drop-down as well as a new one, since the lock can change while port and
    // list stay the same.
    portPicker_->setEnabled(!state.locked());
}

} // namespace mivo::admin
