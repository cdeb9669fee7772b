/*
 * Turns the show and hide events of a widget into showSurface and hideSurface calls on the
 * controller. Construction installs the event filter; from then on the registration follows the
 * widget, and the two setters renew or move it. registeredWith_ names the controller that holds
 * the registration, and both it and controller_ turn null when their controller is deleted.
 */
#include "app/l10n/language_surface.h"

#include "app/l10n/booth_locale_controller.h"

#include <QEvent>
#include <QWidget>

namespace mivo::l10n {

LanguageSurface::LanguageSurface(QWidget* widget, BoothLocaleController* controller,
                                 bool useBoothLanguage)
    : QObject(widget), widget_(widget), controller_(controller),
      useBoothLanguage_(useBoothLanguage) {
    widget_->installEventFilter(this);
    // A widget already on screen gets no Show event for having been shown earlier, so it registers
    // at once.
    if (widget_->isVisible()) {
        registerSurface();
    }
}

LanguageSurface::~LanguageSurface() {
    unregisterSurface();
}

void LanguageSurface::setUseBoothLanguage(bool useBoothLanguage) {
    if (useBoothLanguage == useBoothLanguage_) {
        return;
    }
    useBoothLanguage_ = useBoothLanguage;
    if (isRegistered()) {
        registerSurface();
    }
}

void LanguageSurface::setController(BoothLocaleController* controller) {
    if (controller == controller_) {
        return;
    }
    // Read before unregisterSurface(), which clears the registration. Visibility counts too, since
    // a shown widget without a controller was not registered.
    const bool shown = isRegistered() || widget_->isVisible();
    unregisterSurface();
    controller_ = controller;
    if (shown) {
        registerSurface();
    }
}

bool LanguageSurface::eventFilter(QObject* watched, QEvent* event) {
    // Spontaneous show and hide events come from the window system (a window
    // minimised and restored); the screen stays where it is in the application.
    if (watched == widget_ && !event->spontaneous()) {
        if (event->type() == QEvent::Show) {
            // A repeated Show does not register again, which would make this surface the most
            // recent one.
            if (!isRegistered()) {
                registerSurface();
            }
        } else if (event->type() == QEvent::Hide) {
            unregisterSurface();
        }
    }
    return QObject::eventFilter(watched, event);
}

void LanguageSurface::registerSurface() {
    if (controller_ == nullptr) {
        return;
    }
    registeredWith_ = controller_;
    controller_->showSurface(this, useBoothLanguage_);
}

void LanguageSurface::unregisterSurface() {
    if (registeredWith_ != nullptr) {
        registeredWith_->hideSurface(this);
    }
    registeredWith_ = nullptr;
}

} // namespace mivo::l10n
