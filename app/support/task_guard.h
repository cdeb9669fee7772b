#pragma once

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <memory>

namespace mivo::support {

class TaskGuard;

// What an async step holds across a co_await: it answers whether the step may still act on
// what it came back with. A step checks it after every co_await and returns when it is stale.
// Copies are cheap; a ticket outlives its guard safely.
class TaskTicket {
  public:
    // A ticket that only watches an object: stale once the object is destroyed. For free
    // coroutines that act on a widget they were given (a dialog's parent, a screen).
    static TaskTicket whileAlive(const QObject* object);

    // The guard (and the object it watches, if any) still there, and no newer step started.
    bool isCurrent() const;
    explicit operator bool() const { return isCurrent(); }

  private:
    friend class TaskGuard;
    struct Generations {
        std::uint64_t current = 0;
        bool alive = true;
    };

    TaskTicket(std::shared_ptr<const Generations> generations, std::uint64_t generation,
               const QObject* watched)
        : generations_(std::move(generations)), generation_(generation), watched_(watched),
          watches_(watched != nullptr) {}

    std::shared_ptr<const Generations> generations_;
    std::uint64_t generation_ = 0;
    QPointer<const QObject> watched_;
    bool watches_ = false;
};

// The late-result guard of one kind of step of a screen, kept as a member of the screen's state:
// a step takes a ticket when it starts and checks it after each co_await. Destroying the guard
// (with its screen) makes every ticket stale, so a step never touches a screen that is gone;
// starting a newer step of the same kind makes the older ones stale, so a slow answer never
// overwrites a newer one. A screen with independent steps keeps one guard per kind.
class TaskGuard {
  public:
    // owner: also watched by every ticket, for a guard that is not a member of its screen.
    explicit TaskGuard(const QObject* owner = nullptr);
    ~TaskGuard();
    TaskGuard(const TaskGuard&) = delete;
    TaskGuard& operator=(const TaskGuard&) = delete;

    // Starts a step that supersedes every earlier one.
    TaskTicket next();
    // A ticket for the step generation running now, superseding nothing.
    TaskTicket current() const;
    // The same, also stale once the object is destroyed: for a step of a part that may go before
    // the guard does (an area of a screen). For a guard without an owner.
    TaskTicket current(const QObject* watched) const;
    // Makes every ticket handed out so far stale (the input changed); later tickets count again.
    void invalidate();
    // Makes every ticket stale for good, handed out before or after: the screen or service is
    // disposed, and a step that starts late must not act either. A dispose() calls it.
    void close();
    bool isClosed() const { return !generations_->alive; }

  private:
    std::shared_ptr<TaskTicket::Generations> generations_;
    const QObject* owner_;
};

} // namespace mivo::support
