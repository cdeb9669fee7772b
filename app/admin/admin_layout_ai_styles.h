#pragma once

#include "app/storage/prompt_library_entry.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QPushButton;
class QWidget;

namespace mivo::l10n {
class AppLocalizations;
}

namespace mivo::admin {

class AdminConsoleState;
class AdminTemplatesArea;
class PromptImageCache;

// One tile's width in the style picker, and the height of its before/after comparison.
inline constexpr int kAiPromptTileWidth = 180;
inline constexpr int kAiPromptComparisonHeight = 92;
// The AI styles dialog's content width.
inline constexpr int kLayoutAiStylesWidth = 780;

// The layout's extra control in the layout-set editor: "AI styles" with a sparkle, at least
// 140 x 56, disabled while the console is busy or in local mode; a tap opens the layout's AI
// styles dialog. Named "adminLayoutAiStylesAction".
QPushButton* layoutAiStylesButton(AdminTemplatesArea& area, const l10n::AppLocalizations& texts,
                                  std::function<void()> onOpen, QWidget* parent = nullptr);

// The tiles of the account's AI style library: a "Custom prompt" chip while no style is chosen
// and a prompt text is typed, then one 180 px tile per style (its comparison, its name), the
// chosen ones tinted and framed in the primary colour; or, with neither, the empty texts. A tap
// on a tile calls onToggle with its style. Named "adminAiPromptPicker", tiles
// "adminAiPromptTile_<id>", the chip "adminCustomPromptChip".
QWidget* buildAiPromptPicker(const QString& promptText,
                             std::function<void(const storage::PromptLibraryEntry&)> onToggle,
                             const QStringList& selectedIds,
                             const QList<storage::PromptLibraryEntry>& library,
                             PromptImageCache& cache, const l10n::AppLocalizations& texts,
                             QWidget* parent = nullptr);

// The AI styles dialog of one layout over the context, for the event open now: its title, the
// hint and the picker, rebuilt after each toggle; an empty view once the layout or the event
// context has gone. Nothing opens without a current event. Named "adminLayoutAiStylesDialog".
QCoro::Task<> showLayoutAiStyles(QWidget* context, AdminConsoleState& console,
                                 AdminTemplatesArea& area, PromptImageCache& cache,
                                 QString layoutId);

} // namespace mivo::admin
