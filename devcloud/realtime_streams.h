#pragma once

#include "devcloud/realtime_tree.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The open event streams of the realtime database. Each stream waits in its own server worker;
// a write queues the events it causes on every stream that watches the written place, and the
// stream's worker sends them. A stream wakes up a few times a second even when nothing happens,
// so that it can send its keep-alive and leave at once when devcloud stops. As every open stream
// holds a worker, their number is capped per account and in all, below the number of workers,
// so that ordinary calls always find one.
namespace devcloud {

// What the test-control interface can do to open streams.
enum class StreamSignal { cancel, authRevoked, close, keepAlive };

class RealtimeStreams {
  public:
    struct Stream {
        RealtimePath path;
        std::string uid;
        std::deque<std::string> pending; // whole events, ready to send
        bool ending = false;             // close after the pending events
        std::chrono::steady_clock::time_point lastSent;
    };

    struct Limits {
        int perAccount;
        int total;
    };

    RealtimeStreams(std::chrono::milliseconds keepAlive, Limits limits)
        : keepAlive_(keepAlive), limits_(limits) {}

    // A new stream whose first event is the given initial put; none when the account or
    // devcloud as a whole has as many streams open as it may.
    std::shared_ptr<Stream> open(const RealtimePath& path, const std::string& uid,
                                 const Json& initial);
    void remove(const std::shared_ptr<Stream>& stream);

    // Events for a write that has been applied; `now` reads the tree after it.
    template <typename Read>
    void put(const RealtimePath& written, const Json& value, Read now);
    template <typename Read>
    void patch(const RealtimePath& written, const Json& members, Read now);

    // Applies the signal to every open stream whose path, as "/a/b", contains the text; gives
    // how many streams it reached.
    int signal(StreamSignal signal, const std::string& pathContains);
    // Applies the signal to one stream.
    void signal(Stream& stream, StreamSignal signal);
    int count() const;

    // Waits for what the stream has to send next: whole events, empty when there is nothing
    // yet. `finished` is set when the stream ends after them, `stopped` when devcloud stops.
    std::vector<std::string> next(Stream& stream, bool& finished, bool& stopped);

    // Wakes every stream and makes it leave.
    void shutdown();

    static std::string event(const std::string& name, const std::string& data);

  private:
    void queue(Stream& stream, std::string event);
    void apply(Stream& stream, StreamSignal signal); // with the lock held

    const std::chrono::milliseconds keepAlive_;
    const Limits limits_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::shared_ptr<Stream>> streams_;
    bool stopping_ = false;
};

namespace detail {
Json eventData(const RealtimePath& relative, const Json& data);
RealtimePath relativeTo(const RealtimePath& base, const RealtimePath& path);
} // namespace detail

template <typename Read>
void RealtimeStreams::put(const RealtimePath& written, const Json& value, Read now) {
    std::lock_guard lock(mutex_);
    for (const auto& stream : streams_) {
        if (isPrefixOf(stream->path, written)) {
            queue(
                *stream,
                event("put",
                      detail::eventData(detail::relativeTo(stream->path, written), value).dump()));
        } else if (isPrefixOf(written, stream->path)) {
            queue(*stream, event("put", detail::eventData({}, now(stream->path)).dump()));
        }
    }
    wake_.notify_all();
}

template <typename Read>
void RealtimeStreams::patch(const RealtimePath& written, const Json& members, Read now) {
    std::lock_guard lock(mutex_);
    for (const auto& stream : streams_) {
        if (isPrefixOf(stream->path, written)) {
            // A multi-path update reaches the stream as one patch with its keys as they were
            // sent, slashes and all; clients must set each key as a path below the event's.
            queue(
                *stream,
                event(
                    "patch",
                    detail::eventData(detail::relativeTo(stream->path, written), members).dump()));
            continue;
        }
        if (!isPrefixOf(written, stream->path)) {
            continue;
        }
        for (const auto& [key, item] : members.items()) {
            RealtimePath full = written;
            const auto relative = parseRealtimePath(key);
            full.insert(full.end(), relative->begin(), relative->end());
            if (isPrefixOf(full, stream->path) || isPrefixOf(stream->path, full)) {
                queue(*stream, event("put", detail::eventData({}, now(stream->path)).dump()));
                break;
            }
        }
    }
    wake_.notify_all();
}

} // namespace devcloud
