#include "app/support/task_guard.h"

namespace mivo::support {

TaskTicket TaskTicket::whileAlive(const QObject* object) {
    TaskTicket ticket(nullptr, 0, object);
    ticket.watches_ = true; // a null object is gone already
    return ticket;
}

bool TaskTicket::isCurrent() const {
    if (watches_ && !watched_) {
        return false;
    }
    return !generations_ || (generations_->alive && generations_->current == generation_);
}

TaskGuard::TaskGuard(const QObject* owner)
    : generations_(std::make_shared<TaskTicket::Generations>()), owner_(owner) {}

TaskGuard::~TaskGuard() {
    generations_->alive = false;
}

TaskTicket TaskGuard::next() {
    ++generations_->current;
    return current();
}

TaskTicket TaskGuard::current() const {
    return TaskTicket(generations_, generations_->current, owner_);
}

TaskTicket TaskGuard::current(const QObject* watched) const {
    TaskTicket ticket(generations_, generations_->current, watched);
    ticket.watches_ = true; // a null object is gone already
    return ticket;
}

void TaskGuard::invalidate() {
    ++generations_->current;
}

void TaskGuard::close() {
    generations_->alive = false;
}

} // namespace mivo::support
