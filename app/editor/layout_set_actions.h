#pragma once

#include <QWidget>
#include <functional>

class QPushButton;

namespace mivo::l10n {
class EditorLocalizations;
}

namespace mivo::editor {

// The actions on the layout being edited, in a row: the cut toggle, the host's own control,
// rename, make default, the tile picture and its removal, duplicate and delete. It decides
// nothing; the layout-set editor hands in what is shown and enabled and gets each tap.
class LayoutSetActions : public QWidget {
    Q_OBJECT

  public:
    struct Inputs {
        bool busy = false;
        bool cutPaper = false;
        bool isDefault = false;
        bool hasTile = false;
        bool canDelete = false;
    };
    struct Actions {
        std::function<void()> toggleCut;
        std::function<void()> rename;
        std::function<void()> makeDefault;
        std::function<void()> pickTile;
        std::function<void()> clearTile;
        std::function<void()> duplicate;
        std::function<void()> remove;
    };

    // hostControl: placed 6 px after the cut toggle; owned from now on. May be null.
    LayoutSetActions(Actions actions, QWidget* hostControl, const l10n::EditorLocalizations& texts,
                     QWidget* parent = nullptr);

    void setInputs(const Inputs& inputs);

  private:
    QPushButton* iconButton(const char* name, std::function<void()> action);

    Actions actions_;
    const l10n::EditorLocalizations& texts_;
    QPushButton* cut_;
    QPushButton* rename_;
    QPushButton* default_;
    QPushButton* tile_;
    QPushButton* clearTile_;
    QPushButton* duplicate_;
    QPushButton* delete_;
};

} // namespace mivo::editor
