#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace mivo::l10n {

class BoothLocaleController;

// Ties a screen's widget to the language choice: while the widget is shown the
// surface is registered with the controller, and the most recently shown
// surface decides between the operator's language (useBoothLanguage false,
// the admin console) and the event's (true, the guest screen). The surface is
// a child of its widget and adds nothing to the screen. Without a controller
// it does nothing.
class LanguageSurface : public QObject {
    Q_OBJECT

  public:
    LanguageSurface(QWidget* widget, BoothLocaleController* controller, bool useBoothLanguage);
    ~LanguageSurface() override;

    bool useBoothLanguage() const { return useBoothLanguage_; }
    // A changed choice of a registered surface registers it again, so it becomes
    // the most recent one.
    void setUseBoothLanguage(bool useBoothLanguage);

    BoothLocaleController* controller() const { return controller_; }
    // Moves the registration to another controller (or none).
    void setController(BoothLocaleController* controller);

    bool isRegistered() const { return registeredWith_ != nullptr; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void registerSurface();
    void unregisterSurface();

    QWidget* widget_;
    QPointer<BoothLocaleController> controller_;
    QPointer<BoothLocaleController> registeredWith_;
    bool useBoothLanguage_;
};

} // namespace mivo::l10n
