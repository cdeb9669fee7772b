#pragma once

#include "app/storage/booth_event_config.h"

#include <QFrame>
#include <functional>

class QPushButton;

namespace mivo::l10n {
class AppLocalizations;
}

namespace mivo::admin {

// One event of the event list: its name, a summary of its print and QR settings, Duplicate and
// Open (a spinner while the event opens, "Opened" for the current event). A tap on the row opens
// it too. Missing callbacks disable their buttons. Named "eventListTile_<id>" with
// "eventListTileTitle", "eventListTileSummary", "eventListTileDuplicate", "eventListTileOpen".
class EventListTile : public QFrame {
    Q_OBJECT

  public:
    EventListTile(const storage::BoothEventConfig& event, bool current, bool opening,
                  std::function<void()> onOpen, std::function<void()> onDuplicate,
                  const l10n::AppLocalizations& texts, QWidget* parent = nullptr);

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    std::function<void()> onOpen_;
};

// The tile's second line.
QString eventSummary(const storage::BoothEventConfig& event, const l10n::AppLocalizations& texts);

} // namespace mivo::admin
