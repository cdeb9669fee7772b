#pragma once

#include "app/design/photo_style.h"

#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace mivo::l10n {
class EditorLocalizations;
}

namespace mivo::editor {

class EditorSwitchRow;

// The settings of one photo number: its title, the AI switch with its hint, and the buttons
// that pick its background and foreground, each with a remove button while the style holds a
// path for it (the path alone counts: a picture known only by its asset id has none). Every
// callback gets the photo number.
class LayoutPhotoStyleControls : public QWidget {
    Q_OBJECT

  public:
    struct Inputs {
        std::int64_t photoNumber = 1;
        std::optional<design::PhotoStyle> style = {};
        std::function<void(std::int64_t)> onPickBackground = {};
        std::function<void(std::int64_t)> onPickForeground = {};
        std::function<void(std::int64_t)> onClearBackground = {};
        std::function<void(std::int64_t)> onClearForeground = {};
        bool aiEnabled = false;
        std::function<void(std::int64_t, bool)> onAiChanged = {};
    };

    LayoutPhotoStyleControls(Inputs inputs, const l10n::EditorLocalizations& texts,
                             QWidget* parent = nullptr);

    void setInputs(Inputs inputs);

  private:
    void rebuildButtons();
    // Calls the callback with the photo number as it is when the button is tapped.
    std::function<void()> withNumber(std::function<void(std::int64_t)> Inputs::*callback);

    Inputs inputs_;
    const l10n::EditorLocalizations& texts_;
    QLabel* title_;
    EditorSwitchRow* ai_;
    QWidget* buttons_;
    bool removeBackground_ = false;
    bool removeForeground_ = false;
};

} // namespace mivo::editor
