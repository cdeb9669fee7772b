/*
 * Shows the properties of a page's selected element and reports edits to them. setInputs reduces
 * the inputs to a shape (one element or not, its id and its type), rebuilds the widgets when the
 * shape differs from the last one, and then lets refresh put the current values into them. Edits
 * run the other way: a field turns its number into a set of changes, change applies them to a copy
 * of the element, and onElementChanged receives that copy. The panel doesn't alter its own inputs
 * on an edit; the new value comes back through the next setInputs.
 */
#include "app/editor/layout_property_panel.h"

#include "app/editor/canvas_geometry.h"
#include "app/editor/editor_elided_text.h"
#include "app/editor/editor_flow_layout.h"
#include "app/editor/editor_icons.h"
#include "app/editor/editor_number_field.h"
#include "app/editor/layout_photo_style_controls.h"
#include "app/l10n/editor_localizations.h"
#include "app/shell/theme.h"
#include "app/shell/themed_widgets.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <algorithm>
#include <cmath>

namespace mivo::editor {
namespace {

using design::PrintLayoutElement;
using design::PrintLayoutElementType;

constexpr int kFieldWidth = 96;
constexpr int kFieldGap = 10;
constexpr int kPropertyButtonGap = 8;
// The smallest width or height a field writes: typing 10 gives 40.
constexpr double kMinSide = 40;
constexpr int kDividerHeight = 28;
constexpr int kPathLines = 3;
// Photo numbers stay where a double still counts in whole numbers.
constexpr double kLargestPhotoNumber = 9007199254740992.0;

QWidget* gap(int height, QWidget* parent) {
    auto* space = new QWidget(parent);
    space->setFixedHeight(height);
    return space;
}

// A hairline across the middle of its height.
class Divider : public QWidget {
  public:
    explicit Divider(QWidget* parent) : QWidget(parent) { setFixedHeight(kDividerHeight); }

  protected:
    // At the fixed height of 28 the line lies at y = 14. The painter is a temporary and ends with
    // the statement.
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(QRect(0, height() / 2, width(), 1),
                                shell::themeColors().outlineVariant);
    }
};

// A photo leaves the switch for the last return, which also gives the function a result for a
// value that matches no case.
QString typeName(PrintLayoutElementType type, const l10n::EditorLocalizations& texts) {
    switch (type) {
    case PrintLayoutElementType::qr:
        return texts.elementQr();
    case PrintLayoutElementType::image:
        return texts.elementImage();
    case PrintLayoutElementType::photo:
        break;
    }
    return texts.elementPhoto();
}

} // namespace

// One number field of the row: its name after its message key, and how it reads and writes the
// element.
struct LayoutPropertyPanel::Field {
    // Null until buildSingle makes the field's widget, and null again once that widget is
    // destroyed; refresh skips such a field.
    QPointer<EditorNumberField> widget;
    // A function instead of a string, so refresh asks the texts again each time.
    std::function<QString()> label;
    std::function<double(const PrintLayoutElement&)> shown;
    // Turns the number typed into changes that name only the properties this field owns, with its
    // limits already applied.
    std::function<PrintLayoutElement::Changes(double)> changes;
};

LayoutPropertyPanel::LayoutPropertyPanel(Inputs inputs, const l10n::EditorLocalizations& texts,
                                         QWidget* parent)
    : EditorSection(texts.propertiesTitle(), parent), texts_(texts) {
    setObjectName(QStringLiteral("propertiesTitle"));
    setInputs(std::move(inputs));
}

// Defined here because destroying fields_ needs the complete Field, which only this file defines.
LayoutPropertyPanel::~LayoutPropertyPanel() = default;

// Position, size and rotation are left out on purpose: while they change, the shape stays equal
// and the widgets live on with new values. Without a single element the count is left out too, so
// going from two selected elements to none only changes the label's text.
LayoutPropertyPanel::Shape LayoutPropertyPanel::shapeOf(const Inputs& inputs) const {
    if (!inputs.element) {
        return {};
    }
    return {true, inputs.element->id(), inputs.element->type()};
}

void LayoutPropertyPanel::setInputs(Inputs inputs) {
    // Stored first, since rebuild and refresh read the members and not the parameter.
    inputs_ = std::move(inputs);
    const Shape shape = shapeOf(inputs_);
    if (shape != shape_) {
        shape_ = shape;
        rebuild();
    }
    refresh();
}

// Changes are applied to the element as it is at the time of the edit, not as it was when the
// field was built, so the properties not named keep their latest values. The callback is copied
// because it may lead back to setInputs, which replaces inputs_ during the call.
void LayoutPropertyPanel::change(const PrintLayoutElement::Changes& changes) {
    if (inputs_.element && inputs_.callbacks.onElementChanged) {
        const auto onElementChanged = inputs_.callbacks.onElementChanged;
        onElementChanged(inputs_.element->copyWith(changes));
    }
}

void LayoutPropertyPanel::rebuild() {
    clearChildren();
    selection_ = nullptr;
    fields_.clear();
    // Without a single element the panel is one label; refresh chooses its text.
    if (!shape_->single) {
        selection_ = new QLabel(this);
        selection_->setWordWrap(true);
        selection_->setFont(shell::textStyleFont(shell::TextStyle::bodyLarge));
        addChild(selection_);
        return;
    }
    buildSingle();
}

// Needs a shape with a single element. It creates the widgets with neutral values and no
// callbacks; the refresh that follows in setInputs supplies both.
void LayoutPropertyPanel::buildSingle() {
    const PrintLayoutElementType type = shape_->type;
    selection_ = new QLabel(this);
    selection_->setObjectName(QStringLiteral("elementTypeLine"));
    selection_->setFont(shell::themeFont(15, QFont::DemiBold));
    addChild(selection_);
    addChild(gap(10, this));

    const bool qr = type == PrintLayoutElementType::qr;
    // The fields are first listed without widgets; the loop further down creates one for each, in
    // this order.
    fields_.push_back({nullptr, [this] { return texts_.fieldX(); },
                       [](const PrintLayoutElement& e) { return e.x(); },
                       [](double v) { return PrintLayoutElement::Changes{.x = v}; }});
    fields_.push_back({nullptr, [this] { return texts_.fieldY(); },
                       [](const PrintLayoutElement& e) { return e.y(); },
                       [](double v) { return PrintLayoutElement::Changes{.y = v}; }});
    // A QR code stays square: its one size field shows the width and writes both sides, so typing
    // 25 gives 40 by 40.
    if (qr) {
        fields_.push_back({nullptr, [this] { return texts_.fieldSize(); },
                           [](const PrintLayoutElement& e) { return e.width(); },
                           [](double v) {
                               const double side = std::max(v, kMinSide);
                               return PrintLayoutElement::Changes{.width = side, .height = side};
                           }});
    } else {
        // Here each side has its own field, and writing one leaves the other as it is.
        fields_.push_back(
            {nullptr, [this] { return texts_.fieldWidth(); },
             [](const PrintLayoutElement& e) { return e.width(); },
             [](double v) { return PrintLayoutElement::Changes{.width = std::max(v, kMinSide)}; }});
        fields_.push_back({nullptr, [this] { return texts_.fieldHeight(); },
                           [](const PrintLayoutElement& e) { return e.height(); },
                           [](double v) {
                               return PrintLayoutElement::Changes{.height = std::max(v, kMinSide)};
                           }});
    }
    fields_.push_back(
        {nullptr, [this] { return texts_.fieldRotation(); },
         [](const PrintLayoutElement& e) { return e.rotation(); },
         [](double v) { return PrintLayoutElement::Changes{.rotation = normalizedDegrees(v)}; }});
    // Matched to fields_ by position, so the order and the number must follow the entries pushed
    // above: four for a QR code, five for the other types. A new field needs a name at the same
    // place.
    const QStringList names =
        qr ? QStringList{"fieldX", "fieldY", "fieldSize", "fieldRotation"}
           : QStringList{"fieldX", "fieldY", "fieldWidth", "fieldHeight", "fieldRotation"};
    auto* row = new QWidget(this);
    auto* flow = new EditorFlowLayout(kFieldGap, row);
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        Field& field = fields_[i];
        // The empty callback means that nothing is written back to the element before refresh has
        // put in its real value.
        auto* widget = new EditorNumberField({field.label(), 0, {}}, row);
        widget->setObjectName(names[int(i)]);
        widget->setFixedWidth(kFieldWidth);
        field.widget = widget;
        flow->addWidget(widget);
    }
    addChild(row);
    addChild(gap(12, this));

    auto* order = new QWidget(this);
    auto* orderFlow = new EditorFlowLayout(kPropertyButtonGap, order);
    // The two buttons differ only in the step they report, +1 for forward and -1 for backward. The
    // panel moves nothing itself; onOrderChanged gets the step.
    for (const auto& [name, text, delta] :
         {std::tuple{"bringForward", texts_.bringForward(), 1},
          std::tuple{"sendBackward", texts_.sendBackward(), -1}}) {
        QPushButton* button =
            shell::makeButton(text, QString::fromLatin1(name), shell::ButtonKind::outlined, order);
        // A local for the handler to capture by value, since the list being looped over is gone by
        // the time of a tap.
        const int step = delta;
        connect(button, &QPushButton::clicked, this, [this, step] {
            if (inputs_.callbacks.onOrderChanged) {
                const auto onOrderChanged = inputs_.callbacks.onOrderChanged;
                onOrderChanged(step);
            }
        });
        orderFlow->addWidget(button);
    }
    addChild(order);

    if (type == PrintLayoutElementType::photo) {
        addChild(new Divider(this));
        // Starts at 1 with no callback, and the style controls below with default inputs, until
        // refresh gives them the element's number, style and callbacks.
        photoNumber_ = new EditorNumberField({texts_.photoNumberField(), 1, {}}, this);
        photoNumber_->setObjectName(QStringLiteral("photoNumberField"));
        photoNumber_->setFixedWidth(2 * kFieldWidth);
        addChild(photoNumber_);
        addChild(gap(10, this));
        styleControls_ = new LayoutPhotoStyleControls({}, texts_, this);
        addChild(styleControls_);
    } else if (type == PrintLayoutElementType::image) {
        addChild(new Divider(this));
        auto* pick = shell::makeButton(texts_.pickImageButton(), QStringLiteral("pickImageButton"),
                                       shell::ButtonKind::outlined, this);
        pick->setIcon(editorIcon(EditorIcon::photoLibrary, shell::themeColors().primary, 20));
        pick->setIconSize(QSize(20, 20));
        // The callback is looked up at the tap, so one replaced by a later setInputs is used
        // without a rebuild; the copy keeps it alive if it leads to new inputs itself.
        connect(pick, &QPushButton::clicked, this, [this] {
            if (inputs_.callbacks.onPickImage) {
                const auto onPickImage = inputs_.callbacks.onPickImage;
                onPickImage();
            }
        });
        auto* pickRow = new QWidget(this);
        auto* pickFlow = new EditorFlowLayout(0, pickRow);
        pickFlow->addWidget(pick);
        addChild(pickRow);
        assetPath_ = new EditorElidedText(QString(), kPathLines, this);
        assetPath_->setObjectName(QStringLiteral("layoutImagePath"));
        assetPath_->setFont(shell::themeFont(13));
        addChild(assetPath_);
    }
}

// Puts values into the widgets that are there and creates or removes none. It relies on rebuild
// having run for the current shape, because it uses selection_ unchecked.
void LayoutPropertyPanel::refresh() {
    setTitle(texts_.propertiesTitle());
    if (!shape_->single) {
        // One label serves both cases, a count of the selected elements or a prompt to select one,
        // and its object name changes along with the text.
        const bool some = inputs_.selectedCount > 0;
        selection_->setObjectName(some ? QStringLiteral("selectedElementCount")
                                       : QStringLiteral("selectAnElement"));
        selection_->setText(some ? texts_.selectedElementCount(inputs_.selectedCount)
                                 : texts_.selectAnElement());
        return;
    }
    // shapeOf reports a single element only when the inputs hold one, so the optional can be
    // dereferenced here.
    const PrintLayoutElement& element = *inputs_.element;
    selection_->setText(texts_.elementTypeLine(typeName(element.type(), texts_)));
    for (const Field& field : fields_) {
        if (!field.widget) {
            continue;
        }
        // Copied into the handler, so that it holds no reference into fields_, which rebuild
        // clears.
        const auto changes = field.changes;
        field.widget->setInputs({field.label(), field.shown(element),
                                 [this, changes](double v) { change(changes(v)); }});
    }
    if (photoNumber_) {
        const std::int64_t number = element.shownPhotoNumber();
        // A typed 2.6 becomes photo 3, and 0 or -4 become 1. The clamp has to come before the
        // conversion, as turning a double too large for the integer type into one is undefined.
        photoNumber_->setInputs({texts_.photoNumberField(), double(number), [this](double v) {
                                     const double rounded =
                                         std::clamp(std::round(v), 1.0, kLargestPhotoNumber);
                                     change({.photoNumber = std::int64_t(rounded)});
                                 }});
        // Style and AI state belong to the photo number and are kept by the page, not the element.
        // After a change of number they are looked up anew here, and the controls follow without a
        // rebuild, as the number isn't part of the shape.
        const design::PhotoStyle* style = inputs_.layout.photoStyles().find(number);
        const std::vector<std::int64_t>& ai = inputs_.layout.aiPhotoNumbers();
        const LayoutPanelCallbacks& c = inputs_.callbacks;
        // Filled by position, so the order must be that of the members of
        // LayoutPhotoStyleControls::Inputs. The four pick and clear callbacks go into members of
        // one type, and the compiler wouldn't notice two of them swapped.
        styleControls_->setInputs(
            {number, style ? std::optional<design::PhotoStyle>(*style) : std::nullopt,
             c.onPickPhotoBackground, c.onPickPhotoForeground, c.onClearPhotoBackground,
             c.onClearPhotoForeground, std::find(ai.begin(), ai.end(), number) != ai.end(),
             c.onPhotoAiChanged});
    }
    if (assetPath_) {
        // An element without a path gives an empty string, and the line is hidden so that it
        // leaves no blank text below the button.
        const QString path = element.assetPath().value_or(QString());
        assetPath_->setText(path);
        assetPath_->setVisible(!path.isEmpty());
    }
}

} // namespace mivo::editor
