#pragma once

#include "app/guest/ai_cross_fade.h"
#include "app/guest/stage/designed_item.h"

#include <QColor>
#include <QFont>
#include <chrono>

namespace mivo::guest {

// The "Did you know?" block of the AI overlay: the label in upper case in the accent colour and
// below it a box of fixed height holding the current fact, centred, at most three lines with an
// ellipsis. Its height never changes with the fact, so the card around it stays still while the
// facts rotate; a new fact cross-fades in over 450 ms.
class AiFunFact final : public DesignedItem {
    Q_OBJECT

  public:
    static constexpr std::chrono::milliseconds kFade{450};
    static constexpr int kMaxLines = 3;

    AiFunFact(double width, QString label, QString fact, QColor accent,
              QGraphicsItem* parent = nullptr);

    // The block's height, whatever its width and texts.
    static double blockHeight();

    void setWidth(double width);
    // A new fact, cross-faded in.
    void showFact(QString fact);
    // The same block in another language: label and fact at once.
    void replaceTexts(QString label, QString fact);

    // The label as drawn (upper case) and the fact shown.
    QString label() const;
    const QString& fact() const { return fact_.text(); }
    // The lines the fact is drawn in.
    QStringList factLines() const;
    TextCrossFade& fade() { return fact_; }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  private:
    QString label_;
    QColor accent_;
    TextCrossFade fact_;
};

} // namespace mivo::guest
