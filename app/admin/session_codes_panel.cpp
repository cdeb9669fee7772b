/*
 * Shows an event's session codes with their switches, counts and actions, or in compact form just
 * the event switch and the messages. The state object holds the status, the busy flag and the
 * texts; the panel keeps no copy of them. A switch or button only starts a coroutine on the state,
 * and each changed signal makes render build the whole content anew. Pointers to widgets inside
 * the content are therefore good only until the next render.
 */
#include "app/admin/session_codes_panel.h"

#include "app/admin/admin_pieces.h"
#include "app/admin/admin_wrap_layout.h"
#include "app/l10n/app_localizations.h"
#include "app/shell/theme.h"
#include "app/shell/themed_widgets.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace mivo::admin {

namespace {

// The actions' icons, as glyphs of the theme's font like the console's other icons.
const QString kPinGlyph = QStringLiteral("#");
const QString kDownloadGlyph = QStringLiteral("\u2913");

} // namespace

// givenPicker_ has to be read before environment is moved into the state. Members are initialised
// in the order the class declares them, not in the order written here, so that declaration order
// matters. The state is a child of the panel and is deleted with it.
SessionCodesPanel::SessionCodesPanel(QString eventId, std::optional<QString> title, bool compact,
                                     SessionCodesPanelEnvironment environment, QWidget* parent)
    : QWidget(parent), title_(std::move(title)), compact_(compact),
      givenPicker_(environment.folderPicker),
      state_(new SessionCodesPanelState(std::move(eventId), std::move(environment), this)),
      column_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("sessionCodesPanel"));
    column_->setContentsMargins(0, 0, 0, 0);
    // Connected before start(), so a change signalled while the coroutine is still in its first
    // step is not lost.
    connect(state_, &SessionCodesPanelState::changed, this, &SessionCodesPanel::render);
    // Draws the panel once without waiting for the load, with the switches off and disabled as
    // long as there is no status.
    render();
    QCoro::Task<> loading = state_->start();
}

SessionCodesPanel::~SessionCodesPanel() = default;

// Does not render by itself; the new event appears when the state signals a change. The dropped
// task runs on, as QCoro tasks do not end with their Task object.
void SessionCodesPanel::setEventId(QString eventId) {
    QCoro::Task<> loading = state_->setEventId(std::move(eventId));
}

// A picker from the environment wins. Otherwise a file dialog picker is made on first use and kept
// for later exports.
FolderPicker& SessionCodesPanel::picker() {
    if (givenPicker_) {
        return *givenPicker_;
    }
    if (!ownPicker_) {
        ownPicker_ = std::make_unique<FileDialogFolderPicker>(this);
    }
    return *ownPicker_;
}

void SessionCodesPanel::render() {
    // A render can be set off by a click on a button inside the old content, so deleting that
    // content directly could destroy the sender in the middle of its signal. Hiding it takes it
    // out of the layout at once, and deleteLater removes it back in the event loop.
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    const std::optional<storage::SessionCodeStatus>& status = state_->status();
    // The switches need a loaded status as well as an idle state: until the load is done they show
    // off merely as a placeholder, which must not be switched.
    const bool usable = status.has_value() && !state_->busy();
    const l10n::AppLocalizations& texts = state_->texts();
    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    if (!compact_) {
        auto* heading = new QLabel(title_.value_or(texts.sessionCodesCurrentEvent()), content);
        heading->setObjectName(QStringLiteral("sessionCodesTitle"));
        heading->setFont(shell::themeFont(20, QFont::Black));
        column->addWidget(heading);
        auto* global = new AdminSettingSwitch(
            texts.sessionCodesBoothSwitch(), texts.sessionCodesBoothSwitchHint(),
            status && status->globalEnabled,
            [this](bool on) { QCoro::Task<> running = state_->setGlobalEnabled(on); }, content);
        global->setObjectName(QStringLiteral("sessionCodesGlobal"));
        global->toggle()->setEnabled(usable);
        column->addWidget(global);
    }

    // The note about the booth switch appears only once a loaded status says that it is off.
    // Before that the ordinary hint stands, as nothing is known yet.
    const QString eventSubtitle = !status || status->globalEnabled
                                      ? texts.sessionCodesEventSwitchHint()
                                      : texts.sessionCodesEventSwitchNeedsBooth();
    auto* event = new AdminSettingSwitch(
        texts.sessionCodesEventSwitch(), eventSubtitle, status && status->eventEnabled,
        [this](bool on) { QCoro::Task<> running = state_->setEventEnabled(on); }, content);
    event->setObjectName(QStringLiteral("sessionCodesEvent"));
    event->toggle()->setEnabled(usable);
    column->addWidget(event);

    // Without a status there are no counts to show, so the actions are left out too, not just
    // disabled.
    if (!compact_ && status) {
        auto* counts = new QLabel(texts.sessionCodesCounts(status->unused, status->used), content);
        counts->setObjectName(QStringLiteral("sessionCodesCounts"));
        counts->setFont(shell::themeFont(16, QFont::Bold));
        column->addWidget(counts);

        const bool idle = !state_->busy();
        // Export and copy also need at least one unused code, whereas generating needs only an
        // idle state, since it is the way out of having none.
        const bool anyUnused = idle && state_->hasUnusedCodes();
        auto* actions = new QWidget(content);
        // A wrapping row: in the dialog's 520 px column the three buttons take two lines.
        auto* row = new AdminWrapLayout(10, 10, actions);
        row->setContentsMargins(0, 0, 0, 0);
        auto* generate = shell::makeButton(
            kPinGlyph + QStringLiteral("  ") + texts.sessionCodesGenerate(),
            QStringLiteral("sessionCodesGenerate"), shell::ButtonKind::filled, actions);
        generate->setEnabled(idle);
        connect(generate, &QPushButton::clicked, this,
                [this] { QCoro::Task<> running = state_->generate(); });
        row->addWidget(generate);
        auto* exporting = shell::makeButton(
            kDownloadGlyph + QStringLiteral("  ") + texts.sessionCodesExport(),
            QStringLiteral("sessionCodesExport"), shell::ButtonKind::outlined, actions);
        exporting->setEnabled(anyUnused);
        // picker() runs on the click, not during render, so the fallback picker is not created
        // until someone exports.
        connect(exporting, &QPushButton::clicked, this,
                [this] { QCoro::Task<> running = state_->exportCodes(picker()); });
        row->addWidget(exporting);
        auto* copying = shell::makeButton(
            adminIconGlyph(AdminIcon::copy) + QStringLiteral("  ") + texts.sessionCodesCopy(),
            QStringLiteral("sessionCodesCopy"), shell::ButtonKind::outlined, actions);
        copying->setEnabled(anyUnused);
        connect(copying, &QPushButton::clicked, this,
                [this] { QCoro::Task<> running = state_->copyCodes(); });
        row->addWidget(copying);
        column->addWidget(actions);
    }

    if (state_->busy()) {
        auto* progress = new QProgressBar(content);
        progress->setObjectName(QStringLiteral("sessionCodesProgress"));
        // An equal minimum and maximum of 0 makes Qt show a busy bar without a percentage, as the
        // state gives no measure of progress here.
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setMaximumHeight(4);
        column->addWidget(progress);
    }
    if (state_->errorText()) {
        auto* error = new QLabel(*state_->errorText(), content);
        error->setObjectName(QStringLiteral("sessionCodesError"));
        error->setWordWrap(true);
        shell::setColorRole(error, shell::ColorRole::error);
        column->addWidget(error);
    }
    if (state_->infoText()) {
        auto* info = new QLabel(*state_->infoText(), content);
        info->setObjectName(QStringLiteral("sessionCodesInfo"));
        info->setWordWrap(true);
        info->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(info);
    }
    // Remembered last, so that the next render knows which widget to retire.
    column_->addWidget(content);
    content_ = content;
}

} // namespace mivo::admin
