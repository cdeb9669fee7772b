#pragma once

#include <QObject>
#include <QString>
#include <QStringView>
#include <utility>
#include <vector>

namespace mivo::l10n {

class LanguageSurface;

// Holds the operator's language (admin console, guided tour) and the event's
// language (guest screen) and decides which of them the application shows:
// the choice of the surface that was shown most recently. One controller is
// made at start and lives as long as the process.
class BoothLocaleController : public QObject {
    Q_OBJECT

  public:
    BoothLocaleController(QString appLocale, QString boothLocale, QObject* parent = nullptr);

    // The effective locale: the one the application shows.
    const QString& value() const { return value_; }
    const QString& appLocale() const { return appLocale_; }
    const QString& boothLocale() const { return boothLocale_; }
    // A recomputation of value() is queued for the next pass of the event loop.
    bool updateScheduled() const { return updateScheduled_; }

    // Sets the operator's language after the console stored it. Notifies exactly
    // once when the language changes, even while a guest surface keeps the
    // effective locale, so that what follows the operator's language (the
    // context-free table, the tour overlay) takes it up.
    void applyAppLanguage(QStringView code);
    // Sets the event's language; notifies only when the effective locale changes.
    void applyEventLanguage(QStringView code);

  signals:
    // The effective locale changed, or the operator's language changed.
    void changed();

  private:
    friend class LanguageSurface;
    void showSurface(const LanguageSurface* surface, bool useBoothLanguage);
    void hideSurface(const LanguageSurface* surface);
    void removeSurface(const LanguageSurface* surface);
    void scheduleUpdate();
    void runScheduledUpdate();
    // Recomputes value(); true when it changed (and listeners were told).
    bool update();

    QString value_;
    QString appLocale_;
    QString boothLocale_;
    std::vector<std::pair<const LanguageSurface*, bool>> surfaces_;
    bool updateScheduled_ = false;
};

} // namespace mivo::l10n
