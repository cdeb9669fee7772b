#pragma once

#include <QPushButton>
#include <functional>

namespace mivo::l10n {
class EditorLocalizations;
}

namespace mivo::editor {

// The chip with which an editor's toolbar switches snapping: "editorSnapping" with a
// centre-alignment icon, lit while the value is on. It keeps no value of its own: a tap hands the
// new value to the callback, and the editor gives it back through setValue.
class SnapToggleChip : public QPushButton {
    Q_OBJECT

  public:
    SnapToggleChip(bool value, std::function<void(bool)> onChanged,
                   const l10n::EditorLocalizations& texts, QWidget* parent = nullptr);

    void setValue(bool value);
    bool value() const { return value_; }

  private:
    void restyle();

    bool value_;
    std::function<void(bool)> onChanged_;
};

} // namespace mivo::editor
