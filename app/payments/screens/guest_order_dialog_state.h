#pragma once

#include "app/payments/payment_config.h"

#include <QObject>
#include <cstdint>
#include <optional>

namespace mivo::payments {

// The rules of the order before a terminal-paid session: the number of printed copies, 0
// meaning digital only, moved by whole sheets (2 with cut paper, else 1) up to the configured
// maximum, and the price of the order. Without widgets, so that its rules are tested alone.
class GuestOrderDialogState : public QObject {
    Q_OBJECT

  public:
    GuestOrderDialogState(PaymentConfig config, bool cutPaper, bool printsOffered,
                          bool digitalOffered, QObject* parent = nullptr);

    const PaymentConfig& config() const { return config_; }
    bool cutPaper() const { return cutPaper_; }
    bool printsOffered() const { return printsOffered_; }
    bool digitalOffered() const { return digitalOffered_; }
    int step() const { return cutPaper_ ? 2 : 1; }
    int copies() const { return copies_; }

    bool printsSelected() const { return copies_ > 0; }
    // The number on the prints chip: the copies, or the step while digital only is chosen.
    int printsChipCount() const { return copies_ > 0 ? copies_ : step(); }
    bool canDecrease() const { return copies_ > step(); }
    bool canIncrease() const { return copies_ > 0 && copies_ + step() <= config_.maxPrintCopies; }
    // The largest order: an odd maximum is one less on cut paper, which comes in pairs.
    int maximumCopies() const;
    PaymentOrder order() const { return PaymentOrder{copies_, cutPaper_}; }
    // The price of order(); none when the settings cannot price it.
    std::optional<std::int64_t> totalMinor() const;

    void choosePrints();
    void chooseDigital();
    void decrease();
    void increase();

  signals:
    void changed();

  private:
    void setCopies(int copies);

    PaymentConfig config_;
    bool cutPaper_;
    bool printsOffered_;
    bool digitalOffered_;
    int copies_;
};

} // namespace mivo::payments
