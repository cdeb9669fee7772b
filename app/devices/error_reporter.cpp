/*
 * Turns errors into envelopes and posts them over HTTP. An event is serialized on the calling
 * thread together with the breadcrumbs and global tags held at that moment, and the finished bytes
 * are then handed to the thread that owns the network manager. One mutex per client guards the
 * breadcrumbs and tags, while the options, clock and endpoint are const and read without it. A
 * second, file-wide mutex guards the pointer to the process's client.
 */
#include "app/devices/error_reporter.h"

#include "app/support/secret_redaction.h"
#include "platform/timestamp.h"

#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>
#include <QUuid>

namespace mivo::devices {

namespace {

using Json = nlohmann::ordered_json;

// Limits how long a stalled transfer may hang; it then ends as an error and eventSent reports
// false.
constexpr int kSendTimeoutMs = 30000;

std::string utf8(const QString& text) {
    return text.toStdString();
}
std::string redacted(const QString& text) {
    return utf8(support::redactSecrets(text));
}

// Every text inside a context goes out redacted too: contexts carry whatever the caller had.
Json redactJson(const Json& value) {
    if (value.is_string()) {
        return redacted(QString::fromStdString(value.get<std::string>()));
    }
    if (value.is_object()) {
        Json out = Json::object();
        for (const auto& [key, item] : value.items()) {
            // Keys are redacted as well as values, so two keys that redact to the same text become
            // one entry holding the later value.
            out[redacted(QString::fromStdString(key))] = redactJson(item);
        }
        return out;
    }
    if (value.is_array()) {
        Json out = Json::array();
        for (const auto& item : value) {
            out.push_back(redactJson(item));
        }
        return out;
    }
    // Numbers, booleans and null hold no text and pass through unchanged.
    return value;
}

std::mutex processReporterMutex;
// A QPointer turns null by itself when its object is destroyed, so it does not keep the client
// alive.
QPointer<ErrorReporter> processReporter;

} // namespace

std::optional<ErrorReportingEndpoint> ErrorReportingEndpoint::fromDsn(const QString& dsn) {
    const QUrl url(dsn.trimmed(), QUrl::StrictMode);
    // The user name part of the URL is the public key, so a DSN without one is refused like one
    // without a host.
    if (!url.isValid() || (url.scheme() != u"https" && url.scheme() != u"http") ||
        url.host().isEmpty() || url.userName().isEmpty()) {
        return std::nullopt;
    }
    QString path = url.path();
    // Trailing slashes are dropped first; otherwise the text after the last slash, taken as the
    // project below, would be empty.
    while (path.endsWith(u'/')) {
        path.chop(1);
    }
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString project = path.mid(slash + 1);
    if (project.isEmpty()) {
        return std::nullopt;
    }
    QUrl endpoint;
    endpoint.setScheme(url.scheme());
    endpoint.setHost(url.host());
    // port() is -1 when the DSN names none, and setPort(-1) leaves the port out again.
    endpoint.setPort(url.port());
    // Whatever precedes the project id stays in front of "api/": "/42" becomes
    // "/api/42/envelope/", and "/base/42" becomes "/base/api/42/envelope/".
    endpoint.setPath(path.left(slash + 1) + QStringLiteral("api/") + project +
                     QStringLiteral("/envelope/"));
    return ErrorReportingEndpoint{endpoint, url.userName()};
}

ErrorReporter::ErrorReporter(ErrorReporterOptions options,
                             std::shared_ptr<const support::Clock> clock, QObject* parent)
    : QObject(parent), options_(std::move(options)), clock_(std::move(clock)),
      endpoint_(ErrorReportingEndpoint::fromDsn(options_.dsn)),
      network_(new QNetworkAccessManager(this)) {}

ErrorReporter::~ErrorReporter() {
    std::lock_guard lock(processReporterMutex);
    // Cleared here under the mutex, before the members go, because the QPointer itself would turn
    // null only later, in the QObject destructor. A different client installed meanwhile is left
    // in place.
    if (processReporter == this) {
        processReporter = nullptr;
    }
}

void ErrorReporter::addBreadcrumb(const Breadcrumb& breadcrumb) {
    std::lock_guard lock(mutex_);
    if (options_.maxBreadcrumbs <= 0) {
        return;
    }
    breadcrumbs_.push_back(breadcrumb);
    // The oldest go first: with a limit of 120, the 121st breadcrumb pushes out the first.
    while (breadcrumbs_.size() > static_cast<std::size_t>(options_.maxBreadcrumbs)) {
        breadcrumbs_.pop_front();
    }
}

QList<Breadcrumb> ErrorReporter::breadcrumbs() const {
    std::lock_guard lock(mutex_);
    return QList<Breadcrumb>(breadcrumbs_.begin(), breadcrumbs_.end());
}

void ErrorReporter::setTag(const QString& key, const QString& value) {
    std::lock_guard lock(mutex_);
    tags_[key] = value;
}

void ErrorReporter::removeTag(const QString& key) {
    std::lock_guard lock(mutex_);
    tags_.erase(key);
}

// Builds three lines of text: the envelope header, the item header and the event's JSON. It
// changes no state and needs no endpoint, so it also works when reporting is off.
QByteArray ErrorReporter::buildEnvelope(const ErrorEvent& event, const QString& eventId) const {
    const QString sentAt = QString::fromStdString(platform::isoTimestampUtc(clock_->now()));

    Json exception = {{"type", redacted(event.typeName)}, {"value", redacted(event.text)}};
    Json body = Json::object();
    body["event_id"] = utf8(eventId);
    body["timestamp"] = utf8(sentAt);
    body["platform"] = "native";
    body["level"] = utf8(event.level);
    if (!options_.release.isEmpty()) {
        body["release"] = utf8(options_.release);
    }
    if (!options_.environment.isEmpty()) {
        body["environment"] = utf8(options_.environment);
    }
    // The doubled braces make nlohmann build an object with the key "values"; the explicit array
    // keeps the single exception inside a list.
    body["exception"] = {{"values", Json::array({exception})}};
    if (!event.stackTrace.isEmpty()) {
        body["extra"] = {{"stack_trace", redacted(event.stackTrace)}};
    }

    Json tags = Json::object();
    Json breadcrumbs = Json::array();
    {
        // Held just while the shared tags and breadcrumbs are copied into local JSON, so other
        // threads adding breadcrumbs do not wait for the serialization.
        std::lock_guard lock(mutex_);
        for (const auto& [key, value] : tags_) {
            tags[redacted(key)] = redacted(value);
        }
        for (const auto& crumb : breadcrumbs_) {
            breadcrumbs.push_back({{"timestamp", platform::isoTimestampUtc(crumb.timestamp)},
                                   {"category", redacted(crumb.category)},
                                   {"level", utf8(crumb.level)},
                                   {"message", redacted(crumb.message)}});
        }
    }
    // The event's own scope wins over the global one.
    for (const auto& [key, value] : event.tags) {
        // Assigning after the global tags is what gives the event precedence: a global "operation"
        // tag is overwritten by the event's own.
        tags[redacted(key)] = redacted(value);
    }
    body["tags"] = tags;
    if (event.contexts.is_object() && !event.contexts.empty()) {
        body["contexts"] = redactJson(event.contexts);
    }
    if (!event.fingerprint.isEmpty()) {
        Json fingerprint = Json::array();
        for (const auto& part : event.fingerprint) {
            fingerprint.push_back(redacted(part));
        }
        body["fingerprint"] = fingerprint;
    }
    body["breadcrumbs"] = {{"values", breadcrumbs}};

    const std::string payload = body.dump();
    const Json header = {{"event_id", utf8(eventId)}, {"sent_at", utf8(sentAt)}};
    // The length counts the bytes of the payload alone, without the newline that follows it, so it
    // must be taken from the same dumped string that is sent.
    const Json item = {
        {"type", "event"}, {"length", payload.size()}, {"content_type", "application/json"}};
    std::string envelope = header.dump() + "\n" + item.dump() + "\n" + payload + "\n";
    return QByteArray::fromStdString(envelope);
}

QString ErrorReporter::captureEvent(const ErrorEvent& event) {
    if (!endpoint_) {
        return {};
    }
    const QString eventId = QUuid::createUuid().toString(QUuid::Id128);
    // Built before any change of thread, so the event shows the breadcrumbs and tags of the moment
    // of the error, not those of the later send.
    const QByteArray envelope = buildEnvelope(event, eventId);
    // A QNetworkAccessManager may be used just from its own thread. Other threads queue the post,
    // which therefore needs a running event loop on the client's thread.
    if (QThread::currentThread() == thread()) {
        post(eventId, envelope);
    } else {
        QMetaObject::invokeMethod(
            this, [this, eventId, envelope] { post(eventId, envelope); }, Qt::QueuedConnection);
    }
    return eventId;
}

// Runs on the client's thread, and just after captureEvent has checked endpoint_, which is
// dereferenced here without a test.
void ErrorReporter::post(const QString& eventId, const QByteArray& envelope) {
    QNetworkRequest request(endpoint_->envelopeUrl);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-sentry-envelope"));
    request.setRawHeader("X-Sentry-Auth",
                         QByteArrayLiteral("Sentry sentry_version=7, sentry_client=mivobox, "
                                           "sentry_key=") +
                             endpoint_->publicKey.toUtf8());
    request.setTransferTimeout(kSendTimeoutMs);
    QNetworkReply* reply = network_->post(request, envelope);
    connect(reply, &QNetworkReply::finished, this, [this, reply, eventId] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Without an HTTP answer the status attribute is missing and toInt() gives 0, so a failed
        // connection counts as not ok.
        const bool ok = reply->error() == QNetworkReply::NoError && status >= 200 && status < 300;
        // The reply is still emitting its signal here, so it is deleted later from the event loop
        // and not at once.
        reply->deleteLater();
        emit eventSent(eventId, ok);
    });
}

ErrorReporter* processErrorReporter() {
    std::lock_guard lock(processReporterMutex);
    return processReporter.data();
}

void setProcessErrorReporter(ErrorReporter* reporter) {
    std::lock_guard lock(processReporterMutex);
    processReporter = reporter;
}

} // namespace mivo::devices
