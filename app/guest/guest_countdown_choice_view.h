#pragma once

#include "app/devices/hardware_records.h"

#include <QWidget>
#include <array>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace mivo::l10n {
class AppLocalizations;
}
namespace mivo::shell {
class LivePreview;
}
namespace mivo::support {
class Clock;
}

namespace mivo::guest {

class CountdownOptionButton;

// What the countdown choice shows, rebuilt from the guest screen's state on every change.
struct GuestCountdownChoiceInputs {
    std::optional<devices::CameraPreviewFrame> previewFrame;
    std::optional<double> aspectRatio;
    std::optional<int> chosenSeconds;
    bool busy = false;
    std::function<void(int)> onChoose;
    std::function<void()> onStart;
};

// The guest's choice of countdown length over the darkened live preview: a card (at most 720
// pixels wide; this view is not scaled like a designed canvas) with the title, the hint, the 3,
// 6 and 10 second options and the start button. Not designed by the operator. Every control is
// disabled while the screen is busy; the start button also until an option is chosen.
class GuestCountdownChoiceView final : public QWidget {
    Q_OBJECT

  public:
    static constexpr std::array<int, 3> kOptions{3, 6, 10};
    static constexpr int kMaxCardWidth = 720;

    GuestCountdownChoiceView(const l10n::AppLocalizations& strings, const support::Clock& clock,
                             QWidget* parent = nullptr);

    void setInputs(GuestCountdownChoiceInputs inputs);
    // Only the preview's frame changed.
    void setPreviewFrame(std::optional<devices::CameraPreviewFrame> frame);
    void setStrings(const l10n::AppLocalizations& strings);

    shell::LivePreview* preview() const { return preview_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void retranslate();
    void place();

    const l10n::AppLocalizations* strings_;
    GuestCountdownChoiceInputs inputs_;
    shell::LivePreview* preview_;
    QWidget* scrim_;
    QWidget* card_;
    QLabel* title_;
    QLabel* hint_;
    std::array<CountdownOptionButton*, 3> options_{};
    QPushButton* start_;
};

} // namespace mivo::guest
