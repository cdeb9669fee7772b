#pragma once

#include "app/design/template_price.h"
#include "app/editor/editor_field.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace mivo::l10n {
class EditorLocalizations;
}

namespace mivo::editor {

// A layout's own price, in crowns: empty means the event's price. Each change is parsed; an
// error shows under the field and reports nothing, a valid price that differs from the layout's
// is reported (none for an empty text). A new price from the host replaces the text only while
// the operator is not typing into the field.
class TemplatePriceField : public EditorField {
    Q_OBJECT

  public:
    using OnChanged = std::function<void(std::optional<std::int64_t> priceMinor)>;

    TemplatePriceField(std::optional<std::int64_t> priceMinor, OnChanged onChanged,
                       const l10n::EditorLocalizations& texts, QWidget* parent = nullptr);

    void setInputs(std::optional<std::int64_t> priceMinor, OnChanged onChanged);

    const std::optional<design::TemplatePriceError>& error() const { return error_; }

  protected:
    void textChanged(const QString& text) override;
    void resync() override {}

  private:
    void showError();

    std::optional<std::int64_t> priceMinor_;
    OnChanged onChanged_;
    const l10n::EditorLocalizations& texts_;
    std::optional<design::TemplatePriceError> error_;
    QLabel* helper_;
};

} // namespace mivo::editor
