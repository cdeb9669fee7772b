#pragma once

#include "app/admin/admin_prompt_library.h"
#include "app/admin/admin_service_screen.h"
#include "app/admin/prompt_reference_defaults.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace mivo::tutorial {
class TutorialController;
}

namespace mivo::admin {

class AdminMyStylesView;
class AdminStyleGallery;
class AdminSegmentedControl;

// The AI styles area's content: the selector of its two views (the tour's aiStyleGallery), and
// under it My styles or the style gallery. My styles is laid out again when the library or the
// default reference changed; its buttons follow the busy flag. Named "adminPromptsScreen" with
// the selector "adminPromptLibraryTabs" (segments "...:mine", "...:gallery").
class AdminPromptsScreen : public QWidget {
    Q_OBJECT

  public:
    AdminPromptsScreen(AdminPromptLibrary& library, AdminStyleGallery& gallery,
                       tutorial::TutorialController* tour, QWidget* parent = nullptr);

  private:
    void choose(int index);
    void render();
    void showBody();

    AdminPromptLibrary& library_;
    AdminStyleGallery& gallery_;
    tutorial::TutorialController* tour_;
    AdminSegmentedControl* tabs_ = nullptr;
    QVBoxLayout* bodyHolder_ = nullptr;
    QPointer<QWidget> body_;
    QPointer<AdminMyStylesView> mine_;
    // What the shown My styles view was drawn from.
    QList<storage::PromptLibraryEntry> shownLibrary_;
    PromptReferenceDefaults shownDefaults_;
};

// Joins the AI styles area to the console: the behaviour objects of both views (children of the
// console, so the catalogue service closes with it), the reload after a sync that applied
// prompts, and the builder of the area's content.
AdminServiceScreen::ContentBuilder installPromptsArea(AdminServiceScreen& console,
                                                      AdminPromptOptions options,
                                                      tutorial::TutorialController* tour);

} // namespace mivo::admin
