#pragma once

#include "app/editor/editor_asset_ref.h"
#include "app/editor/screen_json_path.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QToolButton;
class QPushButton;

namespace mivo::l10n {
class EditorLocalizations;
}

namespace mivo::editor {

class EditorElidedText;

// How an option of the inspector's option fields reads: the kinds, fits and directions by name,
// anything else as it is.
QString dropdownLabel(const QString& option, const l10n::EditorLocalizations& texts);
// The background type after a file was put in or taken out: "color" without a file, "video" for
// .mp4 and .mov, "image" for any other extension; a name without one keeps "video".
QString backgroundTypeForRef(const std::optional<EditorAssetRef>& ref, const QString& current);
// Where the asset id of the url at the path lives: "url" pairs with "asset_id", "image_url"
// with "image_asset_id".
JsonPath assetIdPath(const JsonPath& path);
// A number as the editor stores it: a whole number as an integer, any other as a float.
design::Json editorNumberJson(double value);
// The path joined with ".", the identity of a field.
QString pathKey(const JsonPath& path);

// A labelled choice among fixed options; choosing one hands it to the callback.
class EditorOptionField : public QWidget {
    Q_OBJECT

  public:
    EditorOptionField(const QString& label, const QString& shown, const QStringList& options,
                      const l10n::EditorLocalizations& texts,
                      std::function<void(const QString&)> onChosen, QWidget* parent = nullptr);
    QComboBox* box() const { return box_; }

  private:
    QComboBox* box_;
};

// A colour under its label: the swatch, its hex text and the eyedropper button. A tap on the
// button starts the eyedropper; a tap anywhere else on the field opens the colour dialog.
class EditorColorField : public QWidget {
    Q_OBJECT

  public:
    EditorColorField(const QString& label, const QString& tooltip,
                     std::function<void(QColor shown)> onPick, std::function<void()> onEyedropper,
                     QWidget* parent = nullptr);
    void setValue(QColor colour, bool eyedropperOn);
    QColor colour() const { return colour_; }
    QToolButton* eyedropperButton() const { return eyedropper_; }
    QString label() const;

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    QLabel* caption_;
    QLabel* swatch_;
    QLabel* hex_;
    QToolButton* eyedropper_;
    QColor colour_;
    std::function<void(QColor)> onPick_;
};

// A file of the design under its label: its name (or that it was uploaded, or nothing), Insert
// file and, while there is one, Remove.
class EditorAssetField : public QWidget {
    Q_OBJECT

  public:
    EditorAssetField(const QString& label, const l10n::EditorLocalizations& texts,
                     std::function<void()> onInsert, std::function<void()> onRemove,
                     QWidget* parent = nullptr);
    void setValue(const QString& url, const QString& assetId);
    QString shownName() const;
    QPushButton* removeButton() const { return remove_; }
    QPushButton* insertButton() const { return insert_; }

  private:
    const l10n::EditorLocalizations& texts_;
    EditorElidedText* name_;
    QPushButton* insert_;
    QPushButton* remove_;
};

} // namespace mivo::editor
