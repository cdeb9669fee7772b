#pragma once

#include "app/admin/session_codes_panel_state.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QString>

namespace mivo::admin {

// The event's session codes in full (the booth-wide switch and the code actions too) inside a
// scrollable column 520 wide, under the fixed Czech title "Vstupní kódy", with the one button
// "Zavřít". Names: "entryCodesDialog", "entryCodesTitle", "entryCodesScroll", "entryCodesClose".
class AdminEntryCodesDialog : public QDialog {
    Q_OBJECT

  public:
    static constexpr int kPanelWidth = 520;
    static constexpr int kPanelMinHeight = 440;

    AdminEntryCodesDialog(QString eventId, QString eventName,
                          SessionCodesPanelEnvironment environment, QWidget* parent = nullptr);
};

// Shows the dialog over the context and completes when it closes.
QCoro::Task<> showEntryCodesDialog(QWidget* context, QString eventId, QString eventName,
                                   SessionCodesPanelEnvironment environment = {});

} // namespace mivo::admin
