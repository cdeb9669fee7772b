/*
 * Turns the design's prepayment screen into a list of positioned elements and hands it to the
 * stage at each rebuild. The order panel is the one part carried over: unplaced_ owns it until the
 * stage first runs the panel's factory, then a proxy widget does, which is kept in the stage's
 * media between builds. panel_ stays a plain pointer to the same panel throughout.
 */
#include "app/payments/screens/prepayment_view.h"

#include "app/guest/stage/designed_elements.h"
#include "app/guest/stage/designed_screen_stage.h"
#include "app/guest/stage/live_preview_content.h"
#include "app/payments/screens/guest_prepayment_panel.h"

#include <QGraphicsProxyWidget>
#include <QVBoxLayout>

namespace mivo::payments {

namespace {

const QString kPanelKey = QStringLiteral("prepayment-panel");

} // namespace

// panel_ is declared before unplaced_, so it reads panel.get() before the move empties the
// argument; swapping the two members would leave it null.
PrepaymentView::PrepaymentView(std::unique_ptr<GuestPrepaymentPanel> panel,
                               const support::Clock& clock, QWidget* parent)
    : QWidget(parent), clock_(clock), panel_(panel.get()), unplaced_(std::move(panel)) {
    setObjectName(QStringLiteral("prepayment-view"));
    stage_ = new guest::DesignedScreenStage(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stage_);
}

// Defined here because the header only forward-declares GuestPrepaymentPanel, and unplaced_ needs
// the full type to delete it.
PrepaymentView::~PrepaymentView() = default;

void PrepaymentView::rebuild(const PrepaymentViewInputs& inputs) {
    const design::PrepaymentScreenDesign& screen = inputs.design.prepayment();
    guest::DesignedScreen built{inputs.design.canvas(), screen.background, {}};
    if (inputs.previewFrame && screen.showLivePreview) {
        built.elements.push_back(
            {screen.livePreviewBox,
             guest::livePreviewContent(inputs.previewFrame, inputs.previewAspectRatio, clock_),
             QStringLiteral("live-preview"),
             {}});
    }
    for (guest::DesignedPositioned& element : guest::customScreenElements(screen.elements)) {
        built.elements.push_back(std::move(element));
    }
    // The same proxy with the same panel at every build.
    built.elements.push_back(
        {screen.orderPanelBox,
         [this](QSizeF size, guest::StageMedia& media) -> std::unique_ptr<QGraphicsObject> {
             // Nothing is kept at the first build, so the proxy is made and takes the panel over.
             // unplaced_ is empty from then on, so later builds depend on getting the kept proxy
             // back.
             std::unique_ptr<QGraphicsObject> kept(media.takeKept(kPanelKey));
             if (!kept) {
                 auto made = std::make_unique<QGraphicsProxyWidget>();
                 made->setWidget(unplaced_.release());
                 kept = std::move(made);
             }
             // Done at every build, since a changed design may give the order box another size.
             panel_->resize(size.toSize());
             media.keep(kPanelKey, kept.get());
             return kept;
         },
         kPanelKey,
         {}});
    stage_->rebuild(std::move(built));
}

} // namespace mivo::payments
