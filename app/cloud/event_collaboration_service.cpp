/*
 * Keeps a local copy of one event's realtime node current and sends this device's edits to it.
 * Starting loads or creates the node with plain requests and then opens a long-lived stream, whose
 * pieces pass through the parser into the copy and on to the state callback. Writes go out as
 * separate requests and leave the copy alone. Every stream opening takes a ticket, and callbacks
 * holding an outdated one do nothing, so a replaced or closed stream cannot disturb its successor.
 * Stream failures lead to a timed reopening until the service is closed.
 */
#include "app/cloud/event_collaboration_service.h"

#include "app/cloud/collaboration_tree.h"
#include "app/cloud/server_sent_event_parser.h"
#include "app/support/http_stream.h"
#include "app/support/secret_redaction.h"
#include "app/support/task_guard.h"

#include <QStringList>
#include <QSysInfo>
#include <QTimer>
#include <QUrl>
#include <optional>

namespace mivo::cloud {

using design::Json;

namespace {

constexpr char kNoTokenMessage[] = "No Firebase token available for realtime sync.";
constexpr char kForeignNodeMessage[] =
    "The event's collaboration node belongs to another account; nothing is written to it.";
// Tokens renew about hourly, so a service open for a working day sees a handful of them.
constexpr std::size_t kRememberedTokens = 16;
// A node holds an event's shared values, the layout set and the screen design among them, each
// as it would fit a document of 1 MiB.
constexpr qint64 kMaxNodeBytes = 16 << 20;

// Encodes a "/" too, so a segment cannot split into two levels: "a b/c" becomes "a%20b%2Fc". The
// listed marks stay as they are.
QByteArray uriComponent(const QString& segment) {
    return QUrl::toPercentEncoding(segment, "!*'()");
}

} // namespace

// Holds everything that must outlive a suspended request. It is shared so that running coroutines
// can keep it alive after the service is gone, while stream and timer callbacks refer to it
// weakly.
class EventCollaborationService::Core : public std::enable_shared_from_this<Core> {
  public:
    // The client and the clock are read from config, not from settings, which has been moved from
    // by then. This relies on config being declared before them.
    explicit Core(Config settings)
        : config(std::move(settings)),
          http(config.client ? config.client : std::make_shared<HttpClient>()),
          clock(config.clock ? config.clock : std::make_shared<support::SystemClock>()) {}

    ~Core() { closeNow(); }

    Config config;
    std::shared_ptr<HttpClient> http;
    std::shared_ptr<const support::Clock> clock;
    // Empty until start has loaded or created the node; foreign() takes an empty object as a node
    // without an owner to respect.
    Json data = Json::object();

    QCoro::Task<> start(Json initialState);
    QCoro::Task<> write(QByteArray method, QString path, Json body);
    QCoro::Task<> openStream();
    bool leaseHeldByOther(const QString& key) const;
    void closeNow();

    // Whole milliseconds since the epoch, the scale of both updatedAt and expiresAt.
    std::int64_t nowMs() const {
        return std::chrono::floor<std::chrono::milliseconds>(clock->now().time_since_epoch())
            .count();
    }
    // The time is passed in rather than read here, so that publishMany can stamp all its values
    // alike.
    Json envelope(Json value, std::int64_t updatedAt) const {
        return Json{{"value", std::move(value)},
                    {"actorId", design::json::text(config.actorId)},
                    {"updatedAt", updatedAt}};
    }

    Json lease(std::int64_t expiresAt) const {
        return Json{{"actorId", design::json::text(config.actorId)}, {"expiresAt", expiresAt}};
    }
    // (Braced JSON with literal keys stays out of the coroutines: g++ 12 cannot compile it there.)
    Json newNode(Json state) const {
        return Json{{"ownerUid", design::json::text(config.ownerUid)},
                    {"protocolVersion", 1},
                    {"state", std::move(state)}};
    }

  private:
    QCoro::Task<QUrl> address(QString path);
    QCoro::Task<std::optional<Json>> request(QByteArray method, QString path,
                                             std::optional<Json> body);
    QString withoutToken(QString text) const;
    QString textOf(std::exception_ptr error) const;
    void report(const QString& text);

    // Empties stream_ before the stream is destroyed, so whatever runs during its destruction
    // already finds no current stream.
    void cancelStream() { std::unique_ptr<support::HttpStream> ending = std::move(stream_); }
    // The ticket by value: a handler may end the stream, and with it the handler, meanwhile.
    void takePiece(support::TaskTicket stream, const QByteArray& piece);
    void streamEnded(support::TaskTicket stream, std::exception_ptr error);
    void handleMessage(const ServerSentEvent& event);
    void reconnect(std::exception_ptr error);
    void reopen();

    bool foreign() const;
    void checkOwner();

    std::unique_ptr<support::HttpStream> stream_;
    std::unique_ptr<QTimer> reconnectTimer_;
    ServerSentEventParser parser_;
    // The stream being opened or read; older ones are ignored. Closed with the service.
    support::TaskGuard streams_;
    bool foreignReported_ = false;
    std::vector<QString> tokens_; // the tokens sent, newest last, to keep out of error texts

    friend class EventCollaborationService;
};

// A token can turn up as it is or percent-encoded as in the address, so both forms are replaced
// before the general redaction. The remembered tokens are never empty, since address() refuses
// those; replacing an empty text would insert the marker between all characters.
QString EventCollaborationService::Core::withoutToken(QString text) const {
    for (const QString& token : tokens_) {
        text.replace(token, QString::fromUtf16(support::kRedacted));
        text.replace(QString::fromLatin1(uriComponent(token)),
                     QString::fromUtf16(support::kRedacted));
    }
    return support::redactSecrets(text);
}

QString EventCollaborationService::Core::textOf(std::exception_ptr error) const {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return withoutToken(QString::fromUtf8(caught.what()));
    } catch (...) {
        return QStringLiteral("Unknown failure of the realtime sync.");
    }
}

// Redacts once more, so callers need not know whether their text already went through textOf. The
// handler may close the service, which is why reconnect looks at the guard again after this call.
void EventCollaborationService::Core::report(const QString& text) {
    if (config.onError) {
        config.onError(withoutToken(text));
    }
}

// Asks for the token anew for each request and each stream opening, so a renewed one is picked up
// without further steps.
QCoro::Task<QUrl> EventCollaborationService::Core::address(QString path) {
    std::optional<QString> token;
    if (config.idToken) {
        token = co_await config.idToken();
    }
    if (!token || token->isEmpty()) {
        throw design::StateError(kNoTokenMessage);
    }
    // Remembered before the request goes out, so that an error of this very request can be
    // cleaned. A token already known is not added again, and the seventeenth distinct one pushes
    // out the oldest.
    if (std::find(tokens_.begin(), tokens_.end(), *token) == tokens_.end()) {
        tokens_.push_back(*token);
        if (tokens_.size() > kRememberedTokens) {
            tokens_.erase(tokens_.begin());
        }
    }
    // An empty path addresses the node itself. For event "e 1" and path "state/k" the result is
    // the root address followed by "/eventCollaboration/e%201/state/k.json?auth=" and the token.
    QStringList segments{QStringLiteral("eventCollaboration"), config.eventId};
    segments += path.split(u'/', Qt::SkipEmptyParts);
    QByteArray encoded = config.realtimeUrl.toUtf8();
    for (const QString& segment : segments) {
        encoded += '/' + uriComponent(segment);
    }
    encoded += ".json?auth=" + uriComponent(*token);
    co_return QUrl::fromEncoded(encoded);
}

// Gives no value for an empty body or a JSON null, which is how the realtime database answers for
// a place that holds nothing.
QCoro::Task<std::optional<Json>>
EventCollaborationService::Core::request(QByteArray method, QString path,
                                         std::optional<Json> body) {
    HttpRequest message;
    message.method = std::move(method);
    message.url = co_await address(path);
    message.headers = {{"content-type", "application/json"}};
    if (body) {
        message.body = QByteArray::fromStdString(design::json::dump(*body));
    }
    const HttpResponse response =
        co_await http->send(message, kRealtimeRequestTimeout, kMaxNodeBytes);
    // Cleaned before the status is tested, because the failure carries this text both as its body
    // and within its message.
    const QString text = withoutToken(QString::fromUtf8(response.body));
    if (!isSuccessStatus(response.status)) {
        throw RealtimeSyncError(
            response.status, text,
            QStringLiteral("Realtime sync HTTP %1: %2").arg(response.status).arg(text));
    }
    const QByteArray trimmed = response.body.trimmed();
    if (trimmed.isEmpty() || trimmed == "null") {
        co_return std::nullopt;
    }
    try {
        co_return design::json::parse(trimmed.toStdString());
    } catch (const design::FormatError& error) {
        // Thrown again as the same type, so callers can still tell unreadable JSON from a failure
        // status, but with tokens taken out of its text.
        throw design::FormatError(withoutToken(QString::fromUtf8(error.what())).toStdString());
    }
}

QCoro::Task<> EventCollaborationService::Core::start(Json initialState) {
    const std::optional<Json> stored = co_await request(QByteArrayLiteral("GET"), {}, std::nullopt);
    // A stored value that is no object, such as a bare number, is replaced whole, just like a
    // missing node.
    if (stored && stored->is_object()) {
        data = *stored;
    } else {
        data = newNode(std::move(initialState));
        co_await request(QByteArrayLiteral("PUT"), {}, data);
    }
    // A node of another account is still shown to the handler before checkOwner reports it; only
    // writing is refused. If the handler closes the service, openStream below returns without a
    // request.
    if (config.onState) {
        config.onState(data);
    }
    checkOwner();
    co_await openStream();
}

// Ownership is judged by the local copy, so a refusal costs no request. The answer to the request
// is dropped.
QCoro::Task<> EventCollaborationService::Core::write(QByteArray method, QString path, Json body) {
    if (foreign()) {
        throw design::StateError(kForeignNodeMessage);
    }
    co_await request(std::move(method), std::move(path), std::move(body));
}

QCoro::Task<> EventCollaborationService::Core::openStream() {
    if (streams_.isClosed()) {
        co_return;
    }
    // The new ticket is taken before the old stream is cancelled, so a late callback of the old
    // one is already outdated when it runs.
    const support::TaskTicket stream = streams_.next();
    cancelStream();
    HttpRequest message;
    message.method = QByteArrayLiteral("GET");
    message.url = co_await address({});
    message.headers = {{"accept", "text/event-stream"}};
    // While the token was being fetched, another opening may have started or the service may have
    // closed. This attempt then gives way quietly, since that is no failure; the same holds after
    // the next wait.
    if (!stream) {
        co_return;
    }
    std::unique_ptr<support::HttpStream> opened = co_await http->openStream(std::move(message));
    if (!stream) {
        co_return;
    }
    // From start this reaches the caller, while reopen catches it and schedules another attempt.
    if (!isSuccessStatus(opened->status())) {
        throw design::StateError(
            QStringLiteral("Realtime stream HTTP %1.").arg(opened->status()).toStdString());
    }
    // Half an event left over from the previous stream must not be joined to the first bytes of
    // this one.
    parser_.reset();
    stream_ = std::move(opened);
    // Held while a handler runs, since what it calls may let go of the service.
    const std::weak_ptr<Core> weak = weak_from_this();
    // Listening comes last because the handlers reach the stream through stream_, for instance to
    // cancel it. The handlers capture a weak pointer since the stream belongs to Core; a shared
    // one would form a cycle that keeps both alive.
    stream_->listen({[weak, stream](const QByteArray& piece) {
                         if (const auto self = weak.lock()) {
                             self->takePiece(stream, piece);
                         }
                     },
                     [weak, stream](std::exception_ptr error) {
                         if (const auto self = weak.lock()) {
                             self->streamEnded(stream, std::move(error));
                         }
                     }});
}

void EventCollaborationService::Core::takePiece(support::TaskTicket stream,
                                                const QByteArray& piece) {
    if (!stream) {
        return;
    }
    std::vector<ServerSentEvent> events;
    try {
        events = parser_.feed(piece);
    } catch (...) {
        // The stream is unreadable from here on: it ends at its first error.
        cancelStream();
        reconnect(std::current_exception());
        return;
    }
    for (const ServerSentEvent& event : events) {
        // The handler of an earlier event may have closed the service; the rest of the piece is
        // then left unapplied.
        if (!stream) {
            return;
        }
        handleMessage(event);
    }
}

void EventCollaborationService::Core::streamEnded(support::TaskTicket stream,
                                                  std::exception_ptr error) {
    if (!stream) {
        return;
    }
    cancelStream();
    reconnect(std::move(error));
}

// An event that cannot be parsed or applied is reported and the stream goes on, unlike a failure
// of the stream parser itself in takePiece, which ends the stream.
void EventCollaborationService::Core::handleMessage(const ServerSentEvent& event) {
    if (event.name == QLatin1String("auth_revoked") || event.name == QLatin1String("cancel")) {
        // The new stream goes out with a fresh token.
        cancelStream();
        reconnect(nullptr);
        return;
    }
    try {
        const Json parsed =
            design::json::parse(event.data.toStdString(), collaboration::kMaxEventDepth);
        if (!parsed.is_object()) {
            return; // such as a keep-alive's null
        }
        collaboration::applyStreamEvent(data, event.name, parsed);
    } catch (...) {
        report(textOf(std::current_exception()));
        return;
    }
    if (config.onState) {
        config.onState(data);
    }
    // onState may have closed the service, and a closed service has no more to report about the
    // owner.
    if (!streams_.isClosed()) {
        checkOwner();
    }
}

// A null error stands for an end that needs no message, such as a revoked token; the reopening is
// scheduled all the same.
void EventCollaborationService::Core::reconnect(std::exception_ptr error) {
    if (streams_.isClosed()) {
        return;
    }
    if (error) {
        report(textOf(error));
        // Checked again because onError may have closed the service, and a timer started now would
        // run on after that.
        if (streams_.isClosed()) {
            return;
        }
    }
    if (!reconnectTimer_) {
        reconnectTimer_ = std::make_unique<QTimer>();
        reconnectTimer_->setSingleShot(true);
        QObject::connect(reconnectTimer_.get(), &QTimer::timeout, [weak = weak_from_this()] {
            if (const auto self = weak.lock()) {
                self->reopen();
            }
        });
    }
    // Starting a timer that is already running restarts its wait, so several failures in quick
    // succession lead to one reopening.
    reconnectTimer_->start(kCollaborationReconnectDelay);
}

void EventCollaborationService::Core::reopen() {
    // The lambda captures nothing and takes self as a parameter, because parameters are kept in
    // the coroutine's frame while captures would vanish with the lambda at the first suspension.
    // Nobody awaits the task, so its failures are caught inside and turned into the next attempt.
    [](std::shared_ptr<Core> self) -> QCoro::Task<> {
        try {
            co_await self->openStream();
        } catch (...) {
            self->reconnect(std::current_exception());
        }
    }(shared_from_this());
}

bool EventCollaborationService::Core::foreign() const {
    if (!data.is_object() || data.empty()) {
        return false; // no node (any more): nothing of anybody's to protect
    }
    const Json* owner = design::json::present(data, "ownerUid");
    // A node with content but a missing or non-text owner counts as foreign too.
    return !owner || !owner->is_string() || design::json::toQString(*owner) != config.ownerUid;
}

// Reports once for as long as the node stays foreign, not at every stream event. The flag is
// cleared when the node is this account's again or gone, so a later change of owner is reported
// anew.
void EventCollaborationService::Core::checkOwner() {
    if (!foreign()) {
        foreignReported_ = false;
    } else if (!foreignReported_) {
        foreignReported_ = true;
        report(QString::fromLatin1(kForeignNodeMessage));
    }
}

bool EventCollaborationService::Core::leaseHeldByOther(const QString& key) const {
    const Json* leases = design::json::present(data, "leases");
    if (!leases || !leases->is_object()) {
        return false;
    }
    const Json* lease = design::json::present(*leases, key.toStdString());
    if (!lease || !lease->is_object()) {
        return false;
    }
    const Json* holder = design::json::present(*lease, "actorId");
    // This device's own lease never blocks it. A lease whose holder is missing or no text falls
    // through and counts as another device's.
    if (holder && holder->is_string() && design::json::toQString(*holder) == config.actorId) {
        return false;
    }
    const Json* expires = design::json::present(*lease, "expiresAt");
    // A missing or non-numeric expiry becomes 0 and so counts as long expired. A double holds
    // present-day millisecond times exactly.
    const double expiresAt = expires && expires->is_number() ? expires->get<double>() : 0.0;
    // A lease is free at the very moment it expires: taken at 10000 it runs to 12200, so it is
    // held at 12199 and free at 12200.
    return expiresAt > double(nowMs());
}

// The guard closes first, so that callbacks set off by ending the stream or the client cannot
// schedule a reconnection.
void EventCollaborationService::Core::closeNow() {
    streams_.close();
    if (reconnectTimer_) {
        reconnectTimer_->stop();
    }
    cancelStream();
    http->close();
}

EventCollaborationService::EventCollaborationService(Config config)
    : core_(std::make_shared<Core>(std::move(config))) {}

EventCollaborationService::~EventCollaborationService() {
    // Closed explicitly because a suspended coroutine may still hold Core, and its destructor
    // would then run only later.
    core_->closeNow();
}

QCoro::Task<> EventCollaborationService::start(Json initialState) {
    // The local pointer keeps Core alive across the wait even when the service is destroyed
    // meanwhile; the writing methods below do the same.
    const std::shared_ptr<Core> core = core_;
    co_await core->start(std::move(initialState));
}

QCoro::Task<> EventCollaborationService::publish(QString key, QString value) {
    const std::shared_ptr<Core> core = core_;
    co_await core->write(QByteArrayLiteral("PUT"), QStringLiteral("state/") + key,
                         core->envelope(design::json::text(value), core->nowMs()));
}

QCoro::Task<> EventCollaborationService::publishMany(std::vector<std::pair<QString, Json>> values) {
    const std::shared_ptr<Core> core = core_;
    const std::int64_t now = core->nowMs();
    Json update = Json::object();
    for (auto& [key, value] : values) {
        // Each key is a path such as "state/layouts", which the database's PATCH treats as a
        // separate place to write. A nested object under a single "state" key would replace the
        // whole state instead of only the given values.
        update[(QStringLiteral("state/") + key).toStdString()] =
            core->envelope(std::move(value), now);
    }
    co_await core->write(QByteArrayLiteral("PATCH"), {}, std::move(update));
}

// Taking and renewing are the same write, with an expiry of now plus 2200 ms. Another device's
// lease is not looked at here; leaseHeldByOther answers that.
QCoro::Task<> EventCollaborationService::holdLease(QString key) {
    const std::shared_ptr<Core> core = core_;
    co_await core->write(QByteArrayLiteral("PUT"), QStringLiteral("leases/") + key,
                         core->lease(core->nowMs() + kCollaborationLeaseDuration.count()));
}

bool EventCollaborationService::leaseHeldByOther(const QString& key) const {
    return core_->leaseHeldByOther(key);
}

void EventCollaborationService::close() {
    core_->closeNow();
}

const Json& EventCollaborationService::data() const {
    return core_->data;
}

const QString& EventCollaborationService::eventId() const {
    return core_->config.eventId;
}

QString EventCollaborationService::actorIdForBooth(const QString& boothId) {
    return boothId.isEmpty() ? QStringLiteral("booth-") + QSysInfo::machineHostName() : boothId;
}

} // namespace mivo::cloud
