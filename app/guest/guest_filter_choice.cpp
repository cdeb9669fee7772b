// The result's filter choice: the render loop, the save loop and the print of the chosen filter.
#include "app/guest/guest_filter_choice.h"

#include "app/devices/booth_log.h"
#include "app/devices/handled_error_reporter.h"
#include "app/devices/monitored_hardware_client.h"
#include "app/guest/guest_booth_screen_state.h"
#include "app/guest/guest_charges.h"
#include "app/guest/guest_printing.h"
#include "app/guest/guest_stopwatch.h"
#include "platform/replace_state_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <string_view>

namespace mivo::guest {

namespace {

const QString kContext = QStringLiteral("guest photo filter");

// The view carries the length, so image data with zero bytes in it is written whole.
void writeFlushed(const QString& path, const QByteArray& bytes) {
    platform::replaceStateFile(std::filesystem::path(path.toStdString()),
                               std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

void reportFilterFailure() {
    devices::reportHandledError(devices::HandledError::current(), QString(), kContext);
}

bool sameFilter(const design::PhotoFilter& a, const design::PhotoFilter& b) {
    return a.id == b.id;
}

QList<float> matrixOf(const design::PhotoFilter& filter) {
    QList<float> matrix;
    for (const double value : filter.matrix()) {
        matrix.append(float(value));
    }
    return matrix;
}

// Passes the task's end on to done, so a task that nobody awaits still wakes its waiters when it
// fails. Both parameters are by value: the coroutine frame keeps its own handle and can settle it
// after the session's field was reset.
QCoro::Task<> settleWhenDone(QCoro::Task<> task, FilterStepDone done) {
    try {
        co_await task;
        done.complete(true);
    } catch (...) {
        done.fail(std::current_exception());
    }
}

} // namespace

const design::PhotoFilter& originalFilter() {
    return *design::PhotoFilter::byId(QStringLiteral("original"));
}

GuestFilterChoice::GuestFilterChoice(GuestBoothScreenState& state,
                                     devices::MonitoredHardwareClient& hardware)
    : state_(state), hardware_(hardware) {}

// QCoro starts a task as soon as it is called, so the work may be under way, or even over, when
// this returns.
FilterStepDone GuestFilterChoice::startStep(QCoro::Task<> task) {
    FilterStepDone done;
    (void)settleWhenDone(std::move(task), done); // runs on by itself
    return done;
}

// No step means no wait. The handle is a copy, so the wait goes on although the loop clears the
// session's field shortly before the step completes.
QCoro::Task<> GuestFilterChoice::waitFor(std::optional<FilterStepDone> step) {
    if (!step) {
        co_return;
    }
    try {
        auto waiting = step->wait(std::chrono::milliseconds(-1));
        co_await waiting;
    } catch (...) {
        // The step reported its own failure; the waiter goes on.
    }
}

// A tap on the filter already chosen, or without a choice, does nothing. A new one is stored
// before the loop is asked for, so that a running loop finds it on its next check: taps on warm,
// cool and retro while warm renders leave retro in selectedFilter, and cool is skipped.
void GuestFilterChoice::onSelectResultFilter(const design::PhotoFilter& filter) {
    const std::shared_ptr<FilterSession> session = session_;
    if (!session || sameFilter(filter, session->selectedFilter)) {
        return;
    }
    session->selectedFilter = filter;
    state_.stepValuesChanged();
    state_.noteResultActivity();
    startFilterRender(session);
}

void GuestFilterChoice::startFilterRender(std::shared_ptr<FilterSession> session) {
    if (session->renderTask) {
        return;
    }
    const support::TaskTicket alive = state_.lifetime();
    // The lambda captures nothing and takes what it needs as parameters: those are copied into the
    // coroutine's frame, while captures would be gone with the lambda object once this method
    // returns.
    auto loop = [](GuestFilterChoice* self, support::TaskTicket alive,
                   std::shared_ptr<FilterSession> session) -> QCoro::Task<> {
        auto rendering = self->renderFilterChoice(session);
        co_await rendering;
        session->renderTask.reset();
        // self may be gone after the wait, so alive is asked before it is used; the session is
        // kept by its shared pointer.
        if (alive && !sameFilter(session->renderedFilter, session->selectedFilter)) {
            self->startFilterRender(session);
        }
    };
    // Set before the loop starts: a loop that needs no wait ends (and clears it) at once.
    const FilterStepDone done;
    session->renderTask = done;
    (void)settleWhenDone(loop(this, alive, session), done); // runs on by itself
}

QCoro::Task<> GuestFilterChoice::renderFilterChoice(std::shared_ptr<FilterSession> session) {
    const support::TaskTicket alive = state_.lifetime();
    while (!sameFilter(session->selectedFilter, session->renderedFilter)) {
        // Copied because a tap can change selectedFilter during the render; the loop's condition
        // then starts another round.
        const design::PhotoFilter filter = session->selectedFilter;
        const GuestStopwatch watch(state_.sharedClock());
        try {
            if (filter.id == QStringLiteral("original")) {
                session->currentPhoto = session->unfilteredPhoto;
            } else {
                auto rendering = session->render(filter);
                const QByteArray png = co_await rendering;
                session->currentPhoto = devices::CapturedPhoto(session->plan.layoutPath, png,
                                                               QStringLiteral("image/png"));
            }
            session->renderedFilter = filter;
            devices::guestFlowLog(QStringLiteral("filter_preview rendered filter=%1 elapsed_ms=%2")
                                      .arg(filter.id)
                                      .arg(watch.ms()));
        } catch (...) {
            reportFilterFailure();
            // Going back to the last rendered filter ends the loop and keeps the choice in step
            // with currentPhoto.
            session->selectedFilter = session->renderedFilter;
        }
        if (!alive) {
            co_return;
        }
        // A late render must not replace the photo of a newer result or a recent photo that is
        // selected. The save below goes ahead regardless, so a choice that has ended still gets
        // its files.
        if (!state_.disposed() && session_ == session && !state_.session().selectedRecentPhoto) {
            state_.setResultPhoto(session->currentPhoto);
        }
        startFilterSave(session);
    }
}

void GuestFilterChoice::startFilterSave(std::shared_ptr<FilterSession> session) {
    if (session->saveTask) {
        return;
    }
    auto loop = [](GuestFilterChoice* self, support::TaskTicket alive,
                   std::shared_ptr<FilterSession> session) -> QCoro::Task<> {
        auto saving = self->saveFilterChoice(session);
        co_await saving;
        session->saveTask.reset();
        if (alive && !sameFilter(session->savedFilter, session->renderedFilter)) {
            self->startFilterSave(session);
        }
    };
    const FilterStepDone done;
    session->saveTask = done;
    (void)settleWhenDone(loop(this, state_.lifetime(), session), done); // runs on by itself
}

QCoro::Task<> GuestFilterChoice::saveFilterChoice(std::shared_ptr<FilterSession> session) {
    // The services outlive the screen; a save that outlives it still finishes its files.
    devices::MonitoredHardwareClient& hardware = hardware_;
    const std::shared_ptr<const support::Clock> clock = state_.sharedClock();
    while (!sameFilter(session->savedFilter, session->renderedFilter)) {
        // The package reads files that this loop rewrites, so each round waits for the last
        // package first. Filter and photo are read after that wait, to save the newest render, and
        // with no suspension between them, so that they belong together.
        auto waiting = waitFor(session->packageTask);
        co_await waiting;
        const design::PhotoFilter filter = session->renderedFilter;
        const devices::CapturedPhoto photo = session->currentPhoto;
        const GuestStopwatch watch(clock);
        try {
            writeFlushed(session->plan.layoutPath, photo.bytes());
            auto writing = writeFilteredSources(hardware, session->sources, session->plan, filter);
            co_await writing;
        } catch (...) {
            reportFilterFailure();
            // Counted as saved although the write failed: the loop would otherwise repeat the same
            // write without end. Nothing is republished for it.
            session->savedFilter = filter;
            continue;
        }
        // Set from the local copy, since renderedFilter may have moved on during the write: if
        // warm was written and retro rendered meanwhile, the two differ and another round saves
        // retro.
        session->savedFilter = filter;
        devices::guestFlowLog(QStringLiteral("filter_save written filter=%1 elapsed_ms=%2")
                                  .arg(filter.id)
                                  .arg(watch.ms()));
        session->packageTask = startStep(session->republish());
    }
}

QCoro::Task<design::PhotoPaths>
GuestFilterChoice::writeFilteredSources(devices::MonitoredHardwareClient& hardware,
                                        design::PhotoPaths sources, storage::LayoutCapturePlan plan,
                                        design::PhotoFilter filter) {
    // The folder is a sibling of the one holding the print: a layoutPath of s1/final/print.png
    // gives s1/final-sources.
    QDir session = QFileInfo(plan.layoutPath).dir();
    session.cdUp();
    const QString folder = session.path() + QStringLiteral("/final-sources");
    if (!QDir().mkpath(folder)) {
        throw std::runtime_error("The folder " + folder.toStdString() + " cannot be made.");
    }
    design::PhotoPaths written;
    for (const auto& [number, path] : sources) {
        QByteArray bytes;
        if (filter.id == QStringLiteral("original")) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                throw std::runtime_error("The photo " + path.toStdString() + " cannot be read.");
            }
            bytes = file.readAll();
        } else {
            auto filtering = hardware.colorMatrixPhotoJpeg(path, matrixOf(filter));
            bytes = co_await filtering;
        }
        // Padded to two digits: photo 3 becomes filtered-photo-03.jpg, photo 12
        // filtered-photo-12.jpg. A later save reuses the names and so replaces the earlier copies.
        const QString target =
            folder + QStringLiteral("/filtered-photo-%1.jpg").arg(number, 2, 10, QLatin1Char('0'));
        writeFlushed(target, bytes);
        written[number] = target;
    }
    co_return written;
}

devices::CapturedPhoto
GuestFilterChoice::compositePrintSnapshot(const storage::LayoutCapturePlan& plan,
                                          const devices::CapturedPhoto& photo) {
    // Each save rewrites layoutPath, so the copy gets a file name of its own from the clock in
    // microseconds.
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    const QString path =
        QFileInfo(plan.layoutPath).dir().filePath(QStringLiteral("print-%1.png").arg(micros));
    writeFlushed(path, photo.bytes());
    return devices::CapturedPhoto(path, photo.bytes(), photo.mimeType());
}

void GuestFilterChoice::endFilterChoice() {
    const std::shared_ptr<FilterSession> session = session_;
    if (!session) {
        return;
    }
    // Detached before anything else, so later taps and a second call find no choice, and a render
    // still running no longer changes the shown photo.
    session_.reset();
    state_.stepValuesChanged();
    if (!session->printed && !stripeMode(state_.chargeFacts()) && !state_.sessionAborted() &&
        session->event.printEnabled && session->event.autoPrintEnabled) {
        (void)printWhenRendered(session); // runs on by itself
    }
}

// Waits for the render but not for the save, as the bytes to print are in currentPhoto once the
// render loop ends. Making the copy touches no member, so it may come before the alive check; the
// print goes through state_ and comes after it.
QCoro::Task<> GuestFilterChoice::printWhenRendered(std::shared_ptr<FilterSession> session) {
    const support::TaskTicket alive = state_.lifetime();
    auto waiting = waitFor(session->renderTask);
    co_await waiting;
    const devices::CapturedPhoto copy =
        compositePrintSnapshot(session->plan, session->currentPhoto);
    if (!alive) {
        co_return;
    }
    state_.guestPrinting().autoPrintIfEnabled(session->event, session->layoutId, copy);
}

} // namespace mivo::guest
