#pragma once

#include "core/boundary/channel.h"
#include "core/cameras/gphoto_context.h"
#include "core/cameras/gphoto_request.h"
#include "core/cameras/gphoto_shell.h"
#include "core/cameras/preview_frame_slot.h"
#include "core/cameras/preview_frames.h"
#include "core/hardware/boundary_records.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// The one thread that talks to the camera of the gPhoto back end. It alone owns the gphoto2
// shell, performs the requests of its queue strictly one after the other in the order they came,
// and while the live preview runs keeps putting fresh frames into the frame slot between
// requests.
namespace nativecore::cameras {

// What the worker thread keeps between requests; nobody else sees it.
struct GphotoWorkerState {
    std::unique_ptr<GphotoShell> session;
    bool connected = false;
    bool previewing = false;
    AutofocusDeadline autofocusDeadline;
};

class GphotoWorker {
  public:
    explicit GphotoWorker(GphotoContext context = {});
    // Closes the queue and waits for the request in hand; the shell is closed on the way out.
    ~GphotoWorker();
    GphotoWorker(const GphotoWorker&) = delete;
    GphotoWorker& operator=(const GphotoWorker&) = delete;

    // The booth's worker, made on first use and never destroyed.
    static GphotoWorker& process();

    // start_gphoto_worker: starts the thread the first time; concurrent first callers wait for
    // that one start. False when the thread could not be started or has ended since.
    bool start();
    bool started() const { return started_.load(); }

    // Queues the request, starting the worker first. False (the request dropped) when the queue
    // has no consumer.
    bool submit(GphotoRequest request);

    // gphoto_latest_frame: the newest frame not yet taken, taken out of the slot.
    std::optional<hardware::CameraPreviewFrame> latestFrame();

    // Ends the worker for good: later requests find no consumer.
    void stop();

    const GphotoContext& context() const { return context_; }

  private:
    GphotoContext context_;
    std::shared_ptr<PreviewFrameSlot> slot_ = std::make_shared<PreviewFrameSlot>();
    std::once_flag once_;
    std::atomic<bool> started_{false};
    std::mutex queueLock_;
    std::optional<boundary::Sender<GphotoRequest>> queue_; // guarded by queueLock_
    std::thread thread_;
};

// The worker thread's body: requests until the queue closes, frames between them while the
// preview runs.
void gphoto_worker_loop(boundary::Receiver<GphotoRequest> queue,
                        std::shared_ptr<PreviewFrameSlot> slot, const GphotoContext& context);

// Performs one request and replies on its channel.
void gphoto_handle_request(GphotoRequest& request, GphotoWorkerState& state, PreviewFrameSlot& slot,
                           const GphotoContext& context);

// The preview start (a shell, one frame, that frame in the slot), tried once more on a fresh
// shell when it fails; both errors are reported when the second try fails too.
Outcome<Done> gphoto_retry_fresh_shell(std::unique_ptr<GphotoShell>& session,
                                       PreviewFrameSlot& slot, const GphotoContext& context);

} // namespace nativecore::cameras
