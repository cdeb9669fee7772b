#pragma once

#include <QWidget>

namespace mivo::shell {

// The dark diagonal backdrop with its content laid over the whole of it.
class MivoDarkBackdrop : public QWidget {
    Q_OBJECT

  public:
    // Takes the content over (it becomes a child); none leaves the backdrop bare.
    explicit MivoDarkBackdrop(QWidget* content, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace mivo::shell
