#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class QButtonGroup;

namespace mivo::admin {

// The chosen segment's fill; its text is the theme's text on primary.
QColor chosenSegmentColour();

// A row of segments of which exactly one is chosen, with no check mark on it. Without a choice
// callback every segment is disabled. A tap on another segment reports its index; the shown
// choice follows only setChosen (the host's new value). The control is named after its key and
// each segment "<key>:<name>".
class AdminSegmentedControl : public QWidget {
    Q_OBJECT

  public:
    struct Segment {
        QString name;
        QString label;
    };

    AdminSegmentedControl(const QString& key, const std::vector<Segment>& segments, int chosen,
                          std::function<void(int index)> onChosen, QWidget* parent = nullptr);

    void setChosen(int index);
    int chosen() const { return chosen_; }

  private:
    QButtonGroup* group_;
    int chosen_;
};

} // namespace mivo::admin
