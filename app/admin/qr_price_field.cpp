/*
 * Turns text confirmed on the booth keyboard into a price in minor units and tells the host only
 * about real changes. A tap starts the keyboard editing, whose texts go to textConfirmed; prices
 * from the host come in through setPrice. Both directions meet in lastKnown_, the price that field
 * and host last agreed on, and in invalid_, which decides what showHelp puts on the help line.
 */
#include "app/admin/qr_price_field.h"

#include "app/admin/admin_field_tap.h"
#include "app/design/template_price.h"
#include "app/l10n/app_localizations.h"
#include "app/shell/booth_keyboard.h"
#include "app/shell/theme.h"
#include "app/shell/themed_widgets.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace mivo::admin {

namespace {

QString priceText(std::optional<std::int64_t> priceMinor) {
    return priceMinor ? design::formatTemplatePrice(*priceMinor) : QString();
}

} // namespace

QrPriceField::QrPriceField(const l10n::AppLocalizations& texts,
                           shell::BoothKeyboardEnvironment keyboard, QString label,
                           std::optional<QString> help, std::optional<std::int64_t> priceMinor,
                           bool emptyAllowed, PriceCallback onChanged, QWidget* parent)
    : QWidget(parent), texts_(texts), help_(std::move(help)), emptyAllowed_(emptyAllowed),
      onChanged_(std::move(onChanged)), edit_(new QLineEdit(this)), helpLine_(new QLabel(this)),
      lastKnown_(priceMinor) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* caption = new QLabel(label, this);
    caption->setFont(shell::themeFont(14, QFont::Bold));
    column->addWidget(caption);
    edit_->setObjectName(QStringLiteral("qrPriceText"));
    edit_->setText(priceText(priceMinor));
    edit_->setMinimumHeight(48);
    // Asks the member, because the parameter has already been moved from.
    edit_->setEnabled(bool(onChanged_));
    shell::boothTextInputType(edit_);
    caption->setBuddy(edit_);
    column->addWidget(edit_);
    helpLine_->setObjectName(QStringLiteral("qrPriceHelp"));
    helpLine_->setWordWrap(true);
    // Must come before the maximum height, which is computed from this font's metrics.
    helpLine_->setFont(shell::themeFont(13));
    // At most two lines of the range message.
    helpLine_->setMaximumHeight(2 * helpLine_->fontMetrics().lineSpacing() + 2);
    column->addWidget(helpLine_);
    showHelp();
    // The keyboard and label are captured by value, as taps come long after the constructor
    // returns. QCoro tasks start at once and run on after the Task object is destroyed, so
    // dropping the local does not end the editing.
    onFieldTap(edit_, [this, keyboard, label] {
        shell::BoothFieldEditOptions options;
        options.keyboardType = Qt::ImhFormattedNumbersOnly;
        options.onChanged = [this](const QString& text) { textConfirmed(text); };
        QCoro::Task<> editing =
            shell::editControllerWithBoothKeyboard(this, keyboard, edit_, label, options);
    });
}

void QrPriceField::setPrice(std::optional<std::int64_t> priceMinor) {
    // Compares with the known price, not the text: a rejected "1" over a known 15050 stays, with
    // its message, when the host sends 15050 again.
    if (priceMinor == lastKnown_) {
        return;
    }
    lastKnown_ = priceMinor;
    edit_->setText(priceText(priceMinor));
    invalid_ = false;
    showHelp();
}

void QrPriceField::textConfirmed(const QString& text) {
    const design::ParsedTemplatePrice parsed = design::parseTemplatePrice(text);
    // No error and no number means empty text, which counts only where it is allowed.
    const bool valid =
        !parsed.error && (parsed.minorUnits || (text.trimmed().isEmpty() && emptyAllowed_));
    // Updated before the early return, so retyping the known price also clears an old range
    // message.
    invalid_ = !valid;
    showHelp();
    if (!valid || parsed.minorUnits == lastKnown_) {
        return;
    }
    // Stored before the callback, so a host that answers with setPrice and the same value changes
    // nothing.
    lastKnown_ = parsed.minorUnits;
    if (onChanged_) {
        onChanged_(parsed.minorUnits);
    }
}

void QrPriceField::showHelp() {
    if (invalid_) {
        helpLine_->setText(texts_.adminStripePriceRange());
        shell::setColorRole(helpLine_, shell::ColorRole::error);
        helpLine_->show();
        return;
    }
    shell::setColorRole(helpLine_, shell::ColorRole::onSurfaceVariant);
    helpLine_->setText(help_.value_or(QString()));
    helpLine_->setVisible(help_.has_value());
}

} // namespace mivo::admin
