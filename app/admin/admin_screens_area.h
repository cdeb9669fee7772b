#pragma once

#include "app/admin/admin_draft_history.h"
#include "app/design/screen_design_config.h"
#include "app/support/task_guard.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <optional>

namespace mivo::admin {

class AdminConsoleState;

// The screens tab's draft: the guest-screen design that the screen editor changes, its undo and
// redo history by bursts of edits, its debounced store 550 ms after the last edit and its sharing
// with the other devices of the account. The editor keeps no history and stores nothing; its
// restore defaults arrives here as one more edit. An edit is ignored while a co-editor's state
// is applied and refused (with a status) while another device holds the "screen" lease. A store
// belongs to the event context of its edit: for a context that has gone it writes nothing, and
// the baseline, the status line and the sync request follow only while the context matches. It
// registers the design's write with the console's unsaved-changes guard. UI thread only.
class AdminScreensArea {
  public:
    static constexpr std::chrono::milliseconds kDraftDelay{550};

    explicit AdminScreensArea(AdminConsoleState& console);
    AdminScreensArea(const AdminScreensArea&) = delete;
    AdminScreensArea& operator=(const AdminScreensArea&) = delete;

    // The editor's change callback; also undo, redo and the seeded texts' translation.
    void changeScreenDesign(design::ScreenDesignConfig design, bool clearRedo = true,
                            bool recordHistory = true);
    void undoScreen();
    void redoScreen();
    bool canUndo() const { return history_.canUndo(); }
    bool canRedo() const { return history_.canRedo(); }

    // Stores the draft for the event and context (the open ones by default); the burst's anchor
    // becomes an undo step first. False when the store failed (reported and shown), true
    // otherwise, also when nothing was written because the context has gone.
    QCoro::Task<bool>
    persistScreenDraft(std::optional<QString> expectedEventId = std::nullopt,
                       std::optional<support::TaskTicket> expectedContext = std::nullopt);

  private:
    AdminConsoleState& console_;
    AdminDraftHistory<design::ScreenDesignConfig> history_;
};

} // namespace mivo::admin
