/*
 * Keeps the shown surfaces in order and derives the effective locale from the last one: the
 * event's language if that surface asks for it, otherwise the operator's. Showing or hiding a
 * surface edits the list at once but queues the recomputation, while a language change recomputes
 * immediately. Both paths end in update(), which emits only when the value differs.
 */
#include "app/l10n/booth_locale_controller.h"

#include "app/l10n/booth_locale.h"

#include <QMetaObject>
#include <algorithm>

namespace mivo::l10n {

// value_ is declared before appLocale_, so it copies the parameter before the move takes it.
BoothLocaleController::BoothLocaleController(QString appLocale, QString boothLocale,
                                             QObject* parent)
    : QObject(parent), value_(appLocale), appLocale_(std::move(appLocale)),
      boothLocale_(std::move(boothLocale)) {}

void BoothLocaleController::applyAppLanguage(QStringView code) {
    const QString locale = boothLocaleForLanguageCode(code);
    if (locale == appLocale_) {
        return;
    }
    appLocale_ = locale;
    // update() has already emitted when it returns true; emitting again would notify twice.
    if (!update()) {
        emit changed();
    }
}

void BoothLocaleController::applyEventLanguage(QStringView code) {
    boothLocale_ = boothLocaleForLanguageCode(code);
    update();
}

void BoothLocaleController::removeSurface(const LanguageSurface* surface) {
    std::erase_if(surfaces_, [surface](const auto& entry) { return entry.first == surface; });
}

void BoothLocaleController::showSurface(const LanguageSurface* surface, bool useBoothLanguage) {
    // Removing first keeps one entry per surface and moves a surface shown again to the end, where
    // it decides.
    removeSurface(surface);
    surfaces_.emplace_back(surface, useBoothLanguage);
    scheduleUpdate();
}

void BoothLocaleController::hideSurface(const LanguageSurface* surface) {
    removeSurface(surface);
    scheduleUpdate();
}

void BoothLocaleController::scheduleUpdate() {
    if (updateScheduled_) {
        return;
    }
    updateScheduled_ = true;
    // The queued call runs once the current pass of the event loop is done, so
    // that one screen replacing another leads to one recomputation and the
    // locale never flickers in between.
    QMetaObject::invokeMethod(this, &BoothLocaleController::runScheduledUpdate,
                              Qt::QueuedConnection);
}

void BoothLocaleController::runScheduledUpdate() {
    // Cleared before update(), so that a listener of changed() that shows or hides a surface can
    // queue another pass.
    updateScheduled_ = false;
    update();
}

bool BoothLocaleController::update() {
    QString next = appLocale_;
    if (!surfaces_.empty() && surfaces_.back().second) {
        next = boothLocale_;
    }
    if (next == value_) {
        return false;
    }
    // Stored before the signal, so listeners that call value() read the new locale.
    value_ = std::move(next);
    emit changed();
    return true;
}

} // namespace mivo::l10n
