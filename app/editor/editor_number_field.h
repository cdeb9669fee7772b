#pragma once

#include "app/editor/editor_field.h"

#include <functional>
#include <optional>

namespace mivo::editor {

// A number as the editor's fields show it: a whole number without decimals (12), any other with
// exactly two (12.50). Not localised.
QString editorNumberText(double value);

// The number a field's text gives: commas read as points, surrounding white space ignored, an
// optional sign, digits with an optional point, an optional exponent; none for anything else and
// for numbers that are not finite.
std::optional<double> parseEditorNumber(QString text);

// A number field of an inspector. Every change of its text commits at once: a number clamped to
// the bounds goes to onChanged, anything else commits nothing and stays as typed until focus
// leaves, when the field shows the host's value again.
class EditorNumberField : public EditorField {
    Q_OBJECT

  public:
    struct Inputs {
        QString label;
        double value = 0;
        std::function<void(double)> onChanged = {};
        std::optional<double> lower = {};
        std::optional<double> upper = {};
    };

    explicit EditorNumberField(Inputs inputs, QWidget* parent = nullptr);

    // The host's rebuild: the new value replaces the text, unless the operator is typing into
    // the field and its label is unchanged.
    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return inputs_; }

  protected:
    void textChanged(const QString& text) override;
    void resync() override;

  private:
    Inputs inputs_;
};

} // namespace mivo::editor
