#pragma once

#include "app/design/screen_design_config.h"
#include "app/editor/screen_json_path.h"

#include <QObject>
#include <QPointF>
#include <functional>
#include <optional>

namespace mivo::l10n {
class EditorLocalizations;
}

namespace mivo::editor {

// The screens of a design in the editor's tab order, each the top-level member it edits.
enum class ScreenEditorTab {
    welcome,
    promptChoice,
    recording,
    technicalPause,
    sharing,
    payment,
    prepayment
};
inline constexpr ScreenEditorTab kScreenEditorTabs[] = {
    ScreenEditorTab::welcome,        ScreenEditorTab::promptChoice, ScreenEditorTab::recording,
    ScreenEditorTab::technicalPause, ScreenEditorTab::sharing,      ScreenEditorTab::payment,
    ScreenEditorTab::prepayment};
// "welcome", "prompt_choice", "recording", "technical_pause", "sharing", "payment", "prepayment".
std::string screenKey(ScreenEditorTab tab);

// The background design of the tab's screen.
const design::BackgroundDesign& screenBackground(const design::ScreenDesignConfig& design,
                                                 ScreenEditorTab tab);

enum class ScreenElementKind { box, button, customText, customImage, customVideo };

// One element of the current screen as the canvas, the list and the inspector see it, made
// afresh from a parse of the working copy whenever it is needed.
struct ScreenEditorElement {
    design::ScreenBox box;
    QString id;
    // A custom element's own "id"; the id for all others.
    QString elementId;
    QString label;
    JsonPath path;
    JsonPath boxPath;
    ScreenElementKind kind = ScreenElementKind::box;
    std::optional<design::LayoutPickerDesign> picker;
    std::optional<design::FilterStripDesign> filterStrip;
    QString text;
    std::optional<design::ScreenTextStyle> style;
    QString url;
    QString assetId;
    bool hidden = false;
    // A custom element's "fit" ("cover" unless it says otherwise).
    QString fit = QStringLiteral("cover");
};

// The guest-screen editor's one state object: the working copy of the design's JSON, written
// only at JSON paths and reported whole after every write, the tab, the selection and the
// snapping switch. No widgets: the panel draws it and turns touches into its methods.
class ScreenEditorState : public QObject {
    Q_OBJECT

  public:
    using OnChanged = std::function<void(const design::ScreenDesignConfig&)>;

    ScreenEditorState(const design::ScreenDesignConfig& design, QString language,
                      OnChanged onChanged, const l10n::EditorLocalizations& texts,
                      QObject* parent = nullptr);

    // The host's design: reloaded only when its pretty JSON differs from the working copy's,
    // which clears the selection; an echo of the panel's own report keeps it.
    void setDesign(const design::ScreenDesignConfig& design);
    void setOnChanged(OnChanged onChanged) { onChanged_ = std::move(onChanged); }
    // Parses and seeds from now on; the working copy stays as it is.
    void setLanguage(QString language);

    const design::Json& json() const { return json_; }
    design::ScreenDesignConfig design() const;
    std::string prettyJson() const;
    const QString& language() const { return language_; }

    ScreenEditorTab tab() const { return tab_; }
    void setTab(ScreenEditorTab tab);
    const std::optional<QString>& selectedId() const { return selectedId_; }
    void select(std::optional<QString> id);
    bool snapping() const { return snapping_; }
    void setSnapping(bool on);

    const design::Json* get(const JsonPath& path) const;
    void set(const JsonPath& path, design::Json value);
    // Writes every pair in order, redraws, then reports once (a write that fits nothing too).
    void setMany(std::vector<std::pair<JsonPath, design::Json>> writes);
    // The full default design; the tab stays, the selection goes; one report.
    void reset();

    // The current tab's elements in canvas order.
    std::vector<ScreenEditorElement> elements() const;
    std::optional<ScreenEditorElement> selectedElement() const;
    std::optional<ScreenEditorElement> elementById(const QString& id) const;

    void moveElement(const QString& id, QPointF delta);
    void resizeElement(const QString& id, QPointF delta);
    void rotateElement(const QString& id, double degrees);
    // "text", "image" or "video", selected once added.
    void addCustomElement(const QString& type);
    void deleteCustomElement(const ScreenEditorElement& element);
    // +1 brings the element one layer up, -1 one down.
    void changeElementOrder(const ScreenEditorElement& element, int step);
    void arrangeSharingButtons();

    // The eyedropper: the colour it fills and the tab and selection it was started on. It shows
    // only while both are current again; another tab or selection hides it without ending it.
    const std::optional<JsonPath>& eyedropperPath() const { return eyedropperPath_; }
    bool eyedropperActive() const;
    // Off when already active for this very path, else on for the path here and now.
    void startEyedropper(const JsonPath& path);
    void cancelEyedropper();

  signals:
    // Redraw.
    void changed();

  private:
    design::Json workingCopyOf(const design::ScreenDesignConfig& design) const;
    void notifyChanged();
    void writeBox(const ScreenEditorElement& element, std::optional<double> x,
                  std::optional<double> y, std::optional<double> w, std::optional<double> h,
                  std::optional<double> rotation);
    // The writes that put the shown sharing buttons into the working copy first, when the one
    // aimed at is not stored (none otherwise).
    std::vector<std::pair<JsonPath, design::Json>>
    sharingButtonsFirst(const ScreenEditorElement& element) const;
    design::Json customList() const;

    design::Json json_;
    QString language_;
    OnChanged onChanged_;
    const l10n::EditorLocalizations& texts_;
    ScreenEditorTab tab_ = ScreenEditorTab::welcome;
    std::optional<QString> selectedId_;
    bool snapping_ = true;
    std::optional<JsonPath> eyedropperPath_;
    std::optional<std::pair<ScreenEditorTab, std::optional<QString>>> eyedropperScope_;
};

} // namespace mivo::editor
