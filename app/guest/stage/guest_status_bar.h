#pragma once

#include "app/guest/stage/guest_status_tone.h"

#include <QColor>
#include <QWidget>

namespace mivo::guest {

// The guest screen's status line, laid over the stage (outside the canvas) by the guest screen,
// which also decides when it shows and its text: a rounded box with the text centred, bold, in
// the colours of the tone: neutral and error from the theme, success green and warning amber.
class GuestStatusBar final : public QWidget {
    Q_OBJECT

  public:
    struct Colors {
        QColor background;
        QColor text;
    };
    static Colors colorsFor(GuestStatusTone tone);

    GuestStatusBar(QString text, GuestStatusTone tone, QWidget* parent = nullptr);

    void setStatus(QString text, GuestStatusTone tone);
    QString text() const { return text_; }
    GuestStatusTone tone() const { return tone_; }

    QSize sizeHint() const override;
    // A text too wide for the bar wraps: the bar grows to hold every line.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString text_;
    GuestStatusTone tone_;
};

} // namespace mivo::guest
