/*
 * Describes the fields to show as a list of keys, makers and optional updaters, then brings the
 * widgets in line with that list. redraw() gets the list from sections(), which reads the
 * selection, the tab and the design from the state; equal keys mean an update in place, different
 * ones a rebuild. Edits go the other way: a widget's callback writes to the state at the field's
 * JSON path. Nothing here calls redraw(), so the owner has to do it after construction and after
 * changes. Files and colours arrive through coroutines that write only while the inspector still
 * exists.
 */
#include "app/editor/screen_inspector.h"

#include "app/design/photo_filter.h"
#include "app/editor/editor_color_dialog.h"
#include "app/editor/editor_colors.h"
#include "app/editor/editor_icons.h"
#include "app/editor/editor_number_field.h"
#include "app/editor/editor_section.h"
#include "app/editor/editor_switch_row.h"
#include "app/editor/editor_text_field.h"
#include "app/editor/filter_choice_list.h"
#include "app/editor/hex_color.h"
#include "app/editor/screen_editor_state.h"
#include "app/editor/screen_inspector_fields.h"
#include "app/l10n/editor_localizations.h"
#include "app/shell/theme.h"
#include "app/shell/themed_widgets.h"
#include "app/support/task_guard.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace mivo::editor {
namespace {

using design::Json;

constexpr int kSmallNumberWidth = 96;
// One range serves all six numbers of the box block: position, size, layer and rotation.
constexpr double kSmallLower = -3000;
constexpr double kSmallUpper = 5000;

// These words are stored in the design as they stand, and the first is what a dropdown shows when
// the stored word is unknown.
const QStringList kDirections = {QStringLiteral("horizontal"), QStringLiteral("vertical")};
const QStringList kImageFiles = {QStringLiteral("png"), QStringLiteral("jpg"),
                                 QStringLiteral("jpeg"), QStringLiteral("webp")};

// Each step becomes one object key: at({"recording", "overlay", "opacity"}) leads to opacity
// inside overlay inside recording.
JsonPath at(std::initializer_list<const char*> steps) {
    JsonPath path;
    for (const char* step : steps) {
        path.push_back(std::string(step));
    }
    return path;
}

// The path is taken by value, so the caller's own stays as it was and one base can serve several
// fields, as in b + "x" and then b + "y".
JsonPath operator+(JsonPath path, const char* step) {
    path.push_back(std::string(step));
    return path;
}

} // namespace

// The state and the texts are kept by reference and must outlive the inspector. The column starts
// out empty. pickerOf is stored instead of a picker, so each pick asks for the one that is current
// at that moment.
ScreenInspector::ScreenInspector(ScreenEditorState& state, const l10n::EditorLocalizations& texts,
                                 std::function<PickAsset()> pickerOf, QWidget* parent)
    : QWidget(parent), state_(state), texts_(texts), pickerOf_(std::move(pickerOf)) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(12);
    // Never squeezed: a tall inspector makes the panel taller, for the page around it to scroll.
    column_->setSizeConstraint(QLayout::SetMinimumSize);
}

ScreenInspector::~ScreenInspector() = default;

// The top-level keys are tried first, since keys_ and widgets_ share their indexes. After that the
// search goes by object name through everything inside each widget. The answer is null when the
// field is not on display.
QWidget* ScreenInspector::field(const QString& key) const {
    const qsizetype i = keys_.indexOf(key);
    if (i >= 0) {
        return widgets_[std::size_t(i)];
    }
    // The box block's numbers lie inside it.
    for (QWidget* w : widgets_) {
        if (auto* inner = w->findChild<QWidget*>(key)) {
            return inner;
        }
    }
    return nullptr;
}

// The signature lists section titles and field keys in display order, without the values. A new
// number or text therefore leaves it equal, while another selection, tab or dropdown choice
// changes it and leads to a rebuild.
void ScreenInspector::redraw() {
    std::vector<Section> wanted = sections();
    QStringList signature;
    for (const Section& s : wanted) {
        signature.push_back(QStringLiteral("section:") + s.title);
        for (const Field& f : s.fields) {
            signature.push_back(f.key);
        }
    }
    // Whatever a maker captures and no updater refreshes stays as first built until the signature
    // differs. A new kind of field must therefore either update such a value or carry it in its
    // key.
    if (signature != signature_) {
        // Deleted later: the change may come from a tap on one of these very widgets.
        for (QWidget* old : shownSections_) {
            // deleteLater() acts only once control is back in the event loop, so the old section
            // is hidden and taken out of the layout now; otherwise it would stay visible beside
            // its replacement.
            old->hide();
            column_->removeWidget(old);
            old->deleteLater();
        }
        // The old pointers are dropped here, before their widgets are destroyed, so field() and
        // the update loop cannot reach a dying widget.
        shownSections_.clear();
        widgets_.clear();
        keys_.clear();
        for (const Section& s : wanted) {
            auto* section = new EditorSection(s.title, this);
            section->setObjectName(QStringLiteral("inspectorSection"));
            auto* body = new QWidget(section);
            auto* children = new QVBoxLayout(body);
            children->setContentsMargins(0, 0, 0, 0);
            children->setSpacing(12);
            // The section grows with its fields; it is never squeezed below them.
            children->setSizeConstraint(QLayout::SetMinimumSize);
            for (const Field& f : s.fields) {
                QWidget* w = f.make();
                // The key doubles as the object name, so a field can be found by its identity in
                // the widget tree too.
                w->setObjectName(f.key);
                children->addWidget(w);
                // Widgets and keys are appended together, section by section and field by field.
                // The update loop below counts in the same order, so the two loops have to change
                // together.
                widgets_.push_back(w);
                keys_.push_back(f.key);
            }
            section->addChild(body);
            column_->addWidget(section);
            section->show();
            shownSections_.push_back(section);
        }
        signature_ = signature;
    }
    // This runs after a rebuild as well, which is why the makers of colour and asset fields can
    // leave their value to the updater. The index also advances past fields without an updater,
    // such as hints and dropdowns; skipping them would hand later updaters the wrong widget.
    std::size_t i = 0;
    for (const Section& s : wanted) {
        for (const Field& f : s.fields) {
            if (f.update) {
                f.update(widgets_[i]);
            }
            ++i;
        }
    }
}

// The first section belongs to the selected element or, with none selected, to the screen's
// background. The tab's own section follows in both cases, so selecting an element does not hide
// the live preview switches. Tabs without a case below add nothing.
std::vector<ScreenInspector::Section> ScreenInspector::sections() {
    std::vector<Section> list;
    const std::optional<ScreenEditorElement> selected = state_.selectedElement();
    if (selected) {
        list.push_back({selected->label, elementFields(*selected)});
    } else {
        list.push_back({texts_.screenBackgroundTitle(),
                        backgroundFields({screenKey(state_.tab()), std::string("background")})});
    }
    const design::ScreenDesignConfig d = state_.design();
    // The camera's live preview behind a screen the guest starts from.
    const auto livePreview = [this](const char* screen, bool shown) {
        return Section{texts_.livePreviewSectionTitle(),
                       {switchField(texts_.showCameraLivePreview(),
                                    at({screen, "show_live_preview"}), shown)}};
    };
    switch (state_.tab()) {
    case ScreenEditorTab::welcome:
        list.push_back(livePreview("welcome", d.welcome().showLivePreview));
        break;
    case ScreenEditorTab::prepayment:
        list.push_back(livePreview("prepayment", d.prepayment().showLivePreview));
        break;
    // The overlay's opacity is a fraction from 0 to 1, and its file must be a picture; both are
    // stored under the "overlay" object, while the two switches lie directly under "recording".
    case ScreenEditorTab::recording: {
        const design::RecordingScreenDesign& r = d.recording();
        list.push_back(
            {texts_.livePreviewOverlaySectionTitle(),
             {switchField(texts_.showLivePreview(), at({"recording", "show_live_preview"}),
                          r.showLivePreview),
              switchField(texts_.showOverlayGraphics(), at({"recording", "show_overlay_graphics"}),
                          r.showOverlayGraphics),
              numberField(texts_.overlayOpacity(), at({"recording", "overlay", "opacity"}),
                          r.overlay.opacity, 0, 1),
              assetField(texts_.overlayFile(), at({"recording", "overlay", "url"}), r.overlay.url,
                         r.overlay.assetId, kImageFiles)}});
        break;
    }
    default:
        break;
    }
    return list;
}

// Returns a single field whose widget holds six number fields and two order buttons. To redraw()
// the whole block is one entry with one key, so the block itself has to name, lay out and update
// the numbers inside it.
std::vector<ScreenInspector::Field> ScreenInspector::boxFields(const ScreenEditorElement& e) {
    const JsonPath b = e.boxPath;
    const design::ScreenBox box = e.box;
    std::vector<Field> numbers = {
        numberField(texts_.fieldX(), b + "x", box.x, kSmallLower, kSmallUpper, kSmallNumberWidth),
        numberField(texts_.fieldY(), b + "y", box.y, kSmallLower, kSmallUpper, kSmallNumberWidth),
        numberField(texts_.fieldWidth(), b + "w", box.w, kSmallLower, kSmallUpper,
                    kSmallNumberWidth),
        numberField(texts_.fieldHeight(), b + "h", box.h, kSmallLower, kSmallUpper,
                    kSmallNumberWidth),
        numberField(texts_.fieldLayer(), b + "zIndex", double(box.zIndex), kSmallLower, kSmallUpper,
                    kSmallNumberWidth),
        numberField(texts_.fieldRotation(), b + "rotation", box.rotation, kSmallLower, kSmallUpper,
                    kSmallNumberWidth),
    };
    // Only the id is kept for the buttons. The element passed in is a snapshot, and by the time of
    // a click its box or layer may have changed.
    const QString id = e.id;
    Field block{QStringLiteral("box:") + pathKey(b),
                [this, numbers, id] {
                    auto* w = new QWidget;
                    auto* column = new QVBoxLayout(w);
                    column->setContentsMargins(0, 0, 0, 0);
                    column->setSpacing(8);
                    column->setSizeConstraint(QLayout::SetMinimumSize);
                    // Three to a line: the side column holds three 96 px fields at either
                    // of its widths, so the row wraps after the third.
                    auto* grid = new QGridLayout;
                    grid->setContentsMargins(0, 0, 0, 0);
                    grid->setHorizontalSpacing(8);
                    grid->setVerticalSpacing(8);
                    for (std::size_t i = 0; i < numbers.size(); ++i) {
                        // Each number carries its own key as object name; the block's updater and
                        // field() both find it by that name.
                        QWidget* field = numbers[i].make();
                        field->setParent(w);
                        field->setObjectName(numbers[i].key);
                        // Three to a row: index 2, the width, goes to row 0, column 2, and index
                        // 4, the layer, to row 1, column 1.
                        grid->addWidget(field, int(i / 3), int(i % 3));
                    }
                    // Column 3 holds no field. It takes up the spare width, so the fixed-width
                    // numbers stay together at the left.
                    grid->setColumnStretch(3, 1);
                    column->addLayout(grid);
                    auto* row = new QHBoxLayout;
                    row->setSpacing(8);
                    QPushButton* up =
                        shell::makeButton(texts_.bringForward(), QStringLiteral("bringForward"),
                                          shell::ButtonKind::outlined, w, {.autoDefault = false});
                    QPushButton* down =
                        shell::makeButton(texts_.sendBackward(), QStringLiteral("sendBackward"),
                                          shell::ButtonKind::outlined, w, {.autoDefault = false});
                    // The step is the direction handed to changeElementOrder(): 1 for forward, -1
                    // for backward.
                    for (auto [button, step] : {std::pair{up, 1}, std::pair{down, -1}}) {
                        const int s = step;
                        connect(button, &QPushButton::clicked, this, [this, id, s] {
                            // The element is looked up at the click, and nothing happens if its id
                            // is gone.
                            if (const auto e = state_.elementById(id)) {
                                state_.changeElementOrder(*e, s);
                            }
                        });
                        row->addWidget(button);
                    }
                    row->addStretch();
                    column->addLayout(row);
                    return w;
                },
                [numbers](QWidget* w) {
                    for (const Field& n : numbers) {
                        n.update(w->findChild<QWidget*>(n.key));
                    }
                }};
    return {block};
}

// The box block comes first, then each matching condition adds its fields in display order. The
// conditions are not exclusive: an element of the button kind gets text, colours, font size and a
// picture, and its id may add a hint or a hide switch.
std::vector<ScreenInspector::Field> ScreenInspector::elementFields(const ScreenEditorElement& e) {
    std::vector<Field> fields = boxFields(e);
    const JsonPath& p = e.path;
    const design::ScreenDesignConfig d = state_.design();
    const bool layoutPicker = e.id == QLatin1String("welcome.layout_picker");
    // The direction, spacing and selection colour of every strip of tiles.
    const auto addTileFields = [&](const JsonPath& at, const auto& direction, const auto& spacing,
                                   const auto& selectedColor) {
        fields.push_back(
            dropdownField(texts_.tileDirectionField(), at + "direction", direction, kDirections));
        fields.push_back(numberField(texts_.tileSpacingField(), at + "spacing", spacing, 0, 200));
        fields.push_back(
            colorField(texts_.selectionColorField(), at + "selected_color", selectedColor));
    };
    // The id alone is not enough: the picker's values are optional in the element and are
    // dereferenced just below.
    if ((layoutPicker || e.id == QLatin1String("prompt_choice.prompt_picker")) && e.picker) {
        const design::LayoutPickerDesign& picker = *e.picker;
        addTileFields(p, picker.direction, picker.spacing, picker.selectedColor);
        if (layoutPicker) {
            fields.push_back(
                colorField(texts_.layoutNameColorField(), p + "name_color", picker.nameColor));
        }
        fields.push_back(textField(texts_.tileCaptionField(), p + "label", picker.label));
        fields.push_back(
            switchField(layoutPicker ? texts_.hideLayoutPicker() : texts_.hidePromptPicker(),
                        p + "hidden", picker.hidden));
        fields.push_back(
            hint(layoutPicker ? texts_.layoutPickerHint() : texts_.promptPickerHint()));
    }
    // Unlike the pickers, the strip's values are read from the design and its path is written out
    // here, so both must name the same object, sharing.recent_strip.
    if (e.id == QLatin1String("sharing.recent_strip")) {
        const design::RecentPhotoStripDesign& strip = d.sharing().recentStrip;
        const JsonPath s = at({"sharing", "recent_strip"});
        addTileFields(s, strip.direction, strip.spacing, strip.selectedColor);
        fields.push_back(numberField(texts_.recentStripCountField(), s + "max_photos",
                                     double(strip.maxPhotos), 1, 500));
        fields.push_back(switchField(texts_.hideRecentStrip(), s + "hidden", strip.hidden));
        fields.push_back(hint(texts_.recentStripHint()));
    }
    // The same holds for the filter strip. Its tile fields come after the switch and the hint, and
    // the list of filters closes the group.
    if (e.id == QLatin1String("sharing.filter_strip")) {
        const design::FilterStripDesign& strip = d.sharing().filterStrip;
        const JsonPath s = at({"sharing", "filter_strip"});
        fields.push_back(switchField(texts_.hideFilterStrip(), s + "hidden", strip.hidden));
        fields.push_back(hint(texts_.filterStripHint()));
        addTileFields(s, strip.direction, strip.spacing, strip.selectedColor);
        fields.push_back(colorField(texts_.textColorField(), s + "text_color", strip.textColor));
        fields.push_back(filterList(strip.filterIds));
    }
    const bool button = e.kind == ScreenElementKind::button;
    // An element without a style shows white text on black at size 36. These are display values
    // only; nothing is stored until the user edits a field.
    if (e.kind == ScreenElementKind::customText || button) {
        fields.push_back(textField(texts_.elementText(), p + "text", e.text));
        const JsonPath style = p + "style";
        fields.push_back(colorField(texts_.textColorField(), style + "text_color",
                                    e.style ? e.style->textColor : QStringLiteral("#FFFFFF")));
        fields.push_back(
            colorField(texts_.elementColorField(), style + "background_color",
                       e.style ? e.style->backgroundColor : QStringLiteral("#000000")));
        fields.push_back(numberField(texts_.fontSizeField(), style + "font_size",
                                     e.style ? e.style->fontSize : 36, 8, 220));
    }
    // A button keeps its picture under "image_url", a picture element under "url". The wrong key
    // would write to a place the other kind does not use.
    if (e.kind == ScreenElementKind::customImage || button) {
        fields.push_back(assetField(button ? texts_.buttonImageField() : texts_.elementImage(),
                                    p + (button ? "image_url" : "url"), e.url, e.assetId,
                                    kImageFiles));
    }
    if (e.kind == ScreenElementKind::customVideo) {
        fields.push_back(assetField(texts_.elementVideo(), p + "url", e.url, e.assetId,
                                    {QStringLiteral("mp4"), QStringLiteral("mov")}));
    }
    if (e.id == QLatin1String("payment.pay")) {
        fields.push_back(hint(texts_.payButtonHint()));
    }
    // Two buttons get no hide switch: welcome.start and payment.pay. The others can be hidden by
    // the user.
    if (button && e.id != QLatin1String("welcome.start") && e.id != QLatin1String("payment.pay")) {
        fields.push_back(switchField(texts_.hideButton(), p + "hidden", e.hidden));
    }
    // Only the three custom kinds can be deleted; built-in buttons, pickers and strips never get
    // this button.
    if (e.kind == ScreenElementKind::customText || e.kind == ScreenElementKind::customImage ||
        e.kind == ScreenElementKind::customVideo) {
        const QString id = e.id;
        // This key is the same for every element and there is no updater, so the captured id is
        // renewed only by a rebuild. That depends on the other keys, such as the box block's path,
        // changing with the selection.
        fields.push_back(
            {QStringLiteral("button:deleteElement"), [this, id] {
                 QPushButton* b =
                     shell::makeButton(texts_.deleteElement(), QStringLiteral("deleteElement"),
                                       shell::ButtonKind::text, nullptr, {.autoDefault = false});
                 b->setIcon(editorIcon(EditorIcon::trash, shell::themeColors().primary, 20));
                 connect(b, &QPushButton::clicked, this, [this, id] {
                     if (const auto e = state_.elementById(id)) {
                         state_.deleteCustomElement(*e);
                     }
                 });
                 return b;
             }});
    }
    return fields;
}

// The type has two writers: its own dropdown, and the file field, which works it out again after a
// file is picked or cleared. Since the type's dropdown carries the shown word in its key, either
// change leads to a rebuild at the next redraw.
std::vector<ScreenInspector::Field> ScreenInspector::backgroundFields(const JsonPath& path) {
    const design::BackgroundDesign bg = screenBackground(state_.design(), state_.tab());
    const JsonPath type = path + "type";
    return {
        dropdownField(texts_.backgroundTypeField(), type, bg.type,
                      {QStringLiteral("color"), QStringLiteral("image"), QStringLiteral("video")}),
        colorField(texts_.backgroundColorField(), path + "color", bg.color),
        assetField(texts_.imageOrVideoField(), path + "url", bg.url, bg.assetId,
                   kImageFiles + QStringList{QStringLiteral("mp4"), QStringLiteral("mov")},
                   [this, type](const std::optional<EditorAssetRef>& ref) {
                       // The type as it is once the file is in, not as it was at the tap.
                       const Json* current = state_.get(type);
                       // A missing type, or one that is not a string, is passed on as an empty
                       // string instead of making the JSON conversion throw.
                       const QString now = current && current->is_string()
                                               ? QString::fromStdString(current->get<std::string>())
                                               : QString();
                       state_.set(type, backgroundTypeForRef(ref, now).toStdString());
                   }),
        dropdownField(
            texts_.backgroundFitField(), path + "fit", bg.fit,
            {QStringLiteral("cover"), QStringLiteral("letterbox"), QStringLiteral("fill")}),
    };
}

// One closure supplies the inputs to both the maker and the updater, so a new field and an updated
// one get the same label, value, limits and callback. A width of 0 leaves the size to the field
// itself.
ScreenInspector::Field ScreenInspector::numberField(const QString& label, const JsonPath& path,
                                                    double value, double lower, double upper,
                                                    int width) {
    auto inputs = [this, label, path, value, lower, upper] {
        return EditorNumberField::Inputs{
            label, value, [this, path](double v) { state_.set(path, editorNumberJson(v)); }, lower,
            upper};
    };
    return {QStringLiteral("number:") + pathKey(path),
            [inputs, width] {
                auto* f = new EditorNumberField(inputs());
                if (width > 0) {
                    f->setFixedWidth(width);
                    // The style's own minimum would be wider than the narrow field.
                    f->lineEdit()->setMinimumWidth(width / 2);
                }
                return f;
            },
            [inputs](QWidget* w) { static_cast<EditorNumberField*>(w)->setInputs(inputs()); }};
}

// Only the on or off value is refreshed in place; the label stays as built until the next rebuild.
ScreenInspector::Field ScreenInspector::switchField(const QString& label, const JsonPath& path,
                                                    bool value) {
    return {QStringLiteral("switch:") + pathKey(path),
            [this, label, path, value] {
                return new EditorSwitchRow(label, QString(), value,
                                           [this, path](bool on) { state_.set(path, on); });
            },
            [value](QWidget* w) { static_cast<EditorSwitchRow*>(w)->toggle()->setValue(value); }};
}

// The updater hands over the callback along with the text, so an updated field writes through the
// newest closure. An emptied field stores an empty string and does not remove the entry.
ScreenInspector::Field ScreenInspector::textField(const QString& label, const JsonPath& path,
                                                  const QString& value) {
    auto inputs = [this, label, path, value] {
        return EditorTextField::Inputs{label, value, [this, path](const QString& text) {
                                           state_.set(path, text.toStdString());
                                       }};
    };
    return {QStringLiteral("text:") + pathKey(path),
            [inputs] { return new EditorTextField(inputs()); },
            [inputs](QWidget* w) { static_cast<EditorTextField*>(w)->setInputs(inputs()); }};
}

// A stored value outside the options is shown as the first one without being written back: a fit
// of "stretch" would appear as "cover". The list must not be empty. The shown word ends the key,
// as in "option:sharing.recent_strip.direction-vertical", so a new choice rebuilds the field,
// which has no updater.
ScreenInspector::Field ScreenInspector::dropdownField(const QString& label, const JsonPath& path,
                                                      const QString& value,
                                                      const QStringList& options) {
    const QString shown = options.contains(value) ? value : options.front();
    return {QStringLiteral("option:") + pathKey(path) + QLatin1Char('-') + shown,
            [this, label, path, shown, options] {
                return new EditorOptionField(label, shown, options, texts_,
                                             [this, path](const QString& chosen) {
                                                 state_.set(path, chosen.toStdString());
                                             });
            }};
}

// Text that hexColor() cannot read falls back to black. The maker sets no colour, because redraw()
// runs the updater straight after it.
ScreenInspector::Field ScreenInspector::colorField(const QString& label, const JsonPath& path,
                                                   const QString& hex) {
    const QColor colour = hexColor(hex, Qt::black);
    return {QStringLiteral("color:") + pathKey(path),
            [this, label, path] {
                auto* f = new EditorColorField(
                    label, texts_.eyedropperTooltip(),
                    // The dialog starts at the colour shown at the tap.
                    [this, label, path](QColor shown) { pickColor(label, path, shown); },
                    [this, path] { state_.startEyedropper(path); });
                return f;
            },
            [this, path, colour](QWidget* w) {
                // The eyedropper's state is read when the updater runs, and only the field with
                // the very same path is marked as active. The path is optional, so it is tested
                // before it is dereferenced.
                const bool on = state_.eyedropperActive() && state_.eyedropperPath() &&
                                *state_.eyedropperPath() == path;
                static_cast<EditorColorField*>(w)->setValue(colour, on);
            }};
}

// The optional follow-up runs after the new reference is stored, with the file after a pick and
// with nullopt after a clear. It can therefore read a state that already holds the change.
ScreenInspector::Field
ScreenInspector::assetField(const QString& label, const JsonPath& path, const QString& url,
                            const QString& assetId, QStringList extensions,
                            std::function<void(const std::optional<EditorAssetRef>&)> then) {
    return {
        QStringLiteral("asset:") + pathKey(path),
        [this, label, path, extensions, then] {
            return new EditorAssetField(
                label, texts_,
                [this, path, extensions, then] { pickAsset(path, extensions, then); },
                [this, path, then] {
                    setAssetRef(path, std::nullopt);
                    if (then) {
                        then(std::nullopt);
                    }
                });
        },
        [url, assetId](QWidget* w) { static_cast<EditorAssetField*>(w)->setValue(url, assetId); }};
}

// The text itself is in the key, so a different hint, or the same one in another language, causes
// a rebuild and no updater is needed.
ScreenInspector::Field ScreenInspector::hint(const QString& text) {
    return {QStringLiteral("hint:") + text, [text] {
                auto* label = new QLabel(text);
                label->setWordWrap(true);
                label->setFont(shell::themeFont(12));
                QPalette palette = label->palette();
                palette.setColor(QPalette::WindowText, shell::themeColors().onSurfaceVariant);
                label->setPalette(palette);
                return label;
            }};
}

// The list starts from the filters that photoFiltersFor() returns for the stored ids, not from the
// raw ids. A change writes the whole list back in the order the widget reports.
ScreenInspector::Field ScreenInspector::filterList(const QStringList& stored) {
    QStringList ids;
    for (const design::PhotoFilter& f : design::photoFiltersFor(stored)) {
        ids.push_back(f.id);
    }
    return {QStringLiteral("filters:sharing.filter_strip.filters"),
            [this, ids] {
                return new FilterChoiceList(
                    texts_.filterStripFilters(), ids, texts_, [this](const QStringList& next) {
                        // Starting from an explicit array keeps an empty choice as [], where a
                        // default Json would stay null.
                        Json list = Json::array();
                        for (const QString& id : next) {
                            list.push_back(id.toStdString());
                        }
                        state_.set(at({"sharing", "filter_strip", "filters"}), std::move(list));
                    });
            },
            [ids](QWidget* w) { static_cast<FilterChoiceList*>(w)->setSelected(ids); }};
}

// The parameters are taken by value because the coroutine outlives the call: references to the
// caller's path or list could dangle once it is suspended.
QCoro::Task<>
ScreenInspector::pickAsset(JsonPath path, QStringList extensions,
                           std::function<void(const std::optional<EditorAssetRef>&)> then) {
    const support::TaskTicket alive = support::TaskTicket::whileAlive(this);
    // The picker stays in a local for the whole wait. If it is a coroutine lambda, its captures
    // live in this object and would be gone with a temporary.
    const PickAsset picker = pickerOf_ ? pickerOf_() : PickAsset();
    if (!picker) {
        co_return;
    }
    QCoro::Task<std::optional<EditorAssetRef>> picking = picker(std::move(extensions));
    const std::optional<EditorAssetRef> picked = co_await picking;
    // The ticket is tested before any member is touched, since the inspector may have been
    // destroyed during the wait. No file means the pick was given up, and the old reference stays;
    // only the clear action empties it.
    if (!alive || !picked) {
        co_return;
    }
    setAssetRef(path, picked);
    if (then) {
        then(picked);
    }
}

// Without a reference both entries become empty strings, which is how a file is cleared. The asset
// id is emptied in either case.
void ScreenInspector::setAssetRef(const JsonPath& path, const std::optional<EditorAssetRef>& ref) {
    // One report: a picked local file always replaces an uploaded one.
    state_.setMany(
        {{path, (ref ? ref->path : QString()).toStdString()}, {assetIdPath(path), std::string()}});
}

// The path is fixed at the tap, so the colour goes to that field even if the selection changes
// while the dialog is open. A dismissed dialog writes nothing. The result is stored as hex text,
// the form colorField() reads back.
QCoro::Task<> ScreenInspector::pickColor(QString label, JsonPath path, QColor colour) {
    const support::TaskTicket alive = support::TaskTicket::whileAlive(this);
    QCoro::Task<std::optional<QColor>> picking =
        pickEditorColor(this, std::move(label), colour, texts_);
    const std::optional<QColor> chosen = co_await picking;
    if (!alive || !chosen) {
        co_return;
    }
    state_.set(path, colorToHex(*chosen).toStdString());
}

} // namespace mivo::editor
