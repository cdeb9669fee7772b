#pragma once

#include <QDialog>
#include <chrono>
#include <memory>

class QPushButton;
class QScrollArea;

namespace mivo::l10n {
class AppLocalizations;
}
namespace mivo::support {
class RepeatingTimer;
class TimerFactory;
} // namespace mivo::support

namespace mivo::guest {

// The event's data-processing consent, shown before a session starts: the consent text in a
// scrolling area and two answers. Accepted means the guest agreed; "I disagree" and the time-out
// close it rejected. Escape and a tap outside do not close it: the guest answers or walks away.
class GdprConsentDialog : public QDialog {
    Q_OBJECT

  public:
    // `strings` is the guest screen's table; the time-out runs on the screen's timers.
    GdprConsentDialog(const QString& consentText, std::chrono::milliseconds timeout,
                      support::TimerFactory& timers, const l10n::AppLocalizations& strings,
                      QWidget* parent = nullptr);
    ~GdprConsentDialog() override;

    QScrollArea* textArea() const { return area_; }

    // The back action: the dialog stays.
    void reject() override;
    void done(int result) override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void sizeTextArea();

    QScrollArea* area_ = nullptr;
    std::unique_ptr<support::RepeatingTimer> timeout_;
};

} // namespace mivo::guest
