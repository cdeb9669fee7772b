#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

namespace mivo::payments {

// The panel's 320 by 320 square: with an address, its QR code dark on white inside a 16-pixel
// white quiet border, so that a phone finds it even against the dialog's surface; without one,
// the waiting indicator unless it is told to stay empty (the failure text lies over it then).
class StripeCheckoutCode : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kSide = 320;
    static constexpr int kQuietBorder = 16;

    explicit StripeCheckoutCode(QWidget* parent = nullptr);

    // The checkout's address; empty for none.
    void setAddress(const QString& url);
    void setWaiting(bool waiting);

    const QString& address() const { return address_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString address_;
    QImage modules_;
    bool waiting_ = true;
};

} // namespace mivo::payments
