/*
 * Runs the gPhoto camera on one thread: callers queue requests through a sender guarded by a
 * mutex, and the worker loop takes them one by one and hands them to the overload for their type.
 * The shell, the two flags and the autofocus deadline belong to that thread alone and so need no
 * lock; frames leave through the shared slot, answers through the request's reply channel. A
 * connect must succeed before a preview start or a capture is accepted, and autofocus needs a
 * running preview. While the preview runs, the loop alternates one frame with a bounded wait for
 * the next request.
 */
#include "core/cameras/gphoto_worker.h"

#include "core/cameras/camera_detection.h"
#include "core/cameras/capture_settings.h"
#include "core/cameras/gphoto_error_code.h"
#include "core/cameras/gphoto_runtime.h"
#include "core/cameras/run_gphoto_once.h"

#include <chrono>
#include <system_error>
#include <thread>

namespace nativecore::cameras {
namespace {

using Clock = std::chrono::steady_clock;
using boundary::ReceiveStatus;

const char* truth(bool value) {
    return value ? "true" : "false";
}

template <class T>
void reply(ReplySender<T>& channel, T value) {
    // A caller that stopped waiting has released its end; the reply is dropped.
    channel.send(std::move(value));
}

// Called after the failed shell has been released, so the pause lies between the end of the old
// gphoto2 and the start of the next. The error text alone decides its length.
void pauseBeforeFreshShell(const std::string& error, const GphotoContext& context) {
    std::this_thread::sleep_for(is_claim_error(error) ? context.timings.claimedRetryPause
                                                      : context.timings.retryPause);
}

// The operation that the fresh-shell retry wraps: a running shell and its first frame in the slot.
Outcome<Done> startPreviewOnShell(std::unique_ptr<GphotoShell>& session, PreviewFrameSlot& slot,
                                  const GphotoContext& context) {
    // A shell already in the session comes back even when its process has died. Such a failure
    // first shows at the frame below, which is why the retry empties the session before it calls
    // this again.
    auto shell = start_gphoto_shell(context, session);
    if (!shell) {
        return fail(shell.error());
    }
    auto frame = gphoto_capture_preview(**shell, context);
    if (!frame) {
        return fail(frame.error());
    }
    slot.store(std::move(frame).value());
    return Done{};
}

Outcome<std::string> connectCamera(const GphotoContext& context) {
    // Checked first, so that a runtime without gphoto2 is reported with its own error before
    // anything is launched.
    if (auto present = gphoto_exe_path(gphoto_runtime_dir(context)); !present) {
        return fail(present.error());
    }
    // A one-off run beside the shell: connecting neither opens nor releases the session. The shell
    // starts with the first preview or capture.
    auto listing = run_gphoto_once(context, "--auto-detect", context.timings.connectDetect);
    if (!listing) {
        return fail(listing.error());
    }
    if (auto model = parse_auto_detect_model(*listing)) {
        // This generic name does not tell which camera it is, so the USB devices are consulted to
        // refine it. Other names are returned as parsed.
        if (*model == "USB PTP Class Camera") {
            return refine_generic_camera_model(*model, context.usbDevices());
        }
        return *model;
    }
    // Reached when the listing held no model. A camera-like USB device turns the plain "not found"
    // into a message that names it; an empty name is treated as no device.
    if (const auto name = find_camera_like_device(context.usbDevices()); name && !name->empty()) {
        return fail("Windows sees " + *name + ", but gPhoto cannot control it.");
    }
    return fail("gPhoto did not find a connected camera.");
}

// Built anew for one request and holding only references, so whatever must outlast the request
// belongs in state_ or slot_.
class RequestHandler {
  public:
    RequestHandler(GphotoWorkerState& state, PreviewFrameSlot& slot, const GphotoContext& context)
        : state_(state), slot_(slot), context_(context) {}

    void operator()(ConnectRequest& request) {
        auto model = connectCamera(context_);
        // A failed connect leaves an earlier true in place; only a session reset sets the flag
        // back to false.
        if (model) {
            state_.connected = true;
        }
        reply(request.reply, std::move(model));
    }

    void operator()(StartPreviewRequest& request) {
        log(std::string("gphoto worker start preview requested connected=") +
            truth(state_.connected) + " previewing=" + truth(state_.previewing));
        Outcome<Done> started = state_.connected
                                    ? gphoto_retry_fresh_shell(state_.session, slot_, context_)
                                    : Outcome<Done>(fail("No gPhoto camera session is open."));
        // The loop reads this flag once the handler returns and then begins fetching frames. A
        // failed start also ends a preview that was already running.
        state_.previewing = started.ok();
        if (started) {
            log("gphoto worker start preview succeeded");
        } else {
            log("gphoto worker start preview failed: " + started.error());
        }
        reply(request.reply, std::move(started));
    }

    void operator()(PreviewAutofocusRequest& request) {
        log(std::string("gphoto worker preview autofocus requested connected=") +
            truth(state_.connected) + " previewing=" + truth(state_.previewing));
        if (!state_.connected || !state_.previewing) {
            reply(request.reply,
                  Outcome<Done>(fail("Live preview must be running before autofocus starts.")));
            return;
        }
        // An earlier run is stopped first, because the assignment below replaces the deadline that
        // marks it as under way.
        stopAutofocus();
        if (!state_.session) {
            reply(request.reply, Outcome<Done>(fail("No gPhoto shell session is open.")));
            return;
        }
        // The reply does not wait for the run to end. The worker loop compares this deadline with
        // the clock between frames and stops the run then.
        state_.autofocusDeadline = gphoto_preview_autofocus_run(*state_.session, context_);
        reply(request.reply, Outcome<Done>(Done{}));
    }

    void operator()(StopPreviewRequest& request) {
        log("gphoto worker stop preview requested");
        // Comes while the shell is still at hand. The shell itself stays open, so a later preview
        // or capture can go on with it.
        stopAutofocus();
        state_.previewing = false;
        slot_.clear();
        reply(request.reply, Outcome<Done>(Done{}));
    }

    void operator()(ResetSessionRequest& request) {
        log("gphoto worker reset session requested");
        state_.connected = false;
        state_.previewing = false;
        state_.autofocusDeadline.reset(); // the drive is left to the camera
        state_.session.reset();
        slot_.clear();
        // The pause follows the release of the shell and precedes the reply, so the caller hears
        // back only once it is over. Requests queued meanwhile wait too.
        std::this_thread::sleep_for(context_.timings.resetPause);
        reply(request.reply, Done{});
    }

    void operator()(StudioFlashRequest& request) {
        // Without an open shell nothing is sent and the reply is still a success; this request
        // does not start one.
        if (state_.session) {
            log(std::string("gphoto worker applying studio flash=") + truth(request.enabled));
            for (const std::string& command :
                 gphoto_set_program_mode(state_.session->vendor(), request.enabled)) {
                // A refused setting is logged and the loop goes on, so one that a model lacks does
                // not hold back the rest.
                if (auto sent = state_.session->command(command, context_.timings.setupCommand);
                    !sent) {
                    log("gphoto studio flash skipped unsupported setting: " + command + " (" +
                        sent.error() + ")");
                }
            }
        }
        reply(request.reply, Outcome<Done>(Done{}));
    }

    void operator()(CaptureRequest& request) {
        // The logged time runs from here to the end of the request's work, including a retry pause
        // and the return of the preview.
        const auto started = Clock::now();
        stopAutofocus();
        // Remembered before the flag is cleared; restorePreview sets it again from its own result.
        // If the capture throws, the preview stays off.
        const bool shouldResumePreview = state_.previewing;
        if (shouldResumePreview) {
            log("gphoto worker isolating still capture from preview shell");
            state_.previewing = false;
        }
        log(std::string("gphoto worker still capture requested connected=") +
            truth(state_.connected) + " should_resume_preview=" + truth(shouldResumePreview) +
            " original_path=" + request.originalPath + " final_path=" + request.finalPath);

        Outcome<SavedCapture> outcome = capture(request);
        if (shouldResumePreview) {
            // Done before the reply, so the caller also waits for the preview. A failed restore is
            // logged and does not change the capture's outcome.
            restorePreview(outcome.ok());
        }
        if (!outcome) {
            log("gphoto still capture failed: " + outcome.error());
        }
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
        log("gphoto worker still capture request finished in " + std::to_string(ms) +
            " ms ok=" + truth(outcome.ok()));
        reply(request.reply, std::move(outcome));
    }

  private:
    void log(const std::string& line) const { context_.log(line); }

    void stopAutofocus() {
        gphoto_stop_autofocus(state_.autofocusDeadline, state_.session.get(), context_);
    }

    Outcome<SavedCapture> attempt(const CaptureRequest& request) {
        auto shell = start_gphoto_shell(context_, state_.session);
        if (!shell) {
            return fail(shell.error());
        }
        return gphoto_save_capture(**shell, context_, request.originalPath, request.finalPath,
                                   request.blackAndWhite);
    }

    Outcome<SavedCapture> capture(const CaptureRequest& request) {
        if (!state_.connected) {
            return fail("No gPhoto camera session is open.");
        }
        auto first = attempt(request);
        if (first) {
            return first;
        }
        // Recognised by its text alone, so this wording must stay equal to that of the error it
        // looks for. The shell is kept, and no second capture is sent from here.
        if (first.error().find("gPhoto completed but did not download a photo file.") !=
            std::string::npos) {
            log("gphoto capture did not download a file; leaving retry to guest flow: " +
                first.error());
            return first;
        }
        log("gphoto capture failed, retrying with a fresh shell: " + first.error());
        // Must be emptied before the second attempt, since start_gphoto_shell would hand back the
        // failed shell as it is.
        state_.session.reset();
        pauseBeforeFreshShell(first.error(), context_);
        auto second = attempt(request);
        if (second) {
            return second;
        }
        // With "A" from the first attempt and "B" from the second, the caller gets "A", a line
        // break and "After recovery: B".
        return fail(first.error() + "\nAfter recovery: " + second.error());
    }

    void restorePreview(bool captured) {
        if (captured) {
            log("gphoto worker still capture succeeded, resuming preview on same session");
        } else {
            log("gphoto worker restoring preview after failed still capture");
        }
        // Tries the shell that the capture left in the session and opens a fresh one only when
        // that fails.
        auto resumed = gphoto_retry_fresh_shell(state_.session, slot_, context_);
        state_.previewing = resumed.ok();
        if (resumed) {
            log(captured ? "gphoto worker preview resumed after still capture"
                         : "gphoto worker preview restored after failed still capture");
        } else if (captured) {
            log("gphoto preview resume after capture failed: " + resumed.error());
        } else {
            state_.session.reset();
            slot_.clear();
            log("gphoto worker could not restore preview after failed still capture: " +
                resumed.error());
        }
    }

    GphotoWorkerState& state_;
    PreviewFrameSlot& slot_;
    const GphotoContext& context_;
};

// One frame into the slot. False when the preview had to stop.
bool refreshFrame(GphotoWorkerState& state, PreviewFrameSlot& slot, const GphotoContext& context) {
    // A missing shell is turned into an ordinary failure, so it takes the same way out as a frame
    // that could not be fetched.
    Outcome<hardware::CameraPreviewFrame> frame =
        state.session
            ? gphoto_capture_preview(*state.session, context)
            : Outcome<hardware::CameraPreviewFrame>(fail("No gPhoto shell session is open."));
    if (frame) {
        slot.store(std::move(frame).value());
        return true;
    }
    context.log("gphoto shell preview failed: " + frame.error());
    // One failed frame ends the preview without a retry, and a new start request is needed.
    // connected stays true, so that start needs no new connect. The deadline goes with the shell
    // it was set for.
    state.session.reset();
    state.previewing = false;
    state.autofocusDeadline.reset();
    return false;
}

// A request whose work threw: its caller learns nothing more (its reply channel closes with the
// request) and the shell, whose state is unknown now, is dropped.
void handleGuarded(GphotoRequest& request, GphotoWorkerState& state, PreviewFrameSlot& slot,
                   const GphotoContext& context) {
    // An exception that left the thread's function would end the whole process, so it is stopped
    // here and the worker goes on to the next request.
    try {
        gphoto_handle_request(request, state, slot, context);
    } catch (const std::exception& error) {
        context.log(std::string("gphoto worker request failed: ") + error.what());
        state.previewing = false;
        state.autofocusDeadline.reset();
        try {
            state.session.reset();
        } catch (const std::exception&) {
            // Releasing the shell ends its process; nothing more can be done about it here.
        }
    }
}

} // namespace

void gphoto_handle_request(GphotoRequest& request, GphotoWorkerState& state, PreviewFrameSlot& slot,
                           const GphotoContext& context) {
    // The visit needs a call that fits every alternative of the request, so a new request type
    // without a matching overload does not compile.
    std::visit(RequestHandler(state, slot, context), request);
}

Outcome<Done> gphoto_retry_fresh_shell(std::unique_ptr<GphotoShell>& session,
                                       PreviewFrameSlot& slot, const GphotoContext& context) {
    auto first = startPreviewOnShell(session, slot, context);
    if (first) {
        return first;
    }
    context.log("gphoto shell operation failed, retrying with a fresh shell: " + first.error());
    session.reset();
    pauseBeforeFreshShell(first.error(), context);
    auto second = startPreviewOnShell(session, slot, context);
    if (second) {
        return second;
    }
    // After a second failure no shell is left behind, so the next start begins with a new gphoto2.
    // On success the session holds the working shell.
    session.reset();
    return fail(first.error() + "\nAfter recovery: " + second.error());
}

void gphoto_worker_loop(boundary::Receiver<GphotoRequest> queue,
                        std::shared_ptr<PreviewFrameSlot> slot, const GphotoContext& context) {
    // Local to the thread's function, so the shell is released before the join in stop() returns.
    GphotoWorkerState state;
    // Without a preview the thread sleeps here until a request comes or the queue closes.
    for (auto next = queue.receive(); next; next = queue.receive()) {
        handleGuarded(*next, state, *slot, context);
        // Tested again after every pass, so a stop or reset handled below ends the frames at once.
        while (state.previewing) {
            if (!refreshFrame(state, *slot, context)) {
                break;
            }
            // Looked at once per pass, after the frame. With a deadline at 2000 ms and frames
            // finished at 1900 and 2150 ms, the run is stopped at 2150 ms.
            if (state.autofocusDeadline && Clock::now() >= *state.autofocusDeadline) {
                gphoto_stop_autofocus(state.autofocusDeadline, state.session.get(), context);
            }
            // A wait that times out matches neither branch and leads to the next frame. After a
            // handled request one frame is fetched before the next request, so a burst of requests
            // does not halt the preview.
            auto waited = queue.receiveFor(context.timings.previewRequestWait);
            if (waited.status == ReceiveStatus::received) {
                handleGuarded(*waited.value, state, *slot, context);
            } else if (waited.status == ReceiveStatus::disconnected) {
                return; // the session closes with the state
            }
        }
    }
}

GphotoWorker::GphotoWorker(GphotoContext context) : context_(std::move(context)) {}

GphotoWorker::~GphotoWorker() {
    stop();
}

GphotoWorker& GphotoWorker::process() {
    // Lives as long as the process: its thread may still be at work when the process ends.
    static GphotoWorker* const worker = new GphotoWorker();
    return *worker;
}

bool GphotoWorker::start() {
    std::call_once(once_, [this] {
        auto [sender, receiver] = boundary::makeChannel<GphotoRequest>();
        try {
            // The thread gets its own copy of the context, to which the loop's reference is bound.
            // The copied slot pointer still leads to the one slot that latestFrame() reads.
            thread_ = std::thread(gphoto_worker_loop, std::move(receiver), slot_, context_);
        } catch (const std::system_error& error) {
            context_.log(std::string("gphoto worker could not start: ") + error.what());
            // A normal return uses up the once flag, so a start that failed is not tried again:
            // queue_ stays empty and later calls return false.
            return;
        }
        const std::lock_guard guard(queueLock_);
        queue_.emplace(std::move(sender));
        started_ = true;
    });
    const std::lock_guard guard(queueLock_);
    // Asks the queue and not started_, because stop() empties the queue but leaves started_ true.
    return queue_.has_value();
}

bool GphotoWorker::submit(GphotoRequest request) {
    if (!start()) {
        return false;
    }
    const std::lock_guard guard(queueLock_);
    // Tested again under the lock, since stop() may have emptied the queue after start() returned.
    return queue_ && queue_->send(std::move(request));
}

std::optional<hardware::CameraPreviewFrame> GphotoWorker::latestFrame() {
    // The result is not needed: the slot exists from construction on and can be read whether or
    // not the thread runs.
    start();
    return slot_->take();
}

// A start in progress on another thread is waited for at the once flag, so the queue and the
// thread are settled before they are touched.
void GphotoWorker::stop() {
    std::call_once(once_, [] {}); // a worker never started stays unstarted
    {
        const std::lock_guard guard(queueLock_);
        // Dropping the sender closes the queue, which ends the loop. The lock is given up before
        // the join, so other callers are not blocked while a long capture finishes.
        queue_.reset();
    }
    // False for a thread that was never started or is already joined, so the destructor can follow
    // an explicit stop().
    if (thread_.joinable()) {
        thread_.join();
    }
}

} // namespace nativecore::cameras
