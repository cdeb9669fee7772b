#pragma once

#include <QWidget>

namespace mivo::shell {

// The brand mark: the tilted icon beside the word mark, compact (0.78) in the console's sidebar.
// It asks for its own size and, given less, draws itself scaled down uniformly and centred;
// given more, it stays at its size in the middle.
class MivoBrandMark : public QWidget {
    Q_OBJECT

  public:
    explicit MivoBrandMark(bool compact, QWidget* parent = nullptr);

    bool compact() const { return compact_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {1, 1}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    bool compact_;
};

} // namespace mivo::shell
