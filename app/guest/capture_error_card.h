#pragma once

#include "app/guest/stage/designed_item.h"

#include <QWidget>
#include <functional>

namespace mivo::l10n {
class AppLocalizations;
}

namespace mivo::guest {

struct CaptureErrorCardInputs {
    std::function<void()> onRetry;
    std::function<void()> onCancel;
    const l10n::AppLocalizations* strings = nullptr;
};

// The capture-failure card over the whole canvas: the canvas darkened by half-opaque black and a
// dark card (at most 720 canvas units wide) with the camera icon, the title, the reassurance that
// the photos taken are safe, the full-width "Retry this photo" and the plain "Cancel the entire
// session". Laid out in canvas units; the stage scales it with the rest of the screen.
class CaptureErrorCard final : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kMaxCardWidth = 720;

    explicit CaptureErrorCard(CaptureErrorCardInputs inputs, QWidget* parent = nullptr);

    QWidget* card() const { return card_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void placeCard();

    QWidget* card_;
};

// The card as a stage element filling its box.
DesignedContent captureErrorCardContent(CaptureErrorCardInputs inputs);

} // namespace mivo::guest
