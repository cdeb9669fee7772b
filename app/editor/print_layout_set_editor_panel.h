#pragma once

#include "app/design/print_layout_set.h"
#include "app/editor/editor_asset_ref.h"
#include "app/editor/picture_source.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace mivo::l10n {
class EditorLocalizations;
}

namespace mivo::editor {

class EditorFlowLayout;
class EditorReadOnly;
class EditorSwitchRow;
class LayoutSetActions;
class PictureCache;
class PrintLayoutEditorPanel;
class TemplatePriceField;

// The editor of an event's layout set: which layouts guests may choose, the strip of layouts
// with the one being edited framed, its actions (cut, the host's control, rename, default, tile,
// duplicate, delete), its price, and the print layout editor for its page. It owns no document:
// every change is a whole new set through onChanged; it keeps only which layout is edited.
class PrintLayoutSetEditorPanel : public QWidget {
    Q_OBJECT

  public:
    struct Inputs {
        design::PrintLayoutSet layoutSet = design::PrintLayoutSet::defaultSet();
        bool busy = false;
        std::function<void(const design::PrintLayoutSet&)> onChanged = {};
        PictureResolver resolveAsset = {};
        std::function<QCoro::Task<std::optional<EditorAssetRef>>()> pickAsset = {};
        // Another device holds the edit lease.
        bool readOnly = false;
        bool canUndo = false;
        bool canRedo = false;
        std::function<void()> onUndo = {};
        std::function<void()> onRedo = {};
        std::function<void(const QString&)> onMessage = {};
        // A control of the host's for the edited layout, placed among its actions; may answer
        // null. Called on every rebuild.
        std::function<QWidget*(QWidget* context, const design::NamedPrintLayout& layout)>
            layoutActionBuilder = {};
        // Names new layouts and copies.
        QString language = {};
        bool showPrice = false;
        // The editor's texts; the Czech ones without. Only the first inputs' count.
        const l10n::EditorLocalizations* texts = nullptr;
    };

    // The process-wide picture cache unless another is given.
    explicit PrintLayoutSetEditorPanel(Inputs inputs, QWidget* parent = nullptr,
                                       PictureCache* pictures = nullptr);
    ~PrintLayoutSetEditorPanel() override;

    void setInputs(Inputs inputs);

    // The layout being edited: the chosen one, else the set's default.
    design::NamedPrintLayout editing() const;
    PrintLayoutEditorPanel* layoutEditor() const { return editor_; }
    EditorReadOnly& readOnlyCover() const { return *cover_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void redraw();
    void showGuestChoice();
    void showStrip();
    void showActions(const design::NamedPrintLayout& edited);
    void showPrice(const design::NamedPrintLayout& edited);
    void showEditor(const design::NamedPrintLayout& edited);
    void update(const design::PrintLayoutSet& set);

    void toggleGuestLayout(const QString& id, bool chosen);
    void addLayout();
    void duplicateLayout(const design::NamedPrintLayout& edited);
    void deleteLayout(const design::NamedPrintLayout& edited);
    QCoro::Task<> renameLayout(design::NamedPrintLayout edited);
    QCoro::Task<> pickTileImage(design::NamedPrintLayout edited);
    void changePrice(const QString& id, std::optional<std::int64_t> priceMinor);

    Inputs inputs_;
    const l10n::EditorLocalizations& texts_;
    PictureCache* pictures_;
    std::optional<QString> editingId_;
    bool marked_ = false;

    EditorReadOnly* cover_;
    EditorSwitchRow* guestSwitch_;
    QWidget* guestBlock_;
    EditorFlowLayout* guestChips_;
    QLabel* guestRequired_;
    QScrollArea* strip_;
    QHBoxLayout* chips_;
    QPushButton* add_;
    QWidget* actionsHolder_;
    QHBoxLayout* actionsRow_;
    QPointer<LayoutSetActions> actions_;
    QWidget* priceHolder_;
    QPointer<TemplatePriceField> price_;
    QString priceFor_;
    QVBoxLayout* editorHolder_;
    QPointer<PrintLayoutEditorPanel> editor_;
    QString editorFor_;
};

} // namespace mivo::editor
