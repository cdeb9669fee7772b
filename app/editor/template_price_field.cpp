/*
 * Joins a text field for a price to a helper line below it that doubles as the error line. Typed
 * text is parsed, then the helper line is refreshed, and only then is a changed price reported.
 * The host answers through setInputs, the one place after construction where priceMinor_ changes,
 * so typed text is compared with the host's price and not with what was typed before.
 */
#include "app/editor/template_price_field.h"

#include "app/l10n/editor_localizations.h"
#include "app/shell/theme.h"
#include "app/shell/themed_widgets.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace mivo::editor {
namespace {

constexpr int kHelperPixels = 12;

QString priceText(const std::optional<std::int64_t>& priceMinor) {
    return priceMinor ? design::formatTemplatePrice(*priceMinor) : QString();
}

} // namespace

// texts is kept by reference and read at each refresh of the helper line, so it must outlive the
// field. The cast below needs the base class's layout to be a QVBoxLayout.
TemplatePriceField::TemplatePriceField(std::optional<std::int64_t> priceMinor, OnChanged onChanged,
                                       const l10n::EditorLocalizations& texts, QWidget* parent)
    : EditorField(texts.templatePriceLabel(), Qt::ImhFormattedNumbersOnly, parent),
      priceMinor_(priceMinor), onChanged_(std::move(onChanged)), texts_(texts),
      helper_(new QLabel(this)) {
    helper_->setObjectName(QStringLiteral("templatePriceHelper"));
    helper_->setFont(shell::themeFont(kHelperPixels));
    helper_->setWordWrap(true);
    static_cast<QVBoxLayout*>(layout())->addWidget(helper_);
    lineEdit()->setText(priceText(priceMinor_));
    showError();
}

void TemplatePriceField::setInputs(std::optional<std::int64_t> priceMinor, OnChanged onChanged) {
    // Taken over before the comparison, so that a new callback counts even when the price is the
    // same.
    onChanged_ = std::move(onChanged);
    if (priceMinor == priceMinor_) {
        return;
    }
    // Stored even while the operator types, so that the next keystroke is compared with the host's
    // newest price.
    priceMinor_ = priceMinor;
    // While the operator types, the typed text stays (an undo must not overwrite it).
    if (!editing()) {
        lineEdit()->setText(priceText(priceMinor_));
        // The error belonged to the text just replaced.
        error_.reset();
        showError();
    }
}

void TemplatePriceField::textChanged(const QString& text) {
    const design::ParsedTemplatePrice parsed = design::parseTemplatePrice(text);
    error_ = parsed.error;
    showError();
    // A text that only spells the host's price differently parses to the same amount and reports
    // nothing.
    if (!parsed.error && parsed.minorUnits != priceMinor_ && onChanged_) {
        onChanged_(parsed.minorUnits);
    }
}

void TemplatePriceField::showError() {
    QString text = texts_.templatePriceHelper();
    if (error_ == design::TemplatePriceError::invalid) {
        text = texts_.templatePriceInvalid();
    } else if (error_ == design::TemplatePriceError::outOfRange) {
        text = texts_.templatePriceOutOfRange();
    }
    helper_->setText(text);
    shell::setColorRole(helper_,
                        error_ ? shell::ColorRole::error : shell::ColorRole::onSurfaceVariant);
}

} // namespace mivo::editor
