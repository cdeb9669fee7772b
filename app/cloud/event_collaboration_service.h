#pragma once

#include "app/cloud/http_client.h"
#include "app/cloud/id_token_source.h"
#include "app/design/errors.h"
#include "app/design/json.h"
#include "app/support/clock.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace mivo::cloud {

// How long a lease holds after its last renewal.
inline constexpr std::chrono::milliseconds kCollaborationLeaseDuration{2200};
// The pause before the event stream is opened again after it failed or ended.
inline constexpr std::chrono::milliseconds kCollaborationReconnectDelay{1500};
// How long a realtime request may wait for its answer to begin (the stream has no limit).
inline constexpr std::chrono::milliseconds kRealtimeRequestTimeout{std::chrono::seconds(15)};

// A realtime request answered with a failure status. The text, "Realtime sync HTTP <status>:
// <body>", never carries the ID token.
class RealtimeSyncError : public design::StateError {
  public:
    RealtimeSyncError(int status, QString body, const QString& text)
        : design::StateError(text.toStdString()), status_(status), body_(std::move(body)) {}

    int status() const { return status_; }
    const QString& body() const { return body_; }

  private:
    int status_;
    QString body_;
};

// The shared copy of one event's editable values in the realtime database, at
// "eventCollaboration/<event id>": {"ownerUid", "protocolVersion": 1, "state": tree of
// {"value", "actorId", "updatedAt"} envelopes, "leases": key -> {"actorId", "expiresAt"}}.
// The admin console makes one per event it shows: it starts it with the event's values, writes
// its edits through publish, claims the layouts or the screen design with holdLease while it
// edits them, and applies what onState reports. The local copy changes only through the event
// stream, so an own write shows up when the database echoes it. The stream is opened again
// 1.5 s after it failed, ended, was cancelled or had its token revoked, until close.
//
// The ID token travels in the address's "auth" parameter; no error text the service raises or
// reports carries it. A node whose "ownerUid" is not the signed-in account's is reported through
// onError and never written to: the writes fail without a request.
//
// Everything runs on the UI thread; callbacks may close or destroy the service.
class EventCollaborationService {
  public:
    struct Config {
        // The realtime database's root address, without a trailing slash.
        QString realtimeUrl;
        QString eventId;
        QString ownerUid; // the signed-in account
        QString actorId;  // this device (see actorIdForBooth)
        IdTokenSource idToken;
        // The whole local copy, after the start and after every applied change.
        std::function<void(const design::Json&)> onState;
        // Failures of the stream and a node of another account; texts without the token.
        std::function<void(const QString&)> onError;
        // The HTTP client to own (the ambient one); none makes a new one.
        std::shared_ptr<HttpClient> client;
        // The clock of the envelopes' times and of the leases; none is the system clock.
        std::shared_ptr<const support::Clock> clock;
    };

    explicit EventCollaborationService(Config config);
    // Closes the service.
    ~EventCollaborationService();
    EventCollaborationService(const EventCollaborationService&) = delete;
    EventCollaborationService& operator=(const EventCollaborationService&) = delete;

    // Loads the node, or creates it with the initial state under "state" when there is none
    // (or it is no object), reports it through onState and opens the stream. Fails when a
    // request or the first opening of the stream fails. Called once.
    QCoro::Task<> start(design::Json initialState);
    // Writes one envelope at "state/" + key.
    QCoro::Task<> publish(QString key, QString value);
    // Writes one envelope per key, all with the same time, in one request, in the given order.
    QCoro::Task<> publishMany(std::vector<std::pair<QString, design::Json>> values);
    // Takes or renews the lease on the key for kCollaborationLeaseDuration.
    QCoro::Task<> holdLease(QString key);
    // Whether, by the local copy, another device holds an unexpired lease on the key.
    bool leaseHeldByOther(const QString& key) const;
    // Stops the stream and any pending reconnection for good and closes the HTTP client.
    void close();

    const design::Json& data() const;
    const QString& eventId() const;

    // The booth id, or "booth-" + the computer's host name while the booth has none.
    static QString actorIdForBooth(const QString& boothId);

  private:
    class Core;
    std::shared_ptr<Core> core_;
};

} // namespace mivo::cloud
