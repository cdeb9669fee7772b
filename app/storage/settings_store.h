#pragma once

#include "app/payments/booth_qr_payment.h"

#include <QString>
#include <QStringView>
#include <optional>

namespace mivo::storage {

class StoreConnection;

// The booth's settings in the app_settings table: generic key and value access, the admin PIN,
// the technical pause, the unattended (24/7) mode, the booth-wide QR payment, the operator's and
// the booth's language and the flag of the first-run tour.
class SettingsStore {
  public:
    explicit SettingsStore(StoreConnection& store) : store_(store) {}
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // Key and value texts; a key without a row reads as the empty text.
    QString getAppSetting(const QString& key);
    void setAppSetting(const QString& key, const QString& value);

    // The admin PIN. Switching off, or saving without a new (non-blank) PIN, keeps the stored
    // verifier, so switching on again reuses the old PIN.
    void updateAdminPin(bool enabled, const std::optional<QString>& pin);
    // True without looking at the pin while the PIN is off; else whether the trimmed pin matches
    // the stored verifier. A verifier of older versions that matches is replaced by the current
    // form.
    bool verifyAdminPin(const QString& pin);

    void updateTechnicalPauseActive(bool active);
    // Switching off also forgets the unattended event.
    void updateUnattendedMode(bool enabled);
    // Only while 24/7 mode is on: the event to start again after a restart (none: empty).
    void setActiveUnattendedEvent(const std::optional<QString>& eventId);

    void updateBoothQrPayment(const payments::BoothQrPayment& payment);
    // The stored booth QR payment, as the admin snapshot reads it; the default when absent or
    // unreadable.
    payments::BoothQrPayment boothQrPayment();

    // The guest screens' language; follows the current event.
    QString loadBoothLanguage();
    // The operator's language; the booth language, stored, on the first read.
    QString loadAppLanguage();
    void saveAppLanguage(const QString& code);
    // A language code for a system locale name: its language part when the booth supports it,
    // "cs" for no language, "C" and "POSIX", else "en".
    static QString boothLanguageForSystemLocale(QStringView localeName);
    // The stored booth language; with an event language that differs, that language, which is
    // then stored. eventLanguage is the current event's (normalised) language. The admin
    // snapshot reads the language through this with the event it has already loaded.
    QString rememberBoothLanguage(const std::optional<QString>& eventLanguage);

    bool isFirstRunTutorialOffered();
    void markFirstRunTutorialOffered();

  private:
    // The normalised language of the current event, or none without one.
    std::optional<QString> currentEventLanguage();

    StoreConnection& store_;
};

} // namespace mivo::storage
