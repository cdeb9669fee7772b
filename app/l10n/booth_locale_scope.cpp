/*
 * Passes the controller's state on in two parts: the context-free handle takes the operator's
 * language on every notification, while the scope's own locale moves only with the effective
 * value. Tables are looked up by that stored locale on each call, so it is updated before the
 * views are told to read again.
 */
#include "app/l10n/booth_locale_scope.h"

#include "app/l10n/booth_locale.h"
#include "app/l10n/booth_locale_controller.h"
#include "app/l10n/localizations.h"

namespace mivo::l10n {

BoothLocaleScope::BoothLocaleScope(BoothLocaleController* controller, QObject* parent)
    : QObject(parent), controller_(controller), locale_(controller->value()) {
    setBoothLocalizations(controller->appLocale());
    connect(controller, &BoothLocaleController::changed, this, &BoothLocaleScope::onLocaleChanged);
}

BoothLocaleScope::~BoothLocaleScope() {
    setBoothLocalizations(czechLocale());
}

void BoothLocaleScope::setController(BoothLocaleController* controller) {
    // A null controller is ignored and the current one stays connected.
    if (controller == controller_ || controller == nullptr) {
        return;
    }
    // The QPointer turns null when the old controller has been destroyed; Qt has then already
    // dropped its connections.
    if (controller_ != nullptr) {
        disconnect(controller_, nullptr, this, nullptr);
    }
    controller_ = controller;
    connect(controller, &BoothLocaleController::changed, this, &BoothLocaleScope::onLocaleChanged);
    onLocaleChanged();
}

const AppLocalizations& BoothLocaleScope::localizations() const {
    return lookupAppLocalizations(locale_);
}

const EditorLocalizations& BoothLocaleScope::editorLocalizations() const {
    return lookupEditorLocalizations(locale_);
}

BoothLocaleController* BoothLocaleScope::controllerOf(const BoothLocaleScope* scope) {
    return scope != nullptr ? scope->controller() : nullptr;
}

void BoothLocaleScope::onLocaleChanged() {
    const QString next = controller_->value();
    // Done before the comparison, because changed() also arrives when only the operator's language
    // moved. It also means that views reacting to localeChanged find the handle up to date.
    setBoothLocalizations(controller_->appLocale());
    if (next != locale_) {
        locale_ = next;
        emit localeChanged(locale_);
    }
}

} // namespace mivo::l10n
