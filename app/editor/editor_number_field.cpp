/*
 * Converts both ways between a host's double and the text of a line edit. The host's value is
 * written in through the constructor, setInputs and resync; textChanged sends a clamped number out
 * and keeps no copy, so resync restores what the host last gave.
 */
#include "app/editor/editor_number_field.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>

namespace mivo::editor {

QString editorNumberText(double value) {
    // A value that rounds to zeros keeps its decimals: 12.001 gives 12.00, not 12.
    if (value == std::round(value)) {
        return QString::number(value, 'f', 0);
    }
    return QString::number(value, 'f', 2);
}

std::optional<double> parseEditorNumber(QString text) {
    static const QRegularExpression number(
        QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$)"));
    // The comma is a decimal mark, not a thousands separator: 1,5 reads as 1.5, but 1,234.5
    // becomes 1.234.5 and fails the pattern.
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    text = text.trimmed();
    if (!number.match(text).hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const double value = text.toDouble(&ok);
    // Text such as 1e999 fits the pattern yet overflows a double.
    if (!ok || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

EditorNumberField::EditorNumberField(Inputs inputs, QWidget* parent)
    : EditorField(inputs.label, Qt::InputMethodHints(Qt::ImhFormattedNumbersOnly), parent),
      inputs_(std::move(inputs)) {
    lineEdit()->setText(editorNumberText(inputs_.value));
}

void EditorNumberField::setInputs(Inputs inputs) {
    // Must be worked out before inputs_ is replaced, as it compares the old label.
    const bool typing = editing() && inputs.label == inputs_.label;
    inputs_ = std::move(inputs);
    setLabel(inputs_.label);
    if (!typing) {
        lineEdit()->setText(editorNumberText(inputs_.value));
    }
}

void EditorNumberField::textChanged(const QString& text) {
    const std::optional<double> parsed = parseEditorNumber(text);
    if (!parsed) {
        return;
    }
    const double lower = inputs_.lower.value_or(-std::numeric_limits<double>::infinity());
    const double upper = inputs_.upper.value_or(std::numeric_limits<double>::infinity());
    // std::clamp needs ordered bounds, so the lower wins when they cross: with 10 and 5, a typed 7
    // gives 10.
    const double value = std::clamp(*parsed, lower, std::max(lower, upper));
    if (inputs_.onChanged) {
        // The host may rebuild this field from inside the callback.
        const auto onChanged = inputs_.onChanged;
        onChanged(value);
    }
}

void EditorNumberField::resync() {
    lineEdit()->setText(editorNumberText(inputs_.value));
}

} // namespace mivo::editor
