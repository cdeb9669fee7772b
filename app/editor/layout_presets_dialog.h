#pragma once

#include "app/design/layout_preset.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <optional>

namespace mivo::l10n {
class EditorLocalizations;
}

namespace mivo::editor {

// "Layout presets": one row per preset, its thumbnail for the page's size beside its label; a
// tap on a row closes the dialog with that preset.
class LayoutPresetsDialog : public QDialog {
    Q_OBJECT

  public:
    LayoutPresetsDialog(std::vector<design::LayoutPreset> presets, QSizeF pageSize,
                        const l10n::EditorLocalizations& texts, QWidget* parent = nullptr);

    // The preset chosen, once the dialog is accepted.
    const std::optional<design::LayoutPreset>& chosen() const { return chosen_; }

  private:
    std::optional<design::LayoutPreset> chosen_;
};

// Opens the dialog over the context and answers the chosen preset, or none when the dialog is
// closed otherwise (or its context goes).
QCoro::Task<std::optional<design::LayoutPreset>>
chooseLayoutPreset(QWidget* context, QSizeF pageSize, const l10n::EditorLocalizations& texts);

} // namespace mivo::editor
