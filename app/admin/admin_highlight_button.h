#pragma once

#include "app/admin/admin_pieces.h"
#include "app/admin/highlight_transition.h"

#include <QAbstractButton>
#include <QColor>
#include <optional>

namespace mivo::admin {

// A tab or sidebar entry: an optional icon and a heavy label on one line in a rounded row, lit
// (filled, full-strength ink) when selected and plain otherwise. It paints itself, so that its
// size follows its label and the highlight can move between the two looks.
class AdminHighlightButton final : public QAbstractButton {
    Q_OBJECT

  public:
    struct Look {
        QColor fill;     // behind the lit entry
        QColor litInk;   // icon and label when lit
        QColor plainInk; // icon and label otherwise
        int radius = 26;
        int height = 52;
        int iconPixels = 20;
        bool centred = true;
    };

    // from, to: how lit it was at the last build and is now (0 or 1).
    AdminHighlightButton(std::optional<AdminIcon> icon, const QString& label, Look look,
                         double from, double to, const HighlightTransition::Motion& motion,
                         QWidget* parent = nullptr);

    double highlight() const { return transition_.value(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    static constexpr int kIconGap = 12;
    static constexpr int kPadding = 20;

    int iconWidth() const { return icon_ ? look_.iconPixels + kIconGap : 0; }

    std::optional<AdminIcon> icon_;
    Look look_;
    HighlightTransition transition_;
};

} // namespace mivo::admin
