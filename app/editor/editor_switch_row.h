#pragma once

#include <QAbstractButton>
#include <functional>

class QLabel;

namespace mivo::editor {

// A switch drawn as one: a pill track with its knob, lit in the brand colour while on, a
// finger's size. It keeps no value of its own: a tap hands the new value to the callback, and
// the owner gives it back through setValue.
class EditorSwitch : public QAbstractButton {
    Q_OBJECT

  public:
    EditorSwitch(bool value, std::function<void(bool)> onChanged, QWidget* parent = nullptr);

    void setValue(bool value);
    void setOnChanged(std::function<void(bool)> onChanged) { onChanged_ = std::move(onChanged); }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::function<void(bool)> onChanged_;
};

// A switch with its title and a subtitle beside it.
class EditorSwitchRow : public QWidget {
    Q_OBJECT

  public:
    EditorSwitchRow(const QString& title, const QString& subtitle, bool value,
                    std::function<void(bool)> onChanged, QWidget* parent = nullptr);

    EditorSwitch* toggle() const { return switch_; }
    void setTexts(const QString& title, const QString& subtitle);

  private:
    QLabel* title_;
    QLabel* subtitle_;
    EditorSwitch* switch_;
};

} // namespace mivo::editor
