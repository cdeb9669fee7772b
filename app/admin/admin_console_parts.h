#pragma once

#include "app/admin/admin_area.h"
#include "app/design/print_layout_set.h"
#include "app/devices/hardware_records.h"
#include "app/storage/gallery_records.h"
#include "app/support/task_guard.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace mivo::admin {

class AdminConsoleState;

// One draft that the unsaved-changes guard writes before the operator leaves an area: the open
// event's settings, its layout set, its guest-screen design. Each is the part of the area that
// keeps it; the guard runs them in that order.
struct AdminDraftStep {
    // Brings the draft into the form it is stored in before it is looked at (the event form
    // writes its clamped numbers back). May be empty.
    std::function<void()> prepare;
    // The draft must be written now: it differs from what was last stored, or a burst of edits
    // is still open.
    std::function<bool()> needsPersist;
    // The names of its sections that still differ from the store, for the dirty-draft report:
    // the event's field names ("name", prefixed "event." in the report), "layout",
    // "screen_design"; empty when clean.
    std::function<QStringList()> unsavedSections;
    // Writes the draft. False: the step refused and said why itself; a failure is thrown.
    std::function<QCoro::Task<bool>()> persist;

    // The hooks read safely: a hook left empty counts as clean and nothing to write.
    bool mustPersist() const { return needsPersist && needsPersist(); }
    QStringList sections() const { return unsavedSections ? unsavedSections() : QStringList(); }
};

// The places where the console's areas join its frame. The frame calls each hook at the moment
// its area's behaviour needs; an area whose part is not built leaves its hooks empty and the
// frame goes on without them.
struct AdminConsoleParts {
    // The drafts, in the order the guard writes them.
    AdminDraftStep eventDraft;
    AdminDraftStep layoutDraft;
    AdminDraftStep screenDraft;

    // The save-all of the event and security settings; answers whether it succeeded. Without it
    // the unsaved-changes dialog's save keeps the operator where they are.
    std::function<QCoro::Task<bool>()> saveSettings;

    // Loading. The hardware read runs beside a load and acts only while the ticket is current.
    std::function<void(support::TaskTicket load)> startHardwareRead;
    // The open event's gallery, local photos and cloud photos merged. Without it: the local
    // photos, then the cloud ones.
    std::function<QCoro::Task<std::vector<storage::GalleryPhotoRecord>>()> loadGalleryPhotos;
    // The templates area's normalisation of a loaded layout set.
    std::function<design::PrintLayoutSet(design::PrintLayoutSet)> normalizeLayoutSet;
    // Writes the loaded values into the fields the areas own (the event form's drafts); called
    // while the state applies a load, so no field listener autosaves them.
    std::vector<std::function<void(AdminConsoleState&)>> applyLoadedValues;
    // After a load: co-editing of the open event (not awaited), the 24/7 resume check (awaited
    // before the first-run tour offer).
    std::function<void()> startCollaboration;
    std::function<QCoro::Task<>()> resumeUnattendedEvent;

    // The hardware area's pumps and readings, switched as the operator enters or leaves it.
    std::function<void(bool on)> setPreviewPump;
    std::function<void(bool on)> setPrinterStatusPump;
    std::function<void()> refreshHardware;
    // The hardware area's last snapshot (the gallery reads its printer's cut support); none before
    // the first read.
    std::function<std::optional<devices::HardwareSnapshot>()> hardwareSnapshot;

    // Reactions to a sync result: the gallery's reload, the drafts' resolved asset paths, the AI
    // style library's reload.
    std::function<void()> reloadGallery;
    std::function<void()> refreshResolvedAssetPaths;
    std::function<void()> reloadPromptLibrary;

    // The bars' actions that belong to areas: a new event, starting the open event.
    std::function<void()> createEvent;
    std::function<void()> startEvent;
};

} // namespace mivo::admin
