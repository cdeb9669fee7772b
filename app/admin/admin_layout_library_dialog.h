#pragma once

#include "app/cloud/layout_template.h"
#include "app/design/print_layout_set.h"
#include "app/shell/booth_keyboard_dialog.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace mivo::cloud {
class LayoutLibraryService;
}
namespace mivo::editor {
class PictureCache;
}
namespace mivo::l10n {
class AppLocalizations;
}

namespace mivo::admin {

// The library dialog's content size, and its cards' largest width, gap and width per height.
inline constexpr int kLayoutLibraryWidth = 900;
inline constexpr int kLayoutLibraryHeight = 560;
inline constexpr int kLayoutLibraryCardMaxWidth = 280;
inline constexpr int kLayoutLibraryCardGap = 16;
inline constexpr double kLayoutLibraryCardAspect = 0.78;

// Adds a template to the open event; gives the status text, throws when it could not.
using UseLayoutTemplate = std::function<QCoro::Task<QString>(cloud::LayoutTemplate)>;

// The account's template library over the context: the list (loading, failed, empty or a grid of
// cards with the template's miniature, name, photo count, Use and a two-step Delete). Gives the
// use callback's text when a template was added, none when the dialog was closed otherwise.
// Results that arrive after it closed are dropped. Named "adminLayoutLibraryDialog"; cards
// "adminLayoutTemplate_<id>" with "adminLayoutTemplateUse" and "adminLayoutTemplateDelete", the
// message "adminLayoutLibraryMessage", the empty text "adminLayoutLibraryEmpty", the loading text
// "adminLayoutLibraryLoading", the close button "adminLayoutLibraryClose".
QCoro::Task<std::optional<QString>>
showLayoutLibraryDialog(QWidget* context, UseLayoutTemplate use,
                        cloud::LayoutLibraryService& service, const l10n::AppLocalizations& texts,
                        editor::PictureCache* pictures = nullptr);

// Saves one layout of the set into the library under a name typed on the booth keyboard; a name
// the library has (compared without case, surrounding blanks or runs of blanks) is refused. Gives
// the success text, none when cancelled. Named "adminSaveLayoutDialog" with the layout choice
// "adminSaveLayoutChoice" (only with more than one layout), the name "adminSaveLayoutName", the
// message "adminSaveLayoutMessage", "adminSaveLayoutCancel" and "adminSaveLayoutSave".
QCoro::Task<std::optional<QString>> showSaveLayoutToLibraryDialog(
    QWidget* context, cloud::LayoutLibraryService& service, design::PrintLayoutSet set,
    QString eventId, const l10n::AppLocalizations& texts, shell::BoothKeyboardEnvironment keyboard);

} // namespace mivo::admin
