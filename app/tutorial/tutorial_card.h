#pragma once

#include "app/shell/mivo_mascot.h"
#include "app/tutorial/tutorial_card_rules.h"
#include "app/tutorial/tutorial_overlay_geometry.h"

#include <QPointer>
#include <QWidget>
#include <optional>

class QPushButton;
class QScrollArea;

namespace mivo::l10n {
class AppLocalizations;
}

namespace mivo::tutorial {

class TutorialController;

// The card of the current step, built from the controller's step and chapter: the chapter chip,
// the step counter and the close button, the progress bar, the mascot with the texts (in a
// speech bubble beside it, or centred below it for a step without target), the tap hint while
// the step waits, and Back and Next. Its middle scrolls when the card gets less room than it
// wants. Every button only calls the controller. Named for tests: "tutorialCard",
// "tutorialChapterChip", "tutorialStepCounter", "tutorialClose", "tutorialProgress",
// "tutorialTitle", "tutorialBody", "tutorialTargetMissing", "tutorialTapHint", "tutorialBack",
// "tutorialNext", "tutorialMascot".
class TutorialCard final : public QWidget {
    Q_OBJECT

  public:
    TutorialCard(TutorialController& controller, const l10n::AppLocalizations& strings,
                 const shell::MascotEnvironment& mascot, QWidget* parent);

    // What decides the card besides the controller: the side of its target (none while the
    // target is missing or there is none) and whether the target is missing. Rebuilds only when
    // they changed.
    void setSituation(std::optional<TutorialPlacement> placement, bool targetMissing);
    void setStrings(const l10n::AppLocalizations& strings);
    // Builds the content anew from the controller.
    void rebuild();

    // The height the card wants at this width.
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }

    const TutorialCardRules& rules() const { return rules_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QWidget* buildHeader();
    QWidget* buildBody();
    QWidget* buildTexts(bool centred);
    QWidget* buildButtons();

    TutorialController& controller_;
    const l10n::AppLocalizations* strings_;
    shell::MascotEnvironment mascot_;
    std::optional<TutorialPlacement> placement_;
    bool targetMissing_ = false;
    TutorialCardRules rules_;
    QPointer<QWidget> content_;
};

} // namespace mivo::tutorial
