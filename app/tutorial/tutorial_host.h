#pragma once

#include "app/shell/mivo_mascot.h"
#include "app/tutorial/tutorial_types.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

namespace mivo::editor {
class EditorAnchorScope;
}

namespace mivo::l10n {
class AppLocalizations;
class BoothLocaleController;
} // namespace mivo::l10n

namespace mivo::tutorial {

class TutorialController;
class TutorialLayer;

// The tour's place at the top of the application: the content below (the navigator, wrapped for
// the touch-keyboard dismissal by the root) inside the one editor anchor scope, and above it the
// overlay slot, which holds the overlay exactly while a tour runs. The overlay always speaks the
// operator's language, even over the guest screen, and follows every change of the controller
// and of the language. Through the scope, an editor's marked regions become tour targets and
// its selection becomes the signal layoutElementSelected. Object name "tutorialHost".
class TutorialHost final : public QWidget {
    Q_OBJECT

  public:
    // Without a language controller the overlay takes the operator's table of the process
    // (boothLocalizations).
    TutorialHost(QWidget* child, TutorialController& controller,
                 l10n::BoothLocaleController* localeController,
                 const shell::MascotEnvironment& environment, QWidget* parent = nullptr);
    ~TutorialHost() override;

    QWidget* child() const { return child_; }
    editor::EditorAnchorScope* anchorScope() const { return scope_; }
    // The overlay while a tour runs, else nullptr.
    TutorialLayer* layer() const { return layer_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void refresh();
    const l10n::AppLocalizations& strings() const;
    QWidget* markEditorPart(const QString& id, QWidget* view);
    void reportEditorEvent(const QString& event);

    TutorialController& controller_;
    QPointer<l10n::BoothLocaleController> localeController_;
    shell::MascotEnvironment environment_;
    QPointer<QWidget> child_;
    editor::EditorAnchorScope* scope_;
    QPointer<TutorialLayer> layer_;
    const l10n::AppLocalizations* layerStrings_ = nullptr;
};

// The tour target of an editor anchor id ("layout.canvas" is layoutCanvas); none for an id the
// tour does not know.
std::optional<TutorialTarget> targetOfEditorAnchor(const QString& id);

} // namespace mivo::tutorial
