/*
 * Builds the low-paper dialog in its constructor and keeps one reading, lastReliable_, as the
 * source of both the displayed count and the argument of the acknowledge handler. A notifier
 * change runs followStatus, which filters the new value through reliableMediaRemaining before it
 * replaces that reading and redraws the message. A click on the button runs acknowledge, which
 * hands the reading over and then closes as accepted. The string table is held by reference, so it
 * has to outlive the dialog.
 */
#include "app/guest/printer_media_warning_dialog.h"

#include "app/guest/printer_media_warnings.h"
#include "app/l10n/app_localizations.h"
#include "app/shell/theme.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace mivo::guest {

namespace {

// Pixel sizes and weights of the dialog title and of the large title style of the content.
constexpr int kTitlePixels = 24;
constexpr int kLargeTitlePixels = 22;

QFont fontOf(const QWidget& widget, int pixels, QFont::Weight weight) {
    QFont font = widget.font();
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

} // namespace

PrinterMediaWarningDialog::PrinterMediaWarningDialog(devices::PrinterStatus initialStatus,
                                                     PrinterStatusNotifier* statusListenable,
                                                     AcknowledgeHandler onAcknowledge,
                                                     const l10n::AppLocalizations& strings,
                                                     QWidget* parent)
    : QDialog(parent), lastReliable_(std::move(initialStatus)), statusListenable_(statusListenable),
      onAcknowledge_(std::move(onAcknowledge)), strings_(strings) {
    setModal(true);
    setWindowTitle(strings_.guestLowPrintsTitle());

    auto* title = new QLabel(strings_.guestLowPrintsTitle(), this);
    title->setObjectName(QStringLiteral("title"));
    title->setFont(fontOf(*title, kTitlePixels, QFont::Normal));
    title->setWordWrap(true);

    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("message"));
    message_->setFont(fontOf(*message_, kLargeTitlePixels, QFont::Medium));
    message_->setWordWrap(true);

    auto* buttons = new QDialogButtonBox(this);
    auto* button =
        buttons->addButton(strings_.guestLowPrintsAcknowledge(), QDialogButtonBox::AcceptRole);
    button->setObjectName(QStringLiteral("acknowledge"));
    button->setDefault(true);
    // The guest must see and reach it at arm's length: the theme's filled pill.
    shell::setButtonKind(button, shell::ButtonKind::filled);
    connect(button, &QPushButton::clicked, this, &PrinterMediaWarningDialog::acknowledge);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 24);
    layout->setSpacing(16);
    layout->addWidget(title);
    layout->addWidget(message_);
    layout->addWidget(buttons);

    // A null notifier is accepted: the dialog then stays at the initial reading.
    if (statusListenable_) {
        connect(statusListenable_, &PrinterStatusNotifier::changed, this,
                &PrinterMediaWarningDialog::followStatus);
    }
    showRemaining();
}

// QDialog sends both Escape and the close event of a visible dialog through reject(), so the empty
// body stops both, while accept() does not pass through here.
void PrinterMediaWarningDialog::reject() {}

void PrinterMediaWarningDialog::followStatus() {
    // The QPointer turns null when the notifier is destroyed, and the notifier may hold no status;
    // either way the last good count stays on screen.
    if (!statusListenable_ || !statusListenable_->value()) {
        return;
    }
    if (reliableMediaRemaining(*statusListenable_->value())) {
        lastReliable_ = *statusListenable_->value();
        showRemaining();
    }
}

void PrinterMediaWarningDialog::showRemaining() {
    message_->setText(strings_.guestLowPrintsMessage(lastReliable_.mediaRemaining().value_or(0)));
}

void PrinterMediaWarningDialog::acknowledge() {
    if (onAcknowledge_) {
        // The handler runs first, so it has the reading before anyone waiting on the dialog learns
        // that it finished.
        onAcknowledge_(lastReliable_);
    }
    accept();
}

} // namespace mivo::guest
