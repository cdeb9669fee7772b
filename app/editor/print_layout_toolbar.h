#pragma once

#include <QWidget>
#include <functional>

class QPushButton;

namespace mivo::l10n {
class EditorLocalizations;
}

namespace mivo::editor {

class SnapToggleChip;

// The print layout editor's toolbar, a wrapping row: add a photo, an image or the QR code, the
// presets, fill the page, duplicate, delete, undo, redo, the page's orientation and the snapping
// chip. It decides nothing: the editor hands in what is enabled and shown and gets each tap.
class PrintLayoutToolbar : public QWidget {
    Q_OBJECT

  public:
    struct Inputs {
        bool canAdd = true;
        bool canAddQr = true;
        bool canChoosePreset = true;
        bool canFill = false;
        bool canDuplicate = false;
        bool canDelete = false;
        bool canUndo = false;
        bool canRedo = false;
        bool canTurn = true;
        bool portrait = false;
        bool snapping = true;
    };
    struct Actions {
        std::function<void()> addPhoto;
        std::function<void()> addImage;
        std::function<void()> addQr;
        std::function<void()> choosePreset;
        std::function<void()> fill;
        std::function<void()> duplicate;
        std::function<void()> remove;
        std::function<void()> undo;
        std::function<void()> redo;
        std::function<void(bool portrait)> setPortrait;
        std::function<void(bool on)> setSnapping;
    };

    PrintLayoutToolbar(Actions actions, const l10n::EditorLocalizations& texts,
                       QWidget* parent = nullptr);

    void setInputs(const Inputs& inputs);

  private:
    QPushButton* button(const QString& name, const QString& text, int icon, bool filled,
                        std::function<void()> action);

    Actions actions_;
    QPushButton* photo_;
    QPushButton* image_;
    QPushButton* qr_;
    QPushButton* presets_;
    QPushButton* fill_;
    QPushButton* duplicate_;
    QPushButton* delete_;
    QPushButton* undo_;
    QPushButton* redo_;
    QPushButton* landscape_;
    QPushButton* portrait_;
    SnapToggleChip* snapping_;
};

} // namespace mivo::editor
