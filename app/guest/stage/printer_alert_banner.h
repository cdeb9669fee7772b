#pragma once

#include <QWidget>

namespace mivo::guest {

// The red banner that tells guests the printer needs attention, laid over the guest screen by
// it: a red box with a soft shadow holding a white warning sign and the text, white and bold.
// The box is as narrow as its content and centred in the widget's width.
class PrinterAlertBanner final : public QWidget {
    Q_OBJECT

  public:
    static constexpr QRgb kRed = 0xFFB3261E;

    explicit PrinterAlertBanner(QString text, QWidget* parent = nullptr);

    void setText(QString text);
    QString text() const { return text_; }

    // The red box inside the widget (the shadow lies around it).
    QRect boxRect() const;
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QSize boxSize() const;

    QString text_;
};

} // namespace mivo::guest
