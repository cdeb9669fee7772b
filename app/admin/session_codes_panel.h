#pragma once

#include "app/admin/folder_picker.h"
#include "app/admin/session_codes_panel_state.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace mivo::admin {

// An event's session codes: compact inside the event form (the event's switch only), full in the
// hardware area's entry-codes dialog (the booth switch, the event switch, the counts and the
// generate, export and copy actions). Its texts are its own fixed Czech ones. Laid out again
// from its state on every change; the first load starts at construction.
// Names: "sessionCodesTitle", "sessionCodesGlobal", "sessionCodesEvent" (switch rows, whose
// toggles are "adminSettingSwitchToggle"), "sessionCodesCounts", "sessionCodesGenerate",
// "sessionCodesExport", "sessionCodesCopy", "sessionCodesProgress", "sessionCodesError",
// "sessionCodesInfo".
class SessionCodesPanel : public QWidget {
    Q_OBJECT

  public:
    SessionCodesPanel(QString eventId, std::optional<QString> title, bool compact,
                      SessionCodesPanelEnvironment environment = {}, QWidget* parent = nullptr);
    ~SessionCodesPanel() override;

    SessionCodesPanelState& state() { return *state_; }
    // The host's open event changed.
    void setEventId(QString eventId);

  private:
    void render();
    FolderPicker& picker();

    std::optional<QString> title_;
    bool compact_;
    FolderPicker* givenPicker_;
    std::unique_ptr<FileDialogFolderPicker> ownPicker_;
    SessionCodesPanelState* state_;
    QVBoxLayout* column_;
    QPointer<QWidget> content_;
};

} // namespace mivo::admin
