#pragma once

#include <QColor>
#include <QWidget>

namespace mivo::payments {

// The contactless-payment symbol: four widening arcs, as card readers print it beside their
// tap area. Drawn, not loaded, so that it takes any colour and stays sharp at any size.
class ContactlessSymbol : public QWidget {
    Q_OBJECT

  public:
    ContactlessSymbol(int size, QColor colour, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor colour_;
};

} // namespace mivo::payments
