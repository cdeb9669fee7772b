/*
 * Puts the properties of the selection above the list of the page's elements in one scrolling
 * column. Both sections are fed from the same inputs, in the constructor and again on each
 * setInputs, so they show the same page and selection. The list entries are built here from the
 * layout, while the callbacks are handed on unchanged.
 */
#include "app/editor/layout_side_panel.h"

#include "app/editor/editor_element_list.h"
#include "app/editor/editor_icons.h"
#include "app/l10n/editor_localizations.h"
#include "app/l10n/localizations.h"
#include "app/shell/theme.h"

#include <QVBoxLayout>

namespace mivo::editor {
namespace {

using design::PrintLayoutElement;
using design::PrintLayoutElementType;

constexpr int kSideIconPixels = 24;

// Listing photo without a default case lets the compiler warn about a type that is added later;
// photos get the icon after the switch.
QIcon elementIcon(PrintLayoutElementType type) {
    const QColor ink = shell::themeColors().onSurfaceVariant;
    switch (type) {
    case PrintLayoutElementType::qr:
        return editorIcon(EditorIcon::qrCode, ink, kSideIconPixels);
    case PrintLayoutElementType::image:
        return editorIcon(EditorIcon::image, ink, kSideIconPixels);
    case PrintLayoutElementType::photo:
        break;
    }
    return editorIcon(EditorIcon::addPhoto, ink, kSideIconPixels);
}

QString elementLabel(const PrintLayoutElement& element, const l10n::EditorLocalizations& texts) {
    switch (element.type()) {
    case PrintLayoutElementType::qr:
        return texts.elementQrCode();
    case PrintLayoutElementType::image:
        return texts.elementImage();
    case PrintLayoutElementType::photo:
        break;
    }
    return texts.photoElementLabel(element.shownPhotoNumber());
}

// The panel keeps the returned reference, so texts passed in must outlive it.
const l10n::EditorLocalizations& textsOf(const LayoutSidePanel::Inputs& inputs) {
    return inputs.texts ? *inputs.texts : l10n::editorStrings(nullptr);
}

} // namespace

// Both sections are built with texts_, which works because texts_ is declared before them and is
// therefore initialised first. They start without a parent and go to the content widget below.
LayoutSidePanel::LayoutSidePanel(Inputs inputs, QWidget* parent)
    : QScrollArea(parent), texts_(textsOf(inputs)),
      properties_(new LayoutPropertyPanel(
          {inputs.selectedElement, inputs.selectedCount, inputs.layout, inputs.callbacks}, texts_)),
      elements_(new EditorElementList(
          {texts_.layoutElementsTitle(), {}, {}, {}, texts_.layoutElementsEmpty()})) {
    setObjectName(QStringLiteral("layoutSidePanel"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("layoutSidePanelContent"));
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    properties_->setParent(content);
    column->addWidget(properties_);
    column->addSpacing(8);
    elements_->setObjectName(QStringLiteral("layoutElementsTitle"));
    elements_->setParent(content);
    column->addWidget(elements_);
    // Takes up spare height, so the sections stay at the top in a tall panel.
    column->addStretch();
    // The layout is set on the content before this call, as QScrollArea requires; the scroll area
    // then owns the content and, through it, both sections.
    setWidget(content);
    viewport()->setAutoFillBackground(false);
    showElements(inputs);
}

// The texts in these inputs are not read; the ones chosen at construction stay in use.
void LayoutSidePanel::setInputs(Inputs inputs) {
    properties_->setInputs(
        {inputs.selectedElement, inputs.selectedCount, inputs.layout, inputs.callbacks});
    showElements(inputs);
}

void LayoutSidePanel::showElements(const Inputs& inputs) {
    // The element painted on top comes first; the bottom-most is order 1.
    const std::vector<PrintLayoutElement>& elements = inputs.layout.elements();
    std::vector<EditorElementEntry> entries;
    // The unsigned index is tested before it is decremented: three elements give 2, 1, 0, and an
    // empty page skips the loop, leaving the list to its empty text. The order shown is the index
    // plus one, so the topmost of three reads 3.
    for (std::size_t i = elements.size(); i-- > 0;) {
        const PrintLayoutElement& element = elements[i];
        entries.push_back({element.id(), elementIcon(element.type()), elementLabel(element, texts_),
                           texts_.layoutElementOrder(qint64(i) + 1)});
    }
    elements_->setInputs({texts_.layoutElementsTitle(), std::move(entries), inputs.selectedIds,
                          inputs.onSelect, texts_.layoutElementsEmpty()});
}

} // namespace mivo::editor
