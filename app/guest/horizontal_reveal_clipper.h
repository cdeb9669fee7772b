#pragma once

#include <QRect>
#include <QWidget>

namespace mivo::guest {

// Shows its content only from the left edge of an area to a share of its width (progress, 0 to
// 1), over the area's full height: the content keeps the whole area's size and is cut by this
// widget's edge, so a photo drawn in it wipes in from the left as the progress grows. The clip
// is reapplied whenever the progress or the area changes.
class HorizontalRevealClipper final : public QWidget {
    Q_OBJECT

  public:
    // Takes the content as its child.
    explicit HorizontalRevealClipper(QWidget* content, QWidget* parent = nullptr);

    // The area the content fills, in the parent's coordinates.
    void setArea(const QRect& area);
    void setProgress(double progress);
    double progress() const { return progress_; }
    // What is shown of the area now, in the parent's coordinates.
    QRect clipRect() const;
    QWidget& content() const { return *content_; }

  private:
    void apply();

    QWidget* content_;
    QRect area_;
    double progress_ = 1.0;
};

} // namespace mivo::guest
