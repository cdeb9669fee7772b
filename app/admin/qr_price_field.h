#pragma once

#include "app/shell/booth_keyboard_dialog.h"

#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;

namespace mivo::admin {

// A price text field of the QR payment settings. Read-only for the system keyboard: a tap opens
// the booth keyboard's numeric pad titled with the label. A confirmed text that is no valid price
// shows the range message in place of the help line and reports nothing; a valid price that
// differs from the last known one is reported once (none for an allowed empty text). A new price
// from the host (setPrice) replaces the text; an equal one leaves what the operator typed.
// Names: the field's own object name (the host's key), "qrPriceText", "qrPriceHelp".
class QrPriceField : public QWidget {
    Q_OBJECT

  public:
    using PriceCallback = std::function<void(std::optional<std::int64_t> priceMinor)>;

    QrPriceField(const l10n::AppLocalizations& texts, shell::BoothKeyboardEnvironment keyboard,
                 QString label, std::optional<QString> help, std::optional<std::int64_t> priceMinor,
                 bool emptyAllowed, PriceCallback onChanged, QWidget* parent = nullptr);

    void setPrice(std::optional<std::int64_t> priceMinor);
    bool invalid() const { return invalid_; }
    QLineEdit* edit() const { return edit_; }

  private:
    void textConfirmed(const QString& text);
    void showHelp();

    const l10n::AppLocalizations& texts_;
    std::optional<QString> help_;
    bool emptyAllowed_;
    PriceCallback onChanged_;
    QLineEdit* edit_;
    QLabel* helpLine_;
    bool invalid_ = false;
    std::optional<std::int64_t> lastKnown_;
};

} // namespace mivo::admin
