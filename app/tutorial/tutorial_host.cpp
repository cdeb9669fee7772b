/*
 * Lays the tour's overlay over a child widget and links the editor inside it to the tour. The
 * child sits in an anchor scope with two callbacks: one turns the editor's named parts into tour
 * targets, the other turns an editor event into a controller signal. Changes of the controller or
 * of the locale lead to refresh(), which creates, updates or removes the overlay to match. There
 * is an overlay only while a tour is active.
 */
#include "app/tutorial/tutorial_host.h"

#include "app/editor/editor_anchor_scope.h"
#include "app/l10n/booth_locale_controller.h"
#include "app/l10n/localizations.h"
#include "app/tutorial/tutorial_anchor.h"
#include "app/tutorial/tutorial_controller.h"
#include "app/tutorial/tutorial_layer.h"

#include <utility>

namespace mivo::tutorial {

// Compares the id with each name exactly, including case. An unknown id gives no value, and
// markEditorPart() then leaves the part unmarked.
std::optional<TutorialTarget> targetOfEditorAnchor(const QString& id) {
    namespace ids = editor::anchor_ids;
    using T = TutorialTarget;
    static const std::pair<const char*, TutorialTarget> kTable[] = {
        {ids::screenTabs, T::screenTabs},       {ids::screenAddElements, T::screenAddElements},
        {ids::screenCanvas, T::screenCanvas},   {ids::screenInspector, T::screenInspector},
        {ids::layoutList, T::layoutList},       {ids::layoutAdd, T::layoutAdd},
        {ids::layoutActions, T::layoutActions}, {ids::layoutToolbar, T::layoutToolbar},
        {ids::layoutCanvas, T::layoutCanvas},   {ids::layoutSidePanel, T::layoutSidePanel},
    };
    for (const auto& [name, target] : kTable) {
        if (id == QLatin1String(name)) {
            return target;
        }
    }
    return std::nullopt;
}

// The locale controller may be null; the booth's own language is then used and no locale change is
// followed. The scope's callbacks capture this host, which is also passed to the scope as its last
// argument.
TutorialHost::TutorialHost(QWidget* child, TutorialController& controller,
                           l10n::BoothLocaleController* localeController,
                           const shell::MascotEnvironment& environment, QWidget* parent)
    : QWidget(parent), controller_(controller), localeController_(localeController),
      environment_(environment), child_(child),
      scope_(new editor::EditorAnchorScope(
          [this](const QString& id, QWidget* view) { return markEditorPart(id, view); },
          [this](const QString& event) { reportEditorEvent(event); }, child, this)) {
    setObjectName(QStringLiteral("tutorialHost"));
    connect(&controller_, &TutorialController::changed, this, &TutorialHost::refresh);
    if (localeController_) {
        connect(localeController_, &l10n::BoothLocaleController::changed, this,
                &TutorialHost::refresh);
    }
    // Covers a tour that is already running when the host is made, for which no change signal
    // would come.
    refresh();
}

TutorialHost::~TutorialHost() {
    // The layer first: it watches the controller, which outlives the host.
    delete layer_;
}

// Gives back the same view on each path, whether or not it was marked, so the caller can use the
// result in place of what it passed.
QWidget* TutorialHost::markEditorPart(const QString& id, QWidget* view) {
    const std::optional<TutorialTarget> target = targetOfEditorAnchor(id);
    if (!target || !view) {
        return view;
    }
    // An editor that marks the same part again keeps one anchor for it.
    for (TutorialAnchor* anchor : view->findChildren<TutorialAnchor*>(Qt::FindDirectChildrenOnly)) {
        // An anchor of another controller on the same view is left alone. One of this controller
        // is only pointed at the new target.
        if (anchor->controller() == &controller_) {
            anchor->setTarget(*target);
            return view;
        }
    }
    new TutorialAnchor(*target, view, &controller_);
    return view;
}

// Passes on the one event that the tour waits for; other events are dropped here.
void TutorialHost::reportEditorEvent(const QString& event) {
    if (event == QLatin1String(editor::kLayoutElementSelected)) {
        controller_.signal(TutorialSignal::layoutElementSelected);
    }
}

// The result is a reference whose address matters: refresh() compares it with the last one to
// notice a change of language.
const l10n::AppLocalizations& TutorialHost::strings() const {
    if (localeController_) {
        return l10n::lookupAppLocalizations(localeController_->appLocale());
    }
    return l10n::boothLocalizations();
}

// Can be called at any time and as often as needed. If neither the tour's activity nor the
// language has changed, it leaves the overlay as it is.
void TutorialHost::refresh() {
    if (!controller_.active()) {
        if (layer_) {
            // Later: the tour mostly ends from a button on the overlay itself.
            layer_->hide();
            layer_->deleteLater();
            // Cleared at once, although the deletion comes later, so that a tour started in
            // between gets a new layer instead of the dying one.
            layer_ = nullptr;
        }
        return;
    }
    const l10n::AppLocalizations& table = strings();
    if (!layer_) {
        layer_ = new TutorialLayer(controller_, table, environment_, this);
        layerStrings_ = &table;
        // The layer may be created long after the last resize, so it needs its size now;
        // resizeEvent() only looks after later changes.
        layer_->setGeometry(rect());
        layer_->show();
        // Puts the layer above the scope with the child, which it has to cover.
        layer_->raise();
    } else if (&table != layerStrings_) {
        layerStrings_ = &table;
        layer_->setStrings(table);
    }
}

// No layout manages the scope and the layer, so both are fitted to the host by hand.
void TutorialHost::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    scope_->setGeometry(rect());
    if (layer_) {
        layer_->setGeometry(rect());
    }
}

} // namespace mivo::tutorial
