#pragma once

#include "app/editor/editor_asset_ref.h"
#include "app/editor/screen_json_path.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace mivo::l10n {
class EditorLocalizations;
}

namespace mivo::editor {

class ScreenEditorState;
struct ScreenEditorElement;

// The upper part of the guest-screen editor's side column: the selected element's fields, or
// the screen's background, then the current tab's own sections. It keeps nothing but its
// widgets: every redraw reads the state afresh. While the fields stay the same ones (the same
// paths, the same shown options) they are updated in place, so typing is never disturbed by the
// report each keystroke makes; any other change builds them anew.
class ScreenInspector : public QWidget {
    Q_OBJECT

  public:
    using PickAsset =
        std::function<QCoro::Task<std::optional<EditorAssetRef>>(QStringList extensions)>;

    // pickerOf answers the host's current file picker (none when it has none).
    ScreenInspector(ScreenEditorState& state, const l10n::EditorLocalizations& texts,
                    std::function<PickAsset()> pickerOf, QWidget* parent = nullptr);
    ~ScreenInspector() override;

    void redraw();
    // A field's widget by its identity ("<kind>:<path joined with .>"), for the tests.
    QWidget* field(const QString& key) const;

    struct Field {
        QString key;
        std::function<QWidget*()> make;
        std::function<void(QWidget*)> update = {};
    };
    struct Section {
        QString title;
        std::vector<Field> fields;
    };

  private:
    std::vector<Section> sections();
    std::vector<Field> elementFields(const ScreenEditorElement& element);
    std::vector<Field> boxFields(const ScreenEditorElement& element);
    std::vector<Field> backgroundFields(const JsonPath& path);
    std::vector<Field> tabFields();

    Field numberField(const QString& label, const JsonPath& path, double value, double lower,
                      double upper, int width = 0);
    Field switchField(const QString& label, const JsonPath& path, bool value);
    Field textField(const QString& label, const JsonPath& path, const QString& value);
    Field dropdownField(const QString& label, const JsonPath& path, const QString& value,
                        const QStringList& options);
    Field colorField(const QString& label, const JsonPath& path, const QString& hex);
    Field assetField(const QString& label, const JsonPath& path, const QString& url,
                     const QString& assetId, QStringList extensions,
                     std::function<void(const std::optional<EditorAssetRef>&)> onValueChanged = {});
    Field hint(const QString& text);
    Field filterList(const QStringList& stored);

    QCoro::Task<> pickAsset(JsonPath path, QStringList extensions,
                            std::function<void(const std::optional<EditorAssetRef>&)> then);
    void setAssetRef(const JsonPath& path, const std::optional<EditorAssetRef>& ref);
    QCoro::Task<> pickColor(QString label, JsonPath path, QColor colour);

    ScreenEditorState& state_;
    const l10n::EditorLocalizations& texts_;
    std::function<PickAsset()> pickerOf_;
    QVBoxLayout* column_;
    QStringList signature_;
    std::vector<std::function<void(QWidget*)>> updates_;
    std::vector<QWidget*> widgets_;
    QList<QWidget*> shownSections_;
    QStringList keys_;
};

} // namespace mivo::editor
