#pragma once

#include "app/support/timer_factory.h"

#include <QString>
#include <QWidget>
#include <chrono>
#include <memory>

class QLabel;

namespace mivo::shell {

inline constexpr std::chrono::milliseconds kSnackBarDuration{4000};

// How a message reads: plain news, or something that did not work (drawn in the error colour).
enum class SnackBarTone { neutral, error };

// A brief message at the bottom of the navigator's window ("Saved", "No connection"): above the
// pages and the dialogs open when it came, centred, gone after its time. A newer one takes the
// place of the one shown; a touch on it passes to nothing below.
class SnackBar final : public QWidget {
    Q_OBJECT

  public:
    SnackBar(const QString& text, QWidget* host, support::TimerFactory& timers,
             std::chrono::milliseconds duration);

    QString text() const;
    SnackBarTone tone() const { return tone_; }
    void setTone(SnackBarTone tone);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void place();

    QLabel* label_;
    SnackBarTone tone_ = SnackBarTone::neutral;
    std::unique_ptr<support::RepeatingTimer> expiry_;
};

// Shows the message over the navigator of context (else over context's window); the timer
// factory times it. Returns the snack bar, which deletes itself when its time is up.
SnackBar* showSnackBar(QWidget* context, const QString& text, support::TimerFactory& timers,
                       std::chrono::milliseconds duration = kSnackBarDuration);

} // namespace mivo::shell
