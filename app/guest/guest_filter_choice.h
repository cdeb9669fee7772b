#pragma once

#include "app/design/photo_filter.h"
#include "app/design/print_layout_renderer.h"
#include "app/devices/hardware_records.h"
#include "app/storage/booth_event_config.h"
#include "app/storage/layout_capture_plan.h"
#include "app/support/pending_completion.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace mivo::devices {
class MonitoredHardwareClient;
}

namespace mivo::guest {

class GuestBoothScreenState;

// The filter that changes nothing.
const design::PhotoFilter& originalFilter();

// A running step that others may wait for (any number of them, each once it ends).
using FilterStepDone = support::PendingCompletion<bool>;

// The guest's filter choice on one result: which filter is chosen, which one's print is shown,
// which one's print and photos are on disk, and the steps that get them there.
struct FilterSession {
    storage::LayoutCapturePlan plan;
    storage::BoothEventConfig event;
    QString layoutId;
    // The session's photos as placed in the print, before any filter.
    design::PhotoPaths sources;
    devices::CapturedPhoto unfilteredPhoto;
    std::optional<devices::CapturedPhoto> samplePhoto;
    // Composes the final print again with the filter's matrix (PNG bytes).
    std::function<QCoro::Task<QByteArray>(design::PhotoFilter)> render;
    // Packages and uploads the session again from the rewritten files.
    std::function<QCoro::Task<>()> republish;
    design::PhotoFilter selectedFilter;
    design::PhotoFilter renderedFilter;
    design::PhotoFilter savedFilter;
    devices::CapturedPhoto currentPhoto;
    std::optional<FilterStepDone> renderTask{};
    std::optional<FilterStepDone> saveTask{};
    std::optional<FilterStepDone> packageTask{};
    bool printed = false;
};

// The filter choice of the result, owned by the screen's state. Its loops run on the UI thread;
// a loop still running when the choice ends finishes its files and package on the detached
// session.
class GuestFilterChoice {
  public:
    // hardware: renders and saves the filtered photos.
    GuestFilterChoice(GuestBoothScreenState& state, devices::MonitoredHardwareClient& hardware);
    GuestFilterChoice(const GuestFilterChoice&) = delete;
    GuestFilterChoice& operator=(const GuestFilterChoice&) = delete;

    const std::shared_ptr<FilterSession>& session() const { return session_; }
    void setSession(std::shared_ptr<FilterSession> session) { session_ = std::move(session); }

    void onSelectResultFilter(const design::PhotoFilter& filter);
    // The choice ends (a start, the return to start, the admin console): the last rendered
    // filter is printed when the event prints automatically and nothing was printed yet.
    void endFilterChoice();

    // Filtered copies of the sources in "final-sources" of the session folder, one after
    // another; "original" copies them unchanged.
    static QCoro::Task<design::PhotoPaths>
    writeFilteredSources(devices::MonitoredHardwareClient& hardware, design::PhotoPaths sources,
                         storage::LayoutCapturePlan plan, design::PhotoFilter filter);
    // A copy of the photo beside the final print that no later save overwrites.
    static devices::CapturedPhoto compositePrintSnapshot(const storage::LayoutCapturePlan& plan,
                                                         const devices::CapturedPhoto& photo);
    // Waits for a step, ignoring its failure.
    static QCoro::Task<> waitFor(std::optional<FilterStepDone> step);
    // Runs a task as a step others can wait for.
    static FilterStepDone startStep(QCoro::Task<> task);

  private:
    void startFilterRender(std::shared_ptr<FilterSession> session);
    QCoro::Task<> renderFilterChoice(std::shared_ptr<FilterSession> session);
    void startFilterSave(std::shared_ptr<FilterSession> session);
    QCoro::Task<> saveFilterChoice(std::shared_ptr<FilterSession> session);
    QCoro::Task<> printWhenRendered(std::shared_ptr<FilterSession> session);

    GuestBoothScreenState& state_;
    devices::MonitoredHardwareClient& hardware_;
    std::shared_ptr<FilterSession> session_;
};

} // namespace mivo::guest
