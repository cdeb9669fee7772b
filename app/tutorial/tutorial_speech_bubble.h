#pragma once

#include <QWidget>

class QVBoxLayout;

namespace mivo::tutorial {

// The bubble around a step's texts, its tail pointing at the mascot beside it: a rounded
// rectangle that leaves room on the mascot's side for a small triangle, whose middle lies 46 px
// above the bubble's bottom but at least 24 px below its top. With the mascot on the right it is
// drawn mirrored. The texts go into content(). Object name "tutorialBubble".
class SpeechBubble final : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kTailRoom = 10;
    static constexpr double kRadius = 18;

    SpeechBubble(bool mascotOnRight, QWidget* parent);

    QVBoxLayout* content() const { return content_; }
    bool mascotOnRight() const { return mascotOnRight_; }
    // The tail's middle, from the bubble's top.
    static double tailMiddle(double height);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    bool mascotOnRight_;
    QVBoxLayout* content_;
};

} // namespace mivo::tutorial
