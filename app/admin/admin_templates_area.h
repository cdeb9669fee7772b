#pragma once

#include "app/admin/admin_draft_history.h"
#include "app/design/print_layout_set.h"
#include "app/storage/prompt_library_entry.h"
#include "app/support/task_guard.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

namespace mivo::admin {

class AdminConsoleState;
class AdminScreensArea;

// The templates tab's draft: the print layout set that the layout-set editor changes, its undo
// and redo history by bursts of edits, its debounced store 550 ms after the last edit, its
// sharing with the other devices of the account and each layout's choice of AI styles. A set
// whose guest selection offers nothing is shown but neither stored nor shared. It also does, for
// both drafts, what comes from outside the editors: the normalisation of a set taken in (the
// loader's and co-editing's), the merge of the asset paths a cloud sync resolved, and the
// translation of untouched seeded texts when the event's language changes. A store belongs to
// the event context of its edit, as the screens' does. It registers the set's write, the
// normalisation, the path merge and the translation with the console. UI thread only.
class AdminTemplatesArea {
  public:
    static constexpr std::chrono::milliseconds kDraftDelay{550};
    // The event's autosave after a layout edit: its AI values derive from the layouts.
    static constexpr std::chrono::milliseconds kEventAutosaveDelay{650};

    AdminTemplatesArea(AdminConsoleState& console, AdminScreensArea& screens);
    AdminTemplatesArea(const AdminTemplatesArea&) = delete;
    AdminTemplatesArea& operator=(const AdminTemplatesArea&) = delete;

    // The editor's change callback; also undo, redo, the AI styles, the library and the seeded
    // texts' translation.
    void changeLayoutSet(design::PrintLayoutSet set, bool clearRedo = true,
                         bool recordHistory = true);
    void undoLayout();
    void redoLayout();
    bool canUndo() const { return history_.canUndo(); }
    bool canRedo() const { return history_.canRedo(); }

    // Stores the draft for the event and context (the open ones by default), committing the
    // burst's anchor first. False when it refused (an invalid guest selection) or the store
    // failed (reported and shown); true otherwise, also when the context has gone.
    QCoro::Task<bool>
    persistLayoutDraft(std::optional<QString> expectedEventId = std::nullopt,
                       std::optional<support::TaskTicket> expectedContext = std::nullopt);

    // Every layout's page through the layout editor's rule, everything else kept.
    static design::PrintLayoutSet normalizeLayoutSet(const design::PrintLayoutSet& set);
    // After a sync that pulled events: the paths the store now knows merged into both drafts and
    // both baselines, each separately, so a dirty draft stays dirty and a clean one clean.
    QCoro::Task<> refreshResolvedVisualAssetPaths();
    // The seeded texts of the design ("text", "label", "hint") and of the set ("name") in the new
    // language, each change an ordinary edit; texts the operator typed stay.
    void translateSeededText(const QString& from, const QString& to);

    // The price field is shown: a paid event, or one that follows a booth whose QR payment is on.
    bool priceShown() const;
    // The AI styles button of a layout is usable: not busy, and signed in to the cloud.
    bool aiStylesEnabled() const;
    // A layout's chosen styles: its own list when it has one (even empty), else the event's.
    QStringList selectedAiPromptIds(const design::NamedPrintLayout& layout) const;
    // The prompt text shown with them: the layout's own with its own list, else the event's.
    QString aiPromptText(const design::NamedPrintLayout& layout) const;
    // A tap on a style in the AI styles dialog of the layout opened for the event and context:
    // the style leaves or joins the layout's list, the first style's prompt becomes its prompt.
    // False (and nothing changes) while locked by another device, busy, out of context or when
    // the layout has gone.
    bool toggleLayoutAiStyle(const QString& layoutId, const storage::PromptLibraryEntry& entry,
                             const QString& eventId, const support::TaskTicket& context);

  private:
    bool matches(const QString& eventId, const support::TaskTicket& context) const;

    AdminConsoleState& console_;
    AdminScreensArea& screens_;
    AdminDraftHistory<design::PrintLayoutSet> history_;
};

} // namespace mivo::admin
