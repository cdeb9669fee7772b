/*
 * Keeps the list of open streams and a queue of ready-made events for each. Writers and signals
 * add to the queues under mutex_ and notify wake_; each stream's worker calls next() in a loop to
 * wait for its queue and drain it. A stream finishes in two steps: `ending` stops new events while
 * the queued ones still go out, then remove() drops it from the list.
 */
#include "devcloud/realtime_streams.h"

#include <algorithm>

namespace devcloud {
namespace {

// How long a waiting stream sleeps before it looks at the clock and the stop flag again.
constexpr auto kWakeUp = std::chrono::milliseconds(250);

} // namespace

namespace detail {

Json eventData(const RealtimePath& relative, const Json& data) {
    return Json{{"path", joinRealtimePath(relative)}, {"data", data}};
}

// `base` must be a prefix of `path`, or the range would be invalid: base a/b and path a/b/c give
// c, and equal paths give an empty one.
RealtimePath relativeTo(const RealtimePath& base, const RealtimePath& path) {
    return RealtimePath(path.begin() + std::ptrdiff_t(base.size()), path.end());
}

} // namespace detail

std::string RealtimeStreams::event(const std::string& name, const std::string& data) {
    // The blank line ends the event. The data must hold no line break, which dump() without
    // indentation ensures.
    return "event: " + name + "\ndata: " + data + "\n\n";
}

std::shared_ptr<RealtimeStreams::Stream>
RealtimeStreams::open(const RealtimePath& path, const std::string& uid, const Json& initial) {
    std::lock_guard lock(mutex_);
    const auto own = std::count_if(streams_.begin(), streams_.end(),
                                   [&](const auto& open) { return open->uid == uid; });
    // Counting and adding share one lock, so two callers cannot both take the last place. Ending
    // streams count until they are removed.
    if (own >= limits_.perAccount || int(streams_.size()) >= limits_.total) {
        return nullptr;
    }
    auto stream = std::make_shared<Stream>();
    stream->path = path;
    stream->uid = uid;
    stream->pending.push_back(event("put", detail::eventData({}, initial).dump()));
    streams_.push_back(stream);
    return stream;
}

void RealtimeStreams::remove(const std::shared_ptr<Stream>& stream) {
    std::lock_guard lock(mutex_);
    streams_.erase(std::remove(streams_.begin(), streams_.end(), stream), streams_.end());
}

// The caller holds mutex_.
void RealtimeStreams::queue(Stream& stream, std::string event) {
    if (!stream.ending) {
        stream.pending.push_back(std::move(event));
    }
}

int RealtimeStreams::signal(StreamSignal signal, const std::string& pathContains) {
    std::lock_guard lock(mutex_);
    int reached = 0;
    for (const auto& stream : streams_) {
        if (stream->ending ||
            joinRealtimePath(stream->path).find(pathContains) == std::string::npos) {
            continue;
        }
        ++reached;
        apply(*stream, signal);
    }
    wake_.notify_all();
    return reached;
}

void RealtimeStreams::signal(Stream& stream, StreamSignal signal) {
    std::lock_guard lock(mutex_);
    if (!stream.ending) {
        apply(stream, signal);
    }
    wake_.notify_all();
}

void RealtimeStreams::apply(Stream& stream, StreamSignal signal) {
    switch (signal) {
    case StreamSignal::cancel:
        // The last event must be queued before `ending` is set, as queue() drops whatever comes
        // after.
        queue(stream, event("cancel", "null"));
        stream.ending = true;
        break;
    case StreamSignal::authRevoked:
        queue(stream, event("auth_revoked", "\"credential is no longer valid\""));
        stream.ending = true;
        break;
    case StreamSignal::close:
        stream.ending = true;
        break;
    case StreamSignal::keepAlive:
        queue(stream, event("keep-alive", "null"));
        break;
    }
}

int RealtimeStreams::count() const {
    std::lock_guard lock(mutex_);
    return int(streams_.size());
}

std::vector<std::string> RealtimeStreams::next(Stream& stream, bool& finished, bool& stopped) {
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, kWakeUp,
                   [&] { return stopping_ || stream.ending || !stream.pending.empty(); });
    stopped = stopping_;
    // `finished` is left unset here, so callers must look at `stopped` first.
    if (stopped) {
        return {};
    }
    std::vector<std::string> out(std::make_move_iterator(stream.pending.begin()),
                                 std::make_move_iterator(stream.pending.end()));
    stream.pending.clear();
    const auto now = std::chrono::steady_clock::now();
    // Checked only after a wake-up, so a keep-alive may come up to about 250 ms late.
    if (out.empty() && !stream.ending && now - stream.lastSent >= keepAlive_) {
        out.push_back(event("keep-alive", "null"));
    }
    if (!out.empty()) {
        stream.lastSent = now;
    }
    // Read under the same lock as the drain, so no event can be left behind it.
    finished = stream.ending;
    return out;
}

void RealtimeStreams::shutdown() {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    wake_.notify_all();
}

} // namespace devcloud
