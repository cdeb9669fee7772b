#pragma once

#include "devcloud/backend.h"
#include "devcloud/control_routes.h"
#include "devcloud/push_key.h"
#include "devcloud/realtime_streams.h"
#include "devcloud/realtime_tree.h"

#include <mutex>

// The realtime database below "/rtdb": GET, PUT, PATCH (multi-path), POST (a push: the value
// goes to a new child under a generated, time-ordered key, answered as {"name": key}) and
// DELETE of nodes as "<path>.json?auth=<ID token>", and the server-sent event stream of a node
// (GET with "Accept: text/event-stream"): the node's value as the first put, then a put or a
// patch for every write that touches it, and a keep-alive when nothing happened for a while. A
// multi-path PATCH at the streamed node comes as one "patch" event at path "/" whose data keeps the
// keys as they were sent, slashes and all ("state/layout"): a client sets each key as a path below
// the event's path. A write above the streamed node comes as a put of the node's new value.
// When the stream's token expires it gets "auth_revoked" and ends. An account may hold only so
// many streams open, and devcloud as a whole too: one more is refused with 429.
//
// Rules: every call needs a valid ID token; the root as a whole can be neither read nor written;
// an "eventCollaboration/<event id>" node belongs to the account named by its "ownerUid", and
// no other account may read or write it or hand it to another owner. As in the hosted database,
// no key may lie more than 32 levels below the root (400).
//
// Test control:
//   GET  /__devcloud/realtime?path=P           the value at P, rules aside
//   POST /__devcloud/realtime                  {path, value, method?: "put"|"patch"}: written as
//                                              another device would, streams are told
//   GET  /__devcloud/realtime/streams          {"open": n}
//   POST /__devcloud/realtime/streams          {signal: "cancel"|"auth_revoked"|"close"|
//                                              "keep-alive", pathContains?} -> {"reached": n}
namespace devcloud {

class RealtimeDatabase : public ControlRoutes {
  public:
    explicit RealtimeDatabase(Backend& backend);

    bool handle(const httplib::Request& request, httplib::Response& response,
                std::string_view path);
    bool control(const std::string& route, const httplib::Request& request,
                 httplib::Response& response) override;

    // Ends every open stream; devcloud calls it before it stops its server.
    void shutdown() { streams_.shutdown(); }

    static constexpr std::string_view kPrefix = "/rtdb";

  private:
    void stream(const RealtimePath& path, const std::string& uid, const std::string& token,
                httplib::Response& response);
    void write(const std::string& method, const RealtimePath& path, const Json& body);
    bool allowed(const std::string& uid, const RealtimePath& path) const;
    bool mayWrite(const std::string& uid, const RealtimePath& path, const Json& value) const;

    Backend& backend_;
    std::mutex mutex_; // orders writes and the events they cause
    RealtimeTree tree_;
    RealtimeStreams streams_;
    PushKeys pushKeys_;
};

} // namespace devcloud
