#pragma once

#include "app/admin/print_copies_choice.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QString>
#include <cstdint>
#include <optional>

class QLabel;
class QPushButton;

namespace mivo::l10n {
class AppLocalizations;
}

namespace mivo::admin {

class PrintCopiesStepperButton;

// The view of PrintCopiesChoice: the title, the label, the cut note with cut paper, the minus and
// plus steppers around the count, the total in red when there is a price, the maximum, and
// Cancel beside the confirm button (print, or pay the total when there is a price). Accepting
// means the count was confirmed. Controls: "printCopiesMinus", "printCopiesPlus",
// "printCopiesCount", "print-copies-total", "printCopiesMaximum", "printCopiesCutNote",
// "printCopiesCancel", "printCopiesConfirm".
class PrintCopiesDialog : public QDialog {
    Q_OBJECT

  public:
    PrintCopiesDialog(PrintCopiesChoice choice, const QString& title,
                      const l10n::AppLocalizations& strings, QWidget* parent = nullptr);

    const PrintCopiesChoice& choice() const { return choice_; }

  private:
    void render();
    QString totalText() const;

    PrintCopiesChoice choice_;
    const l10n::AppLocalizations& strings_;
    PrintCopiesStepperButton* minus_ = nullptr;
    PrintCopiesStepperButton* plus_ = nullptr;
    QLabel* count_ = nullptr;
    QLabel* total_ = nullptr;
    QPushButton* confirm_ = nullptr;
};

// Asks how many finished copies to print: the count confirmed, or none when the dialog was
// cancelled, dismissed or its context went away.
QCoro::Task<std::optional<int>>
showPrintCopiesDialog(QWidget* context, const l10n::AppLocalizations& strings, bool cutPaper,
                      int defaultCopies, int maxCopies, QString title,
                      std::optional<std::int64_t> unitPriceMinor = std::nullopt);

} // namespace mivo::admin
