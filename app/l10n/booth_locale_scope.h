#pragma once

#include "app/l10n/app_localizations.h"
#include "app/l10n/booth_locale_controller.h"
#include "app/l10n/editor_localizations.h"

#include <QObject>
#include <QPointer>
#include <QString>

namespace mivo::l10n {

// The root of the application's language: follows the controller, keeps the
// context-free handle (boothLocalizations) in the operator's language, and
// tells the views to re-translate (localeChanged) only when the effective
// locale really changes. Views are given the scope through their constructors
// and read their tables from it.
class BoothLocaleScope : public QObject {
    Q_OBJECT

  public:
    explicit BoothLocaleScope(BoothLocaleController* controller, QObject* parent = nullptr);
    // Sets the context-free handle back to Czech.
    ~BoothLocaleScope() override;

    BoothLocaleController* controller() const { return controller_; }
    // Follows another controller; takes up its state at once.
    void setController(BoothLocaleController* controller);

    // The locale the application was last built with.
    const QString& locale() const { return locale_; }
    // The tables of locale(). They live as long as the process; read them again
    // after localeChanged.
    const AppLocalizations& localizations() const;
    const EditorLocalizations& editorLocalizations() const;

    // The controller of a scope, or nullptr without one; callers do nothing then.
    static BoothLocaleController* controllerOf(const BoothLocaleScope* scope);

  signals:
    // The effective locale changed: views re-translate and re-render.
    void localeChanged(const QString& locale);

  private:
    void onLocaleChanged();

    QPointer<BoothLocaleController> controller_;
    QString locale_;
};

} // namespace mivo::l10n
