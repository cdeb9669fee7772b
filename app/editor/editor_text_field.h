#pragma once

#include "app/editor/editor_field.h"

#include <functional>

namespace mivo::editor {

// A text field of an inspector: every change hands the whole text to onChanged, untrimmed.
class EditorTextField : public EditorField {
    Q_OBJECT

  public:
    struct Inputs {
        QString label;
        QString value;
        std::function<void(const QString&)> onChanged = {};
    };

    explicit EditorTextField(Inputs inputs, QWidget* parent = nullptr);

    // The host's rebuild: its value replaces the text unless the operator is typing into the
    // field and its label is unchanged; a text that is already shown is not set again, so the
    // cursor stays.
    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return inputs_; }

  protected:
    void textChanged(const QString& text) override;
    void resync() override;

  private:
    Inputs inputs_;
};

} // namespace mivo::editor
