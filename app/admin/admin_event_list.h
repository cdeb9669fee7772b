#pragma once

#include <QString>
#include <QWidget>

class QGridLayout;

namespace mivo::admin {

class AdminConsoleState;

// The events area: "Loading events..." until the first load, the empty view without events, or
// a non-scrolling grid of the events' tiles (two columns from kTwoColumnWidth, else one) with the
// current event's row highlighted and the opening one's spinner. Open and Duplicate go to the
// state; both rest while an action runs, Open also on the event that is opening. The grid is
// built again whenever what it shows changes. Named "adminEventList" with "adminEventGrid".
class AdminEventList : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kTwoColumnWidth = 980;

    explicit AdminEventList(AdminConsoleState& state, QWidget* parent = nullptr);

    int columns() const { return width() >= kTwoColumnWidth ? 2 : 1; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QString shownKey() const;
    void rebuild();
    QWidget* buildGrid();

    AdminConsoleState& state_;
    QWidget* shown_ = nullptr;
    QString shownKey_;
};

} // namespace mivo::admin
