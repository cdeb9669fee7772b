#pragma once

#include "app/storage/prompt_library_entry.h"

#include <QLabel>
#include <QList>
#include <QWidget>

class QAbstractButton;

namespace mivo::tutorial {
class TutorialController;
}

namespace mivo::admin {

class AdminPromptLibrary;

// Text cut after a number of wrapped lines, the last one ending in an ellipsis.
class AdminLineLimitedLabel : public QLabel {
    Q_OBJECT

  public:
    AdminLineLimitedLabel(const QString& text, int lines, QWidget* parent = nullptr);

    const QString& fullText() const { return full_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QString cut(int width) const;

    QString full_;
    int lines_;
};

// The My styles view: in a section at most 720 wide, the intro, the default reference block, the
// styles' cards (or "No AI styles here yet.") and the two add buttons. Drawn from the state's
// library and default reference when built; the buttons follow the busy flag. Names:
// "adminMyStylesSection", "adminDefaultReference" (with "adminDefaultReferencePicture",
// "adminChangeDefaultPhoto", "adminRestoreDefaultPhoto"), "adminNoAiStyles", one
// "adminPromptCard:<id>" per style (with "adminPromptName", "adminPromptKind",
// "adminPromptTextPreview", "adminPromptEdit", "adminPromptPhoto", "adminPromptOriginal",
// "adminPromptRetry", "adminPromptDelete"), "adminAddSimplePrompt", "adminAddCompletePrompt".
class AdminMyStylesView : public QWidget {
    Q_OBJECT

  public:
    AdminMyStylesView(AdminPromptLibrary& library, tutorial::TutorialController* tour,
                      QWidget* parent = nullptr);

    void setBusy(bool busy);

  private:
    QWidget* defaultReferenceBlock();
    QWidget* promptCard(const storage::PromptLibraryEntry& entry);

    AdminPromptLibrary& library_;
    QList<QAbstractButton*> actions_;
};

} // namespace mivo::admin
